#include "dsp/effects/Filters.h"
#include "dsp/Simd.h"

//==============================================================================
void ButterworthFilter::install (const juce::IIRCoefficients& coefficients)
{
    biquad.setCoefficients (coefficients.coefficients);
}

namespace
{
// The largest tan (pi f / fs) a biquad is designed with. Towards half the rate the two
// poles of every biquad type close in on z = -1: the denominator there, 1 - a1 + a2,
// falls to 4 / (1 + n/Q + n^2) with n = tan (pi f / fs). Once that nears the rounding of
// the single-precision coefficients (about 1e-7) a pole lands on or outside the unit
// circle and any state grows without end (a 15999 Hz high-pass at 32 kHz, Q 1/sqrt 2,
// already does). At n = 500 it is 1.6e-5 for every Q used here, and the cutoff lies
// 0.064 % of the rate below half the rate (20 Hz at 32 kHz).
constexpr double maximumWarp = 500.0;

double warpLimitedFrequency (double fs, double f) noexcept
{
    return juce::jmin (f, fs * std::atan (maximumWarp) / juce::MathConstants<double>::pi);
}
} // namespace

juce::IIRCoefficients ButterworthFilter::makeCoefficients (int t, double fs, double f, double newQ)
{
    if (t == onePoleLowPass)
    {
        // y[n] = b0 x[n] + a y[n-1], with b0 = f / (f + fs) and a = fs / (f + fs): stable
        // for every positive cutoff, so it takes the cutoff as it is.
        const auto d = 1.0 / fs + 1.0 / f;
        const auto b0 = (1.0 / fs) / d;
        const auto a = (1.0 / f) / d;
        return juce::IIRCoefficients (b0, 0.0, 0.0, 1.0, -a, 0.0);
    }

    // At half the rate or above, every biquad type takes its limit: a low-pass or an
    // all-pass with the cutoff at the top of the band changes nothing, a high-pass or a
    // band-pass there passes nothing. Their designs at that point have a double pole on
    // the unit circle at z = -1 that lets any old state grow without end.
    if (f >= 0.5 * fs)
    {
        if (t == highPass || t == bandPass)
            return juce::IIRCoefficients (0.0, 0.0, 0.0, 1.0, 0.0, 0.0);

        return juce::IIRCoefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0);
    }

    const auto limited = warpLimitedFrequency (fs, f);

    switch (t)
    {
        case highPass: return juce::IIRCoefficients::makeHighPass (fs, limited, newQ);
        case bandPass: return juce::IIRCoefficients::makeBandPass (fs, limited, newQ);
        case allPass: return juce::IIRCoefficients::makeAllPass (fs, limited, newQ);
        case lowPass:
        default: return juce::IIRCoefficients::makeLowPass (fs, limited, newQ);
    }
}

void ButterworthFilter::updateCoefficients()
{
    // The cutoff is limited to half the rate here too: a type change on a filter that was
    // given a new rate recomputes with the cutoff it had for the old rate.
    const auto f = type == onePoleLowPass ? frequency : juce::jmin (frequency, 0.5 * sampleRate);
    install (makeCoefficients (type, sampleRate, f, q));
    stale = false;
}

void ButterworthFilter::setSampleRate (double fs)
{
    sampleRate = fs;
    reset();
    stale = true;
}

void ButterworthFilter::setType (int t)
{
    if (type != t || stale)
    {
        type = t;
        updateCoefficients();
    }
}

double ButterworthFilter::limitFrequency (double f) const noexcept
{
    return type == onePoleLowPass ? f : juce::jmin (0.5 * sampleRate, f);
}

void ButterworthFilter::setFrequency (double f)
{
    if (frequency != f || stale)
    {
        frequency = limitFrequency (f);
        updateCoefficients();
    }
}

void ButterworthFilter::setFrequencyAndQ (double f, double newQ)
{
    if (frequency != f || q != newQ || stale)
    {
        q = newQ;
        frequency = limitFrequency (f);
        updateCoefficients();
    }
}

void ButterworthFilter::setCoefficientsDirectly (const juce::IIRCoefficients& coefficients)
{
    install (coefficients);
    stale = true;
}

void ButterworthFilter::reset()
{
    biquad.s1 = biquad.s2 = Float4 {};
}

void ButterworthFilter::processBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    if (channels < 2)
    {
        if (channels == 1)
            processChannel (0, buffer.getWritePointer (0), numSamples);
        return;
    }

    // Both channels in the two lanes of one vector, the memory in registers for the block.
    auto pair = biquad;
    const auto run = [&] (auto equalEnds) noexcept
    {
        Simd::transformPairs (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples,
                              [&pair] (Float4 x, int) noexcept { return pair.stepPairWith<decltype (equalEnds)::value> (x); });
    };

    if (pair.hasEqualEnds())
        run (std::true_type {});
    else
        run (std::false_type {});

    setMemory (pair);
}

//==============================================================================
DualFilter::DualFilter()
{
    lowPass.setType (ButterworthFilter::lowPass);
    highPass.setType (ButterworthFilter::highPass);
}

void DualFilter::prepare (double sampleRate, int samplesPerBlock, float highPassHz, float lowPassHz)
{
    scratch.setSize (2, samplesPerBlock);
    lowPass.setSampleRate (sampleRate);
    highPass.setSampleRate (sampleRate);
    setHighPassFrequency (highPassHz);
    setLowPassFrequency (lowPassHz);
}

void DualFilter::release()
{
    scratch.setSize (0, 0);
}

DualFilter::Arrangement DualFilter::arrangementOf (double lowHz, double highHz) noexcept
{
    const auto lowOn = lowHz < 20000.0;
    const auto highOn = highHz > 20.0;
    return { lowOn, highOn, highHz > lowHz && lowOn && highOn };
}

void DualFilter::updateFlags()
{
    const auto arrangement = arrangementOf (lowPass.getFrequency(), highPass.getFrequency());
    lowPassOn = arrangement.lowPassOn;
    highPassOn = arrangement.highPassOn;
    parallel = arrangement.parallel;
}

bool DualFilter::arrangementChangesFor (float lowPassHz, float highPassHz) const noexcept
{
    const auto next = arrangementOf (lowPass.limitFrequency (lowPassHz), highPass.limitFrequency (highPassHz));
    return next.lowPassOn != lowPassOn || next.highPassOn != highPassOn || next.parallel != parallel;
}

void DualFilter::setLowPassFrequency (float hz)
{
    lowPass.setFrequency (hz);
    updateFlags();

    // An off filter is cleared so that switching it on again starts from silence.
    if (! lowPassOn)
        lowPass.reset();
}

void DualFilter::setHighPassFrequency (float hz)
{
    highPass.setFrequency (hz);
    updateFlags();

    if (! highPassOn)
        highPass.reset();
}

void DualFilter::processBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (parallel)
    {
        jassert (numSamples <= scratch.getNumSamples());
        const auto channels = juce::jmin (2, buffer.getNumChannels());

        for (int c = 0; c < channels; ++c)
        {
            scratch.copyFrom (c, 0, buffer, c, 0, numSamples);
            lowPass.processChannel (c, buffer.getWritePointer (c), numSamples);
            highPass.processChannel (c, scratch.getWritePointer (c), numSamples);
            buffer.addFrom (c, 0, scratch, c, 0, numSamples);
        }

        return;
    }

    if (lowPassOn)
        lowPass.processBlock (buffer, numSamples);

    if (highPassOn)
        highPass.processBlock (buffer, numSamples);
}

float DualFilter::processSample (int channel, float x) noexcept
{
    if (parallel)
    {
        const auto low = lowPass.processSample (channel, x);
        return low + highPass.processSample (channel, x);
    }

    if (lowPassOn)
        x = lowPass.processSample (channel, x);

    if (highPassOn)
        x = highPass.processSample (channel, x);

    return x;
}

void DualFilter::reset()
{
    lowPass.reset();
    highPass.reset();
}

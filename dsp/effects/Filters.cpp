#include "Filters.h"

//==============================================================================
void ButterworthFilter::install (const juce::IIRCoefficients& coefficients)
{
    for (auto& f : channelFilters)
        std::copy (std::begin (coefficients.coefficients), std::end (coefficients.coefficients), f.c.begin());
}

void ButterworthFilter::updateCoefficients()
{
    // The cutoff is limited to half the rate here too: a type change on a filter that was
    // given a new rate recomputes with the cutoff it had for the old rate.
    const auto fs = sampleRate;
    const auto f = juce::jmin (frequency, 0.5 * fs);

    // A two-pole low-pass at half the rate has a double pole on the unit circle: it passes
    // audio unchanged from a clear state but lets any old state grow without end. At that
    // cutoff it is the identity, so it becomes exactly that.
    if (type == lowPass && f >= 0.5 * fs)
    {
        install (juce::IIRCoefficients (1.0, 0.0, 0.0, 1.0, 0.0, 0.0));
        stale = false;
        return;
    }

    switch (type)
    {
        case highPass:  install (juce::IIRCoefficients::makeHighPass (fs, f, q)); break;
        case bandPass:  install (juce::IIRCoefficients::makeBandPass (fs, f, q)); break;
        case allPass:   install (juce::IIRCoefficients::makeAllPass (fs, f, q)); break;
        case onePoleLowPass:
        {
            // y[n] = b0 x[n] + a y[n-1], with b0 = f / (f + fs) and a = fs / (f + fs)
            const auto d = 1.0 / fs + 1.0 / f;
            const auto b0 = (1.0 / fs) / d;
            const auto a = (1.0 / f) / d;
            install (juce::IIRCoefficients (b0, 0.0, 0.0, 1.0, -a, 0.0));
            break;
        }
        case lowPass:
        default:        install (juce::IIRCoefficients::makeLowPass (fs, f, q)); break;
    }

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

void ButterworthFilter::setFrequency (double f)
{
    if (frequency != f || stale)
    {
        frequency = juce::jmin (0.5 * sampleRate, f);
        updateCoefficients();
    }
}

void ButterworthFilter::setFrequencyAndQ (double f, double newQ)
{
    if (frequency != f || q != newQ || stale)
    {
        q = newQ;
        frequency = juce::jmin (0.5 * sampleRate, f);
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
    for (auto& f : channelFilters)
        f.v1 = f.v2 = 0.0f;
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

    // Both channels in one loop: two independent recursions keep the processor busy where
    // one alone would wait on its own previous output.
    auto& left = channelFilters[0];
    auto& right = channelFilters[1];
    const auto kl = left.c, kr = right.c;
    auto l1 = left.v1, l2 = left.v2, r1 = right.v1, r2 = right.v2;
    auto* l = buffer.getWritePointer (0);
    auto* r = buffer.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        l[i] = Biquad::step (kl, l1, l2, l[i]);
        r[i] = Biquad::step (kr, r1, r2, r[i]);
    }

    left.v1 = l1;
    left.v2 = l2;
    right.v1 = r1;
    right.v2 = r2;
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

void DualFilter::updateFlags()
{
    const auto lowHz = lowPass.getFrequency();
    const auto highHz = highPass.getFrequency();
    lowPassOn = lowHz < 20000.0;
    highPassOn = highHz > 20.0;
    parallel = highHz > lowHz && lowPassOn && highPassOn;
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

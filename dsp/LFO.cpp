#include "dsp/LFO.h"
#include "dsp/FastMath.h"
#include "processor/PluginParameters.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace
{
// x - floor (x), the same number without a library call for the usual 0 < x < 2
// (x - 1 is exact there).
inline double wrapPhase (double x) noexcept
{
    if (x > 0.0 && x < 1.0)
        return x;
    if (x >= 1.0 && x < 2.0)
        return x - 1.0;
    return x - std::floor (x);
}
} // namespace

//==============================================================================
void Phasor::parameterChanged (const juce::String& id, float value)
{
    if (id == PluginParameters::lfoSpeedHzName)
    {
        speedHz = value;
        hzIncrement.setTargetValue (value / sampleRate);
    }
    if (id == PluginParameters::lfoSpeedSyncName)
    {
        const auto note = MetricTime::duration.find (juce::roundToInt (value));
        if (note != MetricTime::duration.end())
            beatsPerCycle = 4.0 * note->second.length;
    }
    if (id == PluginParameters::lfoSyncName)
    {
        synced = value > 0.5f;
        updatePhase = synced ? &Phasor::updatePhaseSync : &Phasor::updatePhaseHz;
    }
    if (id == PluginParameters::lfoPhaseDeltaName)
        phaseOffset.setTargetValue (value * 0.5);
}

void Phasor::prepareToPlay (double newSampleRate)
{
    sampleRate = newSampleRate;

    const auto rampLength = (int) std::floor (0.01f * newSampleRate);
    hzIncrement.reset (rampLength);
    phaseOffset.reset (rampLength);

    // Keep the LFO frequency in Hz whatever rate the speed was last set at.
    hzIncrement.setCurrentAndTargetValue (speedHz / sampleRate);
}

void Phasor::updatePhaseHz()
{
    phase = wrapPhase (phase + hzIncrement.getNextValue());
}

void Phasor::updatePhaseSync()
{
    phase = wrapPhase (phase + syncIncrement);
}

void Phasor::startBlock (double bpm, double ppqPosition, bool isPlaying)
{
    if (synced)
    {
        syncIncrement = bpm / 60.0 / beatsPerCycle / sampleRate;

        // Lock the cycle to the host's musical position while it plays.
        if (isPlaying)
            phase = std::fmod (ppqPosition, beatsPerCycle) / beatsPerCycle;
    }
}

// One loop for both channels; the increment's and the offset's ramps are only stepped
// sample by sample while they move (a settled ramp returns its target every step).
template <bool writePhases>
void Phasor::run (double* left, double* right, int numSamples)
{
    alike = false;
    const bool steady = ! phaseOffset.isSmoothing() && (synced || ! hzIncrement.isSmoothing());

    if (steady)
    {
        const double increment = synced ? syncIncrement : hzIncrement.getTargetValue();
        const double d = phaseOffset.getTargetValue();

        // No stereo offset (p - 0 + 1 and p + 0 + 1 are one number) and equal phases: both
        // channels receive the same phases for the whole block.
        alike = writePhases && d == 0.0 && leftPhase == rightPhase;
        double p = phase;
        int k = 0;

        // Phases nobody reads, 0 <= p < 1 and 0 < increment < 1: every sum lies in (0, 2), where
        // wrapPhase only takes 1 off from 1 up.
        if (! writePhases && p >= 0.0 && p < 1.0 && increment > 0.0 && increment < 1.0)
        {
            const auto step = [increment] (double x) noexcept
            {
                x += increment;
                return x >= 1.0 ? x - 1.0 : x;
            };

            for (; k + 4 <= numSamples; k += 4)
                p = step (step (step (step (p))));
        }

        // Written phases under the same conditions and |d| <= 1/2: p -+ d + 1 lies in [1/2, 5/2),
        // where wrapPhase takes 1 off once or twice (x - 2 and (x - 1) - 1 are both exact there).
        if (writePhases && p >= 0.0 && p < 1.0 && increment > 0.0 && increment < 1.0 && std::abs (d) <= 0.5)
        {
            const auto wrapUpToTwo = [] (double x) noexcept
            {
                x = x >= 1.0 ? x - 1.0 : x;
                return x >= 1.0 ? x - 1.0 : x;
            };

            double l = leftPhase, r = rightPhase;

            if (alike)
            {
                // Both channels take the left one's sums. d is 0 here, so p - d + 1 is p + 1,
                // which lies in [1, 2]: the first wrap always takes 1 off, and only a sum
                // rounded up to 2 needs the second.
#pragma GCC unroll 2
                for (; k < numSamples; ++k)
                {
                    left[k] = l;
                    right[k] = l;
                    p += increment;
                    p = p >= 1.0 ? p - 1.0 : p;
                    const auto x = (p + 1.0) - 1.0;
                    l = x >= 1.0 ? x - 1.0 : x;
                }

                r = l;
            }
            else
            {
                for (; k < numSamples; ++k)
                {
                    left[k] = l;
                    right[k] = r;
                    p += increment;
                    p = p >= 1.0 ? p - 1.0 : p;
                    l = wrapUpToTwo (p - d + 1.0);
                    r = wrapUpToTwo (p + d + 1.0);
                }
            }

            leftPhase = l;
            rightPhase = r;
        }

        for (; k < numSamples; ++k)
        {
            if constexpr (writePhases)
            {
                left[k] = leftPhase;
                right[k] = rightPhase;
                p = wrapPhase (p + increment);
                leftPhase = wrapPhase (p - d + 1.0);
                rightPhase = wrapPhase (p + d + 1.0);
            }
            else
            {
                p = wrapPhase (p + increment);
            }
        }

        phase = p;

        if (! writePhases && numSamples > 0)
        {
            leftPhase = wrapPhase (p - d + 1.0);
            rightPhase = wrapPhase (p + d + 1.0);
        }
        return;
    }

    for (int k = 0; k < numSamples; ++k)
    {
        if constexpr (writePhases)
        {
            left[k] = leftPhase;
            right[k] = rightPhase;
        }

        (this->*updatePhase)();

        const double d = phaseOffset.getNextValue();
        leftPhase = wrapPhase (phase - d + 1.0);
        rightPhase = wrapPhase (phase + d + 1.0);
    }
}

double Phasor::renderPhases (juce::AudioBuffer<double>& phaseBuffer, int numSamples, double bpm, double ppqPosition,
                             bool isPlaying)
{
    startBlock (bpm, ppqPosition, isPlaying);
    run<true> (phaseBuffer.getWritePointer (0), phaseBuffer.getWritePointer (1), numSamples);
    return synced ? syncIncrement * sampleRate : hzIncrement.getCurrentValue() * sampleRate;
}

void Phasor::advance (int numSamples, double bpm, double ppqPosition, bool isPlaying)
{
    startBlock (bpm, ppqPosition, isPlaying);
    run<false> (nullptr, nullptr, numSamples);
}

//==============================================================================
const LFO::Waveform LFO::waveformTable[LFO::numWaveforms] = {
    &LFO::sinewave, &LFO::triangular, &LFO::squarewave, &LFO::sawUp,   &LFO::sawDown, &LFO::expUp, &LFO::expDown,
    &LFO::stairsUp, &LFO::stairsDown, &LFO::SHSmooth,   &LFO::SHSharp, &LFO::SH,      &LFO::ExtSC,
};

namespace
{
// Ramp length of one LFO period, limited before the conversion so that a
// zero rate (a host reporting 0 bpm) cannot overflow the int.
int periodInSamples (double periodSeconds, double sampleRate)
{
    return (int) juce::jmin (std::floor (periodSeconds * sampleRate), 2147483647.0);
}
} // namespace

LFO::LFO()
{
    for (int i = 0; i < 2; ++i)
        rampers.add (new juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> (0.0));
}

void LFO::parameterChanged (const juce::String& id, float value)
{
    settingMoved = true;

    if (id == PluginParameters::lfoShapeName)
        waveform = juce::jlimit (0, numWaveforms - 1, juce::roundToInt (value));
    if (id == PluginParameters::lfoNumStepsName)
        numSteps = juce::roundToInt (value);
    if (id == PluginParameters::rectSCName)
        rectify = value > 0.5f;
}

void LFO::prepareToPlay (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (auto* ramper : rampers)
        ramper->reset (periodInSamples (rampPeriod, sampleRate));

    sideChainFilter.reset();
    designSideChainFilter (filterRate);
}

void LFO::designSideChainFilter (double rateHz)
{
    // LFO rates 0.01 .. 50 Hz map linearly onto cutoffs 5 .. 5000 Hz.
    const double cutoff = juce::jmin (juce::jmax ((rateHz - 0.01) * 4995.0 / 49.99 + 5.0, 5.0), sampleRate * 0.5);
    sideChainFilter.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, cutoff, (double) 0.707f));
    filterRate = rateHz;
}

void LFO::render (juce::AudioBuffer<double>& buffer, const float* sideChain, int numSamples, double rateHz, bool phasesAlike)
{
    if (waveform == 10 && rateHz != rampRate)
    {
        rampRate = rateHz;
        rampPeriod = 1.0 / rateHz;
        const int length = periodInSamples (rampPeriod, sampleRate);

        for (auto* ramper : rampers)
        {
            if (length > 0)
            {
                // Restart a running ramp from where it is, with the new length.
                const double current = ramper->getCurrentValue();
                const double target = ramper->getTargetValue();
                ramper->reset (length);
                ramper->setCurrentAndTargetValue (current);
                ramper->setTargetValue (target);
            }
            else
            {
                ramper->reset (0);
            }
        }
    }

    if (waveform == 12 && rateHz != filterRate)
        designSideChainFilter (rateHz);

    if (phasesAlike && isStateless())
    {
        (this->*waveformTable[waveform]) (buffer.getArrayOfWritePointers(), sideChain, numSamples, 1);
        juce::FloatVectorOperations::copy (buffer.getWritePointer (1), buffer.getReadPointer (0), numSamples);
        return;
    }

    (this->*waveformTable[waveform]) (buffer.getArrayOfWritePointers(), sideChain, numSamples, 2);
}

//==============================================================================
void LFO::sinewave (double* const* channels, const float*, int numSamples, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
        FastMath::sinCyclesThen (channels[ch], channels[ch], numSamples, [] (auto s) noexcept { return 0.5 * s + 0.5; });
}

void LFO::triangular (double* const* channels, const float*, int numSamples, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        juce::FloatVectorOperations::add (channels[ch], -0.5, numSamples);
        juce::FloatVectorOperations::abs (channels[ch], channels[ch], numSamples);
        juce::FloatVectorOperations::multiply (channels[ch], 2.0, numSamples);
    }
}

void LFO::squarewave (double* const* channels, const float*, int numSamples, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
        for (int k = 0; k < numSamples; ++k)
            channels[ch][k] = channels[ch][k] > 0.5 ? 1.0 : 0.0;
}

void LFO::sawUp (double* const*, const float*, int, int) {}

void LFO::sawDown (double* const* channels, const float*, int numSamples, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        juce::FloatVectorOperations::negate (channels[ch], channels[ch], numSamples);
        juce::FloatVectorOperations::add (channels[ch], 1.0, numSamples);
    }
}

void LFO::expUp (double* const* channels, const float*, int numSamples, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (channels[ch], channels[ch], numSamples);
}

void LFO::expDown (double* const* channels, const float* sideChain, int numSamples, int numChannels)
{
    sawDown (channels, sideChain, numSamples, numChannels);
    expUp (channels, sideChain, numSamples, numChannels);
}

void LFO::stairsUp (double* const* channels, const float*, int numSamples, int numChannels)
{
    const double n = numSteps, stepHeight = 1.0 / n;

    for (int ch = 0; ch < numChannels; ++ch)
        for (int k = 0; k < numSamples; ++k)
            channels[ch][k] = std::floor (channels[ch][k] * n) * stepHeight;
}

void LFO::stairsDown (double* const* channels, const float*, int numSamples, int numChannels)
{
    const double n = numSteps, stepHeight = 1.0 / n;

    for (int ch = 0; ch < numChannels; ++ch)
        for (int k = 0; k < numSamples; ++k)
            channels[ch][k] = std::floor ((1.0 - channels[ch][k]) * n) * stepHeight;
}

// A new cycle starts where the phase falls below the previous sample's phase.

void LFO::SHSmooth (double* const* channels, const float*, int numSamples, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            const double x = channels[ch][k];

            if (x < previousPhase[ch])
            {
                heldValue[ch] = targetValue[ch];
                targetValue[ch] = random.nextDouble();
            }

            previousPhase[ch] = x;
            const double curve = 1.0 - (FastMath::cosCycles (0.5 * x) + 1.0) * 0.5;
            channels[ch][k] = heldValue[ch] + curve * (targetValue[ch] - heldValue[ch]);
        }
    }
}

void LFO::SHSharp (double* const* channels, const float*, int numSamples, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& ramper = *rampers.getUnchecked (ch);

        for (int k = 0; k < numSamples; ++k)
        {
            const double x = channels[ch][k];

            if (x < previousPhase[ch])
                ramper.setTargetValue (random.nextDouble());

            previousPhase[ch] = x;
            channels[ch][k] = ramper.getNextValue();
        }
    }
}

void LFO::SH (double* const* channels, const float*, int numSamples, int numChannels)
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            const double x = channels[ch][k];

            if (x < previousPhase[ch])
                heldValue[ch] = random.nextDouble();

            previousPhase[ch] = x;
            channels[ch][k] = heldValue[ch];
        }
    }
}

void LFO::ExtSC (double* const* channels, const float* sideChain, int numSamples, int numChannels)
{
    double* out = channels[0];

    for (int k = 0; k < numSamples; ++k)
    {
        // An infinity would stay in the filter's memory for good (and turn into NaN there), so
        // whatever is not a finite number enters as 0, and a state that overflowed starts again.
        const float s = std::abs (sideChain[k]) <= std::numeric_limits<float>::max() ? sideChain[k] : 0.0f;
        // Rectified: an envelope. Otherwise the bipolar audio centred on 0.5.
        double y = rectify ? (double) sideChainFilter.processSingleSampleRaw (std::abs (s))
                           : ((double) sideChainFilter.processSingleSampleRaw (s) + 1.0) * 0.5;
        if (! std::isfinite (y))
        {
            sideChainFilter.reset();
            y = rectify ? 0.0 : 0.5;
        }
        out[k] = juce::jlimit (0.0, 1.0, y);
    }

    for (int ch = 1; ch < numChannels; ++ch)
        juce::FloatVectorOperations::copy (channels[ch], out, numSamples);
}

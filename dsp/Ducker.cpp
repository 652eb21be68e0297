/*
 * Turns a mono side-chain block into a gain that lowers the wet audio. parameterChanged stores the
 * listened values and refreshes what derives from them, and prepareToPlay sets both low-pass
 * filters and the release coefficient for the sample rate. processBlock then rewrites the
 * side-chain buffer in place, stage by stage, into that gain. The held envelope carries over
 * between blocks.
 */
#include "dsp/Ducker.h"
#include "processor/PluginParameters.h"

void Ducker::parameterChanged (const juce::String& id, float value)
{
    if (id == PluginParameters::duckThresholdName)
        threshold = value > -100.0f ? std::pow (10.0f, 0.05f * value) : 0.0f;
    if (id == PluginParameters::duckAmountName)
        amount = value;
    if (id == PluginParameters::duckReleaseName)
    {
        release = value;
        updateReleaseCoefficient();
    }
    if (id == PluginParameters::duckKneeName)
    {
        knee = value;
        // Knee 0.5 gives 4^3 = 64, the field's initial value.
        kneeFactor = std::pow (6.0f * knee + 1.0f, 3.0f);
    }
}

void Ducker::updateReleaseCoefficient()
{
    // The hold falls by 40 dB in `release` seconds.
    const float exponent = 1.0f / (release * (float) sampleRate);
    // For example, a release of 0.1 s at 48000 Hz gives 0.01^(1/4800), about 0.99904; after 4800
    // samples the hold is at 0.01 of its value.
    releaseCoefficient = (float) std::pow ((double) 0.01f, (double) exponent);
}

void Ducker::prepareToPlay (double newSampleRate)
{
    envelopeSampleRate = newSampleRate;
    envelopeFilter.reset();
    // An envelopeTime of 0.01 gives a 100 Hz cutoff.
    envelopeFilter.setCoefficients (juce::IIRCoefficients::makeLowPass (envelopeSampleRate, 1.0 / envelopeTime));

    sampleRate = newSampleRate;
    updateReleaseCoefficient();

    smoothingFilter.reset();
    smoothingFilter.setCoefficients (juce::IIRCoefficients::makeLowPass (sampleRate, 200.0));

    levelProbe.value = levelProbe.useMinimum ? 1.0 : 0.0;
    gainProbe.useMinimum = true;
    gainProbe.value = 1.0;

    kneeFactor = std::pow (6.0f * knee + 1.0f, 3.0f);
}

void Ducker::reset()
{
    envelopeFilter.reset();
    smoothingFilter.reset();
}

void Ducker::processBlock (float* sideChain, juce::AudioBuffer<float>& wet, int numSamples)
{
    // Skipping here leaves both the side-chain and the wet audio untouched.
    if (amount <= 0.0f)
        return;

    using FVO = juce::FloatVectorOperations;
    float* x = sideChain;
    const int n = numSamples;

    // Level: rectified side-chain through a 100 Hz low-pass.
    FVO::abs (x, x, n);
    envelopeFilter.processSamples (x, n);
    levelProbe.update (x, n);

    // Soft knee above the threshold, limited to 0 .. 1.
    FVO::add (x, -threshold, n);
    FVO::max (x, x, 0.0f, n);
    FVO::multiply (x, kneeFactor, n);
    for (int i = 0; i < n; ++i)
        x[i] = x[i] / (x[i] + 1.0f);

    // Peak hold with exponential release.
    for (int i = 0; i < n; ++i)
    {
        envelope = juce::jmax (x[i], releaseCoefficient * envelope);
        x[i] = envelope;
    }

    FVO::multiply (x, amount, n);
    smoothingFilter.processSamples (x, n);
    // Caps the reduction at 1, so the gain never falls below 0.
    FVO::min (x, x, 1.0f, n);

    // Gain = 1 - reduction.
    FVO::multiply (x, -1.0f, n);
    FVO::add (x, 1.0f, n);
    gainProbe.update (x, n);

    // Every wet channel gets the same gain.
    for (int ch = wet.getNumChannels(); --ch >= 0;)
        FVO::multiply (wet.getWritePointer (ch), x, n);
}

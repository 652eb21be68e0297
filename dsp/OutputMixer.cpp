/*
 * Runs a stereo output stage: parameter changes set mute, dry/wet mix, polarity, width and gains,
 * and updateTargets turns them into smoothed targets for an input gain, a dry gain and four wet
 * cross-feed gains. prepareToPlay sets the ramp length of all six smoothers. Per block,
 * applyInputGain scales the wet buffer in place, and mixOutput scales the dry signal already in
 * main and adds the wet signal through a 2x2 matrix. Both use per-sample loops only while a ramp
 * moves and vector operations otherwise.
 */
#include "dsp/OutputMixer.h"
#include "dsp/Smoothing.h"
#include "processor/PluginParameters.h"

namespace
{
// Linear gain is 10^(dB/20), so -6 dB gives about 0.501; -100 dB and below give exact silence
// instead of a tiny gain.
float decibelsToGain (float dB)
{
    return dB > -100.0f ? std::pow (10.0f, 0.05f * dB) : 0.0f;
}

// Advances a ramping smoother one step; a settled one just yields its target.
float next (juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& s)
{
    return s.isSmoothing() ? s.getNextValue() : s.getTargetValue();
}
} // namespace

void OutputMixer::parameterChanged (const juce::String& id, float value)
{
    // A mute value of 1 gives gain 0 and 0 gives 1.
    if (id == PluginParameters::muteName)
        muteGain = 1.0f - value;
    if (id == PluginParameters::dryWetName)
        mix = value;
    if (id == PluginParameters::polarityName)
        polarity = juce::roundToInt (value);
    if (id == PluginParameters::widthName)
        width = value;
    if (id == PluginParameters::outputGainName)
        outputGain = decibelsToGain (value);
    if (id == PluginParameters::inputGainName)
        inputGain = decibelsToGain (value);

    // Every parameter recomputes all targets, so one change can set several smoothers ramping at
    // once.
    updateTargets();
}

void OutputMixer::updateTargets()
{
    const double level = (double) muteGain * (double) outputGain;
    // Equal-power law: mix 0.25 gives dry sqrt(0.75) ≈ 0.866 and wet 0.5 times level, so dry² +
    // wet² always equals level².
    const auto dry = (float) (std::sqrt (1.0 - (double) mix) * level);
    const auto wet = (float) (std::sqrt ((double) mix) * level);

    // Polarity 1 inverts the left side, 2 the right, 3 both; any other value inverts neither.
    const float pL = (polarity == 1 || polarity == 3) ? -1.0f : 1.0f;
    const float pR = (polarity == 2 || polarity == 3) ? -1.0f : 1.0f;

    // width 1 -> theta = pi/2 (image unchanged), 0 -> mono fold, -1 -> swap
    const float theta = 3.1415927f * width * 0.25f + 0.7853982f;
    // s scales the direct wet paths and c the crossed ones; width 0 gives theta pi/4 and s = c ≈
    // 0.707, so each output gets both wet channels equally.
    const auto s = (float) std::sin ((double) theta);
    const auto c = (float) std::cos ((double) theta);

    dryGainSmoother.setTargetValue (dry);
    wetLeftToLeft.setTargetValue (s * pL * wet);
    wetLeftToRight.setTargetValue (c * pR * wet);
    wetRightToRight.setTargetValue (s * pR * wet);
    wetRightToLeft.setTargetValue (c * pL * wet);
    inputGainSmoother.setTargetValue (inputGain);
}

void OutputMixer::prepareToPlay (double sampleRate)
{
    // JUCE's reset also jumps each smoother to its target, so no ramp carries over into the new
    // sample rate.
    const auto rampLength = Smoothing::rampSteps (sampleRate);

    for (auto* s : { &inputGainSmoother, &dryGainSmoother, &wetLeftToLeft, &wetRightToLeft, &wetLeftToRight, &wetRightToRight })
        s->reset (rampLength);

    updateTargets();
}

void OutputMixer::applyInputGain (juce::AudioBuffer<float>& wet, int numSamples)
{
    const int numChannels = wet.getNumChannels();

    // While ramping, the gain advances once per sample and that one value scales every channel, so
    // channels stay in step.
    if (inputGainSmoother.isSmoothing())
    {
        auto* const* channels = wet.getArrayOfWritePointers();

        for (int i = 0; i < numSamples; ++i)
        {
            const float g = inputGainSmoother.getNextValue();

            for (int ch = 0; ch < numChannels; ++ch)
                channels[ch][i] *= g;
        }
    }
    else
    {
        const float g = inputGainSmoother.getTargetValue();

        // A gain of exactly 1 leaves every sample as it is (a subnormal one included: with
        // subnormals read as zero it is zero to every later operation).
        if (g == 1.0f)
            return;

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::multiply (wet.getWritePointer (ch), g, numSamples);
    }
}

void OutputMixer::mixOutput (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& wet, int numSamples)
{
    const int numChannels = main.getNumChannels();

    // With no output channels, nothing is scaled or mixed.
    if (numChannels == 0)
        return;

    const bool wetRamping = wetLeftToLeft.isSmoothing() || wetRightToLeft.isSmoothing() || wetLeftToRight.isSmoothing()
                            || wetRightToRight.isSmoothing();

    // This fast path needs exactly two outputs, a wet buffer with at least two channels and no
    // smoother ramping.
    if (numChannels == 2 && wet.getNumChannels() > 1 && ! dryGainSmoother.isSmoothing() && ! wetRamping)
    {
        // Settled stereo mix in one pass, each sum in the order of the general form below.
        const float g = dryGainSmoother.getTargetValue();
        const float ll = wetLeftToLeft.getTargetValue(), rl = wetRightToLeft.getTargetValue();
        const float lr = wetLeftToRight.getTargetValue(), rr = wetRightToRight.getTargetValue();
        float* outL = main.getWritePointer (0);
        float* outR = main.getWritePointer (1);
        const float* wetL = wet.getReadPointer (0);
        const float* wetR = wet.getReadPointer (1);

        for (int i = 0; i < numSamples; ++i)
        {
            outL[i] = outL[i] * g + wetL[i] * ll + wetR[i] * rl;
            outR[i] = outR[i] * g + wetR[i] * rr + wetL[i] * lr;
        }
        return;
    }

    if (dryGainSmoother.isSmoothing())
    {
        auto* const* channels = main.getArrayOfWritePointers();

        for (int i = 0; i < numSamples; ++i)
        {
            const float g = dryGainSmoother.getNextValue();

            // The dry gain steps once per sample, not once per channel, so all channels see the
            // same ramp.
            for (int ch = numChannels; --ch >= 0;)
                channels[ch][i] *= g;
        }
    }
    else
    {
        const float g = dryGainSmoother.getTargetValue();

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::multiply (main.getWritePointer (ch), g, numSamples);
    }

    // For a mono output both pointers name the same channel and it receives
    // all four wet contributions.
    float* outL = main.getWritePointer (0);
    float* outR = main.getWritePointer (numChannels - 1);
    const float* wetL = wet.getReadPointer (0);
    // A mono wet buffer feeds both wet inputs from its one channel.
    const float* wetR = wet.getReadPointer (wet.getNumChannels() > 1 ? 1 : 0);

    // Any of the four may ramp alone (a polarity change on one side, or a
    // width change that keeps the direct gains), so check them all.
    if (wetRamping)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // next() steps each of the four smoothers exactly once per sample, keeping them in
            // step with each other.
            outL[i] += wetL[i] * next (wetLeftToLeft);
            outL[i] += wetR[i] * next (wetRightToLeft);
            outR[i] += wetL[i] * next (wetLeftToRight);
            outR[i] += wetR[i] * next (wetRightToRight);
        }
    }
    else
    {
        // Settled gains: four vector multiply-adds with the targets, summed in the same order as
        // the ramping loop above.
        juce::FloatVectorOperations::addWithMultiply (outL, wetL, wetLeftToLeft.getTargetValue(), numSamples);
        juce::FloatVectorOperations::addWithMultiply (outR, wetR, wetRightToRight.getTargetValue(), numSamples);
        juce::FloatVectorOperations::addWithMultiply (outL, wetR, wetRightToLeft.getTargetValue(), numSamples);
        juce::FloatVectorOperations::addWithMultiply (outR, wetL, wetLeftToRight.getTargetValue(), numSamples);
    }
}

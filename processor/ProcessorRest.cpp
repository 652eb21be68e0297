#include "processor/PluginProcessor.h"

#include "dsp/Silence.h"

// A processor at rest skips the delay path (see processSlice). These are the processor's own
// conditions; the delay line keeps its own (StereoDelay::canSkipSilentBlock).

bool GloamweaverAudioProcessor::inputMaySkip (float monoTarget) const noexcept
{
    // Until audio has run, switches jump rather than ramp: the first block runs in full.
    return skipsAtRest && audioHasRun && ! monoBlend.isSmoothing() && monoBlend.getTargetValue() == monoTarget
           && outputMixer.inputGainSettled();
}

bool GloamweaverAudioProcessor::isSilent (const juce::AudioBuffer<float>& main, int numSamples) noexcept
{
    for (int ch = 0; ch < main.getNumChannels(); ++ch)
        if (! Silence::isPositiveZero (main.getReadPointer (ch), numSamples))
            return false;

    return true;
}

// libFuzzer target: arbitrary bytes as a saved state or preset file, then one processed
// block. Nothing may crash or trip a sanitizer, and the output must stay finite and within
// the safety clip whatever the loaded settings are.

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
struct Rig
{
    Rig()
    {
        processor.prepareToPlay (48000.0, 256);
        buffer.setSize (4, 256);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    GloamweaverAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    juce::Random random { 1 };
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Rig rig;

    rig.processor.setStateInformation (data, (int) size);

    for (int ch = 0; ch < rig.buffer.getNumChannels(); ++ch)
        for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
            rig.buffer.setSample (ch, i, rig.random.nextFloat() * 2.0f - 1.0f);

    rig.midi.clear();
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    rig.processor.processBlock (rig.buffer, rig.midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < rig.buffer.getNumSamples(); ++i)
        {
            const float x = rig.buffer.getSample (ch, i);
            if (! std::isfinite (x) || std::abs (x) > 2.0f)
            {
                std::fprintf (stderr, "output out of bounds: %g at channel %d sample %d\n", (double) x, ch, i);
                std::abort();
            }
        }

    for (auto* param : rig.processor.getParameters())
    {
        const float v = param->getValue();
        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
        {
            std::fprintf (stderr, "parameter %s loaded out of range: %g\n", param->getName (64).toRawUTF8(), (double) v);
            std::abort();
        }
    }
    return 0;
}

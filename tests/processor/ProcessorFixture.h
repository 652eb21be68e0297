#pragma once

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

// A processor prepared at a given rate and block size with a chosen bus layout, plus
// helpers to set parameters in their own units and to run blocks.
struct ProcessorRig
{
    explicit ProcessorRig (double rate = 48000.0, int block = 256, juce::AudioChannelSet main = juce::AudioChannelSet::stereo(),
                           juce::AudioChannelSet sidechain = juce::AudioChannelSet::stereo())
        : sampleRate (rate),
          blockSize (block)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (main);
        layout.inputBuses.add (sidechain);
        layout.outputBuses.add (main);
        EXPECT_TRUE (processor.setBusesLayout (layout));
        processor.prepareToPlay (rate, block);
    }

    void set (const juce::String& id, float value)
    {
        auto* param = processor.parameters.getParameter (id);
        EXPECT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    int numChannels() const { return juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()); }

    // Runs one block of silence (plus whatever fill writes) and returns the buffer.
    template <typename Fill>
    juce::AudioBuffer<float>& run (int numSamples, Fill&& fill, juce::MidiBuffer midi = {})
    {
        buffer.setSize (numChannels(), numSamples, false, false, true);
        buffer.clear();
        fill (buffer);
        processor.processBlock (buffer, midi);
        return buffer;
    }

    juce::AudioBuffer<float>& runSilence (int numSamples)
    {
        return run (numSamples, [] (auto&) {});
    }

    void warmUp (int blocks = 8)
    {
        for (int i = 0; i < blocks; ++i)
            runSilence (blockSize);
    }

    double sampleRate;
    int blockSize;
    GloamweaverAudioProcessor processor;
    juce::AudioBuffer<float> buffer;
};

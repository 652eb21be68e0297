#pragma once

#include "processor/PluginProcessor.h"

// The processor's private members that tests look at or drive directly, reached through one
// named door: internals (processor).stereoDelay, internals (processor).updateTimeMSParam (...).
// The references point into the processor, so they may outlive the ProcessorInternals value.
struct ProcessorInternals
{
    GloamweaverAudioProcessor& processor;

    std::atomic<int>& pendingReset = processor.pendingReset;
    std::uint32_t& tapCounter = processor.tapCounter;
    bool& skipsAtRest = processor.skipsAtRest;
    const bool& restedLastBlock = processor.restedLastBlock;
    AMWindow& amWindow = processor.amWindow;
    LFO& lfo = processor.lfo;
    TimeComputerAdapter& timeComputerAdapter = processor.timeComputerAdapter;
    StereoDelay& stereoDelay = processor.stereoDelay;
    juce::AudioBuffer<float>& wetBuffer = processor.wetBuffer;
    juce::AudioBuffer<double>& phaseBuffer = processor.phaseBuffer;
    juce::AudioBuffer<double>& delayTimeBuffer = processor.delayTimeBuffer;
    juce::Random& random = processor.random; // the random programs' generator

    juce::AudioPlayHead::CurrentPositionInfo retriveAudioPositionInfo (juce::AudioPlayHead* playHead) const
    {
        return processor.retriveAudioPositionInfo (playHead);
    }

    void updateTimeMSParam (float milliseconds) { processor.updateTimeMSParam (milliseconds); }
};

inline ProcessorInternals internals (GloamweaverAudioProcessor& processor)
{
    return ProcessorInternals { processor };
}

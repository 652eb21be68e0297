#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/PluginProcessor.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/MidiSchedule.h"
#include "tools/render/ParameterAssignment.h"
#include "tools/render/RenderError.h"

#include <atomic>
#include <optional>
#include <vector>

// What every render of one command shares: the processor's settings and the render's shape.
struct RenderSettings
{
    std::optional<juce::MemoryBlock> preset;      // the preset file's bytes, given to setStateInformation
    std::vector<ParameterAssignment> assignments; // applied after the preset, in order
    std::optional<double> tempo;                  // host tempo; the transport then plays from the start
    const MidiSchedule* midi = nullptr;
    juce::File sidechain;    // none: the side-chain bus stays off
    double sampleRate = 0.0; // 0: the input's own rate (48000 without an input)
    int blockSize = 512;
    std::optional<double> tail; // seconds after the input; automatic when absent
    bool impulse = false;       // the manual test impulse at the start
    OutputFormat format = OutputFormat::wav;
    int bits = 32;
    bool keepOutput = false; // hand the rendered audio back (for echoes and the plot)
    juce::int64 seed = 1;    // every random source of the processor, fixed so that renders repeat
    bool warmUp = true;      // run on silence first until the delay time has glided to its setting

    static constexpr double defaultSampleRate = 48000.0;
    static constexpr double maximumTailSeconds = 60.0;
    static constexpr double silenceDb = -90.0;
};

struct RenderJob
{
    juce::File input; // none: silence (for --impulse and --midi)
    juce::File output;
};

struct RenderResult
{
    RenderError error;
    juce::AudioBuffer<float> audio; // the output, when keepOutput
    double sampleRate = 0.0;
};

// Renders one job and writes its output through a temporary file beside it; on failure
// nothing is left at or beside the output path. progress runs from 0 to 1.
RenderResult render (const RenderSettings& settings, const RenderJob& job, std::atomic<float>* progress = nullptr);

// Samples of silence processed before the input with warmUp: four times the glide time
// ("timeSmoothing", the exponential glide's time constant is a fifth of it) plus 0.1 s.
juce::int64 warmUpSamples (GloamweaverAudioProcessor& processor, double sampleRate);

// Loads a preset into the processor; an error when the processor does not take it.
RenderError loadPreset (GloamweaverAudioProcessor& processor, const juce::MemoryBlock& preset, const juce::String& name);

#pragma once

#include <juce_core/juce_core.h>

#include "tools/render/RenderError.h"

#include <optional>

// The command line of gloamweaver-render, read but not yet checked against files or parameters.
struct CommandLine
{
    juce::StringArray inputs;
    juce::String output;
    bool force = false;
    std::optional<juce::String> format; // "wav" or "flac", for outputs named after their inputs
    std::optional<int> bits;
    juce::String sidechain, preset, midi, plot;
    juce::StringArray assignments; // "ID=VALUE", in order
    std::optional<double> tempo, sampleRate, tail;
    int blockSize = 512;
    bool impulse = false;
    bool warmUp = true;
    bool echoes = false;
    int plotWidth = 1200, plotHeight = 700;
    int jobs = 0; // 0: one per core
    juce::int64 seed = 1;

    bool help = false, version = false, listParameters = false;

    // Reads args (without the program name). Errors are usage errors.
    static RenderError parse (const juce::StringArray& args, CommandLine& result);
    static juce::String helpText();
};

#pragma once

#include <juce_graphics/juce_graphics.h>

#include "tools/render/EchoTrain.h"

// A picture of an echo train: for each channel a panel with the peak level in dB over time
// and every echo marked with a dot and, where there is room, its time and level.
namespace EchoPlot
{
// The dot colours; nothing else in the picture uses them.
inline const juce::Colour leftMarker { 0xff00e5ff };
inline const juce::Colour rightMarker { 0xffffe500 };

juce::Image draw (const juce::AudioBuffer<float>& audio, double sampleRate, const std::vector<Echo>& echoes, int width, int height,
                  const juce::String& title);

bool writePng (const juce::Image& image, juce::OutputStream& stream);
} // namespace EchoPlot

#pragma once

#include <juce_graphics/juce_graphics.h>

#include "tools/render/EchoTrain.h"

// A picture of an echo train: for each channel a panel with the peak level in dB over time
// and every echo marked with a dot, its polarity cut into the dot (+ or −), and a label with
// its time, level and polarity.
namespace EchoPlot
{
// The dot colours; nothing else in the picture uses them.
inline const juce::Colour leftMarker { 0xff00e5ff };
inline const juce::Colour rightMarker { 0xffffe500 };

// Boxes of the given size for labels of markers at the given points (in time order), inside
// area: each label as close above its marker as the others allow, in rows, none overlapping
// another and none left out while there is room for it; the picture joins a label that is
// not right above its marker to it with a leader line.
std::vector<juce::Rectangle<float>> placeLabels (const std::vector<juce::Point<float>>& markers, juce::Rectangle<float> area,
                                                 float labelWidth, float labelHeight);

juce::Image draw (const juce::AudioBuffer<float>& audio, double sampleRate, const std::vector<Echo>& echoes, int width,
                  int height, const juce::String& title);

bool writePng (const juce::Image& image, juce::OutputStream& stream);
} // namespace EchoPlot

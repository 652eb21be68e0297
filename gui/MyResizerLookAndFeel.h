#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor shell's look: a text-only zoom button and a corner resizer of four diagonal lines.
class MyResizerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override {}
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The menu bar's look: its buttons are invisible cells over the artwork that light up as a
// translucent white rectangle while pressed; hovering changes nothing.
class MyLookAndFeelMenu : public juce::LookAndFeel_V4
{
public:
    MyLookAndFeelMenu();

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    static const juce::Colour pressedColour;
};

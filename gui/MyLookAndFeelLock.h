#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dry/wet lock switch: a circle with the letter "L", bright on a dark disc when locked.
class MyLookAndFeelLock : public juce::LookAndFeel_V4
{
public:
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool highlighted, bool down) override;
};

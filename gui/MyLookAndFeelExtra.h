#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The advanced panel's drawing rules, all in mid grey: knobs as outline circles that fill like
// a pie from 6 o'clock as the value rises, switches as outline circles with a dot when on.
class MyLookAndFeelExtra : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle, float endAngle,
                           juce::Slider&) override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool highlighted, bool down) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    float lineThickness = 1.5f;
    float dotGap = 1.5f;
};

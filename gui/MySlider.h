#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "gui/EditorLayout.h"

using ActivationType = EditorLayout::ActivationType;

// The knob used on every panel. Its value box appears while the mouse rests on it (polled every
// 200 ms, so the box does not flicker when the pointer only crosses the knob), and it knows
// whether it currently matters, which the look-and-feel shows by colour.
class MySlider : public juce::Slider,
                 private juce::Timer
{
public:
    explicit MySlider (const juce::String& name);

    // True when the knob counts as active by the rule of `activation`.
    bool isActive() const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    bool hovered = false;
    bool blue = false;
    bool linked = false; // set by the main panel's linked groups
    float reference = 0.0f;
    ActivationType activation = EditorLayout::byValue;

private:
    void timerCallback() override;
    bool isEditingValueBox() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MySlider)
};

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

    // Keys on a focused knob: arrows step by 1 % of its travel (with Shift 0.1 %), Page Up and
    // Page Down by 10 %, Home and End go to its ends, Enter opens the value box for typing,
    // Delete and Backspace return it to its default. Each key is one gesture (one undo step).
    bool keyPressed (const juce::KeyPress& key) override;

    // Steps the knob by fraction of its travel (a stepped knob moves by at least one step).
    void stepBy (double fraction);

    // The value box below or beside the knob, opened for typing.
    void openValueBox();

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

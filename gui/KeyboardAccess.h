#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Driving a panel from the keyboard: Tab walks its controls in reading order, space presses
// a focused button or switch, and a ring shows which control has the focus. The knobs' own
// keys are MySlider's.
namespace KeyboardAccess
{
// Gives panel's direct children an explicit focus order in reading order (the upper section
// left to right, then the knob rows below it, each left to right; the description line last),
// lets every button below panel take the focus and be pressed with the space bar.
void enable (juce::Component& panel);

// Gives every control below panel an accessible title (its name, without a trailing
// " button"), its help text (the tooltip the description line shows) and a description of
// the keys that drive it.
void describe (juce::Component& panel);

// The space bar on a focused button clicks it (Enter does already).
juce::KeyListener& spacePresses();

// The area the focus ring of component surrounds, in its own coordinates: a knob's dial
// without the room kept for its value box, the whole of anything else.
juce::Rectangle<int> ringArea (const juce::Component& component);

// Draws the focus ring around the focused control when it lies in panel, in panel's coordinates.
void drawFocusRing (juce::Graphics& g, juce::Component& panel);
} // namespace KeyboardAccess

#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours (#AARRGGBB), in one place so that every panel and widget draws alike.
namespace Palette
{
inline const juce::Colour background { 0xff191919 };      // panel background
inline const juce::Colour lightGrey { 0xffe5e5e5 };       // active knob, ticked switch, meter arc
inline const juce::Colour darkGrey { 0xff3f3f3f };        // inactive knob, unticked switch
inline const juce::Colour blueActive { 0xff2f34ff };      // active knob of the blue family
inline const juce::Colour blueInactive { 0xff313159 };    // inactive knob of the blue family
inline const juce::Colour midGrey { 0xff7f7f7f };         // value-box outline, large button face, credit line
inline const juce::Colour black { 0xff000000 };           // outlines and pointers
inline const juce::Colour smallButtonDown { 0x3fffffff }; // pressed small button
inline const juce::Colour smallButtonUp { 0x00ffffff };   // small button at rest: invisible
inline const juce::Colour ledOutline { 0xff1a1a1a };      // grey level 0.1
inline const juce::Colour focusRing { 0xffffb000 };       // around the control with the keyboard focus
inline const juce::Colour quietText { 0xff8c8c8c };       // credit line, zoom label: 5.2:1 on the background

// Description line: help text of the hovered control, the program description, the initial text
// (at least 4.5:1 on the background: 0x80 white over it is #8C8C8C, 5.2:1).
inline const juce::Colour helpText { 0x80ffffff };
inline const juce::Colour descriptionText { 0x90ffffff };
inline const juce::Colour descriptionInitialText { 0x80ffffff };
} // namespace Palette

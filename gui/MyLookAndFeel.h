#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The main panel's drawing rules: knobs as filled discs with a pointer, light when they matter
// and dark when they do not; switches as square lamps; buttons as grey squares or, when small,
// as invisible hit areas over the artwork.
class MyLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle, float endAngle,
                           juce::Slider&) override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                      bool highlighted, bool down) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted,
                               bool down) override;

    juce::Label* createSliderTextBox (juce::Slider&) override;

    // A value box below a knob sits just under the knob's disc, over the knob's own caption,
    // rather than at the bottom of the knob's area, which reaches into the section titles and
    // frame lines below it.
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    // A large button whose properties hold this as true is drawn lit, as while pressed.
    static inline const juce::Identifier litProperty { "lit" };

    // The knobs' value box: grey outline on black, 12 pt. Shared with the advanced panel's look.
    static juce::Label* styleValueBox (juce::Label* box);
};

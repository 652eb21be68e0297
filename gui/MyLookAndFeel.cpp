/*
 * Draws the main panel's knobs, switches and buttons and styles the knobs' value boxes.
 * drawRotarySlider sets the disc against the top or left edge of the knob's area, and
 * getSliderLayout repeats the same disc geometry to lift a value box shown below up to just under
 * the disc, so the two must change together. A knob's colour comes from MySlider's isActive and
 * blue; any other slider is drawn active and grey.
 */
#include "gui/MyLookAndFeel.h"
#include "gui/MySlider.h"
#include "gui/Palette.h"

void MyLookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float position, float startAngle,
                                      float endAngle, juce::Slider& slider)
{
    const auto w = (float) width;
    const auto h = (float) height;
    // The 2.5 stroke centred on radius r reaches r + 1.25, so a centre 1.25 + r from the top
    // touches y = 0; a 60 by 80 area gives r = 27.5 and a centre of (30, 28.75).
    const auto r = juce::jmin (w / 2.0f, h / 2.0f) - 2.5f;

    // The disc hugs the top (or left) edge so that a value box shown below (or right) never moves it.
    const auto centre = height > width ? juce::Point<float> (w / 2.0f, 1.25f + r) : juce::Point<float> (1.25f + r, h / 2.0f);

    const auto* knob = dynamic_cast<const MySlider*> (&slider);
    const bool active = knob == nullptr || knob->isActive();
    const bool blue = knob != nullptr && knob->blue;

    g.setColour (active ? (blue ? Palette::blueActive : Palette::lightGrey) : (blue ? Palette::blueInactive : Palette::darkGrey));
    g.fillEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
    g.setColour (Palette::black);
    g.drawEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, 2.5f);

    const auto halfWidth = width > 100 ? 2.0f : 1.5f;
    juce::Path pointer;
    // A bar from the rim to half the radius, built pointing up and then rotated: position 0.5
    // points midway between startAngle and endAngle.
    pointer.addRoundedRectangle (-halfWidth, -r, 2.0f * halfWidth, r / 2.0f, halfWidth);
    const auto angle = startAngle + position * (endAngle - startAngle);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (centre));
}

void MyLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float, float, float, float, bool ticked, bool,
                                 bool, bool)
{
    const auto w = (float) component.getWidth();
    const auto h = (float) component.getHeight();

    g.setColour (ticked ? Palette::lightGrey : Palette::darkGrey);
    g.fillRect (1.25f, 1.25f, w - 2.5f, h - 2.5f);
    g.setColour (Palette::black);
    g.drawRect (0.0f, 0.0f, w, h, 2.5f);
}

void MyLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool, bool down)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    // A button under 22 px wide is a round spot that only changes colour while it is held down.
    if (button.getWidth() < 22)
    {
        g.setColour (down ? Palette::smallButtonDown : Palette::smallButtonUp);
        g.fillEllipse (0.0f, 0.0f, w, h);
        return;
    }

    // A large button also lights up while what it started goes on (the tap window).
    const bool lit = down || (bool) button.getProperties().getWithDefault (litProperty, false);
    g.setColour (lit ? Palette::lightGrey : Palette::midGrey);
    g.fillRect (1.25f, 1.25f, w - 2.5f, h - 2.5f);
    g.setColour (Palette::black);
    g.drawRect (0.0f, 0.0f, w, h, 2.5f);
}

juce::Label* MyLookAndFeel::styleValueBox (juce::Label* box)
{
    box->setColour (juce::Label::outlineColourId, Palette::midGrey);
    box->setColour (juce::Label::outlineWhenEditingColourId, Palette::midGrey);
    box->setColour (juce::Label::backgroundColourId, Palette::black);
    box->setColour (juce::Label::backgroundWhenEditingColourId, Palette::black);
    box->setFont (juce::Font (12.0f));
    return box;
}

juce::Label* MyLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds the box, and styleValueBox then recolours it and sets its font.
    return styleValueBox (juce::LookAndFeel_V4::createSliderTextBox (slider));
}

juce::Slider::SliderLayout MyLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = juce::LookAndFeel_V4::getSliderLayout (slider);

    if (slider.isRotary() && slider.getTextBoxPosition() == juce::Slider::TextBoxBelow)
    {
        // The disc as drawRotarySlider draws it in the slider's area: hugging the top edge.
        const auto area = layout.sliderBounds;
        // Only a taller-than-wide area matches the top-hugging disc; for area y 0 and width 60, r
        // = 27.5, the disc ends at 57.5 and the box starts at y = 59, with only its top moved.
        if (area.getHeight() > area.getWidth())
        {
            const auto r = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f - 2.5f;
            const auto discBottom = (float) area.getY() + 1.25f + 2.0f * r + 1.25f;
            layout.textBoxBounds.setY (juce::roundToInt (discBottom) + 1);
        }
    }

    return layout;
}

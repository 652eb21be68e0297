/*
 * Draws the advanced panel's knobs and switches as mid-grey outlines and reuses the main look's
 * value-box style. The knob geometry matches MyLookAndFeel's disc, against the top or left edge.
 * lineThickness and dotGap are public fields, read on each paint.
 */
#include "gui/MyLookAndFeelExtra.h"
#include "gui/MyLookAndFeel.h"

#include "gui/Palette.h"

void MyLookAndFeelExtra::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float position, float startAngle,
                                           float endAngle, juce::Slider&)
{
    const auto w = (float) width;
    const auto h = (float) height;
    const auto r = juce::jmin (w / 2.0f, h / 2.0f) - 2.5f;

    // The circle hugs the top (or left) edge, so showing the value box never moves it.
    const auto centre = height > width ? juce::Point<float> (w / 2.0f, 1.25f + r) : juce::Point<float> (1.25f + r, h / 2.0f);
    const juce::Rectangle<float> square (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);

    g.setColour (Palette::midGrey);
    g.drawEllipse (square, lineThickness);

    juce::Path pie;
    // A zero inner radius makes a solid wedge from startAngle to the value's angle, empty at
    // position 0.
    pie.addPieSegment (square, startAngle, startAngle + position * (endAngle - startAngle), 0.0f);
    g.fillPath (pie);
}

void MyLookAndFeelExtra::drawTickBox (juce::Graphics& g, juce::Component& component, float, float, float, float, bool ticked,
                                      bool, bool, bool)
{
    const auto w = (float) component.getWidth();
    const auto h = (float) component.getHeight();
    const auto t = lineThickness;

    g.setColour (Palette::midGrey);
    if (ticked)
        g.fillEllipse (dotGap + t / 2.0f, dotGap + t / 2.0f, w - t - 2.0f * dotGap, h - t - 2.0f * dotGap);
    g.drawEllipse (t / 2.0f, t / 2.0f, w - t, h - t, t);
}

juce::Label* MyLookAndFeelExtra::createSliderTextBox (juce::Slider& slider)
{
    return MyLookAndFeel::styleValueBox (juce::LookAndFeel_V4::createSliderTextBox (slider));
}

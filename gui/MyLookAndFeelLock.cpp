/*
 * Draws a lock switch as a circle with an "L": ticked gives a dark disc with a light ring and
 * light letter, unticked only a dark ring with a letter dimmed by darker (0.4).
 */
#include "gui/MyLookAndFeelLock.h"
#include "gui/Palette.h"

void MyLookAndFeelLock::drawTickBox (juce::Graphics& g, juce::Component& component, float, float, float, float, bool ticked, bool,
                                     bool, bool)
{
    const auto width = component.getWidth();
    const auto height = component.getHeight();
    const auto w = (float) width;
    const auto h = (float) height;
    auto letterColour = Palette::lightGrey;

    if (ticked)
    {
        g.setColour (Palette::darkGrey);
        g.fillEllipse (0.5f, 0.5f, w - 1.0f, h - 1.0f);
        g.setColour (Palette::lightGrey);
        g.drawEllipse (0.5f, 0.5f, w - 1.0f, h - 1.0f, 1.0f);
    }
    else
    {
        g.setColour (Palette::darkGrey);
        g.drawEllipse (0.5f, 0.5f, w - 1.0f, h - 1.0f, 1.0f);
        letterColour = Palette::lightGrey.darker (0.4f);
    }

    g.setColour (letterColour);
    g.setFont (juce::Font (10.0f));
    g.drawText ("L", 0, 0, width, height, juce::Justification::centred, true);
}

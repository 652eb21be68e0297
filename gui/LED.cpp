/*
 * Paints a round lamp filled with the probe's value as a grey level, black at 0 or below and red
 * above 1, under an outline drawn even without a probe; a 20 Hz timer repaints it.
 */
#include "gui/LED.h"
#include "gui/Palette.h"

LED::LED()
{
    startTimerHz (20);
}

LED::~LED()
{
    // Stopped here so that no repaint is asked for once the lamp is being destroyed.
    stopTimer();
}

void LED::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (probe != nullptr)
    {
        const auto v = (float) probe->get();
        g.setColour (v > 1.0f ? juce::Colours::red : juce::Colour::greyLevel (juce::jmax (v, 0.0f)));
        g.fillEllipse (0.625f, 0.625f, w - 0.625f, h - 0.625f);
    }

    g.setColour (Palette::ledOutline);
    g.drawEllipse (0.625f, 0.625f, w - 1.25f, h - 1.25f, 1.25f);
}

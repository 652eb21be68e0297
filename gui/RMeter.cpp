/*
 * Turns the probe's linear value into dB, maps it onto a 270-degree sweep and strokes that arc;
 * the timer started in the constructor drives the repaints at 20 Hz.
 */
#include "gui/RMeter.h"
#include "gui/Palette.h"

#include <cmath>

RMeter::RMeter()
{
    startTimerHz (20);
}

RMeter::~RMeter()
{
    stopTimer();
}

void RMeter::paint (juce::Graphics& g)
{
    if (probe == nullptr)
        return;

    constexpr auto pi = juce::MathConstants<float>::pi;
    const auto v = probe->get();
    auto dB = -100.0;

    if (v > 0.0)
        dB = juce::jmax (-100.0, 20.0 * std::log10 (v));

    // With floor -60, a value of 0.1 is -20 dB, so p = 40 / 60 ≈ 0.67 and the angle is 1.25π +
    // 1.0π = 2.25π.
    const auto p = juce::jlimit (0.0f, 1.0f, (float) ((dB - floor) / (0.0 - floor)));
    const auto angle = 1.25f * pi + p * 1.5f * pi;
    const auto from = reversed ? angle : 1.25f * pi;
    const auto to = reversed ? 2.75f * pi : angle;

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    arc.clear();
    arc.addCentredArc (w * 0.5f, h * 0.5f + 1.5f, 0.4f * w, 0.4f * w, 0.0f, from, to, true);

    g.setColour (Palette::lightGrey);
    g.strokePath (arc, juce::PathStrokeType (2.0f));
}

/*
 * Draws the corner resizer as four dark grey diagonals (t = 0, 0.3, 0.6, 0.9), each 7.5 % of the
 * smaller side thick.
 */
#include "gui/MyResizerLookAndFeel.h"

void MyResizerLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool, bool)
{
    const auto fw = (float) w;
    const auto fh = (float) h;
    const auto thickness = 0.075f * (float) juce::jmin (w, h);

    g.setColour (juce::Colours::darkgrey);

    for (float t = 0.0f; t < 1.0f; t += 0.3f)
        g.drawLine (fw * t, fh + 1.0f, fw + 1.0f, fh * t, thickness);
}

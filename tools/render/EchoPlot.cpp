/*
 * Draws the echo-train picture into an ARGB image and encodes it as PNG. draw fills the
 * background, writes the title and gives each channel a Panel stacked top to bottom, which
 * drawPanel fills with a level grid, a time grid, the peak curve and that channel's echoes. Within
 * drawPanel, placeLabels lays out every label box before anything of the echoes is painted, so the
 * labels, their leader lines and the dots can be drawn in separate passes. writePng only encodes
 * an image that draw has already finished.
 */
#include "tools/render/EchoPlot.h"

#include <algorithm>
#include <cmath>

namespace
{
// The background colour also backs each label box at 70% alpha and is the colour cut into the dots
// to show polarity.
const juce::Colour background { 0xff191919 };
const juce::Colour grid { 0xff3f3f3f };
const juce::Colour caption { 0xff7f7f7f };
const juce::Colour text { 0xffe5e5e5 };
const juce::Colour leftCurve { 0xff5a8cff };
const juce::Colour rightCurve { 0xffff7f50 };

// Besides sizing the dots, this sets the leader-line threshold in drawPanel: 5.5 + 8 = 13.5 px.
constexpr float markerRadius = 5.5f;
constexpr float labelWidth = 76.0f, labelHeight = 26.0f;

// The vertical scale spans 102 dB; yOf clamps anything outside it to the top or bottom edge.
constexpr double topDb = 6.0; // the processor clips at +-2
constexpr double bottomDb = -96.0;

// 1, 2 or 5 times a power of ten, giving about targetCount steps over span.
double niceStep (double span, int targetCount)
{
    // Example: span 2.5 s with 10 targets gives raw 0.25 and power 0.1; 0.1 and 0.2 fall short, so
    // 0.5 is returned.
    const double raw = span / juce::jmax (1, targetCount);
    const double power = std::pow (10.0, std::floor (std::log10 (raw)));
    for (double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * power >= raw)
            return m * power;
    return 10.0 * power;
}

juce::String timeLabel (double seconds, double step)
{
    // Below a 1 s step the label is in whole milliseconds (1.5 s becomes "1500 ms"); a 1 to 10 s
    // step keeps one decimal, larger steps none.
    if (step < 1.0)
        return juce::String (juce::roundToInt (seconds * 1000.0)) + " ms";
    return juce::String (seconds, step < 10.0 ? 1 : 0) + " s";
}

struct Panel
{
    juce::Rectangle<float> area;
    double duration;

    // duration is never zero, because draw makes it at least one sample long.
    float xOf (double seconds) const { return area.getX() + (float) (seconds / duration) * area.getWidth(); }
    float yOf (double db) const
    {
        // Example: 0 dB on a 300 px panel lies (6 − 0) / 102 × 300, about 17.6 px, below the top;
        // -120 dB is clamped to -96 dB and lands on the bottom edge.
        const double clamped = juce::jlimit (bottomDb, topDb, db);
        return area.getY() + (float) ((topDb - clamped) / (topDb - bottomDb)) * area.getHeight();
    }
};

void drawPanel (juce::Graphics& g, const Panel& panel, const float* samples, int numSamples, double sampleRate,
                const std::vector<Echo>& echoes, int channel, const juce::String& name, juce::Colour curve, juce::Colour marker)
{
    const auto area = panel.area;
    g.setColour (grid);
    g.drawRect (area, 1.0f);

    // Level grid every 12 dB.
    g.setFont (juce::Font (11.0f));
    // Nine lines, 0 dB down to -96 dB; the labels sit right-aligned in the margin left of the
    // panel.
    for (double db = 0.0; db >= bottomDb; db -= 12.0)
    {
        const float y = panel.yOf (db);
        g.setColour (grid);
        g.drawHorizontalLine ((int) y, area.getX(), area.getRight());
        g.setColour (caption);
        g.drawText (juce::String ((int) db) + " dB", juce::Rectangle<float> (0.0f, y - 7.0f, area.getX() - 6.0f, 14.0f),
                    juce::Justification::centredRight);
    }

    // Time grid; labels kept inside the picture.
    const auto picture = g.getClipBounds().toFloat();
    // About one tick per 110 px, at least 2: a 1126 px panel asks niceStep for 10 steps.
    const double step = niceStep (panel.duration, juce::jmax (2, (int) area.getWidth() / 110));
    // The small epsilon keeps the tick at the very end when repeated addition of step lands just
    // past duration.
    for (double t = 0.0; t <= panel.duration + 1.0e-9; t += step)
    {
        const float x = panel.xOf (t);
        g.setColour (grid);
        g.drawVerticalLine ((int) x, area.getY(), area.getBottom());
        g.setColour (caption);
        // Pulls the first and last time labels inside the image instead of letting them be cut off
        // at its edges.
        const auto box = juce::Rectangle<float> (x - 40.0f, area.getBottom() + 2.0f, 80.0f, 14.0f).constrainedWithin (picture);
        g.drawText (timeLabel (t, step), box, juce::Justification::centred);
    }

    // Peak level of each pixel column, as one outline.
    juce::Path path;
    const int columns = juce::jmax (1, (int) area.getWidth());
    for (int c = 0; c < columns; ++c)
    {
        // Each pixel column covers its share of the samples: 48000 samples over 1126 columns gives
        // 42 or 43 per column; when there are fewer samples than columns, some columns cover none
        // and read as silence.
        const auto from = (int) std::floor ((double) c / columns * panel.duration * sampleRate);
        const auto to = juce::jmin (numSamples, (int) std::floor ((double) (c + 1) / columns * panel.duration * sampleRate));
        float peak = 0.0f;
        for (int i = from; i < to; ++i)
            peak = juce::jmax (peak, std::abs (samples[i]));

        // A silent or empty column has no logarithm, so it is drawn at the bottom of the scale.
        const double db = peak > 0.0f ? 20.0 * std::log10 ((double) peak) : bottomDb;
        // The half pixel puts each point at the centre of its column.
        const float x = area.getX() + (float) c + 0.5f, y = panel.yOf (db);
        if (c == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    g.setColour (curve);
    g.strokePath (path, juce::PathStrokeType (1.2f));

    g.setColour (text);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (name, area.reduced (6.0f, 4.0f), juce::Justification::topRight);

    // Every echo's label, joined to its dot by a leader line where it had to move; then the
    // dots on top, each with its polarity cut out of it.
    std::vector<juce::Point<float>> dots;
    std::vector<const Echo*> shown;
    for (const auto& echo : echoes)
        if (echo.channel == channel)
        {
            dots.push_back ({ panel.xOf (echo.seconds), panel.yOf (echo.levelDb) });
            shown.push_back (&echo);
        }
    // The area is shrunk slightly so the label boxes stay clear of the panel's frame.
    const auto boxes = EchoPlot::placeLabels (dots, area.reduced (2.0f, 1.0f), labelWidth, labelHeight);

    g.setFont (juce::Font (10.5f));
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const auto& box = boxes[i];
        const auto dot = dots[i];
        // The point of the box closest to the dot; it equals the dot when the dot lies inside the
        // box.
        const juce::Point<float> nearest { juce::jlimit (box.getX(), box.getRight(), dot.x),
                                           juce::jlimit (box.getY(), box.getBottom(), dot.y) };
        // A label close to its dot needs no leader; only boxes more than 13.5 px away get one.
        if (nearest.getDistanceFrom (dot) > markerRadius + 8.0f)
        {
            g.setColour (caption);
            g.drawLine ({ dot, nearest }, 1.0f);
        }
        // The sign shown at the end of the label follows the same negative flag as the mark cut
        // into the dot.
        const auto sign = shown[i]->negative ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) : juce::String ("+");
        const auto label =
            juce::String (shown[i]->seconds * 1000.0, 1) + " ms\n" + juce::String (shown[i]->levelDb, 1) + " dB  " + sign;
        // Half-transparent backing keeps the text readable over the curve and grid while letting
        // them show through.
        g.setColour (background.withAlpha (0.7f));
        g.fillRect (box);
        g.setColour (text);
        // At most two lines, matching the single line break in label.
        g.drawFittedText (label, box.toNearestInt(), juce::Justification::centred, 2);
    }

    // A second pass, so every dot is painted over every label and leader line.
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const auto dot = dots[i];
        g.setColour (marker);
        g.fillEllipse (dot.x - markerRadius, dot.y - markerRadius, 2.0f * markerRadius, 2.0f * markerRadius);
        g.setColour (background);
        // The horizontal bar is cut into each dot; a positive echo also gets the vertical bar,
        // which together form a plus.
        g.fillRect (juce::Rectangle<float> (dot.x - 3.5f, dot.y - 0.75f, 7.0f, 1.5f));
        if (! shown[i]->negative)
            g.fillRect (juce::Rectangle<float> (dot.x - 0.75f, dot.y - 3.5f, 1.5f, 7.0f));
    }
}
} // namespace

juce::Image EchoPlot::draw (const juce::AudioBuffer<float>& audio, double sampleRate, const std::vector<Echo>& echoes, int width,
                            int height, const juce::String& title)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    g.setColour (text);
    g.setFont (juce::Font (15.0f));
    g.drawText (title, juce::Rectangle<int> (12, 6, width - 24, 20), juce::Justification::centredLeft);

    const int channels = audio.getNumChannels();
    // At least one sample's time, so an empty buffer still gives a nonzero duration for xOf to
    // divide by.
    const double duration = juce::jmax (1.0 / sampleRate, audio.getNumSamples() / sampleRate);
    const float left = 60.0f, right = 14.0f, top = 34.0f, bottom = 22.0f, gap = 26.0f;
    // Example: 700 px high with two channels gives (700 − 34 − 22 − 26) / 2 = 309 px per panel.
    const float panelHeight = ((float) height - top - bottom - gap * (float) (channels - 1)) / (float) juce::jmax (1, channels);

    for (int ch = 0; ch < channels; ++ch)
    {
        const Panel panel { { left, top + (float) ch * (panelHeight + gap), (float) width - left - right, panelHeight },
                            duration };
        // Channel 0 is Left and every later channel is Right, sharing the right-hand colours.
        const auto name = channels == 1 ? juce::String ("Mono") : ch == 0 ? juce::String ("Left") : juce::String ("Right");
        drawPanel (g, panel, audio.getReadPointer (ch), audio.getNumSamples(), sampleRate, echoes, ch, name,
                   ch == 0 ? leftCurve : rightCurve, ch == 0 ? leftMarker : rightMarker);
    }
    return image;
}

std::vector<juce::Rectangle<float>> EchoPlot::placeLabels (const std::vector<juce::Point<float>>& markers,
                                                           juce::Rectangle<float> area, float labelWidth, float labelHeight)
{
    // With 26 px labels the rows repeat every 29 px.
    constexpr float gap = 3.0f, clearance = 7.0f; // between labels; between a label and its marker
    const float pitch = labelHeight + gap;
    // Example: a 307 px area holds (307 + 3) / 29 = 10.7, so 10 rows; the extra gap counts because
    // the last row needs none below it.
    const int rows = juce::jmax (1, (int) ((area.getHeight() + gap) / pitch));
    const auto rowTop = [&] (int row) { return area.getY() + (float) row * pitch; };
    // Starting far to the left lets the first label of any row go anywhere.
    std::vector<float> rowEnd ((size_t) rows, -1.0e9f); // right edge of the last label in each row

    std::vector<juce::Rectangle<float>> boxes;
    for (const auto& marker : markers)
    {
        // The label is centred over the marker, clamped inside area; the inner jmax keeps the
        // range valid when area is narrower than a label. The preferred row is the lowest one
        // whose label ends at least 7 px above the marker: a marker 100 px below area's top gives
        // floor((100 − 33) / 29) = 2, a box spanning 58 to 84 px.
        const float wantedX =
            juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - labelWidth), marker.x - 0.5f * labelWidth);
        // The row right above the marker first, then the nearer ones above and below.
        const int preferred =
            juce::jlimit (0, rows - 1, (int) std::floor ((marker.y - clearance - labelHeight - area.getY()) / pitch));
        // chosen stays -1 until a free row is found.
        int chosen = -1;
        // At each distance the row above is tried before the row below, and distances up to rows
        // reach every row from any preferred row.
        for (int distance = 0; distance < rows && chosen < 0; ++distance)
            for (int row : { preferred - distance, preferred + distance })
            {
                if (row < 0 || row >= rows || chosen >= 0)
                    continue;
                // A row whose box would come within 7 px of the marker vertically is skipped, so
                // no label hides its own dot.
                const bool coversMarker =
                    rowTop (row) < marker.y + clearance && rowTop (row) + labelHeight > marker.y - clearance;
                // A row is free when its last label ends at least gap to the left of where this
                // one would start.
                if (wantedX >= rowEnd[(size_t) row] + gap && ! coversMarker)
                    chosen = row;
            }

        float x = wantedX;
        if (chosen < 0)
        {
            // No row is free at the marker: the row free soonest, the label moved right.
            chosen = (int) (std::min_element (rowEnd.begin(), rowEnd.end()) - rowEnd.begin());
            // The label goes at its wanted position or just right of the row's last label,
            // whichever is further right, but never past area's right edge.
            x = juce::jmin (juce::jmax (wantedX, rowEnd[(size_t) chosen] + gap),
                            juce::jmax (area.getX(), area.getRight() - labelWidth));
        }
        // Recording the new right edge is what later markers are checked against in this row.
        rowEnd[(size_t) chosen] = x + labelWidth;
        boxes.emplace_back (x, rowTop (chosen), labelWidth, labelHeight);
    }
    return boxes;
}

bool EchoPlot::writePng (const juce::Image& image, juce::OutputStream& stream)
{
    // Returns whatever the PNG encoder reports, false when the image could not be written to the
    // stream.
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, stream);
}

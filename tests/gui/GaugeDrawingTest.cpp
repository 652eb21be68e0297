#include "gui/GaugeDrawing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Ring = GaugeDrawing::Ring;
using Kind = GaugeDrawing::Kind;

struct GaugeCase
{
    const char* name;
    GaugeDrawing::Kind kind;
    double sampleRate;
    std::vector<const char*> inner;
    std::vector<const char*> outer;
    std::vector<const char*> captions;
};

void PrintTo (const GaugeCase& c, std::ostream* os)
{
    *os << c.name;
}

juce::StringArray strings (const std::vector<const char*>& texts)
{
    juce::StringArray result;
    for (auto* text : texts)
        result.add (juce::String::fromUTF8 (text));
    return result;
}

// Expected labels worked out from each scale's range, mapping and number format by hand
// (or, for kinds 2 and 6, with a few lines of Python over the same formulas).
const std::vector<GaugeCase> gaugeCases {
    { "DryWet",
      Kind::dryWet,
      44100.0,
      { "0", "20", "30", "40", "50", "60", "70", "80", "100" }, // no 10 and no 90
      { "-\u221e", "-15", "-12", "-9", "-6", "-3", "0" },
      { "%", "dB" } },
    { "Feedback",
      Kind::feedback,
      44100.0,
      { "-2", "-1.5", "-1", "-0.5", "0", "0", "0.5", "1", "1.5", "2" },
      { "1", "3", "5", "7", "11", "21", "\u221e", "1", "3", "5", "7", "11", "21", "\u221e" },
      { "amp", "RT24" } },
    { "Metres",
      Kind::metres,
      44100.0,
      { "0", "0.2", "3", "16", "51", "125", "259", "480", ".8k", "1k", "2k" },
      { "0", "1", "9", "47", "149", "364", "755", "1k", "2k", "4k", "6k" },
      { "m", "ms" } },
    { "SamplesAt48k",
      Kind::samples,
      48000.0,
      { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16" },
      { "0", "43", "85", "128", "171", "213", "256", "299", "341" }, // 16384 / 48000 s in eighths
      { "kS", "ms" } },
    { "SamplesAt44k1",
      Kind::samples,
      44100.0,
      { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16" },
      { "0", "46", "93", "139", "186", "232", "279", "325", "372" },
      { "kS", "ms" } },
    { "Milliseconds",
      Kind::milliseconds,
      44100.0,
      { "1", "2", "3", "4", "5", "0.5", "0", "0.1" },
      { "130", "110", "98", "85", "75", "67", "60", "55", "50", "130", "98", "75", "60", "50", "130", "75", "50" },
      { "S", "BPM" } },
    { "NoteValues",
      Kind::noteValues,
      44100.0,
      {},
      { "t", "1/64", "d", "t", "1/32", "d", "t", "1/16", "d", "t", "1/8", "d", "t", "1/4", "d",
        "t", "1/2",  "d", "t", "1",    "d", "t", "2",    "d", "t", "4",   "d", "t", "8",   "d" },
      { "T" } },
    { "Hertz",
      Kind::hertz,
      44100.0,
      { "20", "25", "67", "200", "491", "1k", "2k", "3k", "5k", "7k", "10k" },
      { "50", "41", "15", "5", "2", "1", ".54", ".33", ".21", ".14", ".10" },
      { "hz", "ms" } },
    { "NoteNumbers",
      Kind::noteNumbers,
      44100.0,
      { "0", "12", "24", "36", "48", "60", "72", "84", "96", "108", "120", "127" },
      { "-2", "-1", "0", "1", "2", "3", "4", "5", "6", "7", "8" },
      { "NN", "oct" } },
    { "Semitones",
      Kind::semitones,
      44100.0,
      { "0", "-.2", "-.4", "-.6", "-.8", "-1", "+.2", "+.4", "+.6", "+.8", "+1" },
      { "1", ".99", ".98", ".97", ".95", ".94", "1.01", "1.02", "1.04", "1.05", "1.06" },
      { "st", "r" } },
    { "NeutralAbove",
      static_cast<Kind> (9),
      44100.0,
      { "0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1" },
      { "0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1" },
      { "x", "x" } },
    { "NeutralNegative",
      static_cast<Kind> (-1),
      44100.0,
      { "0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1" },
      { "0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1" },
      { "x", "x" } },
};

class GaugeLabels : public ::testing::TestWithParam<GaugeCase>
{
};

TEST_P (GaugeLabels, ReadAsTheScaleSays)
{
    const auto& c = GetParam();
    GaugeDrawing gauge;
    gauge.setCentre (116.0f, 118.5f);
    gauge.setSampleRate (c.sampleRate);
    gauge.setKind (c.kind);

    EXPECT_EQ (gauge.labelTexts (Ring::inner), strings (c.inner));
    EXPECT_EQ (gauge.labelTexts (Ring::outer), strings (c.outer));
    EXPECT_EQ (gauge.captionTexts(), strings (c.captions));
}

INSTANTIATE_TEST_SUITE_P (AllKinds, GaugeLabels, ::testing::ValuesIn (gaugeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (GaugeDrawing, LabelAndCaptionBoxesSitOnTheirRings)
{
    GaugeDrawing gauge;
    gauge.setCentre (116.0f, 118.5f);
    gauge.setKind (Kind::dryWet);

    const auto& texts = gauge.getScale().texts;
    ASSERT_FALSE (texts.empty());

    // "0" at 1.25 pi on the inner label radius 71, in a 34 x 14 box centred there:
    // (116 - 17 - 50.2, 118.5 - 7 + 50.2), rounded.
    EXPECT_EQ (texts.front().text, "0");
    EXPECT_EQ (texts.front().box, juce::Rectangle<int> (49, 162, 34, 14));

    // "%" starts at 2.75 pi - 1.4907963 in the band of the inner labels and may walk along it
    // (or 3 px nearer the centre) to a clear place: its box centre stays 68 to 71 px out.
    const auto percent = std::find_if (texts.begin(), texts.end(), [] (const auto& t) { return t.text == "%"; });
    ASSERT_NE (percent, texts.end());
    const auto distance = percent->box.toFloat().getCentre().getDistanceFrom ({ 116.0f, 118.5f });
    EXPECT_GT (distance, 67.5f);
    EXPECT_LT (distance, 71.8f);
}

TEST (GaugeDrawing, CrowdedDecayTicksKeepTheirSpacing)
{
    GaugeDrawing gauge;
    gauge.setCentre (116.0f, 118.5f);
    gauge.setKind (Kind::feedback);

    // Major decay ticks end at radius 101; one half runs from 2 pi to the left, the other to the right.
    std::vector<double> left, right;
    for (const auto& tick : gauge.getScale().ticks)
        if (tick.end == 101.0f)
            (tick.angle <= 2.0 * juce::MathConstants<double>::pi ? left : right).push_back (tick.angle);

    for (auto* half : { &left, &right })
    {
        ASSERT_GT (half->size(), 5u);
        EXPECT_LT (half->size(), 501u) << "ticks closer than 0.03 rad are skipped";
        for (size_t i = 1; i < half->size(); ++i)
            EXPECT_GT (std::abs ((*half)[i] - (*half)[i - 1]), 0.03);
    }
}

TEST (GaugeDrawing, PaintsTheScaleInLightGrey)
{
    GaugeDrawing gauge;
    gauge.setBounds (0, 0, 232, 208);
    gauge.setCentre (116.0f, 118.5f);
    gauge.setKind (Kind::noteNumbers);

    juce::Image image (juce::Image::ARGB, 232, 208, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xFF191919));
        gauge.paint (g);
    }

    // The end tick at 2.75 pi (lower right), 1 pixel wide, from radius 88 to 79: brightest
    // pixel around radius 84 on that ray.
    float brightest = 0.0f;
    const auto centre = juce::Point<float> (116.0f, 118.5f);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
        {
            const auto p = centre + juce::Point<float> (84.0f * 0.70710678f, 84.0f * 0.70710678f);
            brightest = std::max (brightest, image.getPixelAt ((int) p.x + dx, (int) p.y + dy).getBrightness());
        }
    EXPECT_GT (brightest, 0.5f);
    EXPECT_LT (image.getPixelAt (116, 118).getBrightness(), 0.15f); // the centre stays clear
}
} // namespace

TEST (GaugeDrawing, UnitCaptionsStandClearOfLabelsTicksRingsAndTheKnob)
{
    // Where a text prints: the outline of its glyphs in the scale's font, laid out as
    // Graphics::drawText lays out a line in its box.
    const auto ink = [] (const GaugeDrawing::Text& t)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addCurtailedLineOfText (GaugeDrawing::scaleFont(), t.text, 0.0f, 0.0f, (float) t.box.getWidth(), t.ellipsis);
        glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) t.box.getX(), (float) t.box.getY(), (float) t.box.getWidth(),
                              (float) t.box.getHeight(), t.justification);
        juce::Path outline;
        glyphs.createPath (outline);
        return outline.getBounds();
    };

    // The labels' capitals are at least 8 px high at 100 %.
    EXPECT_GE (ink ({ "50", { 0, 0, 40, 14 } }).getHeight(), 8.0f);

    constexpr double pi = juce::MathConstants<double>::pi;
    const juce::Point<float> centre (116.0f, 118.5f);

    // Whether any point of the area lies in the band of the panel's printed rings (radii 88 to
    // 92, over the knob's sweep from 1.25 pi to 2.75 pi), on the knob's disc (radius 60.5 with
    // a 2.5 px outline) or outside the 232 x 208 component.
    const auto touchesRingsOrKnob = [&centre] (juce::Rectangle<float> area)
    {
        for (float x = area.getX(); x <= area.getRight(); x += 0.25f)
            for (float y = area.getY(); y <= area.getBottom(); y += 0.25f)
            {
                const auto v = juce::Point<float> (x, y) - centre;
                const auto r = v.getDistanceFromOrigin();
                const auto angle = std::atan2 ((double) v.x, (double) -v.y); // clockwise from 12 o'clock
                if (r >= 87.6f && r <= 92.4f && std::abs (angle) <= 0.75 * pi + 0.01)
                    return true;
                if (r <= 61.75f || x < 0.0f || y < 0.0f || x > 232.0f || y > 208.0f)
                    return true;
            }
        return false;
    };

    // Whether a tick (a line of its width from radius base to end) comes within the area.
    const auto touchesTick = [&centre] (juce::Rectangle<float> area, const GaugeDrawing::Tick& tick)
    {
        const auto grown = area.expanded (tick.width / 2.0f);
        for (float r = std::min (tick.base, tick.end); r <= std::max (tick.base, tick.end); r += 0.25f)
            if (grown.contains (centre.getPointOnCircumference (r, (float) tick.angle)))
                return true;
        return false;
    };

    for (int kind = 0; kind <= (int) Kind::semitones; ++kind)
    {
        GaugeDrawing gauge;
        gauge.setCentre (centre.x, centre.y);
        gauge.setKind (static_cast<Kind> (kind));
        const auto& scale = gauge.getScale();
        for (const auto& caption : scale.texts)
        {
            if (caption.kind != GaugeDrawing::TextKind::caption)
                continue;
            SCOPED_TRACE ("kind " + std::to_string (kind) + ": \"" + caption.text.toStdString() + "\"");
            const auto area = ink (caption).expanded (1.0f);
            if (caption.text.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"))
            {
                EXPECT_GE (ink (caption).getHeight(), 8.0f);
            }
            for (const auto& other : scale.texts)
                if (&other != &caption)
                {
                    EXPECT_FALSE (area.intersects (ink (other))) << "over \"" << other.text << "\"";
                }
            for (const auto& tick : scale.ticks)
                EXPECT_FALSE (touchesTick (area, tick)) << "over the tick at " << tick.angle;
            EXPECT_FALSE (touchesRingsOrKnob (area)) << area.toString();
        }
    }
}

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

void PrintTo (const GaugeCase& c, std::ostream* os) { *os << c.name; }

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
    { "DryWet", Kind::dryWet, 44100.0,
      { "0", "20", "30", "40", "50", "60", "70", "80", "100" }, // no 10 and no 90
      { "-\u221e", "-15", "-12", "-9", "-6", "-3", "0" },
      { "%", "dB" } },
    { "Feedback", Kind::feedback, 44100.0,
      { "-2", "-1.5", "-1", "-0.5", "0", "0", "0.5", "1", "1.5", "2" },
      { "1", "3", "5", "7", "11", "21", "\u221e", "1", "3", "5", "7", "11", "21", "\u221e" },
      { "amp", "RT24" } },
    { "Metres", Kind::metres, 44100.0,
      { "0", "0.2", "3", "16", "51", "125", "259", "480", ".8k", "1k", "2k" },
      { "0", "1", "9", "47", "149", "364", "755", "1k", "2k", "4k", "6k" },
      { "m", "ms" } },
    { "SamplesAt48k", Kind::samples, 48000.0,
      { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16" },
      { "0", "43", "85", "128", "171", "213", "256", "299", "341" }, // 16384 / 48000 s in eighths
      { "kS", "ms" } },
    { "SamplesAt44k1", Kind::samples, 44100.0,
      { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16" },
      { "0", "46", "93", "139", "186", "232", "279", "325", "372" },
      { "kS", "ms" } },
    { "Milliseconds", Kind::milliseconds, 44100.0,
      { "1", "2", "3", "4", "5", "0.5", "0", "0.1" },
      { "130", "110", "98", "85", "75", "67", "60", "55", "50", "130", "98", "75", "60", "50", "130", "75", "50" },
      { "S", "BPM" } },
    { "NoteValues", Kind::noteValues, 44100.0,
      {},
      { "t", "1/64", "d", "t", "1/32", "d", "t", "1/16", "d", "t", "1/8", "d", "t", "1/4", "d",
        "t", "1/2", "d", "t", "1", "d", "t", "2", "d", "t", "4", "d", "t", "8", "d" },
      { "T" } },
    { "Hertz", Kind::hertz, 44100.0,
      { "20", "25", "67", "200", "491", "1k", "2k", "3k", "5k", "7k", "10k" },
      { "50", "41", "15", "5", "2", "1", ".54", ".33", ".21", ".14", ".10" },
      { "hz", "ms" } },
    { "NoteNumbers", Kind::noteNumbers, 44100.0,
      { "0", "12", "24", "36", "48", "60", "72", "84", "96", "108", "120", "127" },
      { "-2", "-1", "0", "1", "2", "3", "4", "5", "6", "7", "8" },
      { "NN", "oct" } },
    { "Semitones", Kind::semitones, 44100.0,
      { "0", "-.2", "-.4", "-.6", "-.8", "-1", "+.2", "+.4", "+.6", "+.8", "+1" },
      { "1", ".99", ".98", ".97", ".95", ".94", "1.01", "1.02", "1.04", "1.05", "1.06" },
      { "st", "r" } },
    { "NeutralAbove", static_cast<Kind> (9), 44100.0,
      { "0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1" },
      { "0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1" },
      { "x", "x" } },
    { "NeutralNegative", static_cast<Kind> (-1), 44100.0,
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

    // "0" at 1.25 pi on the inner label radius 72: (116 - 14 - 50.9, 118.5 - 5 + 50.9), truncated.
    EXPECT_EQ (texts.front().text, "0");
    EXPECT_EQ (texts.front().box, juce::Rectangle<int> (51, 164, 28, 10));

    // "%" at 2.75 pi - 1.4907963 on the inner caption radius 83.5.
    const auto percent = std::find_if (texts.begin(), texts.end(), [] (const auto& t) { return t.text == "%"; });
    ASSERT_NE (percent, texts.end());
    EXPECT_EQ (percent->box, juce::Rectangle<int> (165, 59, 28, 10));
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

TEST (GaugeDrawing, UnitCaptionsStandClearOfTickLabels)
{
    // Where a text prints: its width in the 9-pixel scale font, centred in its box, 7 pixels
    // high (the capitals) from the top of a label's box or about the middle of a caption's.
    const juce::Font font (9.0f);
    const auto ink = [&font] (const GaugeDrawing::Text& t)
    {
        const auto width = font.getStringWidthFloat (t.text);
        const auto top = t.kind == GaugeDrawing::TextKind::caption ? (float) t.box.getCentreY() - 3.5f : (float) t.box.getY() + 1.0f;
        return juce::Rectangle<float> ((float) t.box.getCentreX() - width / 2.0f, top, width, 7.0f);
    };

    for (int kind = 0; kind <= (int) Kind::semitones; ++kind)
    {
        GaugeDrawing gauge;
        gauge.setCentre (116.0f, 118.5f);
        gauge.setKind (static_cast<Kind> (kind));
        const auto& texts = gauge.getScale().texts;
        for (const auto& caption : texts)
        {
            if (caption.kind != GaugeDrawing::TextKind::caption)
                continue;
            for (const auto& label : texts)
                if (label.kind == GaugeDrawing::TextKind::label)
                    EXPECT_FALSE (ink (caption).intersects (ink (label)))
                        << "kind " << kind << ": \"" << caption.text << "\" over \"" << label.text << "\"";
        }
    }
}

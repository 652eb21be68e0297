/*
 * Tests the pitch read-out: a table of delay-rate ratios against InfoBox::pitchText, and a live
 * box on a processor rig whose pitch probe is enabled while the box exists and disabled after it
 * is destroyed. Labels are refreshed by calling labelUpdater.timerCallback() directly, so each
 * read follows a known amount of processed audio.
 */
#include "gui/InfoBox.h"

#include "tests/processor/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct PitchCase
{
    const char* name;
    double ratio;
    const char* text;
};

// Lets gtest name a failing case instead of dumping the struct's bytes.
void PrintTo (const PitchCase& c, std::ostream* os)
{
    *os << c.name;
}

// Semitones = 12 log2 |ratio|: 0.9 gives -1.824, 2 and -2 give 12.
const PitchCase pitchCases[] {
    { "ConstantDelay", 1.0, "+000.00 st >" },
    { "GrowingByATenthPerSecond", 0.9, "-001.82 st >" },
    { "ShrinkingByOnePerSecond", 2.0, "+012.00 st >" },
    { "GrowingByThreePerSecondPlaysBackwards", -2.0, "+012.00 st <" },
    { "SixOctavesDown", 1.0 / 64.0, "-072.00 st >" },
    { "JustUnderTenSemitonesKeepsThreeDigits", std::pow (2.0, 9.999 / 12.0), "+010.00 st >" },
    { "AboveHundredSemitones", std::pow (2.0, -150.0 / 12.0), "-150.00 st >" },
    { "RoundingResidueOfASteadyDelay", 1.0 - 1.0e-12, "+000.00 st >" },
    { "StandingStill", 0.0, "-\u221e st ||" },
};

class PitchReadout : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P (PitchReadout, Text)
{
    // fromUTF8 because the standing-still text holds the infinity sign.
    EXPECT_EQ (InfoBox::pitchText (GetParam().ratio), juce::String::fromUTF8 (GetParam().text));
}

INSTANTIATE_TEST_SUITE_P (Ratios, PitchReadout, ::testing::ValuesIn (pitchCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (InfoBox, ReadsThePitchProbeWhileItExists)
{
    ProcessorRig rig;
    auto& probe = rig.processor.pitchProbe;
    {
        InfoBox box (rig.processor);
        EXPECT_TRUE (probe.enabled.load());
        EXPECT_EQ (box.getName(), "Info box");
        EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 240, 80));
        // The placeholder has two integer digits and one decimal, unlike pitchText's three and
        // two, so this tells a box that has not ticked yet from one that has.
        EXPECT_EQ (box.pitchLabel->getText(), "+00.0 st >"); // before the first tick

        rig.warmUp (400); // the first glide to 500 ms is over after about 2 s
        box.labelUpdater.timerCallback();
        EXPECT_EQ (box.pitchLabel->getText(), "+000.00 st >");

        // A slightly longer delay glides in: the delay grows slowly, the echoes drop a little
        // in pitch and still play forward.
        rig.set ("timeMS", 520.0f);
        rig.warmUp (4);
        box.labelUpdater.timerCallback();
        EXPECT_TRUE (box.pitchLabel->getText().startsWith ("-")) << box.pitchLabel->getText();
        EXPECT_TRUE (box.pitchLabel->getText().endsWith (" st >")) << box.pitchLabel->getText();

        box.setTimeShown ("1.2 s");
        EXPECT_EQ (box.delayTimeLabel->getText(), "1.2 s");
    }
    // Checked after the block closes: destroying the box turns the probe off.
    EXPECT_FALSE (probe.enabled.load());
}
} // namespace

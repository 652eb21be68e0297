/*
 * Checks the output mixer, which blends a dry buffer with a wet stereo pair in place, and its
 * input-gain stage for the delay path. The mixer needs prepareToPlay before its gain ramps take
 * effect; each parameterChanged call then ramps the new gain over about 5 ms, per sample. Most
 * tests use a fixture that settles those ramps with silent blocks, fills constant inputs and reads
 * one sample. The expected values assume equal-power dry/wet gains of sqrt 0.5 at the default mix,
 * and a width angle of (width + 1) pi / 4 that sets the direct gain (sine) and cross gain
 * (cosine).
 */
#include <gtest/gtest.h>

#include "dsp/OutputMixer.h"

namespace
{
constexpr double rate = 48000.0;
// Ramp length the tests expect at 48 kHz; the 44.1 kHz case below expects 220.
constexpr int ramp48k = 239; // floor (0.005f * 48000)
// The default dry and wet gains, each sqrt 0.5, so the two gains add up to unit power.
const float root2 = std::sqrt (0.5f);

// Mixer prepared at 48 kHz and run past its start-up fade, so all gains sit
// at their targets.
struct MixerFixture : public ::testing::Test
{
    OutputMixer mixer;
    // Both buffers are resized by run before each mix.
    juce::AudioBuffer<float> main { 2, 1024 }, wet { 2, 1024 };

    void SetUp() override
    {
        // The first preparation starts every gain at zero and fades in, so the settle that follows
        // is required before values can be read at their targets.
        mixer.prepareToPlay (rate);
        settle();
    }

    // Runs one 1024-sample block of silence through both applyInputGain and mixOutput. Both stages
    // ramp, and 1024 is longer than the 239-sample ramp, so after this call every gain sits at its
    // target.
    void settle()
    {
        juce::AudioBuffer<float> scratch (2, 1024), scratchWet (2, 1024);
        scratch.clear();
        scratchWet.clear();
        mixer.applyInputGain (scratchWet, 1024);
        mixer.mixOutput (scratch, scratchWet, 1024);
    }

    // Constant input on each channel, then one mix of n samples.
    void run (float dryL, float dryR, float wetL, float wetR, int n = 512)
    {
        // Resizes while avoiding reallocation; the old content does not matter because every
        // channel is filled next.
        main.setSize (2, n, false, false, true);
        wet.setSize (2, n, false, false, true);
        juce::FloatVectorOperations::fill (main.getWritePointer (0), dryL, n);
        juce::FloatVectorOperations::fill (main.getWritePointer (1), dryR, n);
        juce::FloatVectorOperations::fill (wet.getWritePointer (0), wetL, n);
        juce::FloatVectorOperations::fill (wet.getWritePointer (1), wetR, n);
        // mixOutput writes its result back into main.
        mixer.mixOutput (main, wet, n);
    }
};
} // namespace

TEST_F (MixerFixture, DefaultsGiveEqualPowerMixOfSameSideWet)
{
    // Sample 300 lies well past any ramp, and the settled gains give sqrt 0.5 times each dry and
    // same-side wet value.
    run (0.5f, -0.25f, 1.0f, 0.75f);
    EXPECT_NEAR (main.getSample (0, 300), root2 * 0.5f + root2 * 1.0f, 1e-6);
    EXPECT_NEAR (main.getSample (1, 300), root2 * -0.25f + root2 * 0.75f, 1e-6);
}

TEST (OutputMixer, FirstPreparationFadesInFromSilenceOverFiveMs)
{
    OutputMixer mixer;
    // No settle here: the gain climbs as (k + 1) / 220, so sample 0 carries 1/220, sample 109
    // carries 110/220, and sample 219 is the first at full level.
    mixer.prepareToPlay (44100.0); // ramp floor (0.005f * 44100) = 220
    juce::AudioBuffer<float> main (2, 400), wet (2, 400);
    main.clear();
    wet.clear();
    juce::FloatVectorOperations::fill (main.getWritePointer (0), 1.0f, 400);

    mixer.mixOutput (main, wet, 400);

    EXPECT_NEAR (main.getSample (0, 0), root2 / 220.0f, 1e-6);
    EXPECT_NEAR (main.getSample (0, 109), root2 * 110.0f / 220.0f, 1e-5);
    EXPECT_LT (main.getSample (0, 218), root2);
    EXPECT_FLOAT_EQ (main.getSample (0, 219), root2);
    EXPECT_FLOAT_EQ (main.getSample (0, 399), root2);
}

TEST (OutputMixer, ChangesBeforePreparationApplyAtOnce)
{
    OutputMixer mixer;
    // Before preparation a change takes effect at once, with no ramp. Mix 1 means wet gain 1 and
    // dry gain 0, so the first sample already equals the wet input of 1.
    mixer.parameterChanged ("drywet", 1.0f);
    juce::AudioBuffer<float> main (2, 8), wet (2, 8);
    main.clear();
    wet.clear();
    juce::FloatVectorOperations::fill (wet.getWritePointer (0), 1.0f, 8);

    mixer.mixOutput (main, wet, 8);

    EXPECT_FLOAT_EQ (main.getSample (0, 0), 1.0f);
}

TEST_F (MixerFixture, WidthCases)
{
    // Wet left 1, wet right 0.25, no dry; mix 0.5 gives a wet gain of sqrt 0.5.
    struct Case
    {
        float width, left, right;
    };
    const float s34 = std::sin (3.0f * juce::MathConstants<float>::pi / 4.0f);
    // Each case follows from theta = (width + 1) pi / 4, with left = g (sin theta wl + cos theta
    // wr). Width 0 gives theta = pi/4, so each side is g (1 + 0.25) sqrt 0.5. Width 2 gives 3 pi /
    // 4 and a negative cross gain, so the left is g s34 (1 - 0.25).
    const Case cases[] = {
        { 1.0f, root2 * 1.0f, root2 * 0.25f },                  // unchanged
        { 0.0f, root2 * 1.25f * root2, root2 * 1.25f * root2 }, // folded to mono
        { -1.0f, root2 * 0.25f, root2 * 1.0f },                 // swapped
        { 2.0f, root2 * s34 * 0.75f, root2 * s34 * -0.75f },    // side signal
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // The cases share one mixer, so each change must settle before it is measured.
        mixer.parameterChanged ("width", c.width);
        settle();
        run (0.0f, 0.0f, 1.0f, 0.25f);
        EXPECT_NEAR (main.getSample (0, 100), c.left, 1e-6);
        EXPECT_NEAR (main.getSample (1, 100), c.right, 1e-6);
    }
}

TEST_F (MixerFixture, PolarityInvertsWetOnlyOnChosenSides)
{
    struct Case
    {
        int polarity;
        float signL, signR;
    };
    // Bit 0 of the polarity value flips the left wet signal and bit 1 flips the right; the dry
    // part keeps its sign in every case.
    const Case cases[] = { { 0, 1, 1 }, { 1, -1, 1 }, { 2, 1, -1 }, { 3, -1, -1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.polarity);
        mixer.parameterChanged ("polarity", (float) c.polarity);
        settle();
        run (0.5f, 0.5f, 1.0f, 0.25f);
        EXPECT_NEAR (main.getSample (0, 100), root2 * 0.5f + c.signL * root2 * 1.0f, 1e-6);
        EXPECT_NEAR (main.getSample (1, 100), root2 * 0.5f + c.signR * root2 * 0.25f, 1e-6);
    }
}

TEST_F (MixerFixture, DryWetExtremes)
{
    mixer.parameterChanged ("drywet", 1.0f);
    settle();
    // At mix 1 the output is the wet signal at unit gain.
    run (0.5f, 0.5f, 0.25f, -0.25f);
    EXPECT_NEAR (main.getSample (0, 10), 0.25f, 1e-6);
    EXPECT_NEAR (main.getSample (1, 10), -0.25f, 1e-6);

    mixer.parameterChanged ("drywet", 0.0f);
    settle();
    // At mix 0 only the dry signal remains, with a gain of exactly 1.
    run (0.5f, -0.5f, 0.25f, -0.25f);
    EXPECT_FLOAT_EQ (main.getSample (0, 10), 0.5f);
    EXPECT_FLOAT_EQ (main.getSample (1, 10), -0.5f);
}

TEST_F (MixerFixture, OutputGainScalesDryAndWet)
{
    mixer.parameterChanged ("outputGain", 6.0f);
    settle();
    run (1.0f, 0.0f, 1.0f, 0.0f);
    // 6 dB is 10^(6/20) = 10^0.3, applied to the sum of the dry and wet parts, each sqrt 0.5 times
    // 1.
    EXPECT_NEAR (main.getSample (0, 10), std::pow (10.0f, 0.3f) * 2.0f * root2, 1e-5);
}

TEST_F (MixerFixture, PolarityFollowsTheOutputSideThroughTheCrossGains)
{
    // out left  = dry in left  + pL wet (s wet left + c wet right)
    // out right = dry in right + pR wet (c wet left + s wet right)
    // Width 0.5 gives theta = 3 pi / 8: the cross gains c are large and differ from the direct
    // gains s, so a sign taken from the wrong side shows.
    const double theta = 3.0 * juce::MathConstants<double>::pi / 8.0;
    const double s = std::sin (theta), c = std::cos (theta), g = std::sqrt (0.5);
    struct Case
    {
        int polarity;
        double pL, pR;
    };
    const Case cases[] = { { 0, 1, 1 }, { 1, -1, 1 }, { 2, 1, -1 }, { 3, -1, -1 } };

    // Set once; the settle inside the loop completes this ramp along with the first polarity
    // change.
    mixer.parameterChanged ("width", 0.5f);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.polarity);
        mixer.parameterChanged ("polarity", (float) k.polarity);
        settle();
        run (0.5f, -0.25f, 1.0f, 0.25f);
        EXPECT_NEAR (main.getSample (0, 100), g * 0.5 + k.pL * g * (s * 1.0 + c * 0.25), 1e-6);
        EXPECT_NEAR (main.getSample (1, 100), g * -0.25 + k.pR * g * (c * 1.0 + s * 0.25), 1e-6);
    }
}

TEST_F (MixerFixture, MuteFadesOutOverFiveMs)
{
    mixer.parameterChanged ("mute", 1.0f);
    // No settle, so this block shows the whole fade from the settled level.
    run (1.0f, 1.0f, 1.0f, 1.0f);

    const float start = 2.0f * root2;
    // Linear ramp: sample k carries (1 - (k + 1) / 239) of the full level.
    EXPECT_NEAR (main.getSample (0, 0), start * (1.0f - 1.0f / ramp48k), 1e-5);
    EXPECT_NEAR (main.getSample (1, 119), start * (1.0f - 120.0f / ramp48k), 1e-5);
    EXPECT_GT (main.getSample (0, 237), 0.0f);
    // At index 238 the factor is 1 - 239/239, which is 0.
    EXPECT_NEAR (main.getSample (0, ramp48k - 1), 0.0f, 1e-6);
    EXPECT_EQ (main.getSample (1, 511), 0.0f);
}

TEST_F (MixerFixture, PolarityChangeOnOneSideRamps)
{
    // Only the gains into the right side change; they must still ramp rather
    // than jump (and must settle, not resume from a stale value later).
    mixer.parameterChanged ("polarity", 2.0f);
    // The right output moves from +sqrt 0.5 to -sqrt 0.5, a span of twice sqrt 0.5 over 239 steps,
    // so sample 0 is sqrt 0.5 (1 - 2/239).
    run (0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_NEAR (main.getSample (1, 0), root2 * (1.0f - 2.0f / ramp48k), 1e-5);
    EXPECT_NEAR (main.getSample (1, ramp48k - 1), -root2, 1e-5);

    mixer.parameterChanged ("width", 0.5f);
    // This ramp must start from the -sqrt 0.5 reached above; a restart from the old positive gain
    // would make sample 0 positive.
    run (0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_LT (main.getSample (1, 0), 0.0f);
}

TEST_F (MixerFixture, InputGainScalesDelayPath)
{
    mixer.parameterChanged ("inputGain", -12.0f);
    settle();

    juce::AudioBuffer<float> delayIn (2, 64);
    juce::FloatVectorOperations::fill (delayIn.getWritePointer (0), 1.0f, 64);
    juce::FloatVectorOperations::fill (delayIn.getWritePointer (1), -0.5f, 64);
    mixer.applyInputGain (delayIn, 64);

    // -12 dB is 10^(-12/20) = 10^-0.6; the gain scales both channels in place.
    const float g = std::pow (10.0f, -0.6f);
    EXPECT_NEAR (delayIn.getSample (0, 63), g, 1e-6);
    EXPECT_NEAR (delayIn.getSample (1, 0), -0.5f * g, 1e-6);

    // -100 dB or less is silence.
    mixer.parameterChanged ("inputGain", -100.0f);
    settle();
    mixer.applyInputGain (delayIn, 64);
    EXPECT_EQ (delayIn.getSample (0, 5), 0.0f);
}

TEST_F (MixerFixture, InputGainRampsPerSample)
{
    mixer.parameterChanged ("inputGain", -100.0f);
    juce::AudioBuffer<float> delayIn (2, 300);
    juce::FloatVectorOperations::fill (delayIn.getWritePointer (0), 1.0f, 300);
    juce::FloatVectorOperations::fill (delayIn.getWritePointer (1), 1.0f, 300);
    // No settle: the gain falls toward silence one step per sample. Both channels get the same
    // gain at each index, and index 239 is past the ramp, so it holds exactly 0.
    mixer.applyInputGain (delayIn, 300);

    EXPECT_NEAR (delayIn.getSample (0, 0), 1.0f - 1.0f / ramp48k, 1e-6);
    EXPECT_FLOAT_EQ (delayIn.getSample (1, 0), delayIn.getSample (0, 0));
    EXPECT_EQ (delayIn.getSample (1, ramp48k), 0.0f);
}

TEST_F (MixerFixture, MonoOutputReceivesAllFourWetContributions)
{
    mixer.parameterChanged ("width", 0.5f); // theta = 3 pi / 8
    settle();
    // A one-channel output receives the sum of both wet rows, s wl + c wr + c wl + s wr = (s +
    // c)(wl + wr), which is where (s + c) times 1.25 comes from.
    juce::AudioBuffer<float> mono (1, 64);
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 0.5f, 64);
    wet.setSize (2, 64);
    juce::FloatVectorOperations::fill (wet.getWritePointer (0), 1.0f, 64);
    juce::FloatVectorOperations::fill (wet.getWritePointer (1), 0.25f, 64);

    mixer.mixOutput (mono, wet, 64);

    const double theta = juce::MathConstants<double>::pi * 3.0 / 8.0;
    const double expected = std::sqrt (0.5) * 0.5 + std::sqrt (0.5) * (std::sin (theta) + std::cos (theta)) * 1.25;
    EXPECT_NEAR (mono.getSample (0, 63), expected, 1e-5);
}

/*
 * Tests the Tape effect and the parts it exposes: Asperity, a seeded flutter gain with
 * cross-coupled channels; Overdrive, a bounded saturator whose drive and makeup gains ramp;
 * DynamicLowShelf, which cuts highs when the level is high; and its ButterworthFilter high- and
 * low-pass. Parameterised cases check how one amount maps to every part's settings at several
 * sample rates, and that amount zero leaves audio alone. Other cases check that the block,
 * per-sample and mono forms agree bit for bit at each oversampling factor, and what reset,
 * releaseResources and prepareToPlay clear. The last case checks that processing and amount
 * changes do not allocate.
 */
#include <gtest/gtest.h>

#include "dsp/effects/Tape.h"
#include "tests/support/AllocationCounter.h"
#include "tests/dsp/effects/EffectTestSupport.h"

#include <cmath>
#include <memory>
#include <string>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Amount given before preparation, so the overdrive gains start at their targets.
template <typename Effect>
std::unique_ptr<Effect> prepared (float amount, double rate = 44100.0)
{
    auto effect = std::make_unique<Effect>();
    effect->setParameter (amount);
    effect->prepareToPlay (rate, 512);
    return effect;
}

std::unique_ptr<Tape> preparedTape (float amount, juce::int64 seed, double rate = 44100.0)
{
    auto tape = std::make_unique<Tape>();
    // The seed is set before the amount and preparation so the flutter noise is repeatable between
    // Tape objects given the same seed.
    tape->setSeed (seed);
    tape->setParameter (amount);
    tape->prepareToPlay (rate, 512);
    return tape;
}

// Feeds a constant to both channels and returns the last left output.
float settleOn (Fx& effect, float x, int samples = 1000)
{
    float left = x, right = x;

    for (int i = 0; i < samples; ++i)
    {
        // Both values are reloaded every pass because processSample overwrites them in place; with
        // samples = 1 the result is the response to a single sample.
        left = right = x;
        effect.processSample (left, right);
    }

    return left;
}

// Output RMS over input RMS for a sine on both channels, after a warm-up.
double rmsRatio (Fx& effect, double hz, float amplitude, double rate = 44100.0)
{
    double in = 0.0, out = 0.0;

    for (int n = 0; n < 22050; ++n)
    {
        const auto x = amplitude * (float) std::sin (2.0 * pi * hz * n / rate);
        float left = x, right = x;
        effect.processSample (left, right);

        // The first 2205 samples (50 ms at 44100 Hz) are warm-up; only the left output is
        // measured.
        if (n >= 2205)
        {
            in += (double) x * x;
            out += (double) left * left;
        }
    }

    // Both sums cover the same number of samples, so the ratio of their square roots is the ratio
    // of the RMS values.
    return std::sqrt (out / in);
}
} // namespace

//==============================================================================
// Asperity

TEST (TapeAsperity, LeavesTheSignalUntouchedAtAmountZero)
{
    auto asperity = prepared<Asperity> (0.0f);
    auto buffer = noise (2, 2048, 1.0f, 1);
    const auto input = buffer;
    asperity->processBlock (buffer, 2048);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

TEST (TapeAsperity, FlutterIsSlowCentredCrossCoupledAndScalesWithDepth)
{
    // Unity in; the output is the gain 1 + depth (nL + nR / 4) on the left and
    // 1 + depth (nL / 4 + nR) on the right, nL and nR independent 16 Hz band noise.
    Asperity full (42), half (42);
    full.setParameter (1.0f);
    half.setParameter (0.5f);
    EXPECT_FLOAT_EQ (full.getDepth(), 13.0f);
    EXPECT_FLOAT_EQ (half.getDepth(), 13.0f * std::pow (0.5f, 2.5f));

    for (auto* a : { &full, &half })
        a->prepareToPlay (44100.0, 512);

    const int length = 20 * 44100;
    double sumL = 0.0, sumR = 0.0, sumLL = 0.0, sumRR = 0.0, sumLR = 0.0;
    int crossings = 0;
    float previous = 0.0f;

    for (int n = 0; n < length; ++n)
    {
        // With unity input, output minus 1 is the flutter gain's deviation.
        float l1 = 1.0f, r1 = 1.0f, l2 = 1.0f, r2 = 1.0f;
        full.processSample (l1, r1);
        half.processSample (l2, r2);

        // Same seed, same noise: the deviation scales with the depth alone.
        ASSERT_NEAR (l2 - 1.0f, (l1 - 1.0f) * half.getDepth() / 13.0f, 1e-5f);

        const double l = l1 - 1.0, r = r1 - 1.0;
        sumL += l;
        sumR += r;
        sumLL += l * l;
        sumRR += r * r;
        sumLR += l * r;

        if ((float) l * previous < 0.0f)
            ++crossings;
        previous = (float) l;
    }

    const auto meanL = sumL / length, meanR = sumR / length;
    // Variance as the mean of squares minus the squared mean, summed in double over 882000
    // samples.
    const auto varL = sumLL / length - meanL * meanL, varR = sumRR / length - meanR * meanR;
    // Pearson correlation. With nL and nR independent and of equal variance, the covariance has
    // two cross terms of 1/4 and each variance is 1 + 1/16, so the correlation is about 0.47.
    const auto correlation = (sumLR / length - meanL * meanR) / std::sqrt (varL * varR);

    EXPECT_NEAR (meanL, 0.0, 0.02); // band-pass noise has no DC
    EXPECT_GT (std::sqrt (varL), 0.05);
    EXPECT_NEAR (correlation, 0.5 / 1.0625, 0.12); // (1/4 + 1/4) / (1 + 1/16)
    // Sign changes of the left deviation per second, using integer division by the 20 seconds.
    EXPECT_GT (crossings / 20, 10);                // about twice 16 Hz per second
    EXPECT_LT (crossings / 20, 80);
}

TEST (TapeAsperity, EqualSeedsGiveEqualFlutterAndDefaultSeedsDiffer)
{
    // c and d never get a seed, so each keeps its default; the test needs their outputs to differ
    // at least once.
    Tape a, b, c, d;
    a.setSeed (7);
    b.setSeed (7);

    float out[4][2] = {};
    bool differs = false;

    for (auto* t : { &a, &b, &c, &d })
    {
        t->setParameter (1.0f);
        t->prepareToPlay (44100.0, 512);
    }

    for (int n = 0; n < 4410; ++n)
    {
        int k = 0;
        for (auto* t : { &a, &b, &c, &d })
        {
            out[k][0] = out[k][1] = 0.5f;
            t->processSample (out[k][0], out[k][1]);
            ++k;
        }

        // The same seed must give bit-identical output on both channels.
        ASSERT_EQ (out[0][0], out[1][0]);
        ASSERT_EQ (out[0][1], out[1][1]);
        differs = differs || out[2][0] != out[3][0];
    }

    EXPECT_TRUE (differs);
}

//==============================================================================
// Overdrive

struct OverdriveCase
{
    float amount;
    // ceiling is the output limit for very large inputs; smallSignalGain is the slope at zero.
    double ceiling, smallSignalGain;
};

class TapeOverdriveGains : public ::testing::TestWithParam<OverdriveCase>
{
};

// g = 10^((100 a^1.5 - 24) / 20), makeup = 1 / ((1 - a + a sqrt 2) atan g):
//   a = 0:    g = 0.0631, makeup 15.870, ceiling 24.928, small-signal gain 1.0013
//   a = 0.43: g = 1.6212, makeup 0.8337, ceiling 1.3096, gain 1.3517 (the tape at full amount)
//   a = 1:    g = 6309.6, makeup 0.4502, ceiling 0.7072, gain 2840.6
TEST_P (TapeOverdriveGains, CeilingAndSmallSignalGainFollowTheAmount)
{
    const auto& p = GetParam();
    auto overdrive = prepared<Overdrive> (p.amount);
    // The amount was set before preparation, so the current values are already the targets.
    const auto drive = (double) overdrive->getDrive().getCurrentValue();
    const auto makeup = (double) overdrive->getMakeup().getCurrentValue();

    // The arctangent approaches pi / 2, so the output limit is makeup times pi / 2.
    EXPECT_NEAR (makeup * pi / 2.0, p.ceiling, p.ceiling * 1e-5);
    // The slope of makeup · atan (drive · x) at x = 0 is drive · makeup.
    EXPECT_NEAR (drive * makeup, p.smallSignalGain, p.smallSignalGain * 1e-5);

    const float tiny = 1.0e-7f;
    // An input of 1e-7 keeps the curve in its linear region, so one sample's output divided by the
    // input gives the slope.
    EXPECT_NEAR (settleOn (*overdrive, tiny, 1) / tiny, p.smallSignalGain, p.smallSignalGain * 1e-4);
    // Inputs of ±1e6 drive the curve far into saturation, and the outputs must be opposite values,
    // so the curve is odd.
    EXPECT_NEAR (settleOn (*overdrive, 1.0e6f, 1), p.ceiling, p.ceiling * 1e-4);
    EXPECT_NEAR (settleOn (*overdrive, -1.0e6f, 1), -p.ceiling, p.ceiling * 1e-4);
    EXPECT_EQ (settleOn (*overdrive, 0.0f, 1), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Amounts, TapeOverdriveGains,
                          ::testing::Values (OverdriveCase { 0.0f, 24.92845, 1.001326 },
                                             OverdriveCase { 0.43f, 1.309601, 1.351663 },
                                             OverdriveCase { 1.0f, 0.7071782, 2840.593 }),
                          [] (const auto& info) { return "Amount" + nameOf (info.param.amount); });

class TapeOverdriveRamp : public ::testing::TestWithParam<std::pair<double, int>>
{
};

TEST_P (TapeOverdriveRamp, GainsJumpWhenSwitchedOnFromZeroAndRampOtherwise)
{
    // The expected ramp length in samples is floor (0.005f · rate). 0.005f is slightly below
    // 0.005, so 48000 gives 239.99..., floored to 239, while 44100 gives 220.49..., floored to
    // 220.
    const auto [rate, steps] = GetParam();
    auto overdrive = prepared<Overdrive> (0.0f, rate);

    // Switching on from amount 0 sets the gains at once, with no ramp; 0.6 gives 100 · 0.6^1.5 -
    // 24 ≈ 22.48 dB.
    overdrive->setParameter (0.6f);
    EXPECT_FALSE (overdrive->getDrive().isSmoothing());
    EXPECT_FALSE (overdrive->getMakeup().isSmoothing());
    EXPECT_FLOAT_EQ (overdrive->getGainDb(), 100.0f * std::pow (0.6f, 1.5f) - 24.0f);

    overdrive->setParameter (0.2f);
    float left = 0.1f, right = 0.1f;

    // After steps - 1 samples both gains are still ramping; the next sample must finish both.
    for (int i = 0; i < steps - 1; ++i)
        overdrive->processSample (left, right);

    EXPECT_TRUE (overdrive->getDrive().isSmoothing());
    EXPECT_TRUE (overdrive->getMakeup().isSmoothing());
    overdrive->processSample (left, right);
    EXPECT_FALSE (overdrive->getDrive().isSmoothing());
    EXPECT_FALSE (overdrive->getMakeup().isSmoothing());
}

// floor (0.005f * rate)
INSTANTIATE_TEST_SUITE_P (Rates, TapeOverdriveRamp,
                          ::testing::Values (std::make_pair (44100.0, 220), std::make_pair (48000.0, 239)),
                          [] (const auto& info) { return "At" + nameOf (info.param.first) + "Hz"; });

//==============================================================================
// DynamicLowShelf

TEST (TapeDynamicLowShelf, PassesEverythingAtAmountZero)
{
    auto shelf = prepared<DynamicLowShelf> (0.0f);
    // At amount 0 the sensitivity is exactly 0.
    EXPECT_EQ (shelf->getSensitivity(), 0.0f);

    // Amplitude 4 shows that even signals far beyond ±1 pass unchanged.
    auto buffer = noise (2, 2048, 4.0f, 3);
    const auto input = buffer;
    shelf->processBlock (buffer, 2048);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

TEST (TapeDynamicLowShelf, CutsHighsOnlyWhenLoudAndKeepsUnityAtDc)
{
    // At amount 1 the window is one sample: g = 1 / (8 x^2 + 1) from the instantaneous level.
    auto shelf = prepared<DynamicLowShelf> (1.0f);
    // A one-sample window makes the gain follow each sample; at x = 1 the formula gives 1/9.
    EXPECT_EQ (shelf->getMeanSquare().getSize(), 1);

    // A quiet 10 kHz tone keeps its level, a loud one drops below 0.6, and a loud 100 Hz tone
    // keeps more than 0.95. A constant input of 1 settles back to 1. Each reset clears the level
    // and filter state between measurements.
    EXPECT_GT (rmsRatio (*shelf, 10000.0, 0.01f), 0.999);
    shelf->reset();
    EXPECT_LT (rmsRatio (*shelf, 10000.0, 1.0f), 0.6);
    shelf->reset();
    EXPECT_GT (rmsRatio (*shelf, 100.0, 1.0f), 0.95); // the corner stays above low frequencies
    shelf->reset();
    EXPECT_NEAR (settleOn (*shelf, 1.0f), 1.0f, 1e-6f);
}

TEST (TapeDynamicLowShelf, ReleaseAndPrepareAgainStartsAfresh)
{
    auto shelf = prepared<DynamicLowShelf> (0.3f);
    auto fresh = prepared<DynamicLowShelf> (0.3f);
    auto loud = noise (2, 4096, 1.0f, 4);
    shelf->processBlock (loud, 4096);

    shelf->releaseResources();
    shelf->setParameter (0.3f); // while released: only recorded
    // Preparing again must drop everything the loud noise left behind and apply 0.3, so the output
    // matches a fresh shelf bit for bit.
    shelf->prepareToPlay (44100.0, 512);

    auto a = noise (2, 4096, 0.5f, 5), b = a;
    shelf->processBlock (a, 4096);
    fresh->processBlock (b, 4096);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));
}

//==============================================================================
// Tape

struct TapeSettingsCase
{
    float amount;
    float depth, overdriveAmount, sensitivity;
    // Length of the mean-square window in samples.
    int windowSamples;
    double highPassHz, highPassQ, lowPassHz, lowPassQ;
};

class TapeSettings : public ::testing::TestWithParam<TapeSettingsCase>
{
};

TEST_P (TapeSettings, FollowTheAmount)
{
    const auto& p = GetParam();
    auto tape = preparedTape (p.amount, 1);

    // The rows follow depth 13 a^2.5, overdrive amount 0.43 a and sensitivity 2 sqrt a, with a
    // window of (1 - sqrt a) · 882 samples; at amount 1 the expected window is 1 sample. High-pass
    // is 10 + 30 a Hz with Q going from 0.7071 to 1.6, and low-pass is 20000 - 5000 a Hz with Q
    // going from 0.7071 to 0.8. For example amount 0.25 gives 17.5 Hz and 18750 Hz.
    EXPECT_FLOAT_EQ (tape->getAsperity().getDepth(), p.depth);
    EXPECT_FLOAT_EQ (tape->getOverdrive().getAmount(), p.overdriveAmount);
    EXPECT_FLOAT_EQ (tape->getDynamicLowShelf().getSensitivity(), p.sensitivity);
    EXPECT_EQ (tape->getDynamicLowShelf().getMeanSquare().getSize(), p.windowSamples);
    EXPECT_NEAR (tape->getHighPass().getFrequency(), p.highPassHz, 1e-3);
    EXPECT_NEAR (tape->getHighPass().getQ(), p.highPassQ, 1e-6);
    EXPECT_EQ (tape->getHighPass().getType(), ButterworthFilter::highPass);
    EXPECT_NEAR (tape->getLowPass().getFrequency(), p.lowPassHz, 1e-2);
    EXPECT_NEAR (tape->getLowPass().getQ(), p.lowPassQ, 1e-6);
    EXPECT_EQ (tape->getLowPass().getType(), ButterworthFilter::lowPass);
}

// At 44100 Hz. The level filter gets sqrt (amount): its window is (1 - sqrt a) 20 ms.
INSTANTIATE_TEST_SUITE_P (
    Amounts, TapeSettings,
    ::testing::Values (TapeSettingsCase { 0.0f, 0.0f, 0.0f, 0.0f, 882, 10.0, 0.70710678, 20000.0, 0.70710678 },
                       TapeSettingsCase { 0.25f, 0.40625f, 0.1075f, 1.0f, 441, 17.5, 0.93033009, 18750.0, 0.73033009 },
                       TapeSettingsCase { 1.0f, 13.0f, 0.43f, 2.0f, 1, 40.0, 1.6, 15000.0, 0.8 }),
    [] (const auto& info) { return "Amount" + nameOf (info.param.amount); });

struct TapeRateCase
{
    double rate;
    float amount;
    float rateScale;
    double lowPassHz;
};

class TapeRates : public ::testing::TestWithParam<TapeRateCase>
{
};

TEST_P (TapeRates, LevelSensitivityScalesAboveCdRateAndTheLowPassStaysBelowNyquist)
{
    const auto& p = GetParam();
    auto tape = preparedTape (p.amount, 1, 96000.0);
    // Preparing first at 96000 Hz and then at the tested rate shows that the second call
    // recomputes everything rather than keeping the first rate's values.
    tape->prepareToPlay (p.rate, 512); // recomputes for the new rate

    EXPECT_FLOAT_EQ (tape->getDynamicLowShelf().getRateScale(), p.rateScale);
    // The scale is rate / 44100 above 44100 Hz and 1 at or below it, so 96000 Hz and amount 0.5
    // give about 2.177 · 0.707 · 2 ≈ 3.08. At 22050 Hz the low-pass expected at both amounts is
    // 11025 Hz.
    EXPECT_FLOAT_EQ (tape->getDynamicLowShelf().getSensitivity(), p.rateScale * std::sqrt (p.amount) * 2.0f);
    EXPECT_NEAR (tape->getLowPass().getFrequency(), p.lowPassHz, 1e-2);
    EXPECT_EQ (tape->getLowPass().getSampleRate(), p.rate);
}

INSTANTIATE_TEST_SUITE_P (Rates, TapeRates,
                          ::testing::Values (TapeRateCase { 22050.0, 1.0f, 1.0f, 11025.0 },
                                             TapeRateCase { 22050.0, 0.0f, 1.0f, 11025.0 },
                                             TapeRateCase { 44100.0, 1.0f, 1.0f, 15000.0 },
                                             TapeRateCase { 48000.0, 1.0f, 48000.0f / 44100.0f, 15000.0 },
                                             TapeRateCase { 96000.0, 1.0f, 96000.0f / 44100.0f, 15000.0 },
                                             TapeRateCase { 96000.0, 0.5f, 96000.0f / 44100.0f, 17500.0 }),
                          [] (const auto& info)
                          { return "At" + nameOf (info.param.rate) + "HzAmount" + nameOf (info.param.amount); });

TEST (Tape, StaysStableAfterPreparingAgainAtALowerRate)
{
    // A 15-20 kHz low-pass left in place at 22050 Hz would be unstable.
    for (float amount : { 0.0f, 1.0f })
    {
        auto tape = preparedTape (amount, 2, 96000.0);
        auto warm = noise (2, 4096, 0.5f, 6);
        // Noise fills the filter state at 96000 Hz before the effect is prepared at a quarter of
        // that rate.
        tape->processBlock (warm, 4096);

        tape->prepareToPlay (22050.0, 512);
        tape->reset();

        for (int block = 0; block < 40; ++block)
        {
            auto buffer = noise (2, 512, 0.5f, 100 + block);
            // Forty fresh noise blocks; any output of 10 or more, or NaN, counts as unstable.
            tape->processBlock (buffer, 512);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_LT (std::abs (buffer.getSample (c, i)), 10.0f) << amount << " " << block << " " << i; // false for NaN
        }
    }
}

TEST (Tape, SilenceStaysSilentThroughAmountChanges)
{
    Tape tape;
    tape.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> silence (2, 256);

    for (float amount : { 0.0f, 0.5f, 1.0f, 0.2f })
    {
        // The amounts rise and then drop, so both ramp directions are covered.
        tape.setParameter (amount);

        for (int block = 0; block < 2; ++block)
        {
            // Cleared before each block because processing writes its output into the same buffer.
            silence.clear();
            tape.processBlock (silence, 256);
            ASSERT_TRUE (isSilent (silence, 256)) << amount;

            float left = 0.0f, right = 0.0f;
            tape.processSample (left, right);
            // The per-sample form must also give exact zeros after each block.
            ASSERT_EQ (left, 0.0f);
            ASSERT_EQ (right, 0.0f);
        }
    }
}

TEST (Tape, ResetClearsFilterAndLevelMemories)
{
    auto tape = preparedTape (0.8f, 3);
    auto loud = noise (2, 2048, 1.0f, 8);
    tape->processBlock (loud, 2048);

    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    tape->processBlock (silence, 64);
    // Right after loud noise the filters still ring, so silence in gives sound out.
    EXPECT_FALSE (isSilent (silence, 64));

    tape->processBlock (loud, 2048);
    tape->reset();
    silence.clear();
    tape->processBlock (silence, 64);
    EXPECT_TRUE (isSilent (silence, 64));

    // The level filter forgot the loud passage: a quiet tone passes as if fresh.
    auto fresh = preparedTape (0.8f, 3);
    // Both get the same new seed and a reset so their flutter noise starts from the same place;
    // any difference left must come from leftover level memory.
    tape->setSeed (99);
    fresh->setSeed (99);
    tape->reset();
    fresh->reset();
    auto a = noise (2, 256, 0.01f, 12), b = a;
    tape->processBlock (a, 256);
    fresh->processBlock (b, 256);

    // Only the left channel is compared.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

TEST (Tape, BlockFormMatchesPerSampleFormThroughRampsAndForMono)
{
    // Seeds, sets amount 0.3 and prepares with the block size the helper passes in.
    auto setup = [] (Tape& t, int blockSize)
    {
        t.setSeed (5);
        t.setParameter (0.3f);
        t.prepareToPlay (44100.0, blockSize);
    };
    ASSERT_NO_FATAL_FAILURE (
        expectBlockMatchesPerSample<Tape> (setup, noise (2, 64 * 40, 0.8f, 13), { 1.0f, 0.05f, 0.4f, 1.0f }, 5));
}

// The stereo block form against the pair-by-pair form, to the bit, at every oversampling
// factor, with block lengths that end the flutter's stretches of Asperity::maxGainFrames
// unevenly (37: an odd count of noise numbers; 512: two stretches), through amount ramps that
// cross block ends. A mono block's channel is the left one of the pairs (nothing crosses from
// the right channel into the left), oversampled alike.
TEST (Tape, BlocksMatchPerSampleAtEveryOversamplingFactor)
{
    const auto input = noise (2, 3000, 0.8f, 21);

    // The index is handed straight to setOversampling.
    for (const int factor : { 0, 1, 2 })
        for (const int blockSize : { 37, 100, 512 })
        {
            SCOPED_TRACE ("factor index " + std::to_string (factor) + ", blocks of " + std::to_string (blockSize));
            Tape byBlock, bySample, mono;

            for (auto* t : { &byBlock, &bySample, &mono })
            {
                t->setSeed (9);
                t->setParameter (0.3f);
                t->prepareToPlay (48000.0, 512);
                t->setOversampling (factor);
            }

            juce::AudioBuffer<float> block (2, blockSize), monoBlock (1, blockSize);

            // Only whole blocks are used, for example 81 blocks of 37 (2997 samples) or 5 of 512
            // (2560). The amount changes before blocks 2 and 4, so every block size sees both
            // changes.
            for (int b = 0; (b + 1) * blockSize <= input.getNumSamples(); ++b)
            {
                if (b == 2 || b == 4)
                    for (auto* t : { &byBlock, &bySample, &mono })
                        t->setParameter (b == 2 ? 0.9f : 0.05f);

                for (int c = 0; c < 2; ++c)
                    block.copyFrom (c, 0, input, c, b * blockSize, blockSize);
                // The mono tape gets only the left input channel.
                monoBlock.copyFrom (0, 0, input, 0, b * blockSize, blockSize);

                byBlock.processBlock (block, blockSize);
                mono.processBlock (monoBlock, blockSize);

                for (int i = 0; i < blockSize; ++i)
                {
                    float left = input.getSample (0, b * blockSize + i), right = input.getSample (1, b * blockSize + i);
                    bySample.processSample (left, right);
                    ASSERT_EQ (block.getSample (0, i), left) << b << " " << i;
                    ASSERT_EQ (block.getSample (1, i), right) << b << " " << i;
                    // The mono output must equal the left output of the stereo pair form.
                    ASSERT_EQ (monoBlock.getSample (0, i), left) << "mono " << b << " " << i;
                }
            }
        }
}

TEST (Tape, ProcessingAndAmountChangesDoNotAllocate)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    auto tape = preparedTape (0.5f, 4);
    auto buffer = noise (2, 512, 0.5f, 2);

    // Everything from here on is counted, including the amount jump to 0 and back and the closing
    // reset.
    ScopedAllocationCounter counter;

    for (float amount : { 0.7f, 1.0f, 0.0f, 0.3f })
    {
        tape->setParameter (amount);
        tape->processBlock (buffer, 512);
        float left = 0.2f, right = -0.2f;
        tape->processSample (left, right);
    }

    tape->reset();
    EXPECT_EQ (counter.allocations(), 0u);
}

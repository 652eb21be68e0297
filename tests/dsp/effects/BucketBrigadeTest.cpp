/*
 * Tests the bucket-brigade effect and each of its stages: the envelope follower, compander,
 * saturation shaper, foldback clipper and the combined BucketBrigade. The helpers drive any Fx
 * through processSample, either repeatedly with a constant input (settle, processOne) or per
 * sample against varied block lengths (blockVersusSampleDifference). Tests compare settled outputs
 * with closed-form curves, count ramp lengths, check the filter settings derived from amount and
 * rate, bound loud outputs, and confirm silence after reset and no allocation while processing.
 * Each effect gets setParameter and prepareToPlay first, and several tests depend on whether the
 * amount is set before or after preparation.
 */
#include <gtest/gtest.h>

#include "dsp/effects/BucketBrigade.h"
#include "tests/dsp/effects/EffectTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <tuple>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
// 3.5481339 is 10^(11/20), so this is the -11 dB amplitude, the level the compander tests expect
// to pass through unchanged.
constexpr float minus11dB = 1.0f / 3.5481339f;

// Seeded, so every call with the same seed gives the same buffer; nextFloat is in [0, 1), so
// samples lie in [-gain, gain).
juce::AudioBuffer<float> stereoNoise (int length, float gain, int seed = 7)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, gain * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

// Runs a constant pair through the effect n times and returns the last output pair.
std::pair<float, float> settle (Fx& fx, float left, float right, int n)
{
    float l = left, r = right;

    for (int i = 0; i < n; ++i)
    {
        // The input is restored on each pass, so the effect sees a constant input rather than its
        // own previous output.
        l = left;
        r = right;
        fx.processSample (l, r);
    }

    return { l, r };
}

// Feeds x to both channels but returns only the left output.
float processOne (Fx& fx, float x)
{
    float l = x, r = x;
    fx.processSample (l, r);
    return l;
}

// Feeds the same audio to two copies of an effect, one per sample and one in blocks of
// varying length, switching the amount half-way; returns the largest difference.
template <typename Effect>
float blockVersusSampleDifference (float firstAmount, float secondAmount, float gain)
{
    Effect perSample, perBlock;

    for (auto* fx : { &perSample, &perBlock })
    {
        // The amount is set before preparation on both copies, so both start from the same settled
        // state.
        fx->setParameter (firstAmount);
        fx->prepareToPlay (44100.0, 512);
    }

    auto reference = stereoNoise (4096, gain);
    auto blocks = reference;

    for (int i = 0; i < reference.getNumSamples(); ++i)
    {
        if (i == 2000)
            perSample.setParameter (secondAmount);

        auto* l = reference.getWritePointer (0) + i;
        auto* r = reference.getWritePointer (1) + i;
        perSample.processSample (*l, *r);
    }

    // Block lengths cycle through this table; the largest equals the prepared block size of 512.
    const int lengths[] = { 1, 64, 333, 512, 7, 100 };
    int start = 0;

    for (int k = 0; start < blocks.getNumSamples(); ++k)
    {
        if (start == 2000)
            perBlock.setParameter (secondAmount);

        auto n = juce::jmin (lengths[k % 6], blocks.getNumSamples() - start);

        // Blocks are cut so that one ends exactly at sample 2000, where the amount changes for the
        // per-sample copy. For example, the running starts 1, 65, 398, 910, 917, 1017, 1018, 1082,
        // 1415, 1927 and 1934 leave a 100-sample block clamped to 66, which lands on 2000.
        if (start < 2000)
            n = juce::jmin (n, 2000 - start);

        // The view aliases the channel pointers of blocks from start, so processBlock writes in
        // place into blocks.
        juce::AudioBuffer<float> view (blocks.getArrayOfWritePointers(), 2, start, n);
        perBlock.processBlock (view, n);
        start += n;
    }

    float worst = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (reference.getSample (c, i) - blocks.getSample (c, i)));

    return worst;
}
} // namespace

//==============================================================================
TEST (RFEnvelope, FollowsAStepWithTheTimeConstantAndFloorsTheOutput)
{
    RFEnvelope envelope;
    envelope.prepareToPlay (44100.0, 64);

    // Silence settles to 0.004, not 0, which is the follower's output floor.
    EXPECT_FLOAT_EQ (settle (envelope, 0.0f, 0.0f, 10).first, 0.004f);

    // 2.2 ms at 44.1 kHz is 97 samples: the follower has covered 1 - 1/e of the step.
    const auto [l, r] = settle (envelope, 0.5f, -0.25f, 97);
    // Input -0.25 on the right gives a positive 0.158 (0.25 times 0.632), so the follower tracks
    // magnitude.
    EXPECT_NEAR (l, 0.5 * (1.0 - std::exp (-1.0)), 0.003);
    EXPECT_NEAR (r, 0.25 * (1.0 - std::exp (-1.0)), 0.0015);
    // Given 2000 more samples, the output reaches the input level.
    EXPECT_NEAR (settle (envelope, 0.5f, -0.25f, 2000).first, 0.5f, 1.0e-5f);

    // After reset, a single silent sample already gives the floor again.
    envelope.reset();
    EXPECT_FLOAT_EQ (settle (envelope, 0.0f, 0.0f, 1).first, 0.004f);
}

//==============================================================================
class CompanderAtAmount : public ::testing::TestWithParam<float>
{
};

TEST_P (CompanderAtAmount, LeavesMinus11dBUnchangedOnceSettled)
{
    // A negative amount is the expander form of the same Compander, and both forms must leave -11
    // dB fixed.
    for (const float sign : { 1.0f, -1.0f })
    {
        Compander compander;
        compander.setParameter (sign * GetParam());
        compander.prepareToPlay (48000.0, 64);

        // The right input is negative, which checks that the sign survives the gain change.
        const auto [l, r] = settle (compander, minus11dB, -minus11dB, 4000);
        EXPECT_NEAR (l, minus11dB, 1.0e-5f) << "amount " << sign * GetParam();
        EXPECT_NEAR (r, -minus11dB, 1.0e-5f) << "amount " << sign * GetParam();
    }
}

TEST_P (CompanderAtAmount, ExpanderUndoesTheCompressorForSteadyLevels)
{
    const auto p = GetParam();
    Compander compressor, expander;
    compressor.setParameter (p);
    expander.setParameter (-p);
    compressor.prepareToPlay (48000.0, 64);
    expander.prepareToPlay (48000.0, 64);

    // The three levels sit below, near and above the -11 dB pivot.
    for (const float level : { 0.02f, 0.5f, 1.5f })
    {
        float l = level, r = -level;

        for (int i = 0; i < 6000; ++i)
        {
            l = level;
            r = -level;
            compressor.processSample (l, r);

            // A = 10^-p: the compressor maps L to L^A * 3.548^(A - 1).
            if (i == 5999)
            {
                // For example, p = 1 gives A = 0.1: level 0.02 maps to 0.676 times 0.320, which is
                // 0.2165.
                const double a = std::pow (10.0, -(double) p);
                EXPECT_NEAR (l, std::pow ((double) level, a) * std::pow (3.5481339, a - 1.0), 1.0e-4 * (double) level);
            }

            // The expander runs on the compressor's output in the same loop, so the final l and r
            // are the round trip.
            expander.processSample (l, r);
        }

        EXPECT_NEAR (l, level, 2.0e-4f * level) << "level " << level;
        EXPECT_NEAR (r, -level, 2.0e-4f * level) << "level " << level;
    }
}

INSTANTIATE_TEST_SUITE_P (Amounts, CompanderAtAmount, ::testing::Values (0.0f, 0.3f, 0.7f, 1.0f),
                          [] (const auto& info) { return "Amount" + nameOf (info.param); });

TEST (Compander, AtAmountZeroIsTransparent)
{
    Compander compander;
    compander.prepareToPlay (44100.0, 64);
    // Without setParameter the exponent is exactly 0, and the block output must then match the
    // input bit for bit.
    EXPECT_EQ (compander.getExponent(), 0.0f);

    auto buffer = stereoNoise (256, 1.0f);
    const auto input = buffer;
    compander.processBlock (buffer, 256);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));
}

//==============================================================================
TEST (BBSaturation, ShapeAtAmountOneIsContinuousAndSmoothAtTheKnees)
{
    BBSaturation shaper;
    shaper.setParameter (1.0f); // before preparation: taken at once
    shaper.prepareToPlay (44100.0, 64);

    // t = 2.4: c = 0.3, d = 0.13333
    const double c = 0.3, d = 2.4 / 18.0;
    struct Case
    {
        float x;
        double y;
    };
    // Inside the knees the expected curve is x - c x^2 - d x^3. Beyond them it is a line with the
    // cubic's slope at the knee, 1 ∓ 2c - 3d, offset so that it meets the cubic at x = ±1 (at x =
    // 1 both give 1 - c - d).
    const Case cases[] = {
        { 0.0f, 0.0 },
        { 0.5f, 0.5 - c * 0.25 - d * 0.125 },
        { 1.0f, 1.0 - c - d },
        { -1.0f, -1.0 - c + d },
        { 2.0f, (1.0 - 2 * c - 3 * d) * 2.0 + 2 * d + c },   // flat: slope 0
        { -2.0f, (1.0 + 2 * c - 3 * d) * -2.0 - 2 * d + c }, // slope 1.2
    };

    for (const auto& k : cases)
        EXPECT_NEAR (processOne (shaper, k.x), k.y, 1.0e-6) << "x = " << k.x;

    // Equal slope on both sides of each knee.
    const float h = 1.0e-3f;

    // One-sided difference quotients with h = 1e-3 differ by about |f''| h. The cubic's f'' at x =
    // 1 is -2c - 6d = -1.4, giving 0.0014, well inside the 0.01 tolerance.
    for (const float knee : { 1.0f, -1.0f })
    {
        const auto below = (processOne (shaper, knee) - processOne (shaper, knee - h)) / h;
        const auto above = (processOne (shaper, knee + h) - processOne (shaper, knee)) / h;
        EXPECT_NEAR (below, above, 0.01f) << "knee " << knee;
    }
}

TEST (BBSaturation, RampsItsCoefficientsOver5ms)
{
    BBSaturation shaper, settled;
    settled.setParameter (1.0f);
    settled.prepareToPlay (44100.0, 64);

    shaper.prepareToPlay (44100.0, 64);
    EXPECT_EQ (processOne (shaper, 0.5f), 0.5f); // amount 0: identity

    shaper.setParameter (1.0f);
    // The settled copy was given its amount before preparation, so its output is the ramp's end
    // value.
    const auto target = processOne (settled, 0.5f);
    // 5 ms at 44.1 kHz is 220 samples, so the first sample after the change has moved only 1/220
    // of the way from the identity.
    EXPECT_GT (processOne (shaper, 0.5f), target + 0.9f * (0.5f - target)); // 1/220 of the way

    for (int i = 2; i < 220; ++i)
        EXPECT_NE (processOne (shaper, 0.5f), target) << "step " << i;

    EXPECT_FLOAT_EQ (processOne (shaper, 0.5f), target); // step 220
}

//==============================================================================
TEST (Foldback, AtAmountOnePeaksNearPoint15AndFoldsLouderInputBack)
{
    Foldback clipper;
    clipper.prepareToPlay (44100.0, 64);
    // The amount is set after preparation, but from 0 it jumps without a ramp (see the next test).
    clipper.setParameter (1.0f);

    float peakInput = 0.0f, peak = 0.0f;

    // Sweeps inputs 0.001 to 1.0 and records the input that gives the largest output.
    for (int i = 1; i <= 1000; ++i)
    {
        const auto x = 0.001f * (float) i;
        const auto y = processOne (clipper, x);

        if (y > peak)
        {
            peak = y;
            peakInput = x;
        }
    }

    // k = (8 * 1.0001)^2 = 64.01; the peak lies where k x^2 = 1.39, at x = 0.1474.
    EXPECT_NEAR (peakInput, 0.1474f, 0.002f);
    // Folding: a louder input gives a smaller output than one near the peak.
    EXPECT_LT (processOne (clipper, 1.0f), processOne (clipper, 0.15f));
    EXPECT_FLOAT_EQ (processOne (clipper, -0.15f), -processOne (clipper, 0.15f));
    // The curve m atan(k x^2) / x is 0/0 at zero, so this checks that both signs of zero give
    // exactly 0.
    EXPECT_EQ (processOne (clipper, 0.0f), 0.0f);
    EXPECT_EQ (processOne (clipper, -0.0f), 0.0f);
}

TEST (Foldback, JumpsFromAmountZeroAndRampsOtherwise)
{
    auto settledOutput = [] (float amount, float x)
    {
        // A fresh clipper moves from amount 0 with no ramp, so its first output is the settled
        // value.
        Foldback reference;
        reference.prepareToPlay (44100.0, 64);
        reference.setParameter (amount);
        return processOne (reference, x);
    };

    Foldback clipper;
    clipper.prepareToPlay (44100.0, 64);
    clipper.setParameter (1.0f);
    EXPECT_FLOAT_EQ (processOne (clipper, 0.3f), settledOutput (1.0f, 0.3f)); // no ramp from 0

    clipper.setParameter (0.5f);
    const auto target = settledOutput (0.5f, 0.3f);
    // Moving from 1.0 to 0.5 does ramp: the first step is still more than 0.01 away from the
    // target.
    EXPECT_GT (std::abs (processOne (clipper, 0.3f) - target), 0.01f);

    // Together with the calls around it, this makes 220 steps, the same ramp length seen in the
    // shaper test.
    for (int i = 1; i < 219; ++i)
        processOne (clipper, 0.3f);

    EXPECT_FLOAT_EQ (processOne (clipper, 0.3f), target);
}

// A move glides through the curves of the amounts between, never louder than all of them:
// k and m glided apart once reached a gain of 1e5 on the way down to 0.
TEST (Foldback, MovesPassOnlyThroughTheCurvesBetween)
{
    const auto curveOutput = [] (double a, double x)
    {
        const double g = (a + 0.0001) * 8.0, k = g * g;
        return 1.0 / ((40.0 * a * a + 1.0) * std::atan (k)) * std::atan (k * x * x) / x;
    };

    for (const auto& [from, to] : { std::make_pair (0.5f, 0.0f), std::make_pair (1.0f, 0.01f), std::make_pair (0.02f, 1.0f) })
    {
        for (const float x : { 0.05f, 0.2f, 0.9f })
        {
            double loudest = 0.0;
            // Samples 1001 amounts along the straight path between from and to and keeps the
            // largest output magnitude at this input.
            for (int i = 0; i <= 1000; ++i)
                loudest = std::max (loudest, std::abs (curveOutput (from + (to - from) * i / 1000.0, x)));

            Foldback clipper;
            // from is set before preparation so the clipper starts there, and to is set after it
            // so the move ramps.
            clipper.setParameter (from);
            clipper.prepareToPlay (48000.0, 64);
            clipper.setParameter (to);

            // Every output during the move must stay within 0.1% of the loudest curve on the path.
            for (int i = 0; i < 300; ++i)
                ASSERT_LE (std::abs (processOne (clipper, x)), loudest * 1.001)
                    << from << " to " << to << ", x " << x << ", step " << i;
        }
    }
}

TEST (Foldback, BlockEqualsPerSample)
{
    EXPECT_EQ (blockVersusSampleDifference<Foldback> (1.0f, 0.3f, 1.0f), 0.0f);
    EXPECT_EQ (blockVersusSampleDifference<Foldback> (0.05f, 0.9f, 0.2f), 0.0f);
}

TEST (Foldback, BothFormsFollowTheCurve)
{
    // k = ((a + 0.0001) 8)^2, m = 1 / ((40 a^2 + 1) atan k), x -> m atan (k x^2) / x.
    for (const float amount : { 1.0f, 0.3f, 0.05f })
    {
        Foldback blockClipper, sampleClipper;
        for (auto* f : { &blockClipper, &sampleClipper })
        {
            f->setParameter (amount); // from 0: no ramp
            f->prepareToPlay (44100.0, 512);
        }

        const double g = ((double) amount + 0.0001) * 8.0, k = g * g;
        const double m = 1.0 / ((40.0 * amount * amount + 1.0) * std::atan (k));
        auto input = stereoNoise (512, 1.0f, 9);
        // Forces one exact zero so the x == 0 branch of the expected curve is exercised.
        input.setSample (0, 7, 0.0f);
        auto block = input;
        blockClipper.processBlock (block, 512);

        for (int i = 0; i < 512; ++i)
        {
            float l = input.getSample (0, i), r = input.getSample (1, i);
            sampleClipper.processSample (l, r);

            for (const auto& [x, viaSample, viaBlock] : { std::make_tuple (input.getSample (0, i), l, block.getSample (0, i)),
                                                          std::make_tuple (input.getSample (1, i), r, block.getSample (1, i)) })
            {
                const double expected = x == 0.0f ? 0.0 : m * std::atan (k * (double) x * x) / x;
                // The tolerance is relative for large outputs and absolute (1e-5) below magnitude
                // 1.
                ASSERT_NEAR (viaSample, expected, 1.0e-5 * std::max (1.0, std::abs (expected))) << amount << " " << i;
                ASSERT_NEAR (viaBlock, expected, 1.0e-5 * std::max (1.0, std::abs (expected))) << amount << " " << i;
            }
        }
    }
}

//==============================================================================
struct BucketSettingsCase
{
    // Expected pre- and post-filter settings and trim target for one sample rate and amount.
    double rate;
    float amount;
    double preHz, postHz, postQ, trim;
};

// Used by gtest to name a failing case in its messages.
std::ostream& operator<< (std::ostream& os, const BucketSettingsCase& c)
{
    return os << c.rate << " Hz, amount " << c.amount;
}

class BucketBrigadeSettings : public ::testing::TestWithParam<BucketSettingsCase>
{
};

TEST_P (BucketBrigadeSettings, FollowTheAmount)
{
    const auto& p = GetParam();
    BucketBrigade bucket;
    // Set before preparation so the filters report the amount's settings at once, with no ramp.
    bucket.setParameter (p.amount);
    bucket.prepareToPlay (p.rate, 256);

    // At 32 kHz the 19912 Hz cutoff for amount 0 is held at 16000, half the sample rate.
    EXPECT_NEAR (bucket.getPreFilter().getFrequency(), p.preHz, 1.0e-6 * p.preHz);
    EXPECT_NEAR (bucket.getPreFilter().getQ(), 0.7, 1.0e-12);
    EXPECT_NEAR (bucket.getPostFilter().getFrequency(), p.postHz, 1.0e-6 * p.postHz);
    EXPECT_NEAR (bucket.getPostFilter().getQ(), p.postQ, 1.0e-12);
    EXPECT_NEAR (bucket.getTrimGainTarget(), p.trim, 1.0e-6);
}

// Amount 0: both low-passes at note 135 (19912.1 Hz), trim 1.2 - 0.14 = 1.06.
// Amount 1: pre-filter at note 85, post-filter at note 97 with Q 4.9, trim 1.2 * 10^-0.1.
INSTANTIATE_TEST_SUITE_P (Amounts, BucketBrigadeSettings,
                          ::testing::Values (BucketSettingsCase { 48000.0, 0.0f, 19912.126958, 19912.126958, 0.7, 1.06 },
                                             BucketSettingsCase { 48000.0, 1.0f, 1108.730524, 2217.461048, 4.9, 0.95319392 },
                                             BucketSettingsCase { 32000.0, 0.0f, 16000.0, 16000.0, 0.7, 1.06 }),
                          [] (const auto& info)
                          { return "At" + nameOf (info.param.rate) + "HzAmount" + nameOf (info.param.amount); });

TEST (BucketBrigade, AtAmountZeroPassesQuietAudioAtAlmostUnityGain)
{
    BucketBrigade bucket;
    bucket.setParameter (0.0f);
    bucket.prepareToPlay (48000.0, 256);

    // Compander exponents and saturation are 0; the clipper at amount 0.04 has a
    // small-signal slope m k = 0.94316, which the trim gain 1.06 compensates: 0.99975.
    const int warmUp = 4800, window = 4800; // 100 periods of 1 kHz
    // s and c correlate the output with sine and cosine at 1 kHz. Over whole periods this gives
    // amplitude 2 sqrt(s^2 + c^2) / window, and dividing by 0.01 turns that into gain.
    double s = 0.0, c = 0.0;

    for (int n = 0; n < warmUp + window; ++n)
    {
        const auto phase = 2.0 * pi * 1000.0 * n / 48000.0;
        float l = 0.01f * (float) std::sin (phase), r = l;
        bucket.processSample (l, r);
        // Identical inputs must give identical channels.
        ASSERT_EQ (l, r);

        if (n >= warmUp)
        {
            s += l * std::sin (phase);
            c += l * std::cos (phase);
        }
    }

    EXPECT_NEAR (2.0 * std::sqrt (s * s + c * c) / window / 0.01, 0.99975, 0.001);
}

TEST (BucketBrigade, SilenceGivesSilenceAndResetClearsTheState)
{
    for (const float amount : { 0.0f, 0.5f, 1.0f })
    {
        BucketBrigade bucket;
        bucket.setParameter (amount);
        bucket.prepareToPlay (44100.0, 256);

        juce::AudioBuffer<float> silence (2, 256);
        silence.clear();
        bucket.processBlock (silence, 256);
        // Silence in gives exactly zero out, despite the follower's 0.004 floor.
        EXPECT_EQ (silence.getMagnitude (0, 256), 0.0f) << "amount " << amount;

        auto loud = stereoNoise (256, 0.8f);
        bucket.processBlock (loud, 256);
        // After loud noise, reset must clear all state so that silence again gives exact zeros.
        bucket.reset();

        silence.clear();
        bucket.processBlock (silence, 256);
        EXPECT_EQ (silence.getMagnitude (0, 256), 0.0f) << "after reset, amount " << amount;
    }
}

TEST (BucketBrigade, FadesInOnItsFirstRunButNotAfterALaterPreparation)
{
    auto run = [] (BucketBrigade& bucket)
    {
        std::vector<float> out;

        for (int i = 0; i < 400; ++i)
        {
            float l = 0.1f, r = 0.1f;
            bucket.processSample (l, r);
            out.push_back (l);
        }

        return out;
    };

    // Without an amount before preparation the gain's target is still its initial 0, so
    // preparation settles it there and the stored amount then ramps it up.
    BucketBrigade bucket;
    bucket.prepareToPlay (44100.0, 256);
    const auto first = run (bucket);
    // The first sample is below 1% of the settled output, and sample 100 is still below 60%.
    EXPECT_LT (std::abs (first[0]), 0.01f * std::abs (first[399]));
    EXPECT_LT (std::abs (first[100]), 0.6f * std::abs (first[399]));

    // A second preparation finds the gain target already at the stored amount, so no fade follows;
    // reset clears the filter state left by the first run.
    bucket.prepareToPlay (44100.0, 256);
    bucket.reset();
    const auto second = run (bucket);
    EXPECT_GT (std::abs (second[100]), 0.9f * std::abs (second[399]));
    // Both runs must settle to the same output.
    EXPECT_NEAR (second[399], first[399], 1.0e-6f);
}

TEST (BucketBrigade, LoudInputStaysFiniteAndWithinTheClipperBound)
{
    // The clipper's largest output, m sqrt(k) * max atan(u^2)/u, is 2.362 at its amount 0.04.
    for (const float amount : { 0.0f, 0.3f, 1.0f })
    {
        BucketBrigade bucket;
        bucket.setParameter (amount);
        bucket.prepareToPlay (44100.0, 512);

        for (const float gain : { 1.0f, 10.0f, 100.0f })
        {
            // Each gain uses its own seed, and the effect's state carries over from one gain to
            // the next.
            auto buffer = stereoNoise (4096, gain, (int) gain);

            for (int start = 0; start < 4096; start += 512)
            {
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, 512);
                bucket.processBlock (view, 512);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 4096; ++i)
                    ASSERT_LE (std::abs (buffer.getSample (c, i)), 2.37f) << "amount " << amount << " gain " << gain;
        }
    }
}

TEST (BucketBrigade, BlockMatchesPerSample)
{
    // Block and per-sample forms run the same filter step, so they agree to the bit.
    EXPECT_EQ (blockVersusSampleDifference<BucketBrigade> (0.2f, 1.0f, 0.5f), 0.0f);
    EXPECT_EQ (blockVersusSampleDifference<BucketBrigade> (1.0f, 0.6f, 2.0f), 0.0f);
}

TEST (BucketBrigade, ProcessingDoesNotAllocate)
{
    BucketBrigade bucket;
    Foldback clipper;
    auto buffer = stereoNoise (512, 0.5f);

    // The casts let both effects share one initializer list of Fx pointers.
    for (Fx* fx : { (Fx*) &bucket, (Fx*) &clipper })
    {
        fx->prepareToPlay (44100.0, 512);
        fx->setParameter (0.7f);

        // Counting covers block processing, a single sample and a parameter change followed by
        // more processing.
        ScopedAllocationCounter counter;
        fx->processBlock (buffer, 512);
        float l = 0.1f, r = 0.2f;
        fx->processSample (l, r);
        fx->setParameter (0.2f);
        fx->processBlock (buffer, 512);
        EXPECT_EQ (counter.allocations(), 0u);
    }
}

TEST (BucketBrigade, LowPassesAtHalfTheSampleRateStayStableAfterAnAmountChange)
{
    // At 32 kHz both low-passes are limited to 16 kHz for amounts near 0, where their
    // poles sit on the unit circle at z = -1. A state left from a lower cutoff must not
    // grow there.
    BucketBrigade bucket;
    // Preparing at amount 0.5 gives lower cutoffs, and the noise leaves filter state behind for
    // the later change.
    bucket.setParameter (0.5f);
    bucket.prepareToPlay (32000.0, 256);
    auto noise = stereoNoise (256, 0.5f);
    bucket.processBlock (noise, 256);

    bucket.setParameter (0.0f);
    // The new amount sets both cutoffs immediately, with no ramp in the reported frequency.
    ASSERT_EQ (bucket.getPreFilter().getFrequency(), 16000.0);
    ASSERT_EQ (bucket.getPostFilter().getFrequency(), 16000.0);

    float peak = 0.0f;

    // Two seconds of silence are run, but only the second second is measured, so a decaying
    // transient from the change is allowed.
    for (int i = 0; i < 64000; ++i)
    {
        float l = 0.0f, r = 0.0f;
        bucket.processSample (l, r);

        if (i >= 32000)
            peak = juce::jmax (peak, std::abs (l), std::abs (r));
    }

    EXPECT_LT (peak, 1.0e-6f);
}

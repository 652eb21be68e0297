#include <gtest/gtest.h>

#include "dsp/effects/LoFi.h"
#include "tests/dsp/effects/EffectTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
juce::AudioBuffer<float> stereoNoise (int length, int seed = 5)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

float processOne (Fx& fx, float x)
{
    float l = x, r = -x;
    fx.processSample (l, r);
    EXPECT_EQ (r, -l) << "input " << x;
    return l;
}

template <typename Effect>
Effect prepared (float amount)
{
    Effect fx;
    fx.setParameter (amount); // before preparation: taken at once
    fx.prepareToPlay (44100.0, 256);
    return fx;
}

// Runs the same noise through two copies, per sample and in uneven blocks, with the
// amount changed from firstAmount to secondAmount at sample 1000. Both forms must give
// expected (channel, index, input) wherever that is a number (NaN: not checked there)
// and agree with each other to the bit everywhere.
template <typename Effect, typename Expected>
void expectBothFormsGive (float firstAmount, float secondAmount, Expected&& expected)
{
    auto perSample = prepared<Effect> (firstAmount);
    auto perBlock = prepared<Effect> (firstAmount);
    const auto input = stereoNoise (3000);
    auto reference = input;
    auto blocks = input;

    for (int i = 0; i < 3000; ++i)
    {
        if (i == 1000)
            perSample.setParameter (secondAmount);

        perSample.processSample (*reference.getWritePointer (0, i), *reference.getWritePointer (1, i));
    }

    const int lengths[] = { 100, 37, 256, 1, 606 };

    for (int start = 0, k = 0; start < 3000; ++k)
    {
        if (start == 1000)
            perBlock.setParameter (secondAmount);

        const int limit = start < 1000 ? 1000 : 3000;
        const int n = juce::jmin (lengths[k % 5], limit - start);
        juce::AudioBuffer<float> view (blocks.getArrayOfWritePointers(), 2, start, n);
        perBlock.processBlock (view, n);
        start += n;
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 3000; ++i)
        {
            ASSERT_EQ (blocks.getSample (c, i), reference.getSample (c, i)) << "channel " << c << " sample " << i;
            const float e = expected (c, i, input);
            if (! std::isnan (e))
            {
                ASSERT_EQ (reference.getSample (c, i), e) << "channel " << c << " sample " << i;
            }
        }
}
} // namespace

//==============================================================================
struct LoFiCase
{
    float amount;
    float threshold;
    int factor;
};

std::ostream& operator<< (std::ostream& os, const LoFiCase& c)
{
    return os << "amount " << c.amount;
}

class LoFiReference : public ::testing::TestWithParam<LoFiCase>
{
};

TEST_P (LoFiReference, GateThresholdAndDecimationFactor)
{
    const auto& p = GetParam();

    auto gate = prepared<LooseCable> (p.amount);
    EXPECT_NEAR (gate.getThreshold(), p.threshold, 1.0e-6f * juce::jmax (p.threshold, 1.0e-3f));

    // A magnitude equal to the threshold passes, anything below it is silenced.
    if (p.threshold > 0.0f)
    {
        const auto t = gate.getThreshold();
        EXPECT_EQ (processOne (gate, t), t);
        EXPECT_EQ (processOne (gate, std::nextafter (t, 0.0f)), 0.0f);
    }

    auto decimate = prepared<Downsampler> (p.amount);
    EXPECT_EQ (decimate.getFactor(), p.factor);

    // One new pair every factor samples: ramp in, staircase out.
    for (int i = 1; i <= 3 * p.factor; ++i)
    {
        const auto y = processOne (decimate, (float) i);
        ASSERT_EQ (y, (float) (i - i % p.factor)) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Amounts, LoFiReference,
                          ::testing::Values (LoFiCase { 0.0f, 0.0f, 1 }, LoFiCase { 0.01f, 0.000001f, 2 },
                                             LoFiCase { 0.1f, 0.001f, 11 }, LoFiCase { 0.25f, 0.015625f, 26 },
                                             LoFiCase { 0.5f, 0.125f, 51 }, LoFiCase { 0.75f, 0.421875f, 75 },
                                             LoFiCase { 1.0f, 1.0f, 100 }),
                          [] (const auto& info) { return "Amount" + nameOf (info.param.amount); });

//==============================================================================
TEST (LooseCable, GatesQuietSamplesOnly)
{
    auto gate = prepared<LooseCable> (1.0f);
    EXPECT_EQ (processOne (gate, 0.999f), 0.0f);
    EXPECT_EQ (processOne (gate, 1.0f), 1.0f);
    EXPECT_EQ (processOne (gate, -1.0f), -1.0f);

    gate.setParameter (0.5f);
    EXPECT_EQ (processOne (gate, 0.1f), 0.0f);
    EXPECT_EQ (processOne (gate, -0.2f), -0.2f);

    gate.setParameter (0.0f);
    EXPECT_EQ (processOne (gate, 1.0e-30f), 1.0e-30f);
}

//==============================================================================
struct QuantiseCase
{
    float amount, input, output;
};

std::ostream& operator<< (std::ostream& os, const QuantiseCase& c)
{
    return os << "amount " << c.amount << ", input " << c.input;
}

class BitCrushValues : public ::testing::TestWithParam<QuantiseCase>
{
};

TEST_P (BitCrushValues, RoundsToTheGrid)
{
    const auto& p = GetParam();
    auto crush = prepared<BitCrush> (p.amount);
    EXPECT_FLOAT_EQ (processOne (crush, p.input), p.output);
}

// 4 levels at amount 1; 2^8.5 = 362.04 at amount 0.25; 32768 at amount 0. Halves round away from 0.
INSTANTIATE_TEST_SUITE_P (Examples, BitCrushValues,
                          ::testing::Values (QuantiseCase { 1.0f, 0.3f, 0.25f }, QuantiseCase { 1.0f, 0.375f, 0.5f },
                                             QuantiseCase { 1.0f, -0.375f, -0.5f },
                                             QuantiseCase { 1.0f, 0.625f, 0.75f }, // 2.5 -> 3, not 2
                                             QuantiseCase { 1.0f, 0.1f, 0.0f }, QuantiseCase { 1.0f, 1.3f, 1.25f },
                                             QuantiseCase { 0.25f, 0.1f, 36.0f / 362.03867f },
                                             QuantiseCase { 0.0f, 0.1f, 3277.0f / 32768.0f }, QuantiseCase { 0.0f, 0.0f, 0.0f }),
                          [] (const auto& info)
                          { return "Amount" + nameOf (info.param.amount) + "Input" + nameOf (info.param.input); });

TEST (BitCrush, LevelCountRampsOver5ms)
{
    BitCrush crush; // no amount before preparation: the level count rises from 0
    crush.prepareToPlay (44100.0, 256);
    EXPECT_EQ (crush.getLevelsTarget(), 32768.0f);

    // First step: 32768 / 220 = 148.95 levels, very coarse but finite.
    const auto first = processOne (crush, 0.3f);
    EXPECT_TRUE (std::isfinite (first));
    EXPECT_FLOAT_EQ (first, std::round (0.3f * 32768.0f / 220.0f) / (32768.0f / 220.0f));

    for (int i = 2; i < 220; ++i)
        processOne (crush, 0.3f);

    EXPECT_FLOAT_EQ (processOne (crush, 0.3f), 9830.0f / 32768.0f); // step 220: settled

    // Going to amount 1 ramps linearly in levels: the first step is still fine-grained.
    crush.setParameter (1.0f);
    EXPECT_EQ (crush.getLevelsTarget(), 4.0f);
    EXPECT_NEAR (processOne (crush, 0.3f), 0.3f, 1.0e-4f);

    for (int i = 2; i < 220; ++i)
        processOne (crush, 0.3f);

    EXPECT_EQ (processOne (crush, 0.3f), 0.25f);
}

TEST (BitCrush, BothFormsRoundToTheGridOnceSettled)
{
    // q = 2^((1 - sqrt a) 13 + 2) levels per unit, x -> roundf (q x) / q. The level count
    // ramps for 220 samples after the preparation and after the change at sample 1000;
    // there the two forms are only compared with each other.
    for (const auto& amounts : { std::make_pair (0.25f, 0.8f), std::make_pair (1.0f, 0.1f) })
    {
        auto levels = [] (float a) { return (float) std::pow (2.0, (1.0 - std::sqrt ((double) a)) * 13.0 + 2.0); };
        const auto q1 = levels (amounts.first), q2 = levels (amounts.second);
        expectBothFormsGive<BitCrush> (amounts.first, amounts.second,
                                       [&] (int c, int i, const juce::AudioBuffer<float>& in)
                                       {
                                           const auto q = i < 1000 ? q1 : q2;
                                           const bool settled = (i >= 220 && i < 1000) || i >= 1220;
                                           return settled ? std::round (q * in.getSample (c, i)) / q
                                                          : std::numeric_limits<float>::quiet_NaN();
                                       });
    }
}

//==============================================================================
TEST (Downsampler, HoldsFromTheFirstCapturedSample)
{
    // Factor 3 needs 99 a to round to 2.
    auto decimate = prepared<Downsampler> (2.0f / 99.0f);
    ASSERT_EQ (decimate.getFactor(), 3);

    const float expected[] = { 0, 0, 3, 3, 3, 6, 6 };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (processOne (decimate, (float) (i + 1)), expected[i]) << "sample " << i;
}

TEST (Downsampler, HoldStateSurvivesResetPreparationAndFactorChanges)
{
    auto decimate = prepared<Downsampler> (4.0f / 99.0f); // factor 5
    ASSERT_EQ (decimate.getFactor(), 5);

    for (int i = 1; i <= 7; ++i)
        processOne (decimate, (float) i); // held 5, counter 2

    decimate.reset();
    decimate.prepareToPlay (48000.0, 64);
    EXPECT_EQ (processOne (decimate, 8.0f), 5.0f); // counter 3

    // Factor 2: the counter continues as (3 + 1) mod 2 = 0, so this sample is captured.
    decimate.setParameter (1.0f / 99.0f);
    ASSERT_EQ (decimate.getFactor(), 2);
    EXPECT_EQ (processOne (decimate, 9.0f), 9.0f);
    EXPECT_EQ (processOne (decimate, 10.0f), 9.0f);

    decimate.setParameter (0.0f); // factor 1: everything passes
    for (int i = 11; i < 15; ++i)
        EXPECT_EQ (processOne (decimate, (float) i), (float) i);
}

TEST (Downsampler, BothFormsHoldEveryNthSampleAcrossAFactorChange)
{
    // Amount 0.05: 99 x 0.05 = 4.95 rounds to 5, factor 6; amount 0.3: 29.7 rounds to 30,
    // factor 31. From counter 0 and held 0, sample i is captured when (i + 1) is a multiple
    // of 6, and every output repeats the last capture (0 before the first). After sample
    // 999 the counter stands at 1000 mod 6 = 4 and runs on modulo 31: sample i >= 1000 is
    // captured when (4 + i - 999) is a multiple of 31.
    constexpr int n1 = 6, n2 = 31, counterAtChange = 1000 % n1;
    auto lastCapture = [] (int i)
    {
        if (i >= 1000)
        {
            const int t = counterAtChange + i - 999;
            const int k = (t / n2) * n2 - counterAtChange + 999;
            if (k >= 1000)
                return k;
            i = 999;
        }
        return ((i + 1) / n1) * n1 - 1;
    };

    expectBothFormsGive<Downsampler> (0.05f, 0.3f,
                                      [&] (int c, int i, const juce::AudioBuffer<float>& in)
                                      {
                                          const int k = lastCapture (i);
                                          return k >= 0 ? in.getSample (c, k) : 0.0f;
                                      });
}

TEST (LooseCable, BothFormsSilenceWhatLiesBelowTheThreshold)
{
    // Threshold a^3: 0.125 at amount 0.5, 0.729 at amount 0.9.
    expectBothFormsGive<LooseCable> (0.5f, 0.9f,
                                     [] (int c, int i, const juce::AudioBuffer<float>& in)
                                     {
                                         const auto x = in.getSample (c, i);
                                         return std::abs (x) < (i < 1000 ? 0.125f : 0.729f) ? 0.0f : x;
                                     });
}

//==============================================================================
TEST (LoFi, SilenceGivesSilence)
{
    LooseCable gate;
    BitCrush crush;
    Downsampler decimate;

    for (Fx* fx : { (Fx*) &gate, (Fx*) &crush, (Fx*) &decimate })
    {
        fx->prepareToPlay (44100.0, 256);

        for (const float amount : { 0.0f, 0.5f, 1.0f })
        {
            fx->setParameter (amount);
            juce::AudioBuffer<float> buffer (2, 256);
            buffer.clear();
            fx->processBlock (buffer, 256);
            EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f) << "amount " << amount;
        }
    }
}

TEST (LoFi, ProcessingDoesNotAllocate)
{
    LooseCable gate;
    BitCrush crush;
    Downsampler decimate;
    auto buffer = stereoNoise (512);

    for (Fx* fx : { (Fx*) &gate, (Fx*) &crush, (Fx*) &decimate })
    {
        fx->prepareToPlay (44100.0, 512);

        ScopedAllocationCounter counter;
        fx->setParameter (0.6f);
        fx->processBlock (buffer, 512);
        float l = 0.1f, r = 0.2f;
        fx->processSample (l, r);
        EXPECT_EQ (counter.allocations(), 0u);
    }
}

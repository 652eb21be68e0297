#include <gtest/gtest.h>

#include "dsp/Ducker.h"

#include <functional>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

// Runs the ducker over `numSamples` of side-chain given per sample by
// `sideChainAt`, with a wet signal of 1 on both channels, and returns the gain
// applied to the wet left channel (checking the right one matches).
std::vector<float> duckingGains (Ducker& ducker, int numSamples, const std::function<float (int)>& sideChainAt)
{
    std::vector<float> gains;
    juce::AudioBuffer<float> wet (2, blockSize);
    std::vector<float> sideChain (blockSize);

    for (int start = 0; start < numSamples; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
            sideChain[(size_t) i] = sideChainAt (start + i);
        wet.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (wet.getWritePointer (ch), 1.0f, blockSize);

        ducker.processBlock (sideChain.data(), wet, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            EXPECT_EQ (wet.getSample (1, i), wet.getSample (0, i));
            gains.push_back (wet.getSample (0, i));
        }
    }
    return gains;
}
} // namespace

TEST (Ducker, AmountZeroLeavesAudioAndProbesAlone)
{
    Ducker ducker;
    ducker.prepareToPlay (rate);
    ducker.levelProbe.enabled = true;
    ducker.gainProbe.enabled = true;
    ducker.parameterChanged ("threshold", -60.0f);

    for (float g : duckingGains (ducker, 4800, [] (int) { return 0.9f; }))
        ASSERT_EQ (g, 1.0f);

    EXPECT_EQ (ducker.levelProbe.get(), 0.0);
    EXPECT_EQ (ducker.gainProbe.get(), 1.0);
}

TEST (Ducker, SilentSideChainGivesUnityGain)
{
    Ducker ducker;
    ducker.prepareToPlay (rate);
    ducker.gainProbe.enabled = true;
    ducker.parameterChanged ("duckAmt", 1.0f);
    ducker.parameterChanged ("threshold", -60.0f);

    for (float g : duckingGains (ducker, 4800, [] (int) { return 0.0f; }))
        ASSERT_EQ (g, 1.0f);
    EXPECT_EQ (ducker.gainProbe.get(), 1.0);
}

TEST (Ducker, BurstDucksFastAndReleasesFortyDbPerReleaseTime)
{
    Ducker ducker;
    ducker.prepareToPlay (rate);
    ducker.levelProbe.enabled = true;
    ducker.gainProbe.enabled = true;
    ducker.parameterChanged ("duckAmt", 1.0f);
    ducker.parameterChanged ("threshold", -20.0f);
    ducker.parameterChanged ("duckRel", 0.1f);

    // 50 ms burst at 0.9, then silence.
    const int burst = 2400;
    const auto gains = duckingGains (ducker, 24000, [] (int i) { return i < burst ? 0.9f : 0.0f; });
    EXPECT_NEAR (ducker.levelProbe.get(), 0.0, 1e-6);
    EXPECT_FLOAT_EQ ((float) ducker.gainProbe.get(), gains.back());

    // Attack set by the two low-passes: half way down within 5 ms.
    EXPECT_LT (gains[240], 0.5f);
    // Level 0.9 against 0.1 with knee factor 64: reduction 51.2 / 52.2.
    EXPECT_NEAR (gains[burst - 1], 1.0f - 51.2f / 52.2f, 0.01f);

    // Once the envelope is below the threshold only the hold decays: the
    // reduction falls to 1 % in "duckRel" seconds.
    const int t = burst + 960;
    const float before = 1.0f - gains[(size_t) t];
    const float after = 1.0f - gains[(size_t) t + 4800];
    EXPECT_GT (before, 0.05f);
    EXPECT_NEAR (after / before, 0.01f, 0.0005f);

    for (float g : gains)
    {
        ASSERT_GE (g, 0.0f);
        ASSERT_LT (g, 1.001f);
    }
}

TEST (Ducker, LargeAmountMutesButNeverInverts)
{
    Ducker ducker;
    ducker.prepareToPlay (rate);
    ducker.parameterChanged ("duckAmt", 2.0f);
    ducker.parameterChanged ("threshold", -60.0f);

    const auto gains = duckingGains (ducker, 9600, [] (int i) { return (i % 2) != 0 ? 1.0f : -1.0f; });
    for (float g : gains)
        ASSERT_GE (g, 0.0f);
    EXPECT_EQ (gains.back(), 0.0f);
}

TEST (Ducker, ThresholdAtFullScaleOnlyDucksAboveIt)
{
    struct Case
    {
        float level;
        bool ducks;
    };
    const Case cases[] = { { 0.9f, false }, { 1.5f, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        Ducker ducker;
        ducker.levelProbe.enabled = true;
        ducker.parameterChanged ("duckAmt", 1.0f); // "threshold" default 0 dB
        ducker.prepareToPlay (rate);

        const float level = c.level;
        const auto gains = duckingGains (ducker, 4800, [level] (int) { return level; });
        EXPECT_NEAR (ducker.levelProbe.get(), level, 1e-3);
        if (c.ducks)
            EXPECT_LT (gains.back(), 0.1f);
        else
            EXPECT_EQ (gains.back(), 1.0f);
    }
}

TEST (Ducker, KneeSoftensReduction)
{
    // Level 0.2 over a threshold of 0.1: reduction = 0.1 k / (0.1 k + 1).
    // The single-precision low-passes pass DC a few tenths of a percent off,
    // hence the tolerance (the cases lie far further apart).
    struct Case
    {
        float knee;
        float kneeFactor;
    };
    const Case cases[] = { { 0.01f, 1.191016f }, { 0.5f, 64.0f }, { 1.0f, 343.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knee);
        Ducker ducker;
        ducker.prepareToPlay (rate);
        ducker.parameterChanged ("duckAmt", 1.0f);
        ducker.parameterChanged ("threshold", -20.0f);
        ducker.parameterChanged ("duckKnee", c.knee);

        const auto gains = duckingGains (ducker, 9600, [] (int) { return 0.2f; });
        const float x = 0.1f * c.kneeFactor;
        EXPECT_NEAR (gains.back(), 1.0f - x / (x + 1.0f), 1e-3);
    }
}

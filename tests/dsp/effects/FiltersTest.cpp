#include <gtest/gtest.h>

#include "dsp/effects/Filters.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Steady-state gain in dB of channel 0 for a sine at hz, measured by correlating
// the output with sine and cosine over a whole number of periods after a warm-up.
double measuredGainDb (ButterworthFilter& filter, double fs, double hz)
{
    const int warmUp = (int) fs / 2;
    const int periods = 200;
    const int window = (int) std::lround (periods * fs / hz);
    double s = 0.0, c = 0.0;

    for (int n = 0; n < warmUp + window; ++n)
    {
        const auto phase = 2.0 * pi * hz * n / fs;
        const auto y = (double) filter.processSample (0, (float) std::sin (phase));

        if (n >= warmUp)
        {
            s += y * std::sin (phase);
            c += y * std::cos (phase);
        }
    }

    const auto amplitude = 2.0 * std::sqrt (s * s + c * c) / window;
    return 20.0 * std::log10 (amplitude);
}

std::vector<float> noise (int length, int seed = 1)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) length);

    for (auto& x : v)
        x = random.nextFloat() * 2.0f - 1.0f;

    return v;
}
} // namespace

//==============================================================================
struct GainCase
{
    const char* name;
    int type;
    double cutoff, q, probeHz, expectedDb, toleranceDb;
};

class ButterworthGain : public ::testing::TestWithParam<GainCase> {};

TEST_P (ButterworthGain, MatchesTheResponseAtTheProbeFrequency)
{
    const auto& p = GetParam();
    const double fs = 48000.0;
    ButterworthFilter filter;
    filter.setSampleRate (fs);
    filter.setType (p.type);
    filter.setFrequencyAndQ (p.cutoff, p.q);

    EXPECT_NEAR (measuredGainDb (filter, fs, p.probeHz), p.expectedDb, p.toleranceDb);
}

// A biquad low/high-pass has |H(fc)| = Q: -3.01 dB at Q = 1/sqrt 2, -6.02 dB at Q = 0.5.
// Away from the cutoff, with W = tan(pi f / fs) / tan(pi fc / fs):
//   low-pass 1 / sqrt((1 - W^2)^2 + (W/Q)^2), high-pass W^2 times that, band-pass W/Q times that.
// The one-pole's frequency is 1/RC, so its -3 dB point lies near f / (2 pi); exactly,
// |H|^2 = b0^2 / (1 - 2 a cos w + a^2) = -3.0386 dB at 100 Hz for f = 2 pi 100, fs = 48 kHz.
INSTANTIATE_TEST_SUITE_P (
    Types,
    ButterworthGain,
    ::testing::Values (GainCase { "LowPassAtCutoff", 0, 1000.0, 0.70710678, 1000.0, -3.0103, 0.02 },
                       GainCase { "HighPassAtCutoff", 1, 1000.0, 0.70710678, 1000.0, -3.0103, 0.02 },
                       GainCase { "LowPassQHalfAtCutoff", 0, 1000.0, 0.5, 1000.0, -6.0206, 0.02 },
                       GainCase { "LowPassPassBand", 0, 1000.0, 0.70710678, 50.0, 0.0, 0.02 },
                       GainCase { "LowPassStopBand", 0, 1000.0, 0.70710678, 8000.0, -37.797, 0.05 },
                       GainCase { "HighPassStopBand", 1, 1000.0, 0.70710678, 125.0, -36.149, 0.05 },
                       GainCase { "BandPassAtCentre", 2, 1000.0, 2.0, 1000.0, 0.0, 0.02 },
                       GainCase { "BandPassOffCentre", 2, 1000.0, 2.0, 4000.0, -17.788, 0.05 },
                       GainCase { "AllPassIsFlat", 3, 1000.0, 0.70710678, 3000.0, 0.0, 0.02 },
                       GainCase { "OnePoleAtRcCorner", 4, 2.0 * pi * 100.0, 0.5, 100.0, -3.0386, 0.01 },
                       GainCase { "UnknownTypeIsLowPass", 7, 1000.0, 0.70710678, 1000.0, -3.0103, 0.02 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ButterworthFilter, CutoffAboveHalfTheRateIsLimitedToHalfTheRate)
{
    ButterworthFilter filter;
    filter.setSampleRate (48000.0);
    filter.setType (ButterworthFilter::lowPass);

    filter.setFrequency (30000.0);
    EXPECT_EQ (filter.getFrequency(), 24000.0);

    filter.setFrequencyAndQ (1.0e6, 0.7);
    EXPECT_EQ (filter.getFrequency(), 24000.0);
    EXPECT_EQ (filter.getQ(), 0.7);

    filter.setFrequency (24000.0); // exactly the limit is kept as is
    EXPECT_EQ (filter.getFrequency(), 24000.0);
    EXPECT_TRUE (std::isfinite (filter.processSample (0, 1.0f)));
}

TEST (ButterworthFilter, OnePoleFollowsItsRecursion)
{
    // y[n] = (f x[n] + fs y[n-1]) / (f + fs). At f = fs / 2 (the cutoff limit): y = (x + 2 y[n-1]) / 3.
    ButterworthFilter limited;
    limited.setSampleRate (1000.0);
    limited.setType (ButterworthFilter::onePoleLowPass);
    limited.setFrequency (500.0);

    // A frequency stored at a higher rate is limited to half the new rate when a type
    // change recomputes the stale filter, so it behaves as the limited one.
    ButterworthFilter restated;
    restated.setSampleRate (2000.0);
    restated.setType (ButterworthFilter::onePoleLowPass);
    restated.setFrequency (1000.0);
    restated.setSampleRate (1000.0);
    restated.setType (ButterworthFilter::onePoleLowPass); // stale: recomputes at fs = 1000, f limited to 500

    float y1 = 0.0f, y2 = 0.0f;

    for (auto x : { 1.0f, 0.0f, 0.0f, 1.0f, -0.5f })
    {
        const auto expected1 = (x + 2.0f * y1) / 3.0f;
        const auto expected2 = (x + 2.0f * y2) / 3.0f;
        y1 = limited.processSample (0, x);
        y2 = restated.processSample (1, x);
        EXPECT_NEAR (y1, expected1, 1e-6);
        EXPECT_NEAR (y2, expected2, 1e-6);
    }
}

TEST (ButterworthFilter, NewSampleRateRecomputesCoefficientsForUnchangedSettings)
{
    ButterworthFilter filter;
    filter.setSampleRate (44100.0);
    filter.setType (ButterworthFilter::lowPass);
    filter.setFrequencyAndQ (1000.0, 0.70710678);
    ASSERT_NEAR (measuredGainDb (filter, 44100.0, 1000.0), -3.0103, 0.02);

    filter.setSampleRate (96000.0);
    filter.setType (ButterworthFilter::lowPass);      // unchanged, but stale: recomputes
    filter.setFrequencyAndQ (1000.0, 0.70710678);     // unchanged and fresh: skipped
    EXPECT_NEAR (measuredGainDb (filter, 96000.0, 1000.0), -3.0103, 0.02);
}

TEST (ButterworthFilter, BothChannelsFilterIndependently)
{
    ButterworthFilter filter;
    filter.setSampleRate (48000.0);
    filter.setType (ButterworthFilter::lowPass);
    filter.setFrequency (500.0);

    const auto left = noise (256, 1), right = noise (256, 2);
    juce::AudioBuffer<float> block (2, 256);
    block.copyFrom (0, 0, left.data(), 256);
    block.copyFrom (1, 0, right.data(), 256);
    filter.processBlock (block, 256);

    ButterworthFilter single;
    single.setSampleRate (48000.0);
    single.setType (ButterworthFilter::lowPass);
    single.setFrequency (500.0);

    for (int k = 0; k < 256; ++k)
        EXPECT_NEAR (block.getSample (1, k), single.processSample (1, right[(size_t) k]), 1e-6) << k;
}

//==============================================================================
namespace
{
struct DualCase
{
    const char* name;
    float lowPassHz, highPassHz;
    bool lowOn, highOn, parallel;
};

ButterworthFilter makeReference (int type, double fs, double hz)
{
    ButterworthFilter f;
    f.setSampleRate (fs);
    f.setType (type);
    f.setFrequency (hz);
    return f;
}

// What the pair must compute, from two independent filters.
std::vector<float> referenceOutput (const DualCase& p, double fs, int channel, const std::vector<float>& in)
{
    auto low = makeReference (ButterworthFilter::lowPass, fs, p.lowPassHz);
    auto high = makeReference (ButterworthFilter::highPass, fs, p.highPassHz);
    std::vector<float> out;

    for (auto x : in)
    {
        if (p.parallel)
        {
            const auto l = low.processSample (channel, x);
            out.push_back (l + high.processSample (channel, x));
            continue;
        }

        if (p.lowOn) x = low.processSample (channel, x);
        if (p.highOn) x = high.processSample (channel, x);
        out.push_back (x);
    }

    return out;
}
} // namespace

class DualFilterRouting : public ::testing::TestWithParam<DualCase> {};

TEST_P (DualFilterRouting, FlagsAndBothProcessingFormsMatchTheReference)
{
    const auto& p = GetParam();
    const double fs = 48000.0;
    const int blockSize = 64, blocks = 8, length = blockSize * blocks;
    const auto left = noise (length, 3), right = noise (length, 4);

    DualFilter blockFilter, sampleFilter;
    blockFilter.prepare (fs, blockSize, p.highPassHz, p.lowPassHz);
    sampleFilter.prepare (fs, blockSize, p.highPassHz, p.lowPassHz);

    EXPECT_EQ (blockFilter.isLowPassOn(), p.lowOn);
    EXPECT_EQ (blockFilter.isHighPassOn(), p.highOn);
    EXPECT_EQ (blockFilter.isParallel(), p.parallel);

    const auto expectedLeft = referenceOutput (p, fs, 0, left);
    const auto expectedRight = referenceOutput (p, fs, 1, right);

    juce::AudioBuffer<float> block (2, blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        block.copyFrom (0, 0, left.data() + b * blockSize, blockSize);
        block.copyFrom (1, 0, right.data() + b * blockSize, blockSize);
        blockFilter.processBlock (block, blockSize);

        for (int k = 0; k < blockSize; ++k)
        {
            const auto n = (size_t) (b * blockSize + k);
            EXPECT_NEAR (block.getSample (0, k), expectedLeft[n], 1e-5) << n;
            EXPECT_NEAR (block.getSample (1, k), expectedRight[n], 1e-5) << n;
            EXPECT_NEAR (sampleFilter.processSample (0, left[n]), expectedLeft[n], 1e-5) << n;
            EXPECT_NEAR (sampleFilter.processSample (1, right[n]), expectedRight[n], 1e-5) << n;
        }
    }

    if (! p.lowOn && ! p.highOn)
    {
        EXPECT_EQ (expectedLeft, left); // both off: untouched, bit for bit
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cutoffs,
    DualFilterRouting,
    ::testing::Values (DualCase { "BothOff", 20000.0f, 20.0f, false, false, false },
                       DualCase { "LowPassOnly", 1000.0f, 20.0f, true, false, false },
                       DualCase { "HighPassOnly", 20000.0f, 1000.0f, false, true, false },
                       DualCase { "SeriesBandPass", 3000.0f, 1000.0f, true, true, false },
                       DualCase { "ParallelBandCut", 1000.0f, 3000.0f, true, true, true },
                       DualCase { "EqualCutoffsSeries", 2000.0f, 2000.0f, true, true, false },
                       DualCase { "BelowHighPassFloorIsOff", 20000.0f, 10.0f, false, false, false },
                       DualCase { "HighPassAboveOffLowPassIsSeries", 20000.0f, 21000.0f, false, true, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (DualFilter, LowPassAboveHalfTheRateCountsAsOnWhenTheLimitIsBelow20k)
{
    // At 32 kHz the cutoff 20000 is limited to 16000, which is below 20000: on.
    DualFilter pair;
    pair.prepare (32000.0, 64, 20.0f, 20000.0f);
    EXPECT_EQ (pair.getLowPass().getFrequency(), 16000.0);
    EXPECT_TRUE (pair.isLowPassOn());
}

TEST (DualFilter, SwitchingAFilterOffClearsItsMemory)
{
    const double fs = 48000.0;
    DualFilter pair;
    pair.prepare (fs, 64, 20.0f, 1000.0f);

    for (auto x : noise (500))
        pair.processSample (0, x);

    pair.setLowPassFrequency (20000.0f); // off: memory cleared
    EXPECT_FALSE (pair.isLowPassOn());
    EXPECT_EQ (pair.processSample (0, 0.25f), 0.25f);

    pair.setLowPassFrequency (1000.0f); // on again, starting from silence
    auto fresh = makeReference (ButterworthFilter::lowPass, fs, 1000.0);

    for (int k = 0; k < 50; ++k)
    {
        const auto x = k == 0 ? 1.0f : 0.0f;
        EXPECT_FLOAT_EQ (pair.processSample (0, x), fresh.processSample (0, x)) << k;
    }
}

TEST (DualFilter, ParallelFlagFollowsEachCutoffChange)
{
    DualFilter pair;
    pair.prepare (48000.0, 64, 20.0f, 20000.0f);
    EXPECT_FALSE (pair.isParallel());

    pair.setHighPassFrequency (3000.0f);
    EXPECT_FALSE (pair.isParallel()); // low-pass still off

    pair.setLowPassFrequency (1000.0f);
    EXPECT_TRUE (pair.isParallel());

    pair.setHighPassFrequency (500.0f);
    EXPECT_FALSE (pair.isParallel());
}

TEST (ButterworthFilter, LowPassAtHalfTheRateStaysStableWithOldState)
{
    // At 32 kHz a 17 kHz low-pass is limited to 16 kHz, half the rate. Coming from a lower
    // cutoff with audio in its memory, it must neither ring nor grow.
    ButterworthFilter filter;
    filter.setSampleRate (32000.0);
    filter.setType (ButterworthFilter::lowPass);
    filter.setFrequency (3000.0);
    for (int i = 0; i < 100; ++i)
        filter.processSample (0, (i % 7) * 0.3f - 0.9f);

    filter.setFrequency (17000.0);
    float peak = 0.0f;
    for (int i = 0; i < 32000; ++i)
        peak = std::max (peak, std::abs (filter.processSample (0, 0.0f)));
    EXPECT_LT (peak, 2.0f);
    EXPECT_FLOAT_EQ (filter.processSample (0, 0.25f), 0.25f) << "at half the rate the low-pass is the identity";
}

#include <gtest/gtest.h>

#include "dsp/effects/Filters.h"

#include <algorithm>
#include <cmath>
#include <limits>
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

class ButterworthGain : public ::testing::TestWithParam<GainCase>
{
};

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
INSTANTIATE_TEST_SUITE_P (Types, ButterworthGain,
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

TEST (ButterworthFilter, OnePoleFollowsItsRecursionAtAnyCutoff)
{
    // y[n] = (f x[n] + fs y[n-1]) / (f + fs), with no limit at half the rate:
    //   f = fs / 2: y = (x + 2 y[n-1]) / 3;  f = fs: y = (x + y[n-1]) / 2;  f = 3 fs: y = (3 x + y[n-1]) / 4.
    struct Case
    {
        double f;
        float weight; // of x; y[n-1] gets 1 - weight
    };

    for (const auto c : { Case { 500.0, 1.0f / 3.0f }, Case { 1000.0, 0.5f }, Case { 3000.0, 0.75f } })
    {
        ButterworthFilter filter;
        filter.setSampleRate (1000.0);
        filter.setType (ButterworthFilter::onePoleLowPass);
        filter.setFrequency (c.f);
        EXPECT_EQ (filter.getFrequency(), c.f);

        // The same cutoff set at another rate first: the new rate's type change recomputes it.
        ButterworthFilter restated;
        restated.setSampleRate (2000.0);
        restated.setType (ButterworthFilter::onePoleLowPass);
        restated.setFrequency (c.f);
        restated.setSampleRate (1000.0);
        restated.setType (ButterworthFilter::onePoleLowPass);

        float y1 = 0.0f, y2 = 0.0f;

        for (auto x : { 1.0f, 0.0f, 0.0f, 1.0f, -0.5f, 0.25f })
        {
            const auto expected1 = c.weight * x + (1.0f - c.weight) * y1;
            const auto expected2 = c.weight * x + (1.0f - c.weight) * y2;
            y1 = filter.processSample (0, x);
            y2 = restated.processSample (1, x);
            EXPECT_NEAR (y1, expected1, 1e-6) << "f = " << c.f;
            EXPECT_NEAR (y2, expected2, 1e-6) << "f = " << c.f;
        }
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
    filter.setType (ButterworthFilter::lowPass);  // unchanged, but stale: recomputes
    filter.setFrequencyAndQ (1000.0, 0.70710678); // unchanged and fresh: skipped
    EXPECT_NEAR (measuredGainDb (filter, 96000.0, 1000.0), -3.0103, 0.02);
}

TEST (ButterworthFilter, BothChannelsFilterIndependently)
{
    // Each channel must behave as its own framework filter with the design's coefficients
    // (the constructor's Q is 0.5), in the block form and in the per-sample form.
    ButterworthFilter blockFilter, sampleFilter;
    for (auto* f : { &blockFilter, &sampleFilter })
    {
        f->setSampleRate (48000.0);
        f->setType (ButterworthFilter::lowPass);
        f->setFrequency (500.0);
    }

    juce::IIRFilter referenceLeft, referenceRight;
    referenceLeft.setCoefficients (juce::IIRCoefficients::makeLowPass (48000.0, 500.0, 0.5));
    referenceRight.setCoefficients (juce::IIRCoefficients::makeLowPass (48000.0, 500.0, 0.5));

    const auto left = noise (256, 1), right = noise (256, 2);
    juce::AudioBuffer<float> block (2, 256);
    block.copyFrom (0, 0, left.data(), 256);
    block.copyFrom (1, 0, right.data(), 256);
    blockFilter.processBlock (block, 256);

    for (int k = 0; k < 256; ++k)
    {
        const auto expectedLeft = referenceLeft.processSingleSampleRaw (left[(size_t) k]);
        const auto expectedRight = referenceRight.processSingleSampleRaw (right[(size_t) k]);
        EXPECT_NEAR (block.getSample (0, k), expectedLeft, 1e-6) << k;
        EXPECT_NEAR (block.getSample (1, k), expectedRight, 1e-6) << k;

        // Interleaved calls: one channel's call must not touch the other's state.
        EXPECT_NEAR (sampleFilter.processSample (1, right[(size_t) k]), expectedRight, 1e-6) << k;
        EXPECT_NEAR (sampleFilter.processSample (0, left[(size_t) k]), expectedLeft, 1e-6) << k;
    }
}

// The paired form runs both channels in one vector: it must give, to the bit, what the
// per-sample form gives for each channel, including the flush of tiny outputs and when the
// two forms take turns on the same state.
TEST (ButterworthFilter, PairedFormGivesThePerSampleNumbers)
{
    for (const int type : { 0, 1, 2, 3, 4 })
    {
        ButterworthFilter paired, single;
        for (auto* f : { &paired, &single })
        {
            f->setSampleRate (48000.0);
            f->setType (type);
            f->setFrequencyAndQ (type == 4 ? 3000.0 : 700.0, 1.3);
        }

        // Noise that decays into the flush range and then stops.
        auto left = noise (3000, 3), right = noise (3000, 4);
        for (size_t k = 0; k < left.size(); ++k)
        {
            const auto fade = k < 2000 ? (float) std::exp (-0.012 * (double) k) : 0.0f;
            left[k] *= fade;
            right[k] *= 0.5f * fade;
        }

        for (size_t k = 0; k < left.size(); ++k)
        {
            float l = left[k], r = right[k];
            if (k % 7 == 3)
            {
                l = paired.processSample (0, l);
                r = paired.processSample (1, r);
            }
            else
            {
                const auto pair = paired.processPair (ButterworthFilter::Float4 { l, r, 0.0f, 0.0f });
                l = pair[0];
                r = pair[1];
            }

            ASSERT_EQ (l, single.processSample (0, left[k])) << "type " << type << ", sample " << k;
            ASSERT_EQ (r, single.processSample (1, right[k])) << "type " << type << ", sample " << k;
        }
    }
}

// The stereo block form runs its own loop (with one product fewer where b2 == b0, as in the
// low-pass and high-pass designs): every type, and the low-pass turned into a wire at half the
// rate, must give the per-sample numbers to the bit over blocks of uneven lengths.
TEST (ButterworthFilter, BlockFormGivesThePerSampleNumbers)
{
    struct Case
    {
        int type;
        double hz;
    };

    for (const auto& c : { Case { 0, 700.0 }, Case { 1, 700.0 }, Case { 2, 700.0 }, Case { 3, 700.0 }, Case { 4, 3000.0 },
                           Case { 0, 24000.0 }, Case { 1, 24000.0 } })
    {
        ButterworthFilter block, single;
        for (auto* f : { &block, &single })
        {
            f->setSampleRate (48000.0);
            f->setType (c.type);
            f->setFrequencyAndQ (c.hz, 1.3);
        }

        auto left = noise (3000, 5), right = noise (3000, 6);
        for (size_t k = 0; k < left.size(); ++k)
        {
            const auto fade = k < 2000 ? (float) std::exp (-0.012 * (double) k) : 0.0f;
            left[k] *= fade;
            right[k] *= 0.5f * fade;
        }

        juce::AudioBuffer<float> buffer (2, 64);
        size_t k = 0;

        for (int length = 1; k < left.size(); length = length % 61 + 3)
        {
            const auto n = (int) std::min ((size_t) length, left.size() - k);
            buffer.copyFrom (0, 0, left.data() + k, n);
            buffer.copyFrom (1, 0, right.data() + k, n);
            block.processBlock (buffer, n);

            for (int i = 0; i < n; ++i, ++k)
            {
                ASSERT_EQ (buffer.getSample (0, i), single.processSample (0, left[k])) << "type " << c.type << ", sample " << k;
                ASSERT_EQ (buffer.getSample (1, i), single.processSample (1, right[k])) << "type " << c.type << ", sample " << k;
            }
        }
    }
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

// What the pair must compute, from the framework's own filters with the design's
// coefficients: both filters keep Q 0.5.
std::vector<float> referenceOutput (const DualCase& p, double fs, const std::vector<float>& in)
{
    juce::IIRFilter low, high;
    low.setCoefficients (juce::IIRCoefficients::makeLowPass (fs, p.lowPassHz, 0.5));
    high.setCoefficients (juce::IIRCoefficients::makeHighPass (fs, p.highPassHz, 0.5));
    std::vector<float> out;

    for (auto x : in)
    {
        if (p.parallel)
        {
            const auto l = low.processSingleSampleRaw (x);
            out.push_back (l + high.processSingleSampleRaw (x));
            continue;
        }

        if (p.lowOn)
            x = low.processSingleSampleRaw (x);
        if (p.highOn)
            x = high.processSingleSampleRaw (x);
        out.push_back (x);
    }

    return out;
}
} // namespace

class DualFilterRouting : public ::testing::TestWithParam<DualCase>
{
};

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

    const auto expectedLeft = referenceOutput (p, fs, left);
    const auto expectedRight = referenceOutput (p, fs, right);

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

INSTANTIATE_TEST_SUITE_P (Cutoffs, DualFilterRouting,
                          ::testing::Values (DualCase { "BothOff", 20000.0f, 20.0f, false, false, false },
                                             DualCase { "LowPassOnly", 1000.0f, 20.0f, true, false, false },
                                             DualCase { "HighPassOnly", 20000.0f, 1000.0f, false, true, false },
                                             DualCase { "SeriesBandPass", 3000.0f, 1000.0f, true, true, false },
                                             DualCase { "ParallelBandCut", 1000.0f, 3000.0f, true, true, true },
                                             DualCase { "EqualCutoffsSeries", 2000.0f, 2000.0f, true, true, false },
                                             DualCase { "BelowHighPassFloorIsOff", 20000.0f, 10.0f, false, false, false },
                                             DualCase { "HighPassAboveOffLowPassIsSeries", 20000.0f, 21000.0f, false, true,
                                                        false }),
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
    juce::IIRFilter fresh;
    fresh.setCoefficients (juce::IIRCoefficients::makeLowPass (fs, 1000.0, 0.5));

    for (int k = 0; k < 50; ++k)
    {
        const auto x = k == 0 ? 1.0f : 0.0f;
        EXPECT_FLOAT_EQ (pair.processSample (0, x), fresh.processSingleSampleRaw (x)) << k;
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

//==============================================================================
// Stability at every cutoff, up to and beyond half the rate. Near half the rate a biquad's
// poles close in on z = -1; at half the rate the design has a double pole on the unit
// circle there. Each case comes from a lower cutoff with audio in the memory (and, before
// that, from another sample rate), takes the new cutoff, is driven by noise plus a tone at
// half the rate (which builds up the most state near z = -1), and must then stay bounded
// and ring out.
namespace
{
struct StabilityCase
{
    double rate;
    int type;
    double q;
};

std::string stabilityCaseName (const ::testing::TestParamInfo<StabilityCase>& info)
{
    const char* types[] = { "LowPass", "HighPass", "BandPass", "AllPass", "OnePole" };
    const auto& p = info.param;
    return std::string (types[p.type]) + "At" + std::to_string ((int) p.rate) + "HzQ"
           + std::to_string ((int) std::lround (p.q * 10000.0));
}

std::vector<StabilityCase> stabilityCases()
{
    std::vector<StabilityCase> cases;

    // The Qs in use: the slot pair 0.5, the spring 0.3333, the tape 0.7071..1.6, the bucket 0.7..4.9.
    for (const double rate : { 22050.0, 32000.0, 44100.0, 48000.0 })
    {
        for (const int type : { 0, 1, 2, 3 })
            for (const double q : { 0.3333, 0.5, 0.7071, 0.8, 1.6, 4.9 })
                cases.push_back ({ rate, type, q });

        cases.push_back ({ rate, ButterworthFilter::onePoleLowPass, 0.5 });
    }

    return cases;
}
} // namespace

class FilterStability : public ::testing::TestWithParam<StabilityCase>
{
};

TEST_P (FilterStability, StaysBoundedAndRingsOutAtEveryCutoff)
{
    const auto& p = GetParam();
    const auto fs = p.rate, nyquist = 0.5 * fs;
    const double cutoffs[] = { 10.0,          20.0,          1000.0,         0.45 * fs, nyquist - 30.0, nyquist - 5.0,
                               nyquist - 1.0, nyquist - 0.5, nyquist - 0.01, nyquist,   11024.0,        15000.0,
                               15999.0,       16000.0,       20000.0,        fs,        1.0e6 };
    const auto excitation = noise ((int) fs / 4, 9);
    const int silence = (int) (4.0 * fs), tail = (int) fs / 4;

    for (const auto cutoff : cutoffs)
    {
        SCOPED_TRACE ("cutoff " + std::to_string (cutoff));
        ButterworthFilter filter;
        filter.setSampleRate (fs == 48000.0 ? 44100.0 : 48000.0);
        filter.setType (p.type);
        filter.setFrequencyAndQ (cutoff, p.q);
        for (int k = 0; k < 512; ++k)
            filter.processSample (0, excitation[(size_t) k]);

        // The owners' preparation order, then a lower cutoff with audio, then the cutoff.
        filter.setSampleRate (fs);
        filter.setType (p.type);
        filter.setFrequencyAndQ (1000.0, p.q);
        for (int k = 0; k < 4096; ++k)
            filter.processSample (0, excitation[(size_t) k]);

        filter.setFrequencyAndQ (cutoff, p.q);
        float peak = 0.0f;
        for (size_t k = 0; k < excitation.size(); ++k)
        {
            const auto x = 0.5f * excitation[k] + ((k & 1) != 0 ? -0.5f : 0.5f);
            peak = std::max (peak, std::abs (filter.processSample (0, x)));
        }
        // Swapping coefficients under an old state gives transients of some tens near the
        // ends of the band (the poles there are close to the unit circle); a pole on the
        // circle, driven like this, passes 1000 within the quarter second. NaN fails too.
        EXPECT_LE (peak, 1000.0f);

        float first = 0.0f, last = 0.0f;
        for (int k = 0; k < silence; ++k)
        {
            const auto y = std::abs (filter.processSample (0, 0.0f));
            if (k < tail)
                first = std::max (first, y);
            if (k >= silence - tail)
                last = std::max (last, y);
        }
        // The slowest decay here, 10 Hz at Q 4.9, is about e^-4 per second.
        EXPECT_LE (last, std::max (1.0e-3f * first, 1.0e-6f)) << "not ringing out: " << first << " then " << last;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesTypesAndQs, FilterStability, ::testing::ValuesIn (stabilityCases()), stabilityCaseName);

TEST (ButterworthFilter, AtHalfTheRateTheHighPassAndBandPassPassNothingAndTheAllPassIsAWire)
{
    // The limit of each design as its cutoff reaches half the rate: the high-pass and the
    // band-pass move their whole pass band out of the signal's range, the all-pass's phase
    // turn moves up to half the rate, where nothing is left to turn.
    struct Case
    {
        int type;
        float gain;
    };

    for (const auto c : { Case { ButterworthFilter::highPass, 0.0f }, Case { ButterworthFilter::bandPass, 0.0f },
                          Case { ButterworthFilter::allPass, 1.0f }, Case { ButterworthFilter::lowPass, 1.0f } })
    {
        ButterworthFilter filter;
        filter.setSampleRate (32000.0);
        filter.setType (c.type);
        filter.setFrequencyAndQ (20000.0, 0.5);
        EXPECT_EQ (filter.getFrequency(), 16000.0);

        for (auto x : noise (64, 4))
            EXPECT_EQ (filter.processSample (0, x), c.gain * x) << "type " << c.type;
    }
}

TEST (ButterworthFilter, JustBelowHalfTheRateTheHighPassKeepsASliverOfTheTopOfTheBand)
{
    // 15999 Hz at 32 kHz is held 20 Hz lower, at tan (pi f / fs) = 500, where the poles
    // are safely inside the unit circle. With W = tan (pi f / fs) / 500 the high-pass with
    // Q 0.5 has |H| = W^2 / (1 + W^2): -51.7 dB at 15.6 kHz, -67.7 dB at 15 kHz.
    for (const double hz : { 15600.0, 15000.0 })
    {
        ButterworthFilter filter;
        filter.setSampleRate (32000.0);
        filter.setType (ButterworthFilter::highPass);
        filter.setFrequencyAndQ (15999.0, 0.5);

        const auto w = std::tan (pi * hz / 32000.0) / 500.0;
        EXPECT_NEAR (measuredGainDb (filter, 32000.0, hz), 20.0 * std::log10 (w * w / (1.0 + w * w)), 0.3) << hz;
    }
}

TEST (ButterworthFilter, ANonFiniteSampleIsNotFlushedToZero)
{
    // The flush of tiny outputs must not turn a NaN into 0: the memory holds the NaN from
    // then on, and only a non-finite output tells the owner to clear it.
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        ButterworthFilter filter;
        filter.setSampleRate (48000.0);
        filter.setType (ButterworthFilter::highPass);
        filter.setFrequency (100.0);

        EXPECT_FALSE (std::isfinite (filter.processSample (0, bad)));
        EXPECT_FALSE (std::isfinite (filter.processSample (0, 0.5f)));

        juce::AudioBuffer<float> block (2, 4);
        block.clear();
        block.setSample (1, 0, bad);
        filter.processBlock (block, 4);
        for (int k = 0; k < 4; ++k)
            EXPECT_FALSE (std::isfinite (block.getSample (1, k))) << k;

        filter.reset();
        EXPECT_EQ (filter.processSample (0, 0.0f), 0.0f);
        EXPECT_EQ (filter.processSample (1, 0.0f), 0.0f);
    }
}

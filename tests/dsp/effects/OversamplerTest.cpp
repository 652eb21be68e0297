#include <gtest/gtest.h>

#include "dsp/effects/Oversampler.h"

#include <juce_dsp/juce_dsp.h>
#include "tests/support/Spectrum.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

std::vector<float> sine (double f, int length, float amplitude = 0.5f)
{
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * i / rate);
    return x;
}

// Both channels of x through the oversampler with a stage that does nothing, in blocks of
// blockSize (0: sample by sample); the left channel out.
std::vector<float> roundTrip (Oversampler& oversampler, std::vector<float> x, int blockSize)
{
    auto right = x;
    const auto identity = [] (float*, float*, int) noexcept {};
    const auto length = (int) x.size();

    if (blockSize == 0)
        for (int i = 0; i < length; ++i)
            oversampler.processPair (x[(size_t) i], right[(size_t) i], identity);
    else
        for (int start = 0; start < length; start += blockSize)
            oversampler.process (x.data() + start, right.data() + start, juce::jmin (blockSize, length - start), identity);

    return x;
}
} // namespace

// Up and down again: a 100 Hz sine comes back as itself, delayed by the whole number of
// samples the oversampler reports (a few); a 10 kHz sine comes back without aliases; and
// blocks of any size give the numbers of single samples (what keeps an effect's block and
// per-sample forms equal).
TEST (Oversampler, RoundTripIsAWholeSampleDelayAndBlockSizeDoesNotMatter)
{
    for (const int factor : { 1, 2 })
    {
        SCOPED_TRACE (factor);
        Oversampler a, b, c;
        for (auto* o : { &a, &b, &c })
        {
            o->prepare (256);
            o->setFactor (factor);
        }

        const auto latency = a.getLatencySamples();
        EXPECT_GE (latency, 1);
        EXPECT_LE (latency, 8);

        const auto low = sine (100.0, 4800);
        const auto out = roundTrip (a, low, 256);

        double worst = 0.0;
        for (int i = 2400; i < 4800; ++i)
            worst = std::max (worst, (double) std::abs (out[(size_t) i] - low[(size_t) (i - latency)]));
        EXPECT_LT (worst, 1.0e-3); // a sample of 100 Hz at 0.5 moves by 0.0065: a wrong delay shows

        const auto high = sine (10000.0, 9600);
        const auto byBlocks = roundTrip (b, high, 100);
        const auto bySamples = roundTrip (c, high, 0);
        EXPECT_EQ (byBlocks, bySamples);

        const std::vector<float> settled (byBlocks.begin() + 4800, byBlocks.end());
        EXPECT_LT (Spectrum::aliasToFundamentalDb (settled, 10000.0, rate), -70.0);
    }
}

// Off, the oversampler reports no delay; a changed factor starts from a clear chain.
TEST (Oversampler, OffHasNoLatencyAndASwitchStartsClear)
{
    Oversampler o;
    o.prepare (64);
    EXPECT_EQ (o.getLatencySamples(), 0);
    EXPECT_FALSE (o.isActive());

    o.setFactor (1);
    roundTrip (o, sine (1000.0, 640), 64);
    o.setFactor (2);
    o.setFactor (1);

    const auto silence = roundTrip (o, std::vector<float> (64, 0.0f), 64);
    for (const auto x : silence)
        EXPECT_EQ (x, 0.0f);
}

// The oversampler's own half-band stages against the framework's chain of the same design
// (maximum quality, integer latency), bit for bit: 2x and 4x, sample by sample, in blocks of
// several sizes (longer than the prepared maximum too), through a nonlinear stage that treats
// the channels differently, over loud noise, a tail decaying into the range where the
// sections' memory snaps to zero, and non-finite input; then across switches of the factor.
TEST (Oversampler, MatchesTheFrameworkChainBitForBit)
{
    constexpr int maximumBlock = 256;
    using Chain = juce::dsp::Oversampling<float>;

    const auto stage = [] (float* l, float* r, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            l[i] = std::tanh (3.0f * l[i]);
            r[i] = r[i] - 0.3f * r[i] * r[i] * r[i];
        }
    };

    // The input: noise, then a decay to nothing, then a NaN and an infinity among noise.
    juce::Random random (7);
    std::vector<float> left (6000), right (6000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        const auto decay = i < 2000 ? 1.0f : std::pow (0.97f, (float) (i - 2000));
        left[i] = decay * (random.nextFloat() * 2.0f - 1.0f);
        right[i] = decay * (random.nextFloat() * 1.6f - 0.8f);
    }
    left[4500] = std::numeric_limits<float>::quiet_NaN();
    right[4700] = -std::numeric_limits<float>::infinity();
    for (size_t i = 4400; i < left.size(); ++i)
        left[i] = i == 4500 ? left[i] : 0.3f * (random.nextFloat() - 0.5f);

    const int blockPattern[] = { 1, 7, 64, 256, 300, 1, 1, 33, 700 };

    Oversampler ours;
    ours.prepare (maximumBlock);
    Chain twice (2, 1, Chain::filterHalfBandPolyphaseIIR, true, true);
    Chain fourTimes (2, 2, Chain::filterHalfBandPolyphaseIIR, true, true);
    twice.initProcessing (maximumBlock);
    fourTimes.initProcessing (maximumBlock);

    EXPECT_EQ (Oversampler().getLatencySamples(), 0);
    for (const int f : { 1, 2 })
    {
        auto& chain = f == 1 ? twice : fourTimes;
        ours.setFactor (f);
        EXPECT_EQ (ours.getLatencySamples(), (int) std::lround (chain.getLatencyInSamples())) << f;
    }

    // Factor 1, 2, 1 in turn over the whole input; each switch starts both sides clear.
    for (const int f : { 1, 2, 1 })
    {
        SCOPED_TRACE (f);
        auto& chain = f == 1 ? twice : fourTimes;
        ours.setFactor (f);
        chain.reset();

        auto oursLeft = left, oursRight = right, theirsLeft = left, theirsRight = right;
        size_t start = 0;
        for (int b = 0; start < left.size(); ++b)
        {
            const auto length = std::min ((size_t) blockPattern[b % std::size (blockPattern)], left.size() - start);

            if (length == 1 && b % 2 == 0)
                ours.processPair (oursLeft[start], oursRight[start], stage);
            else
                ours.process (oursLeft.data() + start, oursRight.data() + start, (int) length, stage);

            // The framework's chain takes at most the prepared maximum at a time.
            for (size_t piece = start; piece < start + length; piece += maximumBlock)
            {
                float* channels[] = { theirsLeft.data() + piece, theirsRight.data() + piece };
                juce::dsp::AudioBlock<float> block (channels, 2, std::min ((size_t) maximumBlock, start + length - piece));
                auto up = chain.processSamplesUp (block);
                stage (up.getChannelPointer (0), up.getChannelPointer (1), (int) up.getNumSamples());
                chain.processSamplesDown (block);
            }

            start += length;
        }

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (0, std::memcmp (&oursLeft[i], &theirsLeft[i], sizeof (float)))
                << "left " << i << ": " << oursLeft[i] << " against " << theirsLeft[i];
            ASSERT_EQ (0, std::memcmp (&oursRight[i], &theirsRight[i], sizeof (float)))
                << "right " << i << ": " << oursRight[i] << " against " << theirsRight[i];
        }
    }
}

// One half-band stage of other designs against the framework's stage of the same design: many
// sections in both paths (the count not fixed at compile time), an odd count on the way down,
// and a design whose delayed path is a bare delay (one section in all).
TEST (Oversampler, HalfBandStagesOfOtherDesignsMatchTheFramework)
{
    struct Design
    {
        float widthUp, stopbandUp, widthDown, stopbandDown;
    };

    const Design designs[] = { { 0.01f, -100.0f, 0.03f, -100.0f }, { 0.3f, -40.0f, 0.3f, -60.0f } };
    constexpr int blockSize = 100;

    for (const auto& design : designs)
    {
        SCOPED_TRACE (design.widthUp);
        HalfBandStage ours (design.widthUp, design.stopbandUp, design.widthDown, design.stopbandDown);
        ours.prepare (blockSize);

        juce::dsp::Oversampling<float> theirs (2);
        theirs.clearOversamplingStages();
        theirs.addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, design.widthUp,
                                     design.stopbandUp, design.widthDown, design.stopbandDown);
        theirs.setUsingIntegerLatency (false);
        theirs.initProcessing (blockSize);

        juce::Random random (3);
        for (int block = 0; block < 20; ++block)
        {
            std::vector<float> left (blockSize), right (blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                left[(size_t) i] = random.nextFloat() - 0.5f;
                right[(size_t) i] = 0.5f * random.nextFloat();
            }

            auto theirsLeft = left, theirsRight = right;
            float* channels[] = { theirsLeft.data(), theirsRight.data() };
            juce::dsp::AudioBlock<float> audio (channels, 2, blockSize);
            auto up = theirs.processSamplesUp (audio);
            ours.up (left.data(), right.data(), blockSize);

            for (int i = 0; i < 2 * blockSize; ++i)
            {
                ASSERT_EQ (ours.upsampledLeft()[i], up.getSample (0, i)) << block << " up " << i;
                ASSERT_EQ (ours.upsampledRight()[i], up.getSample (1, i)) << block << " up " << i;
            }

            theirs.processSamplesDown (audio);
            ours.down (left.data(), right.data(), blockSize);
            EXPECT_EQ (left, theirsLeft) << block;
            EXPECT_EQ (right, theirsRight) << block;
        }
    }
}

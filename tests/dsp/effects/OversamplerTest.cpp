#include <gtest/gtest.h>

#include "dsp/effects/Oversampler.h"
#include "tests/support/Spectrum.h"

#include <cmath>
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

/*
 * Checks four display probes that share one pattern: the enabled flag, prepareToPlay, update over
 * a float or double block, and get. The envelope probe holds the peak, halves it every 200 ms, and
 * reports (dB + 48) / 48 with a -100 dB floor. The other three report, respectively, one value
 * from the middle of the block, the block maximum or minimum, and the delay time's change per
 * second across the block. A disabled probe ignores its updates.
 */
#include <gtest/gtest.h>

#include "dsp/Probes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

TEST (EnvProbe, FullScaleThenSilenceHalvesEvery200ms)
{
    EnvProbe probe;
    probe.enabled = true;
    probe.prepareToPlay (48000.0, 512);

    std::vector<float> block (512, 0.0f);
    block[100] = -1.0f; // negative peaks count as well
    // The absolute value is taken, so -1 gives a peak of 1, and 0 dB shows as 1.
    probe.update (block.data(), 512);
    EXPECT_DOUBLE_EQ (probe.get(), 1.0);

    std::fill (block.begin(), block.end(), 0.0f);
    // 75 x 512 = 38400 samples, which is 0.8 s at 48 kHz.
    for (int i = 0; i < 75; ++i) // 75 blocks of 512 = 0.8 s = four half-lives
        probe.update (block.data(), 512);

    // 1/16 of full scale: -24.08 dB
    EXPECT_NEAR (probe.get(), (20.0 * std::log10 (1.0 / 16.0) + 48.0) / 48.0, 1e-6);
}

TEST (EnvProbe, DisplayValueScale)
{
    struct Case
    {
        float peak;
        double expected;
    };
    // The floor is (-100 + 48) / 48 = -52/48. 0.00390625 is 2^-8, about -48.2 dB, so it shows just
    // below 0. 1e-6 is -120 dB and is raised to the floor.
    const Case cases[] = {
        { 0.0f, -1.0833333333333333 },                     // floor at -100 dB
        { 0.5f, (20.0 * std::log10 (0.5) + 48.0) / 48.0 }, // 0.8745...
        { 1.0f, 1.0 },
        { 0.00390625f, (20.0 * std::log10 (0.00390625) + 48.0) / 48.0 }, // just below 0 at -48.2 dB
        { 1.0e-6f, -1.0833333333333333 },                                // -120 dB raised to the floor
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        EnvProbe probe;
        probe.enabled = true;
        probe.prepareToPlay (48000.0, 64);
        std::vector<float> block (64, 0.0f);
        block[3] = c.peak;
        probe.update (block.data(), 64);
        EXPECT_NEAR (probe.get(), c.expected, 1e-5);
    }

    EnvProbe probe;
    probe.enabled = true;
    probe.prepareToPlay (44100.0, 64);
    // A freshly prepared probe shows the floor before any update.
    EXPECT_DOUBLE_EQ (probe.get(), -1.0833333333333333);
    const double half[] = { 0.1, -0.5, 0.2 };
    // The block is shorter than the prepared 64 samples; the peak of |-0.5| matches the float 0.5
    // case.
    probe.update (half, 3);
    EXPECT_NEAR (probe.get(), 0.87457, 1e-5);
}

TEST (EnvProbe, ResetEnvelopeDropsToFloor)
{
    EnvProbe probe;
    probe.enabled = true;
    probe.prepareToPlay (48000.0);
    const float loud[] = { 0.9f, -0.9f };
    probe.update (loud, 2);
    probe.resetEnvelope();
    EXPECT_DOUBLE_EQ (probe.get(), -1.0833333333333333);
}

TEST (LFOProbe, ReportsCentreOfBlock)
{
    LFOProbe probe;
    probe.enabled = true;
    std::vector<double> block;
    for (int i = 0; i <= 40; ++i)
        block.push_back (0.6 - 0.01 * i); // 0.6 down to 0.2
    probe.update (block.data(), (int) block.size());
    EXPECT_NEAR (probe.get(), 0.4, 1e-12);
}

TEST (CVProbe, MaximumOrMinimumOfBlock)
{
    CVProbe probe;
    probe.enabled = true;
    probe.prepareToPlay (48000.0);
    // After preparation the maximum mode starts at 0 and the minimum mode at 1.
    EXPECT_EQ (probe.get(), 0.0);

    const float block[] = { 0.3f, 0.8f, 0.1f, 0.5f };
    probe.update (block, 4);
    EXPECT_FLOAT_EQ ((float) probe.get(), 0.8f);

    probe.useMinimum = true;
    probe.prepareToPlay (48000.0);
    EXPECT_EQ (probe.get(), 1.0);
    probe.update (block, 4);
    EXPECT_FLOAT_EQ ((float) probe.get(), 0.1f);

    const double doubles[] = { 0.7, 0.25 };
    // 0.25 replaces the earlier 0.1, so each block's extreme is computed afresh rather than
    // carried over from earlier blocks.
    probe.update (doubles, 2);
    EXPECT_EQ (probe.get(), 0.25);
}

TEST (PitchProbe, RateOfDelayTimeChange)
{
    PitchProbe probe;
    probe.enabled = true;
    probe.prepareToPlay (48000.0);

    std::vector<double> block (480, 0.5);
    // The jump from the starting 0 to 0.5 is reported here; the next block measures from 0.5.
    probe.update (block.data(), 480); // establishes the last value

    probe.update (block.data(), 480);
    EXPECT_NEAR (probe.get(), 0.0, 1e-12);

    // Rising by 1 ms over 480 samples at 48 kHz: 0.1 s per s.
    for (int k = 0; k < 480; ++k)
        block[(size_t) k] = 0.5 + 0.001 * (k + 1) / 480.0;
    probe.update (block.data(), 480);
    EXPECT_NEAR (probe.get(), 0.1, 1e-9);

    probe.update (block.data(), 0); // empty block: unchanged
    EXPECT_NEAR (probe.get(), 0.1, 1e-9);
}

TEST (PitchProbe, OneStepAnywhereInAHeldBlockCounts)
{
    // A delay time held at 0.25 s that steps by 1 ms at one sample: the whole step counts,
    // wherever in the block it lies (including a non-finite held value, which stays unknown).
    constexpr int n = 512;
    for (const int at : { 1, 2, 7, 8, 9, 16, 17, 255, 504, 510, 511 })
    {
        SCOPED_TRACE (at);
        PitchProbe probe;
        probe.enabled = true;
        probe.prepareToPlay (48000.0);

        std::vector<double> block (n, 0.25);
        probe.update (block.data(), n);
        // 0.25 s over 512 samples at 48 kHz gives 0.25 / 512 x 48000 = 23.4375.
        EXPECT_NEAR (probe.get(), 0.25 / n * 48000.0, 1e-9); // from 0 before the first block

        probe.update (block.data(), n);
        EXPECT_EQ (probe.get(), 0.0);

        for (int k = at; k < n; ++k)
            block[(size_t) k] = 0.251;
        probe.update (block.data(), n);
        // Only the net 1 ms step counts, giving 0.001 / 512 x 48000 = 0.09375 s per s at every
        // step position.
        EXPECT_NEAR (probe.get(), 0.001 / n * 48000.0, 1e-9);

        std::fill (block.begin(), block.end(), std::numeric_limits<double>::infinity());
        probe.update (block.data(), n); // inf - inf between the samples
        // The NaN is reported as it is, not replaced.
        EXPECT_TRUE (std::isnan (probe.get()));
    }
}

TEST (Probes, DisabledProbeKeepsLastValues)
{
    EnvProbe env;
    LFOProbe lfo;
    CVProbe cv;
    PitchProbe pitch;
    env.prepareToPlay (48000.0, 4);
    pitch.prepareToPlay (48000.0);
    // The LFO and CV probes are never prepared; the test relies only on their updates while
    // enabled.
    env.enabled = lfo.enabled = cv.enabled = pitch.enabled = true;

    const double first[] = { 0.25, 0.5, 0.75, 0.5 };
    env.update (first, 4);
    lfo.update (first, 4);
    cv.update (first, 4);
    pitch.update (first, 4);
    const double values[] = { env.get(), lfo.get(), cv.get(), pitch.get() };

    // After this point every update is ignored, so 100 blocks of zeros leave every value exactly
    // as it was recorded.
    env.enabled = lfo.enabled = cv.enabled = pitch.enabled = false;
    const double second[] = { 0.0, 0.0, 0.0, 0.0 };
    for (int i = 0; i < 100; ++i)
    {
        env.update (second, 4);
        lfo.update (second, 4);
        cv.update (second, 4);
        pitch.update (second, 4);
    }

    EXPECT_EQ (env.get(), values[0]);
    EXPECT_EQ (lfo.get(), values[1]);
    EXPECT_EQ (cv.get(), values[2]);
    EXPECT_EQ (pitch.get(), values[3]);
}

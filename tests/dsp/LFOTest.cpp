/*
 * Checks Phasor, which turns a speed in Hz or a host-synchronised note length into per-sample
 * stereo phases in 0..1, and LFO, which overwrites a buffer of such phases with waveform values in
 * 0..1. renderPhases fills both channels and returns the current rate in Hz. LFO::render takes
 * that rate along with the phases and a side-chain signal, as the last test wires them. The tests
 * check exact phase sums, the exponential speed ramp, synchronisation to the host position, and
 * that advance leaves the same state as rendering. They also check each waveform's values, the
 * sample-and-hold shapes, the side-chain filter, and that none of this allocates.
 */
#include <gtest/gtest.h>

#include "dsp/LFO.h"
#include "tests/support/AllocationCounter.h"

#include <vector>

namespace
{
// Sample rate for most tests; at 1 Hz the phase moves 1/48000 per sample.
constexpr double rate = 48000.0;

double circularDistance (double a, double b)
{
    const double d = std::abs (a - b);
    return juce::jmin (d, 1.0 - d);
}

// Runs one waveform over the given phases (same phases on both channels).
std::vector<double> shape (LFO& lfo, const std::vector<double>& phases, int channel = 0, const float* sideChain = nullptr,
                           double rateHz = 1.0)
{
    // Both channels get the same phases, and LFO::render overwrites them in place, so the channel
    // returned holds waveform values, not phases.
    const int n = (int) phases.size();
    juce::AudioBuffer<double> buffer (2, n);
    for (int i = 0; i < n; ++i)
        buffer.setSample (0, i, phases[(size_t) i]), buffer.setSample (1, i, phases[(size_t) i]);

    // With no side chain given, silence is fed instead, so render always gets n readable samples.
    std::vector<float> silence ((size_t) n, 0.0f);
    lfo.render (buffer, sideChain != nullptr ? sideChain : silence.data(), n, rateHz);
    return { buffer.getReadPointer (channel), buffer.getReadPointer (channel) + n };
}

// n phases of a cycle of `period` samples, starting at phase `start`.
std::vector<double> sweep (int n, int period, double start = 0.0)
{
    std::vector<double> p;
    for (int i = 0; i < n; ++i)
    {
        // Example: n 8, period 8, start 0 gives 0, 1/8 … 7/8. Start 0.5 with period 100 reaches 1
        // at i = 50 and wraps to 0 there, then again at 150, 250 and so on.
        const double x = start + (double) i / period;
        p.push_back (x - std::floor (x));
    }
    return p;
}
} // namespace

//==============================================================================
TEST (Phasor, FreeRunningOneHertzRisesAndWraps)
{
    Phasor phasor;
    phasor.prepareToPlay (rate); // "speedHz" default 1 Hz
    juce::AudioBuffer<double> phases (2, 1000);

    // previous starts below any possible phase, so the first sample can't count as a wrap.
    double previous = -1.0;
    int wraps = 0;
    for (int block = 0; block < 50; ++block)
    {
        // The transport is reported as not playing, so the phasor runs freely at its own speed.
        const double hz = phasor.renderPhases (phases, 1000, 120.0, 0.0, false);
        EXPECT_NEAR (hz, 1.0, 1e-12);

        for (int k = 0; k < 1000; ++k)
        {
            const int index = block * 1000 + k;
            const double left = phases.getSample (0, k);
            ASSERT_EQ (left, phases.getSample (1, k));
            // The phase at sample index i at 1 Hz is i / 48000, so sample 0 shows 0, before any
            // step, and circularDistance accepts 0.9999… against 0.
            ASSERT_NEAR (circularDistance (left, index / rate), 0.0, 1e-9) << index;
            if (left < previous)
            {
                ++wraps;
                // 50 blocks of 1000 cover 50000 samples, just over one second, so exactly one wrap
                // is expected, near sample 48000.
                EXPECT_NEAR (index, 48000, 1);
            }
            previous = left;
        }
    }
    EXPECT_EQ (wraps, 1);
}

TEST (Phasor, StereoPhaseOffset)
{
    // 1.0 and -1.0 are whole cycles and must leave the channels in step; -0.25 must behave like
    // 0.75.
    const double offsets[] = { 0.5, 0.25, -0.25, 1.0, -1.0 };

    for (double delta : offsets)
    {
        SCOPED_TRACE (delta);
        Phasor phasor;
        phasor.parameterChanged ("speedHz", 3.0f);
        phasor.parameterChanged ("phaseDelta", (float) delta);
        phasor.prepareToPlay (rate);

        juce::AudioBuffer<double> phases (2, 2000);
        phasor.renderPhases (phases, 2000, 120.0, 0.0, false);

        // The right channel leads the left by "phaseDelta" cycles.
        for (int k = 1; k < 2000; k += 97)
        {
            // The raw difference can be negative or near 1, so both sides are wrapped and compared
            // on the circle.
            const double lead = phases.getSample (1, k) - phases.getSample (0, k);
            EXPECT_NEAR (circularDistance (lead - std::floor (lead), delta - std::floor (delta)), 0.0, 1e-9);
        }
    }
}

TEST (Phasor, SettledPhasesAreTheWrappedSums)
{
    // With speed and offset settled, every phase is exactly the running sum wrapped with
    // x - floor (x): p += f / sr, left = p - d + 1, right = p + d + 1, d = "phaseDelta" / 2,
    // each channel one sample behind p.
    for (const float delta : { -1.0f, -0.6f, -0.5f, 0.0f, 0.3f, 0.5f, 0.99f, 1.0f })
        for (const float hz : { 0.01f, 1.0f, 50.0f })
        {
            SCOPED_TRACE (testing::Message() << "phaseDelta " << delta << ", " << hz << " Hz");
            Phasor phasor;
            phasor.parameterChanged ("speedHz", hz);
            phasor.parameterChanged ("phaseDelta", delta);
            phasor.prepareToPlay (rate);

            // d is half of phaseDelta because the offset is split between the channels in opposite
            // directions, giving the right channel a lead of phaseDelta.
            const double increment = (double) hz / rate, d = delta * 0.5;
            const auto wrap = [] (double x) { return x - std::floor (x); };
            // Both channels must show 0 at the very first sample, before any step or offset is
            // applied.
            double p = 0.0, left = 0.0, right = 0.0;
            juce::AudioBuffer<double> phases (2, 1001);

            for (int block = 0; block < 6; ++block)
            {
                phasor.renderPhases (phases, 1001, 120.0, 0.0, false);
                for (int k = 0; k < 1001; ++k)
                {
                    // Exact equality: the phasor must compute these same expressions in the same
                    // order, the +1 included, since any other rounding would fail here.
                    ASSERT_EQ (phases.getSample (0, k), left) << block << " " << k;
                    ASSERT_EQ (phases.getSample (1, k), right) << block << " " << k;
                    p = wrap (p + increment);
                    left = wrap (p - d + 1.0);
                    right = wrap (p + d + 1.0);
                }
            }
        }
}

TEST (Phasor, SpeedChangeRampsExponentially)
{
    Phasor phasor;
    phasor.prepareToPlay (rate); // ramp of floor (0.01f * 48000) = 479 samples
    juce::AudioBuffer<double> phases (2, 479);

    phasor.parameterChanged ("speedHz", 2.0f);
    // After 240 of 479 ramp samples the rate is 1 Hz × 2^(240/479), about 1.415 Hz, so the ramp
    // moves evenly in log frequency from 1 Hz to 2 Hz.
    const double halfway = phasor.renderPhases (phases, 240, 120.0, 0.0, false);
    EXPECT_NEAR (halfway, std::pow (2.0, 240.0 / 479.0), 1e-9);

    // The remaining 239 samples complete the ramp, leaving exactly 2 Hz.
    EXPECT_NEAR (phasor.renderPhases (phases, 239, 120.0, 0.0, false), 2.0, 1e-12);
}

TEST (Phasor, NewSampleRateKeepsFrequencyInHz)
{
    Phasor phasor;
    phasor.parameterChanged ("speedHz", 5.0f); // set before any preparation
    phasor.prepareToPlay (96000.0);
    juce::AudioBuffer<double> phases (2, 100);
    EXPECT_NEAR (phasor.renderPhases (phases, 100, 120.0, 0.0, false), 5.0, 1e-9);
    // The step between consecutive samples is 5/96000, so the speed set earlier was applied at the
    // sample rate given later.
    EXPECT_NEAR (phases.getSample (0, 99) - phases.getSample (0, 98), 5.0 / 96000.0, 1e-12);
}

TEST (Phasor, SynchronisedToHostPosition)
{
    Phasor phasor;
    // Turning sync on switches to the note-length speed, and the comment below shows its default.
    phasor.parameterChanged ("lfoSync", 1.0f);
    phasor.prepareToPlay (rate);
    juce::AudioBuffer<double> phases (2, 64);

    // "1/4" at 120 bpm: one cycle every 0.5 s.
    EXPECT_NEAR (phasor.renderPhases (phases, 64, 120.0, 0.0, false), 2.0, 1e-12);

    // "1" (4 beats per cycle), playing at ppq 2.5: phase 0.625 at the block
    // start; the buffer shows it from the second sample on.
    phasor.parameterChanged ("speedSync", 19.0f);
    // One cycle per 4 beats at 120 bpm is 2 beats/s ÷ 4 = 0.5 Hz, which is 0.5/48000 of a cycle
    // per sample.
    const double inc = 120.0 / 60.0 / 4.0 / rate;
    // With playing true, the phase follows the host: ppq 2.5 over a 4-beat cycle is 0.625, and the
    // returned rate is 0.5 Hz.
    EXPECT_NEAR (phasor.renderPhases (phases, 64, 120.0, 2.5, true), 0.5, 1e-12);
    EXPECT_NEAR (phases.getSample (0, 1), 0.625 + inc, 1e-12);
    EXPECT_NEAR (phases.getSample (0, 63), 0.625 + 63 * inc, 1e-12);

    // Stopped: runs on freely from there at the synchronised rate.
    phasor.renderPhases (phases, 64, 120.0, 0.0, false);
    // Sample 63 held 0.625 + 63 steps, so a free-running continuation starts one step further on.
    EXPECT_NEAR (phases.getSample (0, 0), 0.625 + 64 * inc, 1e-12);

    phasor.parameterChanged ("lfoSync", 0.0f);
    // resetPhase returns to 0, so sample 1 is one step of the default 1 Hz.
    phasor.resetPhase();
    phasor.renderPhases (phases, 64, 120.0, 0.0, false);
    EXPECT_NEAR (phases.getSample (0, 1), 1.0 / rate, 1e-12);
}

//==============================================================================
// A block whose phases nobody reads is only advanced; the blocks after it must start from
// exactly where rendering every block would have left the phasor, while the speed and the
// stereo offset ramp and when synchronised.
TEST (Phasor, AdvancingLeavesTheSameStateAsRendering)
{
    struct Case
    {
        const char* name;
        float speedHz, phaseDelta, sync;
        bool changeMidway;
    };

    // The ramping and synchronised cases change speed and offset at block 5, so ramps are still
    // running while some blocks are only advanced.
    for (const auto& c : { Case { "settled", 3.0f, 0.3f, 0.0f, false }, Case { "ramping", 0.7f, 0.9f, 0.0f, true },
                           Case { "synchronised", 1.0f, 0.5f, 1.0f, true } })
    {
        Phasor rendered, advanced;
        for (auto* p : { &rendered, &advanced })
        {
            p->parameterChanged ("speedHz", c.speedHz);
            p->parameterChanged ("phaseDelta", c.phaseDelta);
            p->parameterChanged ("lfoSync", c.sync);
            p->prepareToPlay (rate);
        }

        juce::AudioBuffer<double> a (2, 300), b (2, 300);
        for (int block = 0; block < 12; ++block)
        {
            if (c.changeMidway && block == 5)
                for (auto* p : { &rendered, &advanced })
                {
                    p->parameterChanged ("speedHz", 11.0f);
                    p->parameterChanged ("phaseDelta", 0.1f);
                }

            // Block lengths run from 100 to 287 in steps of 17, so every block fits the 300-sample
            // buffers.
            const int n = 100 + 17 * block;
            // ppq moves 1.3 per block, and every third block reports playing, so the synchronised
            // case jumps to host positions on some blocks and runs freely on others.
            rendered.renderPhases (a, n, 97.0, 1.3 * block, block % 3 == 0);
            if (block % 2 == 0)
                advanced.advance (n, 97.0, 1.3 * block, block % 3 == 0);
            else
                advanced.renderPhases (b, n, 97.0, 1.3 * block, block % 3 == 0);
        }

        // A final free-running block from each phasor must then agree bit for bit on both
        // channels.
        rendered.renderPhases (a, 300, 97.0, 0.0, false);
        advanced.renderPhases (b, 300, 97.0, 0.0, false);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 300; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << c.name << ", channel " << ch << ", sample " << i;
    }
}

TEST (LFO, SimpleWaveformValues)
{
    const std::vector<double> phases { 0.0, 0.25, 0.5, 0.75, 0.9 };
    struct Case
    {
        int shape;
        std::vector<double> expected;
    };
    // Values follow from the expected numbers. Shape 0 is 0.5 + 0.5 sin(2πp), 1 is |1 − 2p|, and 2
    // is 0 up to p = 0.5 and 1 above. Shapes 3 and 4 are p and 1 − p, and 5 and 6 are p² and (1 −
    // p)². Shapes 7 and 8 are rising and falling stairs of numSteps levels.
    const Case cases[] = {
        { 0, { 0.5, 1.0, 0.5, 0.0, 0.5 - 0.5 * std::sin (0.2 * juce::MathConstants<double>::pi) } },
        { 1, { 1.0, 0.5, 0.0, 0.5, 0.8 } },
        { 2, { 0.0, 0.0, 0.0, 1.0, 1.0 } }, // 0 at exactly 0.5
        { 3, { 0.0, 0.25, 0.5, 0.75, 0.9 } },
        { 4, { 1.0, 0.75, 0.5, 0.25, 0.1 } },
        { 5, { 0.0, 0.0625, 0.25, 0.5625, 0.81 } },
        { 6, { 1.0, 0.5625, 0.25, 0.0625, 0.01 } },
        { 7, { 0.0, 0.25, 0.5, 0.75, 0.75 } }, // 4 steps
        { 8, { 1.0, 0.75, 0.5, 0.25, 0.0 } },  // 4 steps
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shape);
        LFO lfo;
        lfo.parameterChanged ("shape", (float) c.shape);
        lfo.parameterChanged ("numSteps", 4.0f);
        lfo.prepareToPlay (rate);
        // Each shape is checked on both channels, since shape feeds the same phases to each.
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto out = shape (lfo, phases, ch);
            for (size_t i = 0; i < phases.size(); ++i)
                EXPECT_NEAR (out[i], c.expected[i], 1e-12) << "phase " << phases[i];
        }
    }
}

TEST (LFO, StairsDownAfterFirstSample)
{
    LFO lfo;
    lfo.parameterChanged ("shape", 8.0f);
    lfo.parameterChanged ("numSteps", 4.0f);
    const auto out = shape (lfo, sweep (8, 8)); // phases 0, 1/8, ... 7/8
    // The falling stairs are 1 − ceil(4p)/4. For example, phase 1/8 gives ceil(0.5) = 1, so 0.75,
    // and only phase 0 itself reaches 1.
    const std::vector<double> expected { 1.0, 0.75, 0.75, 0.5, 0.5, 0.25, 0.25, 0.0 };
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_DOUBLE_EQ (out[i], expected[i]);
}

TEST (LFO, SampleAndHoldChangesOnlyAtWraps)
{
    LFO lfo;
    lfo.parameterChanged ("shape", 11.0f);
    lfo.prepareToPlay (rate);
    const auto phases = sweep (1000, 100, 0.5); // wraps at 50, 150, ...
    const auto out = shape (lfo, phases);

    for (size_t i = 1; i < out.size(); ++i)
    {
        // Every held value must lie in [0, 1).
        ASSERT_GE (out[i], 0.0);
        ASSERT_LT (out[i], 1.0);
        // i % 100 == 50 is the sample where the phase wrapped to 0; only there may the held value
        // change.
        if ((i % 100) == 50)
            EXPECT_NE (out[i], out[i - 1]) << i;
        else
            EXPECT_EQ (out[i], out[i - 1]) << i;
    }
}

TEST (LFO, SmoothSampleAndHoldIsContinuousAtWraps)
{
    LFO lfo;
    lfo.parameterChanged ("shape", 9.0f);
    lfo.prepareToPlay (rate);
    // 1000-sample cycles starting at phase 0.3, so wraps fall at samples 700, 1700, 2700 and so
    // on.
    const auto out = shape (lfo, sweep (5000, 1000, 0.3));

    double largestStep = 0.0;
    for (size_t i = 1; i < out.size(); ++i)
        largestStep = juce::jmax (largestStep, std::abs (out[i] - out[i - 1]));

    // A raised cosine over 1000 samples moves at most pi / 2 / 1000 per sample.
    EXPECT_LT (largestStep, 0.0016);

    // Each cycle starts on the value the previous one was heading for.
    for (size_t wrap : { 1700, 2700, 3700 })
        EXPECT_NEAR (out[wrap], out[wrap - 1], 1e-5) << wrap;
    // Different values a cycle apart show that each cycle heads for a new target rather than a
    // fixed level.
    EXPECT_NE (out[1700], out[2700]);
}

TEST (LFO, SharpSampleAndHoldRampsOverOnePeriod)
{
    LFO lfo;
    lfo.parameterChanged ("shape", 10.0f);
    lfo.prepareToPlay (rate);
    // LFO rate 480 Hz: ramps of 100 samples. The phases given run 200-sample
    // cycles starting at 1, 201, 401, ..., so each ramp ends half-way.
    const auto out = shape (lfo, sweep (2000, 200, 0.999), 1, nullptr, 480.0);

    // Cycle 0 is skipped: it starts at sample 1, where out[start - 1] belongs to no earlier ramp.
    // The checks cover starts 201 to 1601.
    for (int cycle = 1; cycle < 9; ++cycle)
    {
        const int start = cycle * 200 + 1;
        // The first step of a ramp sets the per-sample slope that the next 99 steps must repeat; a
        // full 0..1 change over 100 samples is at most 0.01 per step.
        const double step = out[(size_t) start] - out[(size_t) start - 1];
        EXPECT_NE (step, 0.0);
        EXPECT_LT (std::abs (step), 0.0101);
        for (int i = start + 1; i < start + 100; ++i)
            ASSERT_NEAR (out[(size_t) i] - out[(size_t) i - 1], step, 1e-12) << i;
        // After 100 samples the ramp has reached its target and must hold until the next wrap.
        for (int i = start + 100; i < start + 200; ++i)
            ASSERT_EQ (out[(size_t) i], out[(size_t) start + 99]) << i;
    }
}

TEST (LFO, SideChainSilenceAndDc)
{
    struct Case
    {
        bool rectify;
        float dc;
        double expected;
    };
    // Unrectified, a side-chain level s gives 0.5 + 0.5s: 0 gives 0.5, 0.5 gives 0.75, and 4 would
    // give 2.5, clipped to 1. Rectified, it gives |s|: 0 gives 0, and -0.5 gives 0.5.
    const Case cases[] = {
        { false, 0.0f, 0.5 }, { true, 0.0f, 0.0 },  { false, 0.5f, 0.75 },
        { true, -0.5f, 0.5 }, { false, 4.0f, 1.0 }, // clipped to 0..1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dc);
        LFO lfo;
        lfo.parameterChanged ("shape", 12.0f);
        lfo.parameterChanged ("rectSCinLFO", c.rectify ? 1.0f : 0.0f);
        lfo.prepareToPlay (rate);

        // 20000 samples let the filter settle on the DC level before the last sample is read.
        const int n = 20000;
        std::vector<float> sideChain (n, c.dc);
        juce::AudioBuffer<double> buffer (2, n);
        for (int i = 0; i < n; ++i) // different phases per channel: ignored
            buffer.setSample (0, i, 0.3), buffer.setSample (1, i, (i % 7) / 7.0);
        lfo.render (buffer, sideChain.data(), n, 1.0);

        EXPECT_NEAR (buffer.getSample (0, n - 1), c.expected, 1e-4);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)) << i;
    }
}

TEST (LFO, SideChainCutoffFollowsRate)
{
    // At 1 Hz the cutoff is (1 - 0.01) * 4995 / 49.99 + 5 = 103.92 Hz: a sine
    // there comes through 3 dB down (gain Q = 0.707 at the cutoff).
    for (const double lfoRate : { 1.0, 10.0 })
    {
        SCOPED_TRACE (lfoRate);
        const double fc = (lfoRate - 0.01) * 4995.0 / 49.99 + 5.0;
        LFO lfo;
        lfo.parameterChanged ("shape", 12.0f);
        lfo.prepareToPlay (rate);

        const int n = 48000;
        std::vector<float> sideChain ((size_t) n);
        // A sine of amplitude 0.5 exactly at the cutoff the comment above derives.
        for (int i = 0; i < n; ++i)
            sideChain[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * fc * i / rate);

        const auto out = shape (lfo, std::vector<double> ((size_t) n, 0.0), 0, sideChain.data(), lfoRate);
        double peak = 0.0;
        // Only the second half is measured, after the filter has settled.
        for (int i = n / 2; i < n; ++i)
            peak = juce::jmax (peak, std::abs (out[(size_t) i] - 0.5));

        // 0.25 is the swing that 0.5 + 0.5s gives for this 0.5-amplitude input, before filtering.
        EXPECT_NEAR (peak, 0.25 * 0.707, 0.002);
    }
}

TEST (LFO, RenderingAndParameterChangesDoNotAllocate)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    Phasor phasor;
    LFO lfo;
    phasor.prepareToPlay (rate);
    lfo.prepareToPlay (rate);
    juce::AudioBuffer<double> phases (2, 256), values (2, 256);
    std::vector<float> sideChain (256, 0.25f);
    // Built here: making a juce::String from a literal allocates.
    const juce::String shapeId ("shape"), rectifyId ("rectSCinLFO"), speedId ("speedHz"), noteId ("speedSync"),
        syncId ("lfoSync"), deltaId ("phaseDelta");

    ScopedAllocationCounter counter;
    // 13 × 8 blocks step the shape through 0 to 12, so every waveform, the side-chain one
    // included, is rendered under the counter.
    for (int block = 0; block < 13 * 8; ++block)
    {
        // New waveform every 8 blocks; rate changes retime ramps and filters.
        lfo.parameterChanged (shapeId, (float) (block / 8));
        lfo.parameterChanged (rectifyId, (float) (block % 2));
        phasor.parameterChanged (speedId, 1.0f + (float) (block % 5));
        phasor.parameterChanged (noteId, (float) (block % 30));
        // Sync toggles every three blocks, so both modes run, including while earlier speed
        // changes are still ramping.
        phasor.parameterChanged (syncId, (float) ((block / 3) % 2));
        phasor.parameterChanged (deltaId, 0.25f);

        // Always playing, with ppq moving 0.1 per block, so synchronised blocks follow host
        // positions.
        const double hz = phasor.renderPhases (phases, 256, 120.0, block * 0.1, true);
        // With avoidReallocating true, the copy reuses the existing storage; the copy is needed
        // because render overwrites its buffer in place.
        values.makeCopyOf (phases, true);
        lfo.render (values, sideChain.data(), 256, hz);

        // Whatever the shape, sync mode or side-chain setting, every output must stay within 0..1.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (values.getSample (ch, i) >= 0.0 && values.getSample (ch, i) <= 1.0) << block;
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

#include <gtest/gtest.h>

#include "dsp/TimeComputer.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
enum Unit
{
    meters = 0,
    samples,
    ms,
    bpm,
    hz,
    nn,
    midi
};

double noteSeconds (double note)
{
    return 1.0 / (440.0 * std::pow (2.0, (note - 69.0) / 12.0));
}

// The adapter as the processor drives it: parameters, tempo, then one block at a time
// with the LFO values in the buffer.
struct TimeRig
{
    TimeComputerAdapter adapter;
    juce::AudioBuffer<double> buffer;
    juce::MidiBuffer notes;
    int blockSize = 512;

    void prepare (double rate, int maxBlock = 512)
    {
        blockSize = maxBlock;
        buffer.setSize (2, maxBlock);
        adapter.prepare (rate, maxBlock);
    }

    void set (const char* id, float value) { adapter.parameterChanged (id, value); }

    // One block of n samples; afterwards buffer holds the delay times.
    void run (int n, double lfoLeft = 0.0, double lfoRight = 0.0, double tempo = 120.0)
    {
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), lfoLeft, blockSize);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), lfoRight, blockSize);
        adapter.updateSyncTime (tempo);
        adapter.processBlock (buffer, notes, n);
        notes.clear();
    }

    // total samples in full blocks, the times of one channel collected.
    std::vector<double> collect (int total, int channel = 0)
    {
        std::vector<double> out;
        while ((int) out.size() < total)
        {
            const int n = juce::jmin (blockSize, total - (int) out.size());
            run (n);
            out.insert (out.end(), buffer.getReadPointer (channel), buffer.getReadPointer (channel) + n);
        }
        return out;
    }

    double left (int i = 0) const { return buffer.getSample (0, i); }
    double right (int i = 0) const { return buffer.getSample (1, i); }
};
} // namespace

TEST (TimeComputer, DelayTimeOfEveryUnitWithTimeDelta)
{
    struct Case
    {
        const char* name;
        int unit;
        const char* id; // the unit's own parameter
        float value;
        float delta;
        double rate;
        double left, right;
    };

    const double k = 0.002914602156805596; // seconds per metre
    const Case cases[] = {
        { "ms 500", ms, "timeMS", 500.0f, 0.0f, 48000.0, 0.5, 0.5 },
        { "ms 500, delta +2.9 truncates to 2 steps", ms, "timeMS", 500.0f, 2.9f, 48000.0, 0.5, 0.502 },
        { "ms 500, delta -0.9 is no step", ms, "timeMS", 500.0f, -0.9f, 48000.0, 0.5, 0.5 },
        { "metres 343.1 is one second", meters, "timeMTName", 343.1f, 0.0f, 48000.0, 1.0, 1.0 },
        { "metres 2000", meters, "timeMTName", 2000.0f, 0.0f, 48000.0, 5.829204313611192, 5.829204313611192 },
        { "metres 10, delta +5 decimetres", meters, "timeMTName", 10.0f, 5.0f, 48000.0, 10.0 * k, 10.5 * k },
        { "samples 1024 at 48 kHz", samples, "timeSmpName", 1024.0f, 0.0f, 48000.0, 1024.0 / 48000.0, 1024.0 / 48000.0 },
        { "samples 0", samples, "timeSmpName", 0.0f, 0.0f, 48000.0, 0.0, 0.0 },
        { "samples 16384 at 1 kHz clamps to 10 s", samples, "timeSmpName", 16384.0f, 0.0f, 1000.0, 10.0, 10.0 },
        { "Hz 20", hz, "timeHZ", 20.0f, 0.0f, 48000.0, 0.05, 0.05 },
        { "Hz 20, delta -100 adds to the left", hz, "timeHZ", 20.0f, -100.0f, 48000.0, 1.0 / 120.0, 0.05 },
        { "Hz 20, delta +100 adds to the right", hz, "timeHZ", 20.0f, 100.0f, 48000.0, 0.05, 1.0 / 120.0 },
        { "NN 69", nn, "timeNN", 69.0f, 0.0f, 48000.0, 1.0 / 440.0, 1.0 / 440.0 },
        { "NN 57", nn, "timeNN", 57.0f, 0.0f, 48000.0, 1.0 / 220.0, 1.0 / 220.0 },
        { "NN 69, delta +100 cents", nn, "timeNN", 69.0f, 100.0f, 48000.0, 1.0 / 440.0, 1.0 / 466.1637615180899 },
        { "BPM 1/4 at 120", bpm, "timeBPM", 13.0f, 0.0f, 48000.0, 0.5, 0.5 },
        { "BPM 1/4, delta +100 per mille", bpm, "timeBPM", 13.0f, 100.0f, 48000.0, 0.5, 0.55 },
        { "BPM 1/4, delta -100 per mille", bpm, "timeBPM", 13.0f, -100.0f, 48000.0, 0.55, 0.5 },
        { "BPM default dotted eighth", bpm, "timeBPM", 11.0f, 0.0f, 48000.0, 0.375, 0.375 },
        { "MIDI before any note: note 45 plus fine tune", midi, "timeTune", 0.5f, 0.0f, 48000.0, noteSeconds (45.5),
          noteSeconds (45.5) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TimeRig rig;
        rig.set ("timeSmoothing", 0.0f);
        rig.set ("timeUnit", (float) c.unit);
        rig.set (c.id, c.value);
        rig.set ("timeDelta", c.delta);
        rig.prepare (c.rate, 256);
        rig.run (256);

        for (int i : { 0, 255 })
        {
            EXPECT_NEAR (rig.left (i), c.left, 1e-7 * c.left + 1e-12);
            EXPECT_NEAR (rig.right (i), c.right, 1e-7 * c.right + 1e-12);
        }
    }
}

TEST (TimeComputer, NewTimeDeltaReplacesTheOldOffset)
{
    TimeRig rig;
    rig.set ("timeSmoothing", 0.0f);
    rig.prepare (48000.0);

    rig.set ("timeDelta", 100.0f);
    rig.set ("timeDelta", 50.0f);
    rig.run (16);
    EXPECT_DOUBLE_EQ (rig.left(), 0.5);
    EXPECT_DOUBLE_EQ (rig.right(), 0.55);

    rig.set ("timeDelta", -30.0f);
    rig.run (16);
    EXPECT_DOUBLE_EQ (rig.left(), 0.53);
    EXPECT_DOUBLE_EQ (rig.right(), 0.5);
}

TEST (TimeComputer, FineTuneOnlyMovesTheMidiUnit)
{
    TimeRig rig;
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("timeNN", 69.0f);
    rig.set ("timeTune", 1.0f);
    rig.prepare (48000.0);

    rig.set ("timeUnit", nn);
    rig.run (16);
    EXPECT_NEAR (rig.left(), 1.0 / 440.0, 1e-12);

    rig.set ("timeUnit", midi);
    rig.notes.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
    rig.run (16);
    EXPECT_NEAR (rig.left(), noteSeconds (70.0), 1e-12);
}

TEST (TimeComputer, MidiUnitFollowsNoteOnsAtTheirPositions)
{
    TimeRig rig;
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("timeUnit", midi);
    rig.set ("timeDelta", 1200.0f); // right channel an octave up: half the time
    rig.prepare (48000.0, 256);

    rig.notes.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    rig.notes.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 100);
    rig.notes.addEvent (juce::MidiMessage::noteOn (1, 81, (juce::uint8) 0), 150); // a note-off
    rig.notes.addEvent (juce::MidiMessage::noteOff (1, 69), 200);
    rig.run (256);

    for (int i : { 0, 99 })
    {
        EXPECT_NEAR (rig.left (i), 1.0 / 220.0, 1e-12) << i;
        EXPECT_NEAR (rig.right (i), 1.0 / 440.0, 1e-12) << i;
    }
    for (int i : { 100, 150, 255 })
    {
        EXPECT_NEAR (rig.left (i), 1.0 / 440.0, 1e-12) << i;
        EXPECT_NEAR (rig.right (i), 1.0 / 880.0, 1e-12) << i;
    }

    // No notes: the time stays at the last followed note.
    rig.run (256);
    EXPECT_NEAR (rig.left (0), 1.0 / 440.0, 1e-12);
}

TEST (TimeComputer, MidiNoteOnPastTheBlockEndTakesEffectNextBlock)
{
    TimeRig rig;
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("timeUnit", midi);
    rig.prepare (48000.0, 128);

    rig.notes.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 5000);
    rig.run (128);
    EXPECT_NEAR (rig.left (127), noteSeconds (45.0), 1e-12);

    rig.run (128);
    EXPECT_NEAR (rig.left (0), 1.0 / 440.0, 1e-12);
}

TEST (TimeComputer, ModulationAddsUnitStepsAtTheLfoPeakAndIsClamped)
{
    struct Case
    {
        const char* name;
        int unit;
        const char* id;
        float value;
        float modAmount;
        double lfoLeft, lfoRight;
        double left, right;
    };

    const Case cases[] = {
        { "ms 5000 + 1000 at peak", ms, "timeMS", 5000.0f, 1000.0f, 1.0, 0.0, 6.0, 5.0 },
        { "ms 5000 + 1000 at half", ms, "timeMS", 5000.0f, 1000.0f, 0.5, 0.25, 5.5, 5.25 },
        { "ms 5000 + 12000 clamps at 10 s", ms, "timeMS", 5000.0f, 12000.0f, 1.0, 1.0, 10.0, 10.0 },
        { "Hz 100 + 100 Hz at peak", hz, "timeHZ", 100.0f, 100.0f, 1.0, 0.0, 0.005, 0.01 },
        { "BPM 500 ms + 100 per mille at peak", bpm, "timeBPM", 13.0f, 100.0f, 1.0, 0.5, 0.55, 0.525 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TimeRig rig;
        rig.set ("timeSmoothing", 0.0f);
        rig.set ("timeUnit", (float) c.unit);
        rig.set (c.id, c.value);
        rig.set ("timeModAmt", c.modAmount);
        rig.prepare (48000.0, 64);
        rig.run (64, c.lfoLeft, c.lfoRight);

        EXPECT_NEAR (rig.left (63), c.left, 1e-12);
        EXPECT_NEAR (rig.right (63), c.right, 1e-12);
    }
}

// While the set time glides, the LFO's steps land on the gliding time at every sample and
// in each channel: the modulated times against an unmodulated twin plus the steps.
TEST (TimeComputer, ModulationRidesOnTheGlidingTime)
{
    struct Case
    {
        const char* name;
        int unit;
        const char* id;
        float from, to;
        bool perMille; // steps multiply the time instead of adding to it
        double stepSeconds;
    };

    const Case cases[] = {
        { "ms, steps added", ms, "timeMS", 100.0f, 300.0f, false, 0.001 },
        { "samples, steps added", samples, "timeSmpName", 4800.0f, 9600.0f, false, 1.0 / 48000.0 },
        { "BPM, per mille steps", bpm, "timeBPM", 13.0f, 10.0f, true, 0.001 },
    };

    constexpr float amount = 40.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TimeRig plain, modulated;

        for (auto* rig : { &plain, &modulated })
        {
            rig->set ("timeSmoothing", 0.2f);
            rig->set ("timeSmtRatio", 0.0f);
            rig->set ("timeUnit", (float) c.unit);
            rig->set (c.id, c.from);
            rig->prepare (48000.0, 256);
        }
        modulated.set ("timeModAmt", amount);

        int checked = 0;
        for (int block = 0; block < 40; ++block)
        {
            if (block == 10)
            {
                plain.set (c.id, c.to);
                modulated.set (c.id, c.to);
            }

            plain.run (256);

            // Different slow LFO curves per channel, so that a mixed-up channel or sample shows.
            auto& lfo = modulated.buffer;
            for (int i = 0; i < 256; ++i)
            {
                const double t = (double) (block * 256 + i) / 48000.0;
                lfo.setSample (0, i, 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t));
                lfo.setSample (1, i, 0.5 + 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * 5.0 * t));
            }
            std::vector<double> lfoValues[2];
            for (int ch = 0; ch < 2; ++ch)
                lfoValues[ch].assign (lfo.getReadPointer (ch), lfo.getReadPointer (ch) + 256);

            modulated.adapter.updateSyncTime (120.0);
            modulated.adapter.processBlock (lfo, modulated.notes, 256);

            if (block < 5)
                continue; // after the start-up glide from 0 s, while the times glide between the two

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    const double glidingTime = plain.buffer.getSample (ch, i);
                    const double steps = lfoValues[ch][(size_t) i] * amount;
                    const double expected =
                        c.perMille ? glidingTime * (1.0 + steps * c.stepSeconds) : glidingTime + steps * c.stepSeconds;
                    ASSERT_NEAR (modulated.buffer.getSample (ch, i), expected, 1e-12)
                        << "block " << block << " ch " << ch << " i " << i;
                    ++checked;
                }
        }

        EXPECT_EQ (checked, 35 * 2 * 256);
        // the times did glide while they were compared
        EXPECT_GT (std::abs (plain.left (255) - plain.left (0)), 0.0);
    }
}

TEST (TimeComputer, ModAmountChangeRampsOverFiveMilliseconds)
{
    // floor (0.005f * rate): the constant is single precision.
    struct Case
    {
        double rate;
        int rampLength;
    };
    for (const auto& c : { Case { 44100.0, 220 }, Case { 48000.0, 239 } })
    {
        SCOPED_TRACE (c.rate);
        TimeRig rig;
        rig.set ("timeSmoothing", 0.0f);
        rig.set ("timeMS", 0.0f);
        rig.prepare (c.rate, 512);
        rig.run (512, 1.0, 1.0);
        EXPECT_DOUBLE_EQ (rig.left (511), 0.0);

        rig.set ("timeModAmt", 100.0f);
        rig.run (512, 1.0, 1.0);

        // Modulation in ms (LFO at 1): 100 * (i + 1) / rampLength while ramping.
        EXPECT_NEAR (rig.left (0) * 1000.0, 100.0 / c.rampLength, 1e-9);
        EXPECT_NEAR (rig.right (c.rampLength / 2 - 1) * 1000.0, 100.0 * (c.rampLength / 2) / c.rampLength, 1e-9);
        EXPECT_LT (rig.left (c.rampLength - 2) * 1000.0, 100.0 - 1e-6);
        EXPECT_NEAR (rig.left (c.rampLength - 1) * 1000.0, 100.0, 1e-9);
        EXPECT_NEAR (rig.left (511) * 1000.0, 100.0, 1e-9);
    }
}

TEST (TimeComputer, LinearGlideIsAStraightLine)
{
    TimeRig rig;
    rig.set ("timeLinSmoothing", 1.0f);
    rig.set ("timeSmoothing", 0.5f);
    rig.set ("timeSmtRatio", 0.0f);
    rig.set ("timeMS", 100.0f);
    rig.prepare (48000.0);
    rig.collect (30000);

    rig.set ("timeMS", 200.0f);
    const auto out = rig.collect (26000);

    // 0.5 s at 48 kHz = 24000 samples from 100 ms to 200 ms.
    for (int i = 0; i < 24000; ++i)
        ASSERT_NEAR (out[(size_t) i], 0.1 + 0.1 * (i + 1) / 24000.0, 1e-9) << i;
    for (int i = 24000; i < 26000; ++i)
        ASSERT_NEAR (out[(size_t) i], 0.2, 1e-12) << i;
}

TEST (TimeComputer, ExponentialGlideSettlesWithinAFewTenthsOfAPercentOverTheGlideTime)
{
    TimeRig rig;
    rig.set ("timeSmoothing", 0.5f);
    rig.set ("timeSmtRatio", 0.0f);
    rig.set ("timeMS", 100.0f);
    rig.prepare (48000.0);
    rig.collect (48000 * 5);

    rig.set ("timeMS", 200.0f);
    const auto out = rig.collect (24000);

    const double a = 1.0 / (48000.0 * 0.5 / 5.0 + 1.0); // time constant: a fifth of the glide
    for (int i : { 0, 1, 100, 4800, 23999 })
        EXPECT_NEAR (out[(size_t) i], 0.2 - 0.1 * std::pow (1.0 - a, i + 1), 1e-12) << i;

    const double remaining = (0.2 - out.back()) / 0.1;
    EXPECT_GT (remaining, 0.006);
    EXPECT_LT (remaining, 0.0075);
}

TEST (TimeComputer, GlidesUpFromZeroAfterPreparation)
{
    struct Case
    {
        const char* name;
        bool linear;
        float ratio;
        int reachedAt; // first sample at 0.5 s (-1: only approached)
        double first;
    };

    const double a = 1.0 / 4801.0;
    const Case cases[] = {
        { "linear", true, 0.0f, 23999, 0.5 / 24000.0 },
        { "linear with corners of 0.125 s", true, 0.25f, 23999 + 5999, 0.5 / 24000.0 / 6000.0 },
        { "exponential", false, 0.0f, -1, 0.5 * a },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TimeRig rig;
        rig.set ("timeLinSmoothing", c.linear ? 1.0f : 0.0f);
        rig.set ("timeSmtRatio", c.ratio);
        rig.prepare (48000.0);
        const auto out = rig.collect (36000);

        EXPECT_NEAR (out[0], c.first, 1e-12);
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_GE (out[i], out[i - 1] - 1e-12) << i;

        if (c.reachedAt >= 0)
        {
            EXPECT_LT (out[(size_t) c.reachedAt - 1], 0.5 - 1e-9);
            EXPECT_NEAR (out[(size_t) c.reachedAt], 0.5, 1e-9);
        }
        else
        {
            EXPECT_NEAR (out[23999], 0.5 * (1.0 - std::pow (1.0 - a, 24000)), 1e-12);
        }
    }
}

// The default glide: exponential over 0.5 s, its corners rounded by a moving average of
// 0.25 x 0.5 s. At 48 000 Hz: a = 1 / (48000 x 0.5 / 5 + 1) = 1 / 4801, r = 1 - a, and the
// average is M = 6000 samples long. From 0 s after preparation towards 0.5 s the one-pole
// gives y_j = 0.5 (1 - r^(j+1)); the average of the last M of them (zeros before the start) is
//   c_k = 0.5 / M x (k + 1 - r (1 - r^(k+1)) / a)                 for k < M,
//   c_k = 0.5 (1 - r^(k-M+2) (1 - r^M) / (M a))                    for k >= M - 1.
// So the first sample is 0.5 a / M = 1.7357e-8 s, where the one-pole alone gives
// 0.5 a = 1.0414e-4 s.
TEST (TimeComputer, DefaultExponentialGlideHasRoundedCorners)
{
    TimeRig rig;
    rig.prepare (48000.0);
    const auto out = rig.collect (12000);

    const double a = 1.0 / 4801.0, r = 1.0 - a, M = 6000.0;
    auto early = [&] (int k) { return 0.5 / M * (k + 1 - r * (1.0 - std::pow (r, k + 1)) / a); };
    auto late = [&] (int k) { return 0.5 * (1.0 - std::pow (r, k - M + 2) * (1.0 - std::pow (r, M)) / (M * a)); };

    EXPECT_NEAR (out[0], 0.5 * a / M, 1e-15);
    for (int k : { 1, 100, 3000 })
        EXPECT_NEAR (out[(size_t) k], early (k), 1e-12) << k;
    for (int k : { 5999, 6000, 9000, 11999 })
        EXPECT_NEAR (out[(size_t) k], late (k), 1e-12) << k;
}

// The final clamp to 0 .. 10 s gives a defined time for values that are not finite, whatever
// the block length (a vectorised body and a scalar tail must agree): not a number gives 0 s,
// +infinity 10 s and -infinity 0 s. The set time's glide memory does not take them in, so
// the next block is back at the set 500 ms.
TEST (TimeComputer, ClampGivesDefinedTimesForNonFiniteValuesAtEveryBlockLength)
{
    struct Case
    {
        const char* name;
        double lfo;
        double seconds;
    };
    const Case cases[] = {
        { "NaN", std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { "PlusInfinity", std::numeric_limits<double>::infinity(), 10.0 },
        { "MinusInfinity", -std::numeric_limits<double>::infinity(), 0.0 },
    };

    TimeRig rig;
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("timeModAmt", 100.0f);
    rig.prepare (48000.0, 256);

    for (const auto& c : cases)
        for (int n : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 255, 256 })
        {
            SCOPED_TRACE (std::string (c.name) + ", " + std::to_string (n) + " samples");
            rig.run (n, c.lfo, c.lfo);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (rig.left (i), c.seconds) << i;
                ASSERT_EQ (rig.right (i), c.seconds) << i;
            }

            rig.run (n);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (rig.left (i), 0.5, 1e-12) << i;
        }
}

TEST (TimeComputer, PreparingAgainRestartsOnlyTheLinearGlide)
{
    for (bool linear : { true, false })
    {
        SCOPED_TRACE (linear ? "linear" : "exponential");
        TimeRig rig;
        rig.set ("timeLinSmoothing", linear ? 1.0f : 0.0f);
        rig.set ("timeSmtRatio", 0.0f);
        rig.prepare (48000.0);
        rig.collect (48000 * 4);

        rig.adapter.release();
        rig.prepare (44100.0);
        rig.run (16);

        // The moving average restarts from zeros; the one-pole state survives.
        if (linear)
            EXPECT_NEAR (rig.left (0), 0.5 / 22050.0, 1e-12);
        else
            EXPECT_NEAR (rig.left (0), 0.5, 1e-9);
    }
}

TEST (TimeComputer, TurningTheGlideOnStartsFromTheCurrentTime)
{
    // Without glide the time jumps; switching the glide on later must not fall back to
    // a time from before (or to 0 s, if the glide was off since the start).
    for (bool linear : { true, false })
    {
        SCOPED_TRACE (linear ? "linear" : "exponential");
        TimeRig rig;
        rig.set ("timeLinSmoothing", linear ? 1.0f : 0.0f);
        rig.set ("timeSmoothing", 0.0f);
        rig.prepare (48000.0);
        rig.collect (2000);
        rig.set ("timeMS", 300.0f);
        rig.collect (2000);

        rig.set ("timeSmoothing", 0.5f);
        const auto steady = rig.collect (2000);
        for (double t : steady)
            ASSERT_NEAR (t, 0.3, 1e-12);

        rig.set ("timeMS", 100.0f);
        const auto gliding = rig.collect (2000);
        EXPECT_LT (gliding.back(), 0.3);
        EXPECT_GT (gliding.back(), 0.1);
        EXPECT_NEAR (gliding.front(), 0.3, 0.001);
    }
}

TEST (TimeComputer, SwitchingUnitsAwayAndBackResumesTheGlide)
{
    // Exponential glide without corners: the frozen computer must continue exactly
    // where it stopped, as if it had never been left.
    TimeRig switched, reference;
    for (auto* rig : { &switched, &reference })
    {
        rig->set ("timeSmtRatio", 0.0f);
        rig->set ("timeMS", 100.0f);
        rig->set ("timeHZ", 1000.0f);
        rig->prepare (48000.0);
        rig->collect (48000 * 4);
        rig->set ("timeMS", 500.0f);
        rig->collect (4800);
    }

    // The Hz computer glides from its own (untouched) start meanwhile, in Hz.
    switched.set ("timeUnit", hz);
    const auto other = switched.collect (5000);
    const double a = 1.0 / 4801.0;
    EXPECT_NEAR (other.back(), 1.0 / (1000.0 * (1.0 - std::pow (1.0 - a, 5000))), 1e-9);
    switched.set ("timeUnit", ms);

    const auto resumed = switched.collect (10000);
    const auto expected = reference.collect (10000);
    for (size_t i = 0; i < resumed.size(); ++i)
        ASSERT_NEAR (resumed[i], expected[i], 1e-12) << i;
}

TEST (TimeComputer, UnitValuesAndSharedSettingsReachAUnitSelectedLater)
{
    TimeRig rig;
    rig.set ("timeSmoothing", 0.0f);
    rig.prepare (48000.0);

    // Set while "ms" is selected.
    rig.set ("timeSmpName", 480.0f);
    rig.set ("timeDelta", 48.0f);
    rig.set ("timeModAmt", 4.8f);
    rig.run (512, 1.0, 0.0);
    EXPECT_NEAR (rig.left (511), 0.5048, 1e-9);
    EXPECT_NEAR (rig.right (511), 0.548, 1e-12);

    rig.set ("timeUnit", samples);
    rig.run (512, 1.0, 0.0);
    // The mod amount ramps from the samples computer's old 0 to 4.8 samples.
    EXPECT_NEAR (rig.left (511), (480.0 + 4.8) / 48000.0, 1e-9);
    EXPECT_NEAR (rig.right (511), (480.0 + 48.0) / 48000.0, 1e-12);
}

TEST (TimeComputer, TempoSyncFollowsTempoAndNoteValueOnlyInTheBpmUnit)
{
    TimeRig rig;
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("timeUnit", bpm);
    rig.prepare (48000.0, 64);

    rig.run (64, 0.0, 0.0, 120.0);
    EXPECT_NEAR (rig.left(), 0.375, 1e-12); // dotted eighth at 120

    rig.set ("timeBPM", 19.0f); // whole note
    rig.run (64, 0.0, 0.0, 120.0);
    EXPECT_NEAR (rig.left(), 2.0, 1e-12);

    rig.run (64, 0.0, 0.0, 90.0);
    EXPECT_NEAR (rig.left(), 60.0 / 90.0 * 4.0, 1e-6);

    // A tempo that gives no finite time (0 or less, not a number, or so small that the time
    // overflows, even only as a float) keeps the last time.
    for (double badTempo : { 0.0, -10.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(), 1e-300 })
    {
        rig.run (64, 0.0, 0.0, badTempo);
        EXPECT_NEAR (rig.left (63), 60.0 / 90.0 * 4.0, 1e-6) << badTempo;
    }
    rig.run (64, 0.0, 0.0, 120.0);
    EXPECT_NEAR (rig.left(), 2.0, 1e-12);

    // Outside the BPM unit the tempo is not looked at.
    rig.set ("timeUnit", ms);
    rig.run (64, 0.0, 0.0, 60.0);
    rig.set ("timeUnit", bpm);
    juce::FloatVectorOperations::fill (rig.buffer.getWritePointer (0), 0.0, 64);
    rig.adapter.processBlock (rig.buffer, rig.notes, 64);
    EXPECT_NEAR (rig.left(), 2.0, 1e-12);
}

TEST (TimeComputer, BlocksAndParameterChangesDoNotAllocate)
{
    TimeRig rig;
    rig.set ("timeUnit", midi);
    rig.set ("timeModAmt", 50.0f);
    rig.prepare (48000.0, 256);
    rig.notes.ensureSize (1024);

    const juce::String unit ("timeUnit"), glide ("timeSmoothing"), ratio ("timeSmtRatio"), mod ("timeModAmt"),
        delta ("timeDelta"), bpmValue ("timeBPM"), lin ("timeLinSmoothing");
    const auto noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90);

    std::size_t allocations = 0;
    {
        ScopedAllocationCounter counter;
        for (int unitIndex = 6; unitIndex >= 0; --unitIndex)
        {
            rig.adapter.parameterChanged (unit, (float) unitIndex);
            rig.adapter.parameterChanged (glide, 0.2f * (float) unitIndex);
            rig.adapter.parameterChanged (ratio, 0.5f);
            rig.adapter.parameterChanged (mod, 10.0f * (float) unitIndex);
            rig.adapter.parameterChanged (delta, -5.0f);
            rig.adapter.parameterChanged (lin, (float) (unitIndex % 2));
            rig.adapter.parameterChanged (bpmValue, (float) unitIndex);
            rig.notes.addEvent (noteOn, 10);
            rig.run (256, 0.5, 0.7, 100.0 + unitIndex);
        }
        allocations = counter.allocations();
    }

    if (allocation_counter::available())
    {
        EXPECT_EQ (allocations, 0u);
    }
}

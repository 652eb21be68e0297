#include <gtest/gtest.h>

#include "dsp/AMWindow.h"
#include "dsp/StereoDelay.h"
#include "dsp/TimeComputer.h"
#include "dsp/effects/MovingAverage.h"
#include "dsp/effects/Spring.h"
#include "dsp/effects/Tape.h"
#include "processor/PluginParameters.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Every fast path against the plain form beside it, bit for bit: the delay-time computer and
// the delay line run twice over the same input and settings, once with their fast paths and
// once with the plain loops only (setFastPaths (false)); the moving average's pair form
// against its block form on each channel.
namespace
{
namespace P = PluginParameters;

constexpr double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
constexpr int blockSizes[] = { 1, 7, 64, 512, 4097 };
constexpr int largestBlock = 4097;
constexpr int numInterpolations = 3, numRoutings = 4, numUnits = 7;

// A time for each unit, short (below a millisecond: shorter than most blocks; in ms one
// channel below one sample at the lower rates; in samples the two channels on either side of
// the lagging effect's lag and a sample) and long (tens of milliseconds: longer than most
// blocks).
struct UnitTimes
{
    const juce::String* id; // nullptr: tempo (unit 3) or played notes (unit 6)
    float shortTime, longTime;
};

const UnitTimes unitTimes[numUnits] = {
    { &P::TimeMTName, 0.15f, 20.0f },  // metres
    { &P::TimeSSName, 2.5f, 2500.0f }, // samples
    { &P::TimeMSName, 0.01f, 60.0f },  // ms
    { nullptr, 0.6f, 55.0f },          // ms of a whole note at the tempo, see tempoFor
    { &P::TimeHZName, 3000.0f, 16.0f }, { &P::TimeNNName, 100.0f, 35.0f }, { nullptr, 100.0f, 35.0f }, // note numbers played
};

// The tempo at which the default note value lasts `ms`.
double tempoFor (double ms)
{
    return 60.0 / ms * 1000.0 * MetricTime::lengthOf (P::TimeBPMDefault) * 4.0;
}

// One stretch of audio with one set of switches; a session runs one after the other.
struct Segment
{
    int interpolation, routing, unit;
    bool startsShort, modulated, linearGlide, lagging;
};

std::string describe (double rate, int blockSize, const Segment& s)
{
    return "rate " + std::to_string ((int) rate) + ", block " + std::to_string (blockSize) + ", interpolation "
           + std::to_string (s.interpolation) + ", routing " + std::to_string (s.routing) + ", unit " + std::to_string (s.unit)
           + (s.startsShort ? ", short first" : ", long first") + (s.modulated ? ", modulated" : "")
           + (s.linearGlide ? ", linear glide" : "") + (s.lagging ? ", lagging effect" : "");
}

// Every interpolation with every routing; the unit and the other switches cycle through the
// segments (differently at each rate and block size) so that each value meets many others.
std::vector<Segment> segments (int session)
{
    std::vector<Segment> list;

    for (int interpolation = 0; interpolation < numInterpolations; ++interpolation)
        for (int routing = 0; routing < numRoutings; ++routing)
        {
            const auto i = session * 12 + (int) list.size();
            list.push_back ({ interpolation, routing, i % numUnits, (i / numUnits) % 2 == 0, (i / 2) % 4 != 0, i % 5 == 0,
                              (i / 12 + i % 12) % 3 != 0 });
        }

    return list;
}

// An effect that delays by a few whole samples, as an oversampled one does, and reports it:
// the loop's lag handling then runs. Its block form is its per-sample form by construction.
struct LaggingFx final : public Fx
{
    static constexpr int lag = 3;
    float history[2][lag] {};
    int index = 0;

    void prepareToPlay (double, int) override { reset(); }
    void releaseResources() override {}
    void setParameter (float) override {}
    void reset() override { std::memset (history, 0, sizeof (history)); }
    int getLatencySamples() const override { return lag; }

    void processSample (float& left, float& right) override
    {
        std::swap (left, history[0][index]);
        std::swap (right, history[1][index]);
        left *= 0.9f;
        right *= 0.9f;
        index = (index + 1) % lag;
    }

    void processBlock (juce::AudioBuffer<float>& buffer, int numSamples) override
    {
        for (int k = 0; k < numSamples; ++k)
            processSample (buffer.getWritePointer (0)[k], buffer.getWritePointer (1)[k]);
    }
};

constexpr int laggingFxType = 1; // in the bucket brigade's place

// The delay-time computer feeding the delay line, as the processor wires them, with the
// LFO's values (0 .. 1) as the modulation.
struct Chain
{
    TimeComputerAdapter times;
    StereoDelay delay;
    juce::AudioBuffer<double> timeBuffer;
    juce::AudioBuffer<float> wet;
    std::vector<double> timesOut;
    std::vector<float> wetOut;
    double tempo = 120.0;

    Chain (double rate, int blockSize, bool fastPaths)
    {
        times.setFastPaths (fastPaths);
        delay.setFastPaths (fastPaths);

        sendTime (P::TimeDeltaName, 2.0f); // one channel two steps longer
        sendTime (P::TimeSmoothName, 0.02f);
        sendTime (P::TimeSmtRatioName, 0.25f);
        delay.parameterChanged (P::crosstalkName, 0.3f);
        delay.parameterChanged (P::LevelDeltaName, 0.2f);

        auto& slot = delay.getMultieffect();
        static_cast<Tape&> (slot.getEffect (0)).setSeed (2); // the same flutter in both chains
        slot.replaceEffect (laggingFxType, std::make_unique<LaggingFx>());
        slot.parameterChanged (P::FxSaturationName, 0.5f);
        slot.parameterChanged (P::FxLPFName, 8000.0f);

        times.prepare (rate, blockSize);
        delay.prepareToPlay (rate, blockSize);
        timeBuffer.setSize (2, blockSize);
        wet.setSize (2, blockSize);
    }

    void sendTime (const juce::String& id, float value) { times.parameterChanged (id, value); }

    void apply (const Segment& s)
    {
        sendTime (P::TimeUnitName, (float) s.unit);
        sendTime (P::TimeLinSmoothName, s.linearGlide ? 1.0f : 0.0f);
        sendTime (P::TimeModAmountName, s.modulated ? 5.0f : 0.0f);
        delay.parameterChanged (P::feedbackName, 0.6f);
        delay.parameterChanged (P::interpolationName, (float) s.interpolation);
        delay.parameterChanged (P::FxRoutingyName, (float) s.routing);
        delay.getMultieffect().parameterChanged (P::FxTypeName, s.lagging ? (float) laggingFxType : 0.0f);
    }

    // The unit's time, short or long: a setting, a tempo or a played note at `at`.
    void setTime (const Segment& s, bool isShort, juce::MidiBuffer& notes, int at)
    {
        const auto& u = unitTimes[s.unit];
        const auto value = isShort ? u.shortTime : u.longTime;

        if (u.id != nullptr)
            sendTime (*u.id, value);
        else if (s.unit == 3)
            tempo = tempoFor (value);
        else
            notes.addEvent (juce::MidiMessage::noteOn (1, (int) value, (juce::uint8) 100), at);
    }

    // Silence in the largest blocks, so that the segments after it cross the end of the ring.
    void skip (double rate, double seconds)
    {
        juce::MidiBuffer none;

        for (int pos = 0; pos < (int) (seconds * rate); pos += largestBlock)
        {
            timeBuffer.clear();
            wet.clear();
            times.processBlock (timeBuffer, none, largestBlock);
            delay.processBlock (wet, timeBuffer, largestBlock);
        }
    }

    void run (double rate, int blockSize, const Segment& s)
    {
        const auto length = (int) (0.15 * rate);
        const auto change = (int) (0.06 * rate); // the time flips, the glide moves, the feedback ramps
        juce::Random random (7);
        juce::MidiBuffer notes;

        timesOut.clear();
        wetOut.clear();
        apply (s);
        setTime (s, s.startsShort, notes, 0);

        for (int pos = 0; pos < length; pos += blockSize)
        {
            const auto n = juce::jmin (blockSize, length - pos);

            if (pos <= change && change < pos + n)
            {
                setTime (s, ! s.startsShort, notes, change - pos);
                delay.parameterChanged (P::feedbackName, 0.3f);
                sendTime (P::TimeModAmountName, s.modulated ? 12.0f : 0.0f);
            }

            if (s.unit == 3)
                times.updateSyncTime (tempo);

            // The LFO: a 3 Hz sine, the right channel a quarter cycle later.
            for (int k = 0; k < n; ++k)
            {
                const auto phase = 2.0 * juce::MathConstants<double>::pi * 3.0 * (double) (pos + k) / rate;
                timeBuffer.setSample (0, k, 0.5 + 0.5 * std::sin (phase));
                timeBuffer.setSample (1, k, 0.5 + 0.5 * std::cos (phase));
            }

            times.processBlock (timeBuffer, notes, n);
            notes.clear();

            if (times.takeSettingMoved())
                delay.crossfadeNextTimeJump();

            // Bursts of noise: 30 ms on, 30 ms off.
            for (int k = 0; k < n; ++k)
            {
                const auto on = (int) ((pos + k) * 100.0 / rate) % 6 < 3;
                wet.setSample (0, k, on ? random.nextFloat() - 0.5f : 0.0f);
                wet.setSample (1, k, on ? random.nextFloat() - 0.5f : 0.0f);
            }

            delay.processBlock (wet, timeBuffer, n);

            for (int ch = 0; ch < 2; ++ch)
            {
                timesOut.insert (timesOut.end(), timeBuffer.getReadPointer (ch), timeBuffer.getReadPointer (ch) + n);
                wetOut.insert (wetOut.end(), wet.getReadPointer (ch), wet.getReadPointer (ch) + n);
            }
        }
    }
};

// The index of the first element that differs in its bits, or -1.
template <typename T>
long firstDifference (const std::vector<T>& a, const std::vector<T>& b)
{
    if (a.size() != b.size())
        return 0;

    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (T)) != 0)
            return (long) i;

    return -1;
}
} // namespace

// The chains are prepared once per rate, for the largest block, and then run through every
// block size and every segment (hosts often send blocks shorter than announced); each
// segment also starts from whatever the one before left moving.
TEST (FastPathEquivalence, DelayTimesAndDelayLineMatchThePlainLoops)
{
    int session = 0;

    for (const auto rate : rates)
    {
        Chain fast (rate, largestBlock, true), plain (rate, largestBlock, false);

        // The segments take 9 s and the ring holds 10 s and a block: start 5.5 s in.
        fast.skip (rate, 5.5);
        plain.skip (rate, 5.5);

        for (const auto blockSize : blockSizes)
            for (const auto& segment : segments (session++))
            {
                fast.run (rate, blockSize, segment);
                plain.run (rate, blockSize, segment);

                const auto timeDiff = firstDifference (fast.timesOut, plain.timesOut);
                const auto wetDiff = firstDifference (fast.wetOut, plain.wetOut);
                ASSERT_EQ (timeDiff, -1) << describe (rate, blockSize, segment) << ": time " << fast.timesOut[(size_t) timeDiff]
                                         << " != " << plain.timesOut[(size_t) timeDiff];
                ASSERT_EQ (wetDiff, -1) << describe (rate, blockSize, segment) << ": wet " << fast.wetOut[(size_t) wetDiff]
                                        << " != " << plain.wetOut[(size_t) wetDiff];
            }
    }
}

// The pair form against the block form on each channel: the means, the sums and what the
// averages know of their history (holdsOnly), over windows shorter and longer than the
// blocks, across the ring's wrap, through steady stretches and after a new length.
TEST (FastPathEquivalence, MovingAveragePairMatchesTheBlockForm)
{
    for (const auto windowSeconds : { 0.0005, 0.003, 0.05 })
    {
        for (const auto blockSize : blockSizes)
        {
            MovingAverage paired, single;

            for (auto* a : { &paired, &single })
            {
                a->prepare (44100.0);
                a->setSize (windowSeconds);
            }

            std::vector<double> in0 ((size_t) blockSize), in1 ((size_t) blockSize);
            std::vector<double> out0 ((size_t) blockSize), out1 ((size_t) blockSize);
            juce::Random random (3);

            for (int block = 0, pos = 0; pos < 9000; ++block, pos += blockSize)
            {
                if (block == 5)
                    for (auto* a : { &paired, &single })
                        a->setSize (windowSeconds * 1.7);

                // Noise, then a steady stretch on each channel (longer on the right).
                for (int k = 0; k < blockSize; ++k)
                {
                    const auto t = pos + k;
                    in0[(size_t) k] = (t / 1500) % 2 == 0 ? random.nextDouble() : 0.25;
                    in1[(size_t) k] = (t / 2500) % 2 == 0 ? random.nextDouble() - 1.0 : -3.0;
                }

                paired.processPair (
                    blockSize,
                    [&] (int k) noexcept {
                        return MovingAverage::Double2 { in0[(size_t) k], in1[(size_t) k] };
                    },
                    [&] (int k, MovingAverage::Double2 means) noexcept
                    {
                        out0[(size_t) k] = means[0];
                        out1[(size_t) k] = means[1];
                    });
                single.process (0, in0.data(), blockSize);
                single.process (1, in1.data(), blockSize);

                const auto where = "window " + std::to_string (windowSeconds) + " s, block " + std::to_string (blockSize) + " at "
                                   + std::to_string (pos);
                ASSERT_EQ (firstDifference (out0, in0), -1) << where;
                ASSERT_EQ (firstDifference (out1, in1), -1) << where;

                for (int ch = 0; ch < 2; ++ch)
                {
                    ASSERT_EQ (paired.getSum (ch), single.getSum (ch)) << where;
                    ASSERT_EQ (paired.holdsOnly (ch, ch == 0 ? 0.25 : -3.0), single.holdsOnly (ch, ch == 0 ? 0.25 : -3.0))
                        << where;
                }
            }
        }
    }
}

// The delay line alone at times that hold through every block (a settled glide), through a
// whole turn of the ring: the reads cross the ring's end, and their positions cross a power
// of 2 (at 48 kHz the ring is 480 512 samples long, so positions run from about 480 000 to
// 960 000, across 2^19, where the spacing of doubles doubles). Each channel has its own time,
// about half a sample past a whole number, and the input alternates in sign, so that the
// reads nearly cancel and even the last bits of the fraction show in the output. The effect
// slot passes its input unchanged here (no effect, no filter).
TEST (FastPathEquivalence, DelayLineAtHeldTimesMatchesThePlainLoop)
{
    constexpr double rate = 48000.0;
    constexpr int prepared = 512;
    const double heldTimes[2] = { (12014.5 + 3.1e-6) / rate, (657.5 - 7.3e-6) / rate };

    for (int routing = 0; routing < numRoutings; ++routing)
        for (const int blockSize : { 64, 509 })
        {
            StereoDelay fast, plain;
            plain.setFastPaths (false);

            for (auto* delay : { &fast, &plain })
            {
                delay->parameterChanged (P::feedbackName, 0.5f);
                delay->parameterChanged (P::crosstalkName, 0.3f);
                delay->parameterChanged (P::interpolationName, 1.0f); // linear
                delay->parameterChanged (P::FxRoutingyName, (float) routing);
                delay->prepareToPlay (rate, prepared);
            }

            juce::AudioBuffer<double> times (2, blockSize);
            juce::AudioBuffer<float> wetFast (2, blockSize), wetPlain (2, blockSize);

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (times.getWritePointer (ch), heldTimes[ch], blockSize);

            juce::Random random (5);
            const auto where = "routing " + std::to_string (routing) + ", block " + std::to_string (blockSize);

            for (int pos = 0; pos < (int) (10.6 * rate); pos += blockSize)
            {
                // Bursts of noise alternating in sign: 20 ms on, 40 ms off.
                for (int k = 0; k < blockSize; ++k)
                {
                    const auto on = (int) ((pos + k) * 50.0 / rate) % 3 == 0;
                    const auto sign = (pos + k) % 2 == 0 ? 1.0f : -1.0f;
                    for (int ch = 0; ch < 2; ++ch)
                        wetFast.setSample (ch, k, on ? sign * (0.25f + 0.25f * random.nextFloat()) : 0.0f);
                }

                // Now and then a sample that is not a number, which the slot and the ring clear.
                if (pos % (20 * blockSize) == 0)
                {
                    wetFast.setSample (0, blockSize / 2, std::numeric_limits<float>::quiet_NaN());
                    wetFast.setSample (1, blockSize - 1, -std::numeric_limits<float>::infinity());
                }

                wetPlain.makeCopyOf (wetFast, true);
                fast.processBlock (wetFast, times, blockSize);
                plain.processBlock (wetPlain, times, blockSize);

                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (std::memcmp (wetFast.getReadPointer (ch), wetPlain.getReadPointer (ch),
                                            sizeof (float) * (size_t) blockSize),
                               0)
                        << where << ", channel " << ch << " at " << pos;
            }
        }
}

// The spring's vector path against its scalar stages, sample by sample: amounts that change
// the stage count and the frequency while the stages ring, the identity at half the rate
// (22050 Hz, small amounts), noise bursts whose tails pass the flush of tiny outputs,
// subnormal and large inputs, with the denormal flags off and on.
TEST (FastPathEquivalence, SpringMatchesItsScalarStages)
{
    const float amounts[] = { 1.0f, 0.3f, 0.01f, 0.75f, 0.02f, 0.5f, 1.0f };

    for (const bool noDenormals : { false, true })
    {
        std::optional<juce::ScopedNoDenormals> flags;
        if (noDenormals)
            flags.emplace();

        for (const double rate : { 22050.0, 48000.0, 96000.0 })
        {
            Spring fast, plain;
            plain.setFastPaths (false);
            for (auto* s : { &fast, &plain })
                s->prepareToPlay (rate, 512);

            juce::Random random (5);
            int sample = 0;

            for (const auto amount : amounts)
            {
                fast.setParameter (amount);
                plain.setParameter (amount);

                for (int i = 0; i < 6000; ++i, ++sample)
                {
                    // 1500 samples of noise, 4500 of decay; now and then a subnormal or a
                    // large value.
                    float l = i < 1500 ? random.nextFloat() - 0.5f : 0.0f, r = i < 1500 ? random.nextFloat() - 0.5f : 0.0f;
                    if (i % 97 == 0)
                        l = 3.0e-39f * (float) (i % 5);
                    if (i % 211 == 0)
                        r = i < 1500 ? 40.0f : -1.0e-9f;

                    float fl = l, fr = r;
                    fast.processSample (fl, fr);
                    plain.processSample (l, r);

                    ASSERT_EQ (std::memcmp (&fl, &l, sizeof (float)), 0)
                        << "left, rate " << rate << ", amount " << amount << ", sample " << sample << ": " << fl << " != " << l;
                    ASSERT_EQ (std::memcmp (&fr, &r, sizeof (float)), 0)
                        << "right, rate " << rate << ", amount " << amount << ", sample " << sample << ": " << fr << " != " << r;
                }
            }
        }
    }
}

// The window's fused loop against its whole-buffer steps: phases across the cycle with the
// boundaries, the middle and the ends of the flanks (where d / halfWidth reaches 1) among
// them, for several widths and depths, in blocks of odd and even length.
TEST (FastPathEquivalence, AMWindowMatchesItsBufferSteps)
{
    for (const float length : { 0.05f, 0.2f, 1.0f, 1.7f })
        for (const float depth : { 0.0f, 0.35f, 1.0f })
            for (const int blockSize : { 1, 7, 512 })
            {
                AMWindow fast, plain;
                plain.setFastPaths (false);
                juce::AudioBuffer<double> phases (2, blockSize);
                juce::AudioBuffer<float> wetFast (2, blockSize), wetPlain (2, blockSize);
                juce::Random random (11);

                for (auto* w : { &fast, &plain })
                {
                    w->prepareToPlay (blockSize, 48000.0);
                    w->parameterChanged (PluginParameters::amWindowLenName, length);
                    w->parameterChanged (PluginParameters::amAmountName, depth);
                }

                for (int pos = 0; pos < 2048; pos += blockSize)
                {
                    for (int k = 0; k < blockSize; ++k)
                    {
                        const auto n = pos + k;
                        const double special[] = { 0.0, 0.5, 0.5 * length, 1.0 - 0.5 * length, std::nextafter (1.0, 0.0) };
                        phases.setSample (0, k, n % 9 < 5 ? special[n % 9] : random.nextDouble());
                        phases.setSample (1, k, std::fmod ((double) n / 301.0, 1.0));
                        wetFast.setSample (0, k, random.nextFloat() - 0.5f);
                        wetFast.setSample (1, k, random.nextFloat() - 0.5f);
                    }

                    wetPlain.makeCopyOf (wetFast, true);
                    fast.processBlock (phases, wetFast, blockSize);
                    plain.processBlock (phases, wetPlain, blockSize);

                    for (int ch = 0; ch < 2; ++ch)
                        ASSERT_EQ (std::memcmp (wetFast.getReadPointer (ch), wetPlain.getReadPointer (ch),
                                                sizeof (float) * (size_t) blockSize),
                                   0)
                            << "length " << length << ", depth " << depth << ", block " << blockSize << ", channel " << ch
                            << " at " << pos;
                }
            }
}

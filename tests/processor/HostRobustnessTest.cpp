// What hosts send that they should not, through the whole processor: a tempo or a musical
// position that is not a finite number, a move to another (lower) sample rate, MIDI events
// outside the block. Whatever arrives, the output stays finite and the delay comes back at
// the set time.

#include "tests/processor/ProcessorFixture.h"
#include "tests/support/ProcessorInternals.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

namespace
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct FakePlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;
    return true;
}

// Runs blocks of `blockLength` samples, an impulse of 1 in both inputs at the start of the
// first, and returns `length` samples of the left output. Every block must come out finite.
std::vector<float> recordImpulse (ProcessorRig& rig, int blockLength, int length)
{
    std::vector<float> out;
    for (int block = 0; (int) out.size() < length; ++block)
    {
        auto& b = rig.run (blockLength,
                           [block] (auto& buffer)
                           {
                               if (block == 0)
                                   for (int ch = 0; ch < 2; ++ch)
                                       buffer.setSample (ch, 0, 1.0f);
                           });
        EXPECT_TRUE (allFinite (b)) << "block " << block;
        out.insert (out.end(), b.getReadPointer (0), b.getReadPointer (0) + blockLength);
    }
    out.resize ((size_t) length);
    return out;
}

size_t loudest (const std::vector<float>& x)
{
    size_t peak = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[peak]))
            peak = i;
    return peak;
}

float loudestBefore (const std::vector<float>& x, size_t end)
{
    float m = 0.0f;
    for (size_t i = 0; i < end && i < x.size(); ++i)
        m = std::max (m, std::abs (x[i]));
    return m;
}
} // namespace

//==============================================================================
// The transport record: a tempo that is not a finite positive number is replaced by the
// 120 beats per minute used when a host gives none; a position that is not finite is
// replaced by 0 and the transport counts as stopped, so that nothing locks to it.
TEST (HostTransport, NonFiniteOrNonPositiveValuesAreReplacedInTheRecord)
{
    GloamweaverAudioProcessor processor;

    for (double bpm : { notANumber, infinity, -infinity, 0.0, -120.0 })
    {
        SCOPED_TRACE (bpm);
        FakePlayHead head;
        head.info.setBpm (bpm);
        head.info.setPpqPosition (3.5);
        head.info.setIsPlaying (true);
        const auto info = internals (processor).retriveAudioPositionInfo (&head);
        EXPECT_EQ (info.bpm, 120.0);
        EXPECT_EQ (info.ppqPosition, 3.5);
        EXPECT_TRUE (info.isPlaying);
    }

    for (double ppq : { notANumber, infinity, -infinity })
    {
        SCOPED_TRACE (ppq);
        FakePlayHead head;
        head.info.setBpm (93.0);
        head.info.setPpqPosition (ppq);
        head.info.setPpqPositionOfLastBarStart (ppq);
        head.info.setTimeInSeconds (ppq);
        head.info.setEditOriginTime (ppq);
        head.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { ppq, ppq });
        head.info.setIsPlaying (true);
        const auto info = internals (processor).retriveAudioPositionInfo (&head);
        EXPECT_EQ (info.bpm, 93.0);
        EXPECT_EQ (info.ppqPosition, 0.0);
        EXPECT_FALSE (info.isPlaying);
        EXPECT_EQ (info.ppqPositionOfLastBarStart, 0.0);
        EXPECT_EQ (info.timeInSeconds, 0.0);
        EXPECT_EQ (info.editOriginTime, 0.0);
        EXPECT_EQ (info.ppqLoopStart, 0.0);
        EXPECT_EQ (info.ppqLoopEnd, 0.0);
    }

    // Negative positions are legal (a pre-roll) and pass unchanged.
    FakePlayHead head;
    head.info.setPpqPosition (-2.25);
    head.info.setIsPlaying (true);
    const auto info = internals (processor).retriveAudioPositionInfo (&head);
    EXPECT_EQ (info.ppqPosition, -2.25);
    EXPECT_TRUE (info.isPlaying);
}

//==============================================================================
namespace
{
enum class Field
{
    bpm,
    ppq
};
using TransportCase = std::tuple<int /*block length*/, int /*interpolation*/, Field, double /*value*/, bool /*playing*/>;

std::string transportCaseName (const ::testing::TestParamInfo<TransportCase>& info)
{
    const auto [block, interpolation, field, value, playing] = info.param;
    const char* interpolators[] = { "None", "Linear", "Allpass" };
    const std::string v = std::isnan (value) ? "NaN" : (value > 0 ? "PlusInf" : "MinusInf");
    return "Block" + std::to_string (block) + interpolators[interpolation] + (field == Field::bpm ? "Bpm" : "Ppq") + v
           + (playing ? "Playing" : "Stopped");
}
} // namespace

class HostTransportValues : public ::testing::TestWithParam<TransportCase>
{
};

// The LFO synchronised to the host and "Mod amount" above 0, so the tempo and position reach
// the delay time; the host then reports garbage for eight blocks and sane values again.
TEST_P (HostTransportValues, GarbageTempoOrPositionKeepsTheOutputFiniteAndTheDelayAtItsTime)
{
    const int n = std::get<0> (GetParam());
    const int interpolation = std::get<1> (GetParam());
    const Field field = std::get<2> (GetParam());
    const double value = std::get<3> (GetParam());
    const bool playing = std::get<4> (GetParam());
    ProcessorRig rig (48000.0, n);
    FakePlayHead head;
    head.info.setBpm (120.0);
    head.info.setPpqPosition (0.0);
    head.info.setIsPlaying (playing);
    rig.processor.setPlayHead (&head);

    // 480 samples (10 ms), lengthened by at most a tenth of a sample by the synchronised sine.
    rig.set ("timeUnit", valueOf (Unit::samples));
    rig.set ("timeSmpName", 480.0f);
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("timeModAmt", 0.1f);
    rig.set ("lfoSync", 1.0f);
    rig.set ("interpolation", (float) interpolation);
    rig.set ("drywet", 1.0f); // wet only, gain 1
    rig.warmUp (4);

    if (field == Field::bpm)
        head.info.setBpm (value);
    else
        head.info.setPpqPosition (value);

    // Noise in the first four blocks; the last four are silent so that its echoes have ended
    // (4 x 255 samples > 480) before the impulse below.
    juce::Random random (1);
    for (int block = 0; block < 8; ++block)
    {
        auto& out = rig.run (n,
                             [&] (auto& b)
                             {
                                 if (block < 4)
                                     for (int ch = 0; ch < 2; ++ch)
                                         for (int i = 0; i < n; ++i)
                                             b.setSample (ch, i, random.nextFloat() - 0.5f);
                             });
        ASSERT_TRUE (allFinite (out)) << "block " << block;
    }

    head.info.setBpm (120.0);
    head.info.setPpqPosition (16.0);

    // An impulse in the first block with sane values comes back 480 samples later, and
    // nothing comes before it.
    const auto out = recordImpulse (rig, n, 1000);
    EXPECT_LT (loudestBefore (out, 478), 1e-3f);
    EXPECT_EQ (loudest (out), 480u);
    EXPECT_GT (out[480], 0.8f);
}

INSTANTIATE_TEST_SUITE_P (Cases, HostTransportValues,
                          ::testing::Combine (::testing::Values (255, 256), ::testing::Values (0, 1, 2),
                                              ::testing::Values (Field::bpm, Field::ppq),
                                              ::testing::Values (notANumber, infinity, -infinity), ::testing::Bool()),
                          transportCaseName);

// The first block after sane values: every sample's delay time is the set time plus at most
// the tenth of a sample of modulation, and the LFO phases are finite.
TEST (HostTransport, FirstBlockAfterSaneValuesRunsAtTheSetTime)
{
    for (const bool playing : { false, true })
    {
        SCOPED_TRACE (playing);
        ProcessorRig rig (48000.0, 255);
        FakePlayHead head;
        head.info.setBpm (120.0);
        head.info.setIsPlaying (playing);
        rig.processor.setPlayHead (&head);
        rig.set ("timeUnit", valueOf (Unit::samples));
        rig.set ("timeSmpName", 480.0f);
        rig.set ("timeSmoothing", 0.0f);
        rig.set ("timeModAmt", 0.1f);
        rig.set ("lfoSync", 1.0f);
        rig.warmUp (2);

        head.info.setBpm (infinity);
        head.info.setPpqPosition (notANumber);
        rig.warmUp (3);

        head.info.setBpm (120.0);
        head.info.setPpqPosition (1.0);
        rig.runSilence (255);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 255; ++i)
            {
                const auto samples = internals (rig.processor).delayTimeBuffer.getSample (ch, i) * 48000.0;
                ASSERT_GE (samples, 480.0 - 1e-9) << ch << " " << i;
                ASSERT_LE (samples, 480.1 + 1e-9) << ch << " " << i;
                ASSERT_TRUE (std::isfinite (internals (rig.processor).phaseBuffer.getSample (ch, i)));
            }
    }
}

// A tempo that gives no finite time (zero, negative, not a number, or so small that the time
// overflows) leaves the synchronised time where it was; with the glide on, a poisoned glide
// memory would otherwise hold the delay at 10 s for good.
TEST (HostTransport, TempoThatGivesNoFiniteTimeKeepsTheSynchronisedTime)
{
    ProcessorRig rig (48000.0, 256);
    FakePlayHead head;
    head.info.setBpm (120.0);
    rig.processor.setPlayHead (&head);
    rig.set ("timeUnit", valueOf (Unit::bpm));
    rig.set ("timeBPM", 13.0f);   // "1/4": 0.5 s at 120 beats per minute
    rig.warmUp (2 * 48000 / 256); // the default glide settles

    for (double bpm : { 0.0, -120.0, notANumber, infinity, -infinity, std::numeric_limits<double>::denorm_min(), 1e-300 })
    {
        SCOPED_TRACE (bpm);
        head.info.setBpm (bpm);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE (allFinite (rig.runSilence (256)));
        EXPECT_NEAR (internals (rig.processor).delayTimeBuffer.getSample (0, 255), 0.5, 1e-6);

        head.info.setBpm (120.0);
        rig.runSilence (256);
        EXPECT_NEAR (internals (rig.processor).delayTimeBuffer.getSample (0, 0), 0.5, 1e-6);
        EXPECT_NEAR (internals (rig.processor).delayTimeBuffer.getSample (1, 255), 0.5, 1e-6);
    }
}

//==============================================================================
// A host that moves to another sample rate, with or without releasing in between: the echo
// arrives at the set time after every change. An Euler circuit over the five rates visits
// every ordered pair once. Before each move to a shorter ring the write position is brought
// past that ring's end (with large blocks, at the old rate), where a stale write position
// writes outside the ring.
namespace
{
const double rateTable[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
const int eulerCircuit[] = { 0, 1, 0, 2, 0, 3, 0, 4, 1, 2, 1, 3, 1, 4, 2, 3, 2, 4, 3, 4, 0 };
const int blockSizeTable[] = { 1, 7, 64, 512, 4097, 8192 };

int ringLengthAt (double rate, int blockSize)
{
    return (int) std::lround (10.0 * rate) + blockSize;
}
} // namespace

class HostRateChange : public ::testing::TestWithParam<bool>
{
};

TEST_P (HostRateChange, EchoArrivesAtTheSetTimeAfterEveryRateChange)
{
    const bool release = GetParam();
    ProcessorRig rig (rateTable[eulerCircuit[0]], 64);
    rig.set ("timeMS", 20.0f); // 441, 882, 960, 1920 and 3840 samples: whole at every rate
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("drywet", 1.0f);
    rig.warmUp (2);

    const int steps = (int) std::size (eulerCircuit) - 1;
    for (int step = 0; step < steps; ++step)
    {
        const double from = rateTable[eulerCircuit[step]];
        const double to = rateTable[eulerCircuit[step + 1]];
        const int blockSize = blockSizeTable[step % (int) std::size (blockSizeTable)];
        SCOPED_TRACE (
            (juce::String (from) + " -> " + juce::String (to) + " Hz, blocks of " + juce::String (blockSize)).toStdString());

        auto& delay = internals (rig.processor).stereoDelay;
        const int newRing = ringLengthAt (to, blockSize);
        if (newRing < delay.getRingLength())
        {
            rig.processor.prepareToPlay (from, 8192);
            while (delay.getWritePosition() < newRing)
                rig.runSilence (8192);
        }

        if (release)
            rig.processor.releaseResources();
        rig.processor.prepareToPlay (to, blockSize);
        ASSERT_EQ (delay.getRingLength(), newRing);

        const auto echoAt = (size_t) std::lround (0.02 * to);
        const auto out = recordImpulse (rig, blockSize, (int) echoAt + 64);
        EXPECT_LT (loudestBefore (out, echoAt), 1e-4f);
        EXPECT_EQ (loudest (out), echoAt);
        EXPECT_NEAR (out[echoAt], 1.0f, 1e-4f);
    }
}

INSTANTIATE_TEST_SUITE_P (Lifecycle, HostRateChange, ::testing::Bool(),
                          [] (const auto& info) { return std::string (info.param ? "ReleasedBetween" : "PreparedAgain"); });

//==============================================================================
// MIDI events at positions outside the block (JUCE's MidiBuffer takes any position, and
// hosts have sent them): each is taken at the nearest end of the block.
namespace
{
struct MidiPositionCase
{
    const char* name;
    int position;
    int inBlock; // the position limited to 0 .. block length (256)
};

const MidiPositionCase midiPositionCases[] = {
    { "MinusOneMillion", -1000000, 0 }, { "MinusOne", -1, 0 }, { "BlockLength", 256, 256 }, { "BlockLengthPlusOne", 257, 256 },
    { "PlusOneMillion", 1000000, 256 },
};

juce::MidiBuffer noteOnAt (int position, int note = 60, juce::uint8 velocity = 127)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), position);
    return midi;
}

float rawValue (ProcessorRig& rig, const char* id)
{
    return rig.processor.parameters.getRawParameterValue (id)->load();
}
} // namespace

class HostMidi : public ::testing::TestWithParam<MidiPositionCase>
{
};

// The impulse lands on the first or the last sample of the block, never outside it.
TEST_P (HostMidi, TestImpulseStaysInsideTheBlock)
{
    const auto& c = GetParam();
    ProcessorRig rig (48000.0, 256);
    rig.set ("midiImp", 1.0f);
    rig.set ("drywet", 0.0f); // dry only, gain 1
    rig.warmUp();

    auto& out = rig.run (
        256, [] (auto&) {}, noteOnAt (c.position));
    const int at = juce::jmin (c.inBlock, 255);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (out.getSample (ch, i), i == at ? 1.0f : 0.0f, 1e-6f) << ch << " " << i;
}

// Taps: one opens the window in block 0; the tap under test comes in block 10 and a last
// one at sample 0 of block 20. Counted from the limited position p, the intervals are
// 9 x 256 + p samples, then (256 - p) + 9 x 256 samples, and the count after block 10
// (which the stored, 0.5 ms-stepped times can hide) is 256 - p.
TEST_P (HostMidi, TapTempoMeasuresFromTheLimitedPosition)
{
    const auto& c = GetParam();
    ProcessorRig rig (48000.0, 256);
    rig.set ("midiTap", 1.0f);
    rig.warmUp (1);

    std::vector<float> measured;
    for (int block = 0; block <= 20; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi = noteOnAt (10);
        if (block == 10)
            midi = noteOnAt (c.position);
        if (block == 20)
            midi = noteOnAt (0);

        rig.run (
            256, [] (auto&) {}, midi);
        if (block == 10 || block == 20)
            measured.push_back (rawValue (rig, "timeMS"));
        if (block == 10)
        {
            EXPECT_EQ (internals (rig.processor).tapCounter, (std::uint32_t) (256 - c.inBlock));
        }
    }

    auto snapped = [&] (int samples)
    {
        auto* param = rig.processor.parameters.getParameter ("timeMS");
        return param->convertFrom0to1 (param->convertTo0to1 ((float) (samples * 1000.0 / 48000.0)));
    };
    ASSERT_EQ (measured.size(), 2u);
    EXPECT_EQ (measured[0], snapped (9 * 256 + c.inBlock));
    EXPECT_EQ (measured[1], snapped (256 - c.inBlock + 9 * 256));
}

// The "MIDI" unit follows the note from the limited position: before the block, the whole
// block plays the note's time; at or past its end, the note takes over in the next block.
TEST_P (HostMidi, MidiUnitFollowsTheNoteFromTheLimitedPosition)
{
    const auto& c = GetParam();
    ProcessorRig rig (48000.0, 256);
    rig.set ("timeUnit", valueOf (Unit::midi));
    rig.set ("timeSmoothing", 0.0f);
    rig.warmUp (2);

    const double note45 = 1.0 / 110.0, note69 = 1.0 / 440.0;
    rig.run (
        256, [] (auto&) {}, noteOnAt (c.position, 69));
    for (int i : { 0, 255 })
        EXPECT_NEAR (internals (rig.processor).delayTimeBuffer.getSample (0, i), c.inBlock == 0 ? note69 : note45, 1e-12) << i;

    rig.runSilence (256);
    EXPECT_NEAR (internals (rig.processor).delayTimeBuffer.getSample (0, 0), note69, 1e-12);
}

INSTANTIATE_TEST_SUITE_P (Positions, HostMidi, ::testing::ValuesIn (midiPositionCases),
                          [] (const auto& info) { return std::string (info.param.name); });

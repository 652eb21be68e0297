/*
 * Checks the processor's audio path end to end through the ProcessorRig fixture. It covers which
 * bus layouts are accepted, that output stays finite and within ±2, and how the test impulse, mono
 * input and side-chain source reach the delay and the LFO. It also checks that an oversized host
 * block matches the same audio cut into prepared-size blocks, and that steady processing allocates
 * nothing (and, in one test, takes no lock). Most tests set parameters with rig.set and call
 * warmUp. They then call rig.run with a lambda that fills the input block, and read the processed
 * buffer it returns. Tests that count allocations skip themselves when
 * allocation_counter::available() is false.
 */
#include "tests/processor/ProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

using Set = juce::AudioChannelSet;

// Accepted layouts all have matching mono or stereo main buses and a mono, stereo or disabled
// side-chain. Every refusal has a main in/out mismatch, a 5.1 bus anywhere, or a disabled main
// input.
TEST (Buses, AcceptedAndRefusedLayouts)
{
    struct Case
    {
        Set mainIn, mainOut, sidechain;
        bool accepted;
    };
    // Each case is checked against the same processor, so the answer must depend on the layout
    // alone and not on earlier queries.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::mono(), Set::stereo(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::stereo(), Set::create5point1(), false },
        { Set::create5point1(), Set::create5point1(), Set::stereo(), false },
        { Set::disabled(), Set::stereo(), Set::stereo(), false },
    };

    GloamweaverAudioProcessor processor;
    for (const auto& c : cases)
    {
        // The side-chain is added as the second input bus, matching the order checked by getBus
        // (true, 1) below.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.mainIn);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.mainOut);
        // The streamed descriptions name the failing case, since the loop has no SCOPED_TRACE.
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.mainIn.getDescription() << " / " << c.mainOut.getDescription() << " / " << c.sidechain.getDescription();
    }

    // Three buses, all enabled by default.
    EXPECT_EQ (processor.getBusCount (true), 2);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (processor.getBus (true, 1)->isEnabled());
}

// Feedback 2 with ±10/-3 input would grow without bound if the output were not clipped; blocks 3
// and 4 also inject a NaN and an infinity. Each output sample of all 400 blocks must be finite and
// no larger than 2 in magnitude.
TEST (AudioPath, OutputIsClippedToTwoAndNeverNonFinite)
{
    ProcessorRig rig;
    rig.set ("feedback", 2.0f);
    rig.warmUp();

    for (int block = 0; block < 400; ++block)
    {
        // The lambda captures block by value to choose which block carries the NaN (block 3) and
        // the infinity (block 4).
        auto& out = rig.run (rig.blockSize,
                             [block] (auto& b)
                             {
                                 for (int ch = 0; ch < 2; ++ch)
                                     for (int i = 0; i < b.getNumSamples(); ++i)
                                         b.setSample (ch, i, (i % 50 == 0) ? 10.0f : -3.0f);
                                 if (block == 3)
                                     b.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());
                                 if (block == 4)
                                     b.setSample (1, 9, std::numeric_limits<float>::infinity());
                             });

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float x = out.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (x)) << "block " << block << " ch " << ch << " i " << i;
                ASSERT_LE (std::abs (x), 2.0f);
            }
    }
}

// A zero-length block must not consume the pending manual impulse; only the first block with
// samples does.
TEST (AudioPath, EmptyBlockKeepsTheManualImpulsePending)
{
    ProcessorRig rig;
    rig.warmUp();

    rig.processor.testImpulseRequested = true;
    auto& empty = rig.runSilence (0);
    EXPECT_EQ (empty.getNumSamples(), 0);
    EXPECT_TRUE (rig.processor.testImpulseRequested.load());

    auto& out = rig.runSilence (rig.blockSize);
    EXPECT_FALSE (rig.processor.testImpulseRequested.load());
    // Dry gain at the default mix of 0.5 is sqrt(0.5); the echo is 500 ms away.
    for (int ch = 0; ch < 2; ++ch)
    {
        // The value 0.9 is the impulse level this test expects, scaled by the dry gain sqrt(0.5).
        EXPECT_NEAR (out.getSample (ch, 0), 0.9f * std::sqrt (0.5f), 1e-5f);
        // Sample 1 must be silent: the impulse is a single sample and the echo is 500 ms away.
        EXPECT_NEAR (out.getSample (ch, 1), 0.0f, 1e-6f);
    }
}

namespace
{
// With no glide, a 500 ms delay at 48 kHz brings the echo back exactly 24000 samples later.
// Returns, per output channel, the sample at that position after an impulse of 1 on the
// given input channels at sample 0.
std::vector<float> echoOfImpulse (ProcessorRig& rig, std::vector<int> inputChannels)
{
    // With timeSmoothing 0 the delay is at 500 ms from the first block, so the echo lands on an
    // exact sample and needs no settling.
    rig.set ("timeSmoothing", 0.0f);
    rig.warmUp();

    const int delay = 24000;
    std::vector<float> echo (rig.processor.getMainBusNumOutputChannels(), 0.0f);
    // The loop runs while done <= 24000, so the block holding sample 24000 is always processed.
    // With 256-sample blocks it is the block starting at 23808, at index 192.
    for (int done = 0; done <= delay; done += rig.blockSize)
    {
        auto& out = rig.run (rig.blockSize,
                             [&] (auto& b)
                             {
                                 // The impulse goes only into the first block, at sample 0, on the
                                 // requested input channels.
                                 if (done == 0)
                                     for (int ch : inputChannels)
                                         b.setSample (ch, 0, 1.0f);
                             });
        // This condition is true for exactly one block: the one whose range [done, done +
        // blockSize) holds the echo position.
        if (delay >= done && delay < done + rig.blockSize)
            for (size_t ch = 0; ch < echo.size(); ++ch)
                echo[ch] = out.getSample ((int) ch, delay - done);
    }
    return echo;
}
} // namespace

TEST (AudioPath, MonoInputFeedsBothDelayChannels)
{
    // wet is the wet gain at the default 0.5 mix. Each case below scales it by the channel routing
    // it expects.
    const float wet = std::sqrt (0.5f);

    {
        SCOPED_TRACE ("stereo, left only, mono input off: the echo stays left");
        ProcessorRig rig;
        auto echo = echoOfImpulse (rig, { 0 });
        EXPECT_NEAR (echo[0], wet, 1e-4f);
        EXPECT_NEAR (echo[1], 0.0f, 1e-4f);
    }
    {
        SCOPED_TRACE ("stereo, left only, mono input on: both sides at -3 dB");
        ProcessorRig rig;
        rig.set ("monoInput", 1.0f);
        auto echo = echoOfImpulse (rig, { 0 });
        // Mono input sums the inputs into both delay channels at 1/sqrt(2) each, so a left-only
        // impulse appears on both sides at -3 dB.
        EXPECT_NEAR (echo[0], wet * 0.70710677f, 1e-4f);
        EXPECT_NEAR (echo[1], wet * 0.70710677f, 1e-4f);
    }
    {
        SCOPED_TRACE ("mono in and out: both delay channels carry the one input, all four wet paths sum");
        // The arguments are rate, block size, main layout and side-chain layout. A mono main bus
        // gives echoOfImpulse a single output channel.
        ProcessorRig rig (48000.0, 256, Set::mono(), Set::stereo());
        auto echo = echoOfImpulse (rig, { 0 });
        ASSERT_EQ (echo.size(), 1u);
        // s + c + c + s with width 1: 2 * (sin(pi/2) + cos(pi/2)).
        EXPECT_NEAR (echo[0], wet * 2.0f, 1e-4f);
    }
    {
        // With one input channel there is nothing to sum, so the result must equal the case
        // before.
        SCOPED_TRACE ("mono in and out: mono input has no effect with one input channel");
        ProcessorRig rig (48000.0, 256, Set::mono(), Set::stereo());
        rig.set ("monoInput", 1.0f);
        auto echo = echoOfImpulse (rig, { 0 });
        EXPECT_NEAR (echo[0], wet * 2.0f, 1e-4f);
    }
}

// The LFO probe reads the rectified side-chain follower. It must track the main input unless
// duckSide is on and a side-chain bus exists.
TEST (AudioPath, SidechainSourceSelection)
{
    // The "Sidechain" LFO waveform with rectify on follows the mono side-chain source; at the
    // fastest LFO rate its low-pass sits at 5 kHz, so a constant level shows up at once.
    struct Case
    {
        const char* name;
        bool duckSide;
        bool sidechainBus;
        float mainLevel, sidechainLevel;
        float expected;
    };
    const Case cases[] = {
        { "ext off: main input", false, true, 0.25f, 0.5f, 0.25f },
        { "ext on: side-chain bus", true, true, 0.25f, 0.5f, 0.5f },
        { "ext on, no side-chain bus: main input", true, false, 0.25f, 0.5f, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A disabled side-chain bus leaves only the two main channels, so channel 2 must not be
        // written; hasSidechain guards that.
        ProcessorRig rig (48000.0, 256, Set::stereo(), c.sidechainBus ? Set::stereo() : Set::disabled());
        rig.set ("shape", 12.0f);
        rig.set ("rectSCinLFO", 1.0f);
        rig.set ("speedHz", 50.0f);
        rig.set ("duckSide", c.duckSide ? 1.0f : 0.0f);
        rig.processor.lfoProbeLeft.enabled = true;

        const bool hasSidechain = c.sidechainBus;
        // 20 blocks give the follower's low-pass time to settle on the constant levels before the
        // probe is read.
        for (int block = 0; block < 20; ++block)
            rig.run (rig.blockSize,
                     [&] (auto& b)
                     {
                         // Main level on the left input only; side-chain level on its first channel only.
                         juce::FloatVectorOperations::fill (b.getWritePointer (0), c.mainLevel, b.getNumSamples());
                         if (hasSidechain)
                             juce::FloatVectorOperations::fill (b.getWritePointer (2), c.sidechainLevel, b.getNumSamples());
                     });

        // The tolerance of 0.01 leaves room for the follower's ripple at the 5 kHz cut-off.
        EXPECT_NEAR (rig.processor.lfoProbeLeft.get(), c.expected, 0.01);
    }
}

// Two identically set rigs get the same seeded noise and MIDI. big takes each 512- or 700-sample
// buffer whole, small takes it in slices of its block size. The first two output channels must
// match sample for sample.
TEST (AudioPath, OversizedBlockMatchesPreparedSizeBlocks)
{
    // A host that delivers more samples than it prepared for gets the same result as if it
    // had kept its promise.
    for (int oversized : { 512, 700 })
    {
        SCOPED_TRACE (oversized);
        ProcessorRig big, small;
        for (auto* rig : { &big, &small })
        {
            // A 100-sample delay with feedback is shorter than a block, so echoes cross slice
            // boundaries inside one oversized buffer.
            rig->set ("timeUnit", valueOf (Unit::samples));
            rig->set ("timeSmpName", 100.0f);
            rig->set ("timeSmoothing", 0.0f);
            rig->set ("feedback", 0.5f);
            rig->warmUp();
        }

        juce::AudioBuffer<float> input (4, oversized);
        juce::Random random (7);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < oversized; ++i)
                input.setSample (ch, i, random.nextFloat() - 0.5f);

        juce::MidiBuffer midi;
        // The note-on at 300 lands in a later slice than the first, which tests that MIDI
        // timestamps are shifted along with the audio.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 300);

        // Three repeats carry state from one buffer into the next, so a drift in internal state
        // would show by the second or third pass.
        for (int repeat = 0; repeat < 3; ++repeat)
        {
            juce::AudioBuffer<float> whole (input);
            juce::MidiBuffer midiCopy (midi);
            big.processor.processBlock (whole, midiCopy);

            juce::AudioBuffer<float> pieces (input);
            for (int start = 0; start < oversized; start += small.blockSize)
            {
                const int length = juce::jmin (small.blockSize, oversized - start);
                // The slice shares pieces' channel memory from start onwards, so processing it in
                // place writes its result straight back into pieces.
                juce::AudioBuffer<float> slice (pieces.getArrayOfWritePointers(), 4, start, length);
                juce::MidiBuffer sliceMidi;
                // addEvents keeps only the events in [start, start + length) and subtracts start,
                // so the event at 300 is rebased into its slice.
                sliceMidi.addEvents (midi, start, length, -start);
                small.processor.processBlock (slice, sliceMidi);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < oversized; ++i)
                    ASSERT_FLOAT_EQ (whole.getSample (ch, i), pieces.getSample (ch, i)) << "ch " << ch << " i " << i;
        }
    }
}

// Each configuration runs 16 blocks uncounted so that any first-use setup is done. The next 184
// blocks must then allocate nothing.
TEST (AudioPath, SteadyStateProcessingDoesNotAllocate)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    struct Setting
    {
        const char* id;
        float value;
    };
    const std::vector<std::vector<Setting>> configurations = {
        {},
        { { "timeUnit", valueOf (Unit::midi) }, { "midiImp", 1.0f }, { "timeLinSmoothing", 1.0f } },
        { { "timeUnit", valueOf (Unit::bpm) }, { "timeModAmt", 500.0f }, { "feedback", 0.9f }, { "xtalk", 0.5f } },
        { { "monoInput", 1.0f }, { "duckSide", 1.0f }, { "duckAmt", 1.0f }, { "amAmount", 0.5f }, { "polarity", 3.0f } },
        { { "midiTap", 1.0f }, { "interpolation", 2.0f }, { "FxRouting", 2.0f }, { "Saturation", 0.5f } },
    };

    for (size_t c = 0; c < configurations.size(); ++c)
    {
        SCOPED_TRACE (c);
        ProcessorRig rig;
        rig.processor.outputProbeLeft.enabled = true;
        rig.processor.outputProbeRight.enabled = true;
        rig.processor.lfoProbeLeft.enabled = true;
        rig.processor.lfoProbeRight.enabled = true;
        rig.processor.pitchProbe.enabled = true;
        for (const auto& s : configurations[c])
            rig.set (s.id, s.value);

        juce::AudioBuffer<float> buffer (4, rig.blockSize);
        juce::MidiBuffer midi;
        // Reserving MIDI storage up front keeps addEvent in the counted blocks from growing the
        // buffer.
        midi.ensureSize (4096);

        auto runBlock = [&] (int block)
        {
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < rig.blockSize; ++i)
                    buffer.setSample (ch, i, 0.3f * (float) std::sin (0.01 * (i + block * rig.blockSize) * (ch + 1)));
            midi.clear();
            if (block % 4 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + block % 30, (juce::uint8) 90), 10);
            if (block % 4 == 2)
                midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (block - 2) % 30), 20);
            if (block % 7 == 0)
                rig.processor.testImpulseRequested = true;
            rig.processor.processBlock (buffer, midi);
        };

        for (int block = 0; block < 16; ++block)
            runBlock (block);

        ScopedAllocationCounter counter;
        for (int block = 16; block < 200; ++block)
            runBlock (block);
        EXPECT_EQ (counter.allocations(), 0u);
    }
}

// 10^4 blocks of 64 samples with a new combination of effect, routing, LFO waveform and time
// unit every three blocks (all 9 x 4 x 13 x 7), other parameters moving on every block and
// notes, controllers, pitch bends, clock and SysEx arriving: processBlock neither allocates
// nor takes a lock or waits. The parameter changes are made between blocks (as a host's
// other threads would); only the processor's own work is counted.
TEST (AudioPath, TenThousandBlocksOfEveryCombinationNeitherAllocateNorLock)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation and lock counting are off in sanitizer builds";

    // 64-sample blocks, so 10,032 blocks are about 13 seconds of audio at 48 kHz.
    ProcessorRig rig (48000.0, 64);
    rig.processor.outputProbeLeft.enabled = true;
    rig.processor.outputProbeRight.enabled = true;
    rig.processor.lfoProbeLeft.enabled = true;
    rig.processor.lfoProbeRight.enabled = true;
    rig.processor.pitchProbe.enabled = true;
    rig.processor.ducker.levelProbe.enabled = true;
    rig.processor.ducker.gainProbe.enabled = true;
    rig.set ("timeModAmt", 20.0f);
    rig.set ("amAmount", 0.5f);
    rig.set ("duckAmt", 0.5f);
    rig.set ("Saturation", 0.7f);

    auto& tree = rig.processor.parameters;
    // choose writes a choice index only when the normalised value differs, so a block where the
    // combination is unchanged sends no notification.
    auto choose = [&] (const char* id, int index)
    {
        auto* param = tree.getParameter (id);
        const float value = param->convertTo0to1 ((float) index);
        if (param->getValue() != value)
            param->setValueNotifyingHost (value);
    };
    juce::RangedAudioParameter* moving[] = { tree.getParameter ("feedback"), tree.getParameter ("drywet"),
                                             tree.getParameter ("xtalk"),    tree.getParameter ("speedHz"),
                                             tree.getParameter ("LPF"),      tree.getParameter ("midiImp") };
    for (auto* param : moving)
        ASSERT_NE (param, nullptr);

    juce::AudioBuffer<float> buffer (rig.numChannels(), 64);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random random (7);
    const juce::uint8 sysex[] = { 0x7e, 0x7f, 0x06, 0x01 };

    std::size_t allocations = 0, locks = 0;
    constexpr int warmUp = 32, blocks = 10000;
    for (int b = 0; b < warmUp + blocks; ++b)
    {
        // Each combination holds for three blocks, and the mixed-radix digits cover all 9 x 4 x 13
        // x 7 = 3276 of them in 9828 blocks. For example, b = 1500 gives combination 500: FxType
        // 5, routing 3, shape 0, time unit 1.
        const int combination = b / 3;
        choose ("FxType", combination % 9);
        choose ("FxRouting", combination / 9 % 4);
        choose ("shape", combination / 36 % 13);
        choose ("timeUnit", combination / 468 % 7);
        // One of the six moving parameters gets a new random value each block, so each one changes
        // every sixth block.
        moving[b % 6]->setValueNotifyingHost (random.nextFloat());

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < 64; ++i)
                buffer.setSample (ch, i, 0.5f * random.nextFloat() - 0.25f);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + b % 48, (juce::uint8) 100), random.nextInt (64));
        // The note-off targets 36 + (b - 1) % 48, the note started one block before.
        midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (b + 47) % 48), random.nextInt (64));
        midi.addEvent (juce::MidiMessage::controllerEvent (1, b % 120, b % 128), random.nextInt (64));
        midi.addEvent (juce::MidiMessage::pitchWheel (1, (b * 97) % 16384), random.nextInt (64));
        midi.addEvent (juce::MidiMessage::midiClock(), random.nextInt (64));
        if (b % 16 == 0)
            midi.addEvent (juce::MidiMessage::createSysExMessage (sysex, (int) sizeof (sysex)), 5);

        // Only processBlock sits inside the counter, so the parameter and MIDI setup above is not
        // counted.
        ScopedAllocationCounter counter;
        rig.processor.processBlock (buffer, midi);
        // The first 32 blocks still run through the counter, but their counts are dropped as
        // warm-up.
        if (b >= warmUp)
        {
            allocations += counter.allocations();
            locks += counter.locks();
        }
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (locks, 0u);
}

// Both rates are prepared fresh with 0.5 at every input, so every output sample up to the settled
// value follows the fade-in ramp.
TEST (AudioPath, FreshProcessorFadesInFromSilenceOverFiveMs)
{
    // Nothing has changed before the first preparation, so every mixer gain ramps up from 0
    // over floor (0.005 * rate) samples: the output is the dry gain's ramp towards
    // sqrt (1 - 0.5) times the input. The delay time would glide up from 0 s at the very
    // first start; without glide the echo is 500 ms away and the wet path stays silent.
    struct Case
    {
        double rate;
        int steps;
    };
    for (const auto& c : { Case { 44100.0, 220 }, Case { 48000.0, 239 } })
    {
        SCOPED_TRACE (c.rate);
        ProcessorRig rig (c.rate, 512);
        rig.set ("timeSmoothing", 0.0f); // after preparation: reaches the stages with the first block
        const auto& out = rig.run (512,
                                   [] (auto& b)
                                   {
                                       for (int ch = 0; ch < b.getNumChannels(); ++ch)
                                           juce::FloatVectorOperations::fill (b.getWritePointer (ch), 0.5f, b.getNumSamples());
                                   });

        // settled is the 0.5 input times the dry gain sqrt(0.5), about 0.354.
        const double settled = 0.5 * std::sqrt (0.5);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 512; ++k)
            {
                // The ramp's sample k reaches (k + 1) / steps of the settled level. At 44100 Hz, k
                // = 109 gives 110 / 220, half of it, about 0.177.
                const double expected = k < c.steps ? settled * (k + 1) / c.steps : settled;
                ASSERT_NEAR (out.getSample (ch, k), expected, 2e-6) << "channel " << ch << ", sample " << k;
            }
    }
}

// Transport, tap tempo, MIDI triggers, modulation and ducking through the whole processor.

#include "tests/processor/ProcessorFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ProcessorInternals.h"

#include <cmath>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

namespace
{
// A play head that returns no position at all when provide is false, and otherwise whatever the
// test has set in info, so one object can act as each kind of host.
struct TestPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        // An empty Optional stands for a host that has a play head but gives no position; the test
        // below expects the 120 BPM default in that case.
        if (! provide)
            return {};
        return info;
    }

    bool provide = true;
    PositionInfo info;
};

// Reads the parameter's current value in its own units (not 0 to 1). The returned pointer is
// dereferenced directly, so id must name an existing parameter.
float raw (ProcessorRig& rig, const char* id)
{
    return rig.processor.parameters.getRawParameterValue (id)->load();
}

// The value the "timeMS" parameter stores for a measured interval (snapped to its 0.5 ms step).
float snappedMs (ProcessorRig& rig, double samples)
{
    auto* param = rig.processor.parameters.getParameter ("timeMS");
    // Converts samples to ms, then takes a round trip through the normalised range. The result
    // matches what the parameter holds once set; for example, 4844 samples at 48 kHz are about
    // 100.92 ms before snapping.
    return param->convertFrom0to1 (param->convertTo0to1 ((float) (samples * 1000.0 / rig.sampleRate)));
}

juce::MidiBuffer noteOnAt (int position, int note = 60, juce::uint8 velocity = 100)
{
    // A buffer with a single note-on on channel 1 at sample offset position.
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), position);
    return midi;
}
} // namespace

TEST (Transport, DefaultsWithoutPlayHeadAndHostFieldsWithOne)
{
    GloamweaverAudioProcessor processor;
    // Returns the defaults that the processor falls back on when there is no play head.
    const auto defaults = internals (processor).retriveAudioPositionInfo (nullptr);
    EXPECT_EQ (defaults.bpm, 120.0);
    EXPECT_EQ (defaults.timeSigNumerator, 4);
    EXPECT_EQ (defaults.timeSigDenominator, 4);
    EXPECT_EQ (defaults.ppqPosition, 0.0);
    // The default frame rate is 24 fps with pull-down.
    EXPECT_EQ (defaults.frameRate.getBaseRate(), 24);
    EXPECT_TRUE (defaults.frameRate.isPullDown());
    EXPECT_FALSE (defaults.isPlaying);

    TestPlayHead head;
    head.provide = false;
    EXPECT_EQ (internals (processor).retriveAudioPositionInfo (&head).bpm, 120.0);

    head.provide = true;
    head.info.setBpm (93.5);
    head.info.setPpqPosition (17.25);
    head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    head.info.setTimeInSamples (12345);
    head.info.setTimeInSeconds (0.25);
    head.info.setPpqPositionOfLastBarStart (14.0);
    head.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { 8.0, 24.0 });
    head.info.setIsPlaying (true);
    head.info.setIsLooping (true);
    // Every field the play head sets is expected back unchanged, and isRecording, which it never
    // sets, stays false.
    const auto info = internals (processor).retriveAudioPositionInfo (&head);
    EXPECT_EQ (info.bpm, 93.5);
    EXPECT_EQ (info.ppqPosition, 17.25);
    EXPECT_EQ (info.timeSigNumerator, 7);
    EXPECT_EQ (info.timeSigDenominator, 8);
    EXPECT_EQ (info.timeInSamples, 12345);
    EXPECT_EQ (info.timeInSeconds, 0.25);
    EXPECT_EQ (info.ppqPositionOfLastBarStart, 14.0);
    EXPECT_EQ (info.ppqLoopStart, 8.0);
    EXPECT_EQ (info.ppqLoopEnd, 24.0);
    EXPECT_TRUE (info.isPlaying);
    EXPECT_TRUE (info.isLooping);
    EXPECT_FALSE (info.isRecording);

    // A host that gives only a tempo leaves the other fields at their defaults.
    TestPlayHead tempoOnly;
    // provide keeps its default of true here, so the host answers but gives only a tempo.
    tempoOnly.info.setBpm (140.0);
    const auto partial = internals (processor).retriveAudioPositionInfo (&tempoOnly);
    EXPECT_EQ (partial.bpm, 140.0);
    EXPECT_EQ (partial.timeSigNumerator, 4);
    EXPECT_EQ (partial.ppqPosition, 0.0);
}

// Tap-button taps land before blocks k = 2, m = 10 and p = 15, with blockSize 256. The block of
// the opening tap adds nothing to the count, so the first interval is (10 - 2 - 1) * 256 = 1792
// samples. The second is a full (15 - 10) * 256 = 1280 samples, because the window is already
// open.
TEST (TapTempo, ButtonTapsInBlocksKMAndP)
{
    ProcessorRig rig;
    rig.set ("timeUnit", valueOf (Unit::bpm)); // "BPM": a tap switches to "ms"
    const int k = 2, m = 10, p = 15;

    // The loop runs up to and including block p, so the third tap is consumed before the checks
    // after it.
    for (int block = 0; block <= p; ++block)
    {
        // The request is raised before the block runs; the processor consumes it during that block
        // and clears it, which the last check confirms.
        if (block == k || block == m || block == p)
            rig.processor.tapRequested = true;
        rig.runSilence (rig.blockSize);

        if (block == k)
        {
            EXPECT_TRUE (rig.processor.isTapping());
            EXPECT_EQ (raw (rig, "timeUnit"), valueOf (Unit::bpm)) << "the opening tap sets nothing";
        }
        if (block == m)
        {
            EXPECT_EQ (raw (rig, "timeUnit"), valueOf (Unit::milliseconds));
            // 1792 samples at 48 kHz are about 37.3 ms.
            EXPECT_EQ (raw (rig, "timeMS"), snappedMs (rig, (m - k - 1) * rig.blockSize));
        }
    }
    // 1280 samples are about 26.7 ms.
    EXPECT_EQ (raw (rig, "timeMS"), snappedMs (rig, (p - m) * rig.blockSize));
    EXPECT_FALSE (rig.processor.tapRequested.load());
}

TEST (TapTempo, WindowClosesAfterFiveSeconds)
{
    ProcessorRig rig;
    rig.processor.tapRequested = true;
    rig.runSilence (rig.blockSize);
    EXPECT_TRUE (rig.processor.isTapping());

    // (int) 240000 / 256 + 1 = 937 + 1 = 938 blocks, which is 240128 samples, just past five
    // seconds.
    const int blocksInFiveSeconds = (int) (5.0 * rig.sampleRate) / rig.blockSize + 1;
    for (int i = 0; i < blocksInFiveSeconds; ++i)
        rig.runSilence (rig.blockSize);
    EXPECT_FALSE (rig.processor.isTapping());

    // The next press starts a new pair and sets nothing.
    rig.processor.tapRequested = true;
    rig.runSilence (rig.blockSize);
    EXPECT_TRUE (rig.processor.isTapping());
    // timeMS is still at 500, so the opening tap of the new pair wrote nothing.
    EXPECT_EQ (raw (rig, "timeMS"), 500.0f);
}

TEST (TapTempo, MidiTapsAreMeasuredToTheSample)
{
    ProcessorRig rig;
    // MIDI note-ons act as taps.
    rig.set ("midiTap", 1.0f);
    rig.set ("timeUnit", valueOf (Unit::meters)); // "Meters": the first measured tap switches to "ms"

    // The first note opens the window, the second starts a measured interval, the third ends it.
    const int interval = (int) (0.3 * rig.sampleRate); // 14400 samples
    const int firstNote = 100;
    // Note-ons at samples 100, 5100 and 19500.
    const std::vector<int> notes { firstNote, firstNote + 5000, firstNote + 5000 + interval };

    std::vector<float> measured;
    // The loop runs until a block past the last note, so the block holding sample 19500 (block 76,
    // offset 44) is processed.
    for (int start = 0; start < notes.back() + rig.blockSize; start += rig.blockSize)
    {
        juce::MidiBuffer midi;
        // Each note goes into the block whose span holds it, at its offset within that block.
        for (int t : notes)
            if (t >= start && t < start + rig.blockSize)
                midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), t - start);
        // A velocity-0 note-on is a note-off, never a tap.
        if (start == 20 * rig.blockSize)
            midi.addEvent (juce::MidiMessage::noteOn (1, 65, (juce::uint8) 0), 3);

        // The tap button is ignored while MIDI taps are on and a window is open.
        if (start == 30 * rig.blockSize)
            rig.processor.tapRequested = true;

        const float before = raw (rig, "timeMS");
        rig.run (
            rig.blockSize, [] (auto&) {}, midi);
        // Only blocks that change timeMS are recorded, so the note-off and the ignored button
        // press must add no entries.
        if (raw (rig, "timeMS") != before)
            measured.push_back (raw (rig, "timeMS"));
    }

    // The window opens at sample 100 of block 0, which adds nothing to the count, so the first
    // interval misses the 256 - 100 samples after that note: 5000 - 156 = 4844 samples.
    ASSERT_EQ (measured.size(), 2u);
    EXPECT_EQ (measured[0], snappedMs (rig, 4844));
    // 14400 samples at 48 kHz are exactly 300 ms, measured to the sample.
    EXPECT_EQ (measured[1], 300.0f);
    EXPECT_EQ (raw (rig, "timeUnit"), valueOf (Unit::milliseconds));
}

TEST (MidiTriggers, TestImpulseAddsTheNoteVelocity)
{
    ProcessorRig rig;
    rig.set ("midiImp", 1.0f);
    rig.set ("drywet", 0.0f); // dry gain 1: the output shows the input as it was after the impulse
    rig.warmUp();

    auto& out = rig.run (
        rig.blockSize, [] (auto&) {}, noteOnAt (10, 60, 127));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (out.getSample (ch, 10), 1.0f, 1e-5f);
        EXPECT_NEAR (out.getSample (ch, 9), 0.0f, 1e-6f);
    }

    // With glide on, an overlapping note is announced with the legato velocity of 1/127.
    auto& legato = rig.run (
        rig.blockSize, [] (auto&) {}, noteOnAt (20, 64, 127));
    EXPECT_NEAR (legato.getSample (0, 20), 1.0f / 127.0f, 1e-5f);
}

TEST (Modulation, BpmUnitFollowsTheHostTempo)
{
    ProcessorRig rig;
    TestPlayHead head;
    // Cleared before the test ends, because head is declared after rig and is destroyed first.
    rig.processor.setPlayHead (&head);
    rig.set ("timeUnit", valueOf (Unit::bpm));
    rig.set ("timeBPM", 13.0f); // "1/4"
    // With no smoothing, the delay time reaches the new value within the warm-up blocks.
    rig.set ("timeSmoothing", 0.0f);

    struct Case
    {
        double bpm;
        double seconds;
    };
    // A quarter note lasts 60 / bpm seconds: 100 BPM gives 0.6 s, 150 gives 0.4 s and 120 gives
    // 0.5 s.
    for (const auto& c : { Case { 100.0, 0.6 }, Case { 150.0, 0.4 }, Case { 120.0, 0.5 } })
    {
        SCOPED_TRACE (c.bpm);
        head.info.setBpm (c.bpm);
        rig.warmUp (2);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (internals (rig.processor).delayTimeBuffer.getSample (ch, rig.blockSize - 1), c.seconds, 1e-9);
    }
    rig.processor.setPlayHead (nullptr);
}

TEST (Modulation, SineLfoSwingsTheDelayTimeByTheModAmount)
{
    ProcessorRig rig;
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("timeMS", 100.0f);
    rig.set ("timeModAmt", 10.0f); // ten steps of 1 ms at the LFO's peak
    rig.set ("speedHz", 2.0f);
    rig.warmUp (40);

    double lowest = 1e9, highest = -1e9;
    // One second of blocks, 48000 / 256 = 187, covers about two cycles at 2 Hz, so both extremes
    // are reached.
    for (int block = 0; block < (int) rig.sampleRate / rig.blockSize; ++block)
    {
        rig.runSilence (rig.blockSize);
        for (int i = 0; i < rig.blockSize; ++i)
        {
            lowest = std::min (lowest, internals (rig.processor).delayTimeBuffer.getSample (0, i));
            highest = std::max (highest, internals (rig.processor).delayTimeBuffer.getSample (0, i));
        }
    }
    // The swing goes only upward from the set time: 100 ms at the LFO's trough, 110 ms at its
    // peak.
    EXPECT_NEAR (lowest, 0.100, 1e-5);
    EXPECT_NEAR (highest, 0.110, 1e-5);
}

TEST (Modulation, LfoProbesReportTheSineCentreWithAndWithoutTheWindow)
{
    // The LFO probes read the sine LFO over each block whether or not the amplitude window
    // also reads the phases. Expected: the centre of 0.5 sin (2 pi x) + 0.5 over the block's
    // phases, x = i f / sr -+ "phaseDelta" / 2 (the first sample of the stream at phase 0).
    for (const bool window : { false, true })
    {
        SCOPED_TRACE (window ? "window on" : "window off");
        ProcessorRig rig;
        rig.set ("speedHz", 7.0f);
        rig.set ("phaseDelta", 0.5f);
        rig.set ("amAmount", window ? 0.5f : 0.0f);
        // Preparing again makes speed and phase offset settled from sample 0.
        rig.processor.prepareToPlay (rig.sampleRate, rig.blockSize); // settled speed and offset from sample 0
        ASSERT_EQ (internals (rig.processor).amWindow.isActive(), window);
        rig.processor.lfoProbeLeft.enabled = true;
        rig.processor.lfoProbeRight.enabled = true;

        for (int block = 0; block < 6; ++block)
        {
            rig.runSilence (rig.blockSize);

            for (const int channel : { 0, 1 })
            {
                double lowest = 1.0, highest = 0.0;
                // i counts samples across the whole stream, not within the block.
                for (int i = block * rig.blockSize; i < (block + 1) * rig.blockSize; ++i)
                {
                    // Sample 0 sits at phase 0 on both channels. Every later sample is shifted by
                    // -0.25 on the left and +0.25 on the right; for example, i = 256 gives 256 * 7
                    // / 48000 = 0.0373, then -0.2127 on the left.
                    const double x = i == 0 ? 0.0 : i * 7.0 / rig.sampleRate + (channel == 0 ? -0.25 : 0.25);
                    const double value = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * x) + 0.5;
                    lowest = std::min (lowest, value);
                    highest = std::max (highest, value);
                }
                const auto& probe = channel == 0 ? rig.processor.lfoProbeLeft : rig.processor.lfoProbeRight;
                // The probe is compared with the midpoint of the block's lowest and highest
                // values, not with their mean.
                EXPECT_NEAR (probe.get(), 0.5 * (lowest + highest), 1e-9) << "block " << block << " channel " << channel;
            }
        }
    }
}

TEST (Modulation, DuckerLowersTheWetSoundUnderALoudSidechain)
{
    // Measures the left output over blocks 50 to 99 only, after the echoes and the ducker have
    // built up. It returns the root of the sum of squares, which is comparable between calls
    // because every call counts the same number of samples.
    auto wetLevel = [] (bool sidechainBus, bool loudSidechain, float amount)
    {
        ProcessorRig rig;
        rig.set ("drywet", 1.0f);
        rig.set ("timeSmoothing", 0.0f);
        rig.set ("timeMS", 10.0f);
        rig.set ("threshold", -30.0f);
        rig.set ("duckAmt", amount);
        rig.set ("duckSide", sidechainBus ? 1.0f : 0.0f);
        // Seeded the same in every call, so calls with the same loudSidechain feed the same noise.
        juce::Random random (9);
        float sumOfSquares = 0.0f;
        for (int block = 0; block < 100; ++block)
        {
            auto& out = rig.run (rig.blockSize,
                                 [&] (auto& b)
                                 {
                                     for (int i = 0; i < b.getNumSamples(); ++i)
                                     {
                                         const float music = 0.3f * (random.nextFloat() - 0.5f);
                                         b.setSample (0, i, music);
                                         b.setSample (1, i, music);
                                         // Channel 2 carries the side-chain signal, either loud
                                         // noise or silence; channel 3 stays silent.
                                         b.setSample (2, i, loudSidechain ? 0.8f * (random.nextFloat() - 0.5f) : 0.0f);
                                         b.setSample (3, i, 0.0f);
                                     }
                                 });
            if (block >= 50)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    sumOfSquares += out.getSample (0, i) * out.getSample (0, i);
        }
        return std::sqrt (sumOfSquares);
    };

    // From the "Sidechain" bus: a loud side-chain ducks, a silent one does not.
    EXPECT_LT (wetLevel (true, true, 1.0f), 0.5f * wetLevel (true, false, 1.0f));
    // From the main input: the input itself ducks its own echoes.
    EXPECT_LT (wetLevel (false, false, 1.0f), 0.5f * wetLevel (false, false, 0.0f));
}

TEST (Modulation, EveryWaveformRunsWithoutAllocating)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    // Runs shapes 0 to 12, each in a fresh rig.
    for (int shape = 0; shape < 13; ++shape)
    {
        SCOPED_TRACE (shape);
        ProcessorRig rig;
        rig.set ("shape", (float) shape);
        rig.set ("timeModAmt", 50.0f);
        rig.set ("speedHz", 7.0f);
        rig.set ("amAmount", 0.7f);
        rig.set ("duckAmt", 0.5f);
        // Every probe is enabled, so their write paths are counted too.
        rig.processor.lfoProbeLeft.enabled = true;
        rig.processor.lfoProbeRight.enabled = true;
        rig.processor.pitchProbe.enabled = true;
        rig.processor.ducker.levelProbe.enabled = true;
        rig.processor.ducker.gainProbe.enabled = true;

        auto fill = [] (auto& b)
        {
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.setSample (ch, i, 0.2f * (float) std::sin (0.05 * i * (ch + 1)));
        };
        // Eight blocks run before counting starts, so any allocation on the first blocks falls
        // outside the counted span.
        for (int i = 0; i < 8; ++i)
            rig.run (rig.blockSize, fill);

        // The buffer is sized and the MidiBuffer built before the counter starts. The loop calls
        // processBlock directly, so only the processor's own work is counted.
        rig.buffer.setSize (rig.numChannels(), rig.blockSize);
        juce::MidiBuffer midi;
        ScopedAllocationCounter counter;
        for (int i = 0; i < 100; ++i)
        {
            fill (rig.buffer);
            rig.processor.processBlock (rig.buffer, midi);
        }
        EXPECT_EQ (counter.allocations(), 0u);
        // The left LFO probe stays within 0 to 1 for every shape.
        EXPECT_GE (rig.processor.lfoProbeLeft.get(), 0.0);
        EXPECT_LE (rig.processor.lfoProbeLeft.get(), 1.0);
    }
}

/*
 * Checks that a parameter change reaches a listener attached through ParameterHandover only when
 * dispatchPending runs, not on the thread that wrote it. Pending writes to one parameter merge
 * into a single call with the last value. Calls go out in parameter creation order, and within one
 * parameter in attach order. dispatchPending returns 1 for one changed parameter with one listener
 * and 0 when nothing is pending. Further tests drive the whole processor to show that a change
 * takes effect at the next processBlock, and that concurrent writers and an audio thread produce
 * only finite output.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/support/ProcessorInternals.h"

#include <thread>
#include <vector>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

namespace
{
// Records every dispatch it receives, with the thread it arrived on.
struct RecordingStage : public juce::AudioProcessorValueTreeState::Listener
{
    // One record per delivered change, kept with the id of the thread that delivered it.
    struct Call
    {
        juce::String id;
        float value;
        std::thread::id thread;
    };

    // Appends to an unlocked vector, so these tests dispatch and read the calls on one thread.
    void parameterChanged (const juce::String& id, float value) override
    {
        calls.push_back ({ id, value, std::this_thread::get_id() });
    }

    std::vector<Call> calls;
};

// Converts from the parameter's own units to 0..1, snapping on the way, and writes the result the
// way a host would, so that tree listeners are notified.
void setDenormalised (GloamweaverAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace

TEST (ParameterHandover, DeliversAtTheNextDispatchNotBefore)
{
    GloamweaverAudioProcessor processor;
    ParameterHandover handover (processor.parameters);
    RecordingStage stage;
    handover.attach ("feedback", stage);

    // The write happens here, on the test thread; the stage must stay empty until a dispatch.
    setDenormalised (processor, "feedback", 0.75f);
    EXPECT_TRUE (stage.calls.empty()) << "the stage must not be called on the writer's thread";

    // 0.75 lies on feedback's 0.001 grid, so it survives the round trip through 0..1 exactly.
    EXPECT_EQ (handover.dispatchPending(), 1);
    ASSERT_EQ (stage.calls.size(), 1u);
    EXPECT_EQ (stage.calls[0].id, "feedback");
    EXPECT_FLOAT_EQ (stage.calls[0].value, 0.75f);
}

TEST (ParameterHandover, NothingChangedDispatchesNothing)
{
    GloamweaverAudioProcessor processor;
    ParameterHandover handover (processor.parameters);
    RecordingStage stage;
    handover.attach ("feedback", stage);

    // With nothing written, a dispatch delivers nothing. After one write and one dispatch a second
    // dispatch also returns 0, so each change is delivered once.
    EXPECT_EQ (handover.dispatchPending(), 0);
    setDenormalised (processor, "feedback", 0.5f);
    handover.dispatchPending();
    EXPECT_EQ (handover.dispatchPending(), 0);
    EXPECT_EQ (stage.calls.size(), 1u);
}

TEST (ParameterHandover, ManyWritesGiveOneDispatchOfTheLastValue)
{
    GloamweaverAudioProcessor processor;
    ParameterHandover handover (processor.parameters);
    RecordingStage stage;
    handover.attach ("timeMS", stage);

    // timeMS snaps to steps of 0.5, so 1234.5 arrives unchanged; the three earlier writes are
    // dropped, not queued.
    for (float ms : { 10.0f, 20.0f, 30.0f, 1234.5f })
        setDenormalised (processor, "timeMS", ms);

    EXPECT_EQ (handover.dispatchPending(), 1);
    ASSERT_EQ (stage.calls.size(), 1u);
    EXPECT_FLOAT_EQ (stage.calls[0].value, 1234.5f);
}

TEST (ParameterHandover, DispatchFollowsCreationOrderThenRegistrationOrder)
{
    GloamweaverAudioProcessor processor;
    std::vector<juce::String> order;

    struct Tap : juce::AudioProcessorValueTreeState::Listener
    {
        Tap (std::vector<juce::String>& o, const char* w)
            : order (o),
              who (w)
        {
        }
        void parameterChanged (const juce::String& id, float) override { order.push_back (juce::String (who) + ":" + id); }
        std::vector<juce::String>& order;
        const char* who;
    };

    // Listener a watches voicesteal and timeUnit, and b watches timeUnit and drywet; for timeUnit,
    // a is attached before b.
    Tap a (order, "a"), b (order, "b");
    ParameterHandover handover (processor.parameters);
    handover.attach ("voicesteal", a);
    handover.attach ("timeUnit", a);
    handover.attach ("timeUnit", b);
    handover.attach ("drywet", b);

    // Written in reverse of creation order.
    setDenormalised (processor, "voicesteal", 2.0f);
    // valueOf gives the choice index of the unit, the form the timeUnit parameter takes.
    setDenormalised (processor, "timeUnit", valueOf (Unit::noteNumber));
    setDenormalised (processor, "drywet", 0.75f);
    handover.dispatchPending();

    // drywet, timeUnit and voicesteal are rows 0, 10 and 45 of the catalogue, so creation order
    // decides between parameters regardless of write order.
    const std::vector<juce::String> expected { "b:drywet", "a:timeUnit", "b:timeUnit", "a:voicesteal" };
    EXPECT_EQ (order, expected);
}

// Through the whole processor: a change reaches its stage at the next processed block.
TEST (ParameterHandover, ProcessorAppliesChangesAtTheNextBlock)
{
    GloamweaverAudioProcessor processor;
    // A first silent block after prepareToPlay runs any pending setup, so that only the timeUnit
    // change below is still pending.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (4, 256);
    juce::MidiBuffer midi;
    buffer.clear();
    processor.processBlock (buffer, midi);

    setDenormalised (processor, "timeUnit", valueOf (Unit::midi));
    // timeUnit's default index 2 is milliseconds.
    EXPECT_EQ (internals (processor).timeComputerAdapter.currentUnit, Unit::milliseconds)
        << "changed before the block: not yet applied";

    buffer.clear();
    processor.processBlock (buffer, midi);
    EXPECT_EQ (internals (processor).timeComputerAdapter.currentUnit, Unit::midi);
}

// Two threads change parameters while a third processes blocks. Run under ThreadSanitizer
// by the test command; in a normal build it still checks that nothing crashes or leaks NaN.
TEST (ProcessorThreads, WritersAndAudioThreadRunConcurrently)
{
    GloamweaverAudioProcessor processor;
    processor.prepareToPlay (48000.0, 128);

    // The writers clear running once both have joined; the audio thread only reads it.
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // Written only by the audio thread and read after audio.join(), which orders the two accesses.
    bool finite = true;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (4, 128);
            juce::MidiBuffer midi;
            // Keeps going until the writers are done and at least 200 blocks have run, so the
            // count check below holds even when the writers finish early.
            while (running.load() || blocks.load() < 200)
            {
                // Input is a 0.5 impulse every 32 samples on every channel, refilled each block
                // because processBlock overwrites the buffer.
                for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, (i % 32 == 0) ? 0.5f : 0.0f);
                processor.processBlock (buffer, midi);
                // Only the first two channels, the outputs, are checked for NaN or infinity.
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        finite = finite && std::isfinite (buffer.getSample (ch, i));
                ++blocks;
            }
        });

    // Each of 3000 rounds writes a random normalised value to every id in its list, so choice
    // parameters such as timeUnit and shape land on any index.
    auto writer = [&] (std::vector<const char*> ids, unsigned seed)
    {
        juce::Random random ((juce::int64) seed);
        for (int i = 0; i < 3000; ++i)
            for (auto* id : ids)
                processor.parameters.getParameter (id)->setValueNotifyingHost (random.nextFloat());
    };

    // The two lists share no id, so each parameter has one writer while both threads and the audio
    // thread run.
    std::thread first (writer, std::vector<const char*> { "feedback", "timeMS", "timeUnit", "drywet", "width", "FxRouting" }, 1u);
    std::thread second (
        writer, std::vector<const char*> { "timeSmoothing", "speedHz", "shape", "duckAmt", "interpolation", "xtalk" }, 2u);
    first.join();
    second.join();
    running = false;
    audio.join();

    EXPECT_GE (blocks.load(), 200);
    EXPECT_TRUE (finite);
}

#include "tests/processor/ProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

#include <thread>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

namespace
{
// The smallest processor with a parameter tree: one parameter and one listener that does
// nothing, so that a gesture on it costs exactly what JUCE itself locks to notify.
struct BareProcessor : public juce::AudioProcessor,
                       private juce::AudioProcessorValueTreeState::Listener
{
    BareProcessor()
        : tree (*this, nullptr, "BARE", { std::make_unique<juce::AudioParameterFloat> ("p", "p", 0.0f, 1.0f, 0.0f) })
    {
        tree.addParameterListener ("p", this);
    }
    ~BareProcessor() override { tree.removeParameterListener ("p", this); }

    void parameterChanged (const juce::String&, float) override {}
    const juce::String getName() const override { return "Bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState tree;
};

struct Cost
{
    std::size_t allocations = 0, locks = 0;
};

// What fn costs when run on a thread of its own, as the audio thread is (not the message thread).
template <typename Fn>
Cost onAnotherThread (Fn&& fn)
{
    Cost cost;
    std::thread thread (
        [&]
        {
            ScopedAllocationCounter counter;
            fn();
            cost = { counter.allocations(), counter.locks() };
        });
    thread.join();
    return cost;
}
} // namespace

// Tap tempo and the panic reset set parameters on the audio thread, as one gesture each. JUCE
// locks its listener lists to notify a parameter's listeners (four locks a gesture in JUCE 7),
// which a parameter set on the audio thread cannot avoid; on top of that the processor must
// take no lock and allocate nothing (asking the MessageManager whether this is its thread, for
// one, locks a mutex). So a block that carries a tap (one gesture: "timeMS")
// costs exactly the locks of one gesture on a bare parameter, and a block that carries a panic
// ("feedback" and "Saturation") those of two.
TEST (AudioPath, TapTempoAndPanicLockOnlyWhereJuceNotifiesListeners)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation and lock counting are off in sanitizer builds";

    BareProcessor bare;
    auto* bareParameter = bare.tree.getParameter ("p");
    const auto gesture = onAnotherThread (
        [&]
        {
            bareParameter->beginChangeGesture();
            bareParameter->setValueNotifyingHost (0.3f);
            bareParameter->endChangeGesture();
        });
    EXPECT_EQ (gesture.allocations, 0u);

    ProcessorRig rig (48000.0, 64);
    rig.set ("timeUnit", valueOf (Unit::milliseconds)); // already ms: a tap changes "timeMS" alone
    rig.set ("midiTap", 1.0f);
    rig.set ("feedback", 0.6f);
    rig.set ("Saturation", 0.7f);
    rig.warmUp();

    juce::AudioBuffer<float> buffer (rig.numChannels(), 64);
    juce::MidiBuffer tap, none;
    tap.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
    none.ensureSize (64);
    auto block = [&] (juce::MidiBuffer& midi)
    {
        buffer.clear();
        rig.processor.processBlock (buffer, midi);
    };

    auto* timeMS = rig.processor.parameters.getParameter ("timeMS");
    const float timeBefore = timeMS->getValue();

    block (tap); // opens the tap window
    for (int b = 0; b < 20; ++b)
        block (none);
    const auto tapCost = onAnotherThread ([&] { block (tap); });

    EXPECT_NE (timeMS->getValue(), timeBefore) << "the second tap sets the delay time";
    EXPECT_EQ (tapCost.allocations, 0u);
    EXPECT_EQ (tapCost.locks, gesture.locks) << "a tap block";

    rig.processor.scheduleReset (ResetType::panic);
    const auto panicCost = onAnotherThread ([&] { block (none); });

    EXPECT_EQ (rig.processor.parameters.getRawParameterValue ("feedback")->load(), 0.0f);
    EXPECT_EQ (rig.processor.parameters.getRawParameterValue ("Saturation")->load(), 0.0f);
    EXPECT_EQ (panicCost.allocations, 0u);
    EXPECT_EQ (panicCost.locks, 2 * gesture.locks) << "a panic block";
}

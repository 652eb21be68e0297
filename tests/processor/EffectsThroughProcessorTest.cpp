// Every effect of the slot in every routing, through the whole processor.

#include "ProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>

namespace
{
const char* routingNames[] = { "Before", "Feedback", "Fbk+Out", "After" };

// Noise bursts of varying level with gaps of silence, on the main input.
void fillBursts (juce::AudioBuffer<float>& b, juce::Random& random, int blockIndex)
{
    const bool on = (blockIndex / 40) % 3 != 2;
    const float level = (blockIndex / 40) % 4 == 0 ? 1.0f : 0.25f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, on ? level * (random.nextFloat() * 2.0f - 1.0f) : 0.0f);
}
} // namespace

// Feedback 2 with every effect at full amount: whatever runs away inside the loop, the
// output stays finite and within the safety clip for a minute of noise bursts.
TEST (EffectsThroughProcessor, RunawayFeedbackStaysBoundedForAMinute)
{
    constexpr double rate = 44100.0;
    constexpr int block = 512;
    const int blocksPerMinute = (int) (60.0 * rate) / block;

    for (int type = 0; type < 9; ++type)
        for (int routing = 0; routing < 4; ++routing)
        {
            SCOPED_TRACE (FxTopology::FxTypeChoices[type] + " / " + routingNames[routing]);
            ProcessorRig rig (rate, block);
            rig.set ("FxType", (float) type);
            rig.set ("FxRouting", (float) routing);
            rig.set ("Saturation", 1.0f);
            rig.set ("feedback", 2.0f);
            rig.set ("xtalk", 0.3f);
            rig.set ("timeMS", 37.0f);

            juce::Random random (type * 4 + routing);
            float peak = 0.0f;
            for (int b = 0; b < blocksPerMinute; ++b)
            {
                auto& out = rig.run (block, [&] (auto& buffer) { fillBursts (buffer, random, b); });
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto range = juce::FloatVectorOperations::findMinAndMax (out.getReadPointer (ch), block);
                    ASSERT_TRUE (std::isfinite (range.getStart()) && std::isfinite (range.getEnd())) << "block " << b;
                    peak = std::max ({ peak, std::abs (range.getStart()), std::abs (range.getEnd()) });
                }
            }
            EXPECT_LE (peak, 2.0f);
        }
}

TEST (EffectsThroughProcessor, NoEffectAllocatesInAnyRouting)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    for (int type = 0; type < 9; ++type)
        for (int routing = 0; routing < 4; ++routing)
        {
            SCOPED_TRACE (FxTopology::FxTypeChoices[type] + " / " + routingNames[routing]);
            ProcessorRig rig;
            rig.set ("FxType", (float) type);
            rig.set ("FxRouting", (float) routing);
            rig.set ("Saturation", 1.0f);
            rig.set ("feedback", 0.8f);
            rig.set ("HPF", 300.0f);
            rig.set ("LPF", 3000.0f);

            juce::Random random (1);
            for (int b = 0; b < 8; ++b)
                rig.run (rig.blockSize, [&] (auto& buffer) { fillBursts (buffer, random, b); });

            rig.buffer.setSize (rig.numChannels(), rig.blockSize);
            juce::MidiBuffer midi;
            auto* saturation = rig.processor.parameters.getParameter ("Saturation");
            ScopedAllocationCounter counter;
            for (int b = 0; b < 60; ++b)
            {
                fillBursts (rig.buffer, random, b);
                // An amount change mid-run exercises the effects' ramps too.
                if (b == 30)
                    saturation->setValueNotifyingHost (0.5f);
                rig.processor.processBlock (rig.buffer, midi);
            }
            EXPECT_EQ (counter.allocations(), 0u);
        }
}

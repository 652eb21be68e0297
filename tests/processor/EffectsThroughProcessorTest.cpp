// Every effect of the slot in every routing, through the whole processor.

#include "tests/processor/ProcessorFixture.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ProcessorInternals.h"

#include <cmath>
#include <limits>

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

// Largest magnitude of the first numSamples samples of both channels; infinity for a
// non-finite sample, so that a NaN fails every bound.
float peakOf (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = buffer.getSample (ch, i);
            peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : std::numeric_limits<float>::infinity();
        }
    return peak;
}

// Largest magnitude among the ring cells the last block wrote (input plus feedback),
// from the write position before that block; infinity for a non-finite cell.
float peakOfRingWrites (const StereoDelay& delay, int writePositionBefore, int numSamples)
{
    const auto& ring = delay.getRing();
    const int length = delay.getRingLength();
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < numSamples; ++k)
        {
            const auto x = ring.getSample (ch, (writePositionBefore + k) % length);
            peak = std::isfinite (x) ? std::max (peak, std::abs (x)) : std::numeric_limits<float>::infinity();
        }
    return peak;
}

bool savesTheLoop (int type, int routing)
{
    // Effects whose output has a ceiling, placed inside the loop.
    const bool saturating = type <= 3 || type == 5; // Tape, Bucket, Tube, Diode, Softclip
    return saturating && (routing == 1 || routing == 2);
}
} // namespace

// Feedback 2 for a minute of noise bursts, every effect at full amount in every routing,
// read before the final clip: the wet signal leaving the delay line and the slot (after
// the amplitude window and the ducker, both idle here) and every value written into the
// ring. Everything stays finite. Where a saturating effect sits in the loop, the loop
// stays bounded: its output has a ceiling C (the overdrive's makeup x pi / 2 at 0.43 for
// the tape, 1.31, and at 0.5 for the tube, 1.0; the diode's 0.05; the fold-back's peak,
// below 1), the filters behind it can raise a peak by at most the sum of the magnitudes
// of their impulse response (3.93 for the tape's 40 Hz Q 1.6 high-pass into its 15 kHz
// Q 0.8 low-pass at 44.1 kHz, the most of these effects), and a ring cell holds an input
// sample (up to 1) plus 2 x the crosstalk mix of two outputs: at most
// 1 + 2 x 1.31 x 3.93 = 11.3 (the tape reaches about 6.5). Elsewhere the design lets the
// loop grow (it has no limiter), up to where the ring refuses non-finite feedback.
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

            const bool bounded = savesTheLoop (type, routing);
            juce::Random random (type * 4 + routing);
            float wetPeak = 0.0f, ringPeak = 0.0f;
            for (int b = 0; b < blocksPerMinute; ++b)
            {
                const auto writePosition = internals (rig.processor).stereoDelay.getWritePosition();
                auto& out = rig.run (block, [&] (auto& buffer) { fillBursts (buffer, random, b); });
                ASSERT_LE (peakOf (out, block), 2.0f) << "block " << b;

                const auto wet = peakOf (internals (rig.processor).wetBuffer, block);
                const auto ring = peakOfRingWrites (internals (rig.processor).stereoDelay, writePosition, block);
                ASSERT_TRUE (std::isfinite (wet) && std::isfinite (ring)) << "block " << b;
                wetPeak = std::max (wetPeak, wet);
                ringPeak = std::max (ringPeak, ring);
            }

            if (bounded)
            {
                EXPECT_LE (wetPeak, 12.0f);
                EXPECT_LE (ringPeak, 12.0f);
            }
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

//==============================================================================
// At 32 kHz, "HPF" at 20000 Hz lies above half the rate. Moved there from 15000 Hz after
// audio has run, the slot's high-pass passes nothing, and silence in the input stays
// silence in the wet signal before the final clip, in "After" and in "Feedback".
TEST (EffectsThroughProcessor, HighPassMovedAboveHalfTheRateStaysSilent)
{
    for (const int routing : { 3, 1 })
    {
        SCOPED_TRACE (routingNames[routing]);
        ProcessorRig rig (32000.0, 256);
        rig.set ("FxRouting", (float) routing);
        rig.set ("feedback", 0.5f);
        rig.set ("timeMS", 50.0f);
        rig.set ("HPF", 15000.0f);

        juce::Random random (3);
        for (int b = 0; b < 125; ++b) // one second of noise fills the filter's memory
            rig.run (256, [&] (auto& buffer) { fillBursts (buffer, random, 0); });

        rig.set ("HPF", 20000.0f);
        float latePeak = 0.0f;
        for (int b = 0; b < 250; ++b) // two seconds of silence
        {
            rig.runSilence (256);
            const auto wet = peakOf (internals (rig.processor).wetBuffer, 256);
            ASSERT_LE (wet, 4.0f) << "block " << b;
            if (b >= 125)
                latePeak = std::max (latePeak, wet);
        }
        EXPECT_EQ (latePeak, 0.0f);
    }
}

//==============================================================================
// One NaN, one +inf or a burst of 100 NaN at the input, then ten seconds of silence (which
// must end in silence at the output), then a burst of noise: the burst echoes, with every effect (at amount 0.5, where even the
// gate lets most of the burst through) in every routing. Before the fix a bad sample in
// "Before" stayed in the effect's memory and the wet path was silent for good.
namespace
{
struct Poison
{
    const char* name;
    float value;
    int count;
};

const Poison poisons[] = { { "one NaN", std::numeric_limits<float>::quiet_NaN(), 1 },
                           { "one +inf", std::numeric_limits<float>::infinity(), 1 },
                           { "100 NaN", std::numeric_limits<float>::quiet_NaN(), 100 } };
} // namespace

TEST (EffectsThroughProcessor, ANonFiniteInputSampleDoesNotSilenceTheEchoes)
{
    constexpr double rate = 22050.0;
    constexpr int block = 441;  // 20 ms
    constexpr int delay = 4410; // "timeMS" 200
    constexpr int burst = 1102; // 50 ms
    const int silentBlocks = (int) (10.0 * rate) / block;

    for (int type = 0; type < 9; ++type)
        for (int routing = 0; routing < 4; ++routing)
            for (const auto& poison : poisons)
            {
                SCOPED_TRACE (FxTopology::FxTypeChoices[type] + " / " + routingNames[routing] + " / " + poison.name);
                ProcessorRig rig (rate, block);
                rig.set ("FxType", (float) type);
                rig.set ("FxRouting", (float) routing);
                rig.set ("Saturation", 0.5f);
                rig.set ("feedback", 0.5f);
                rig.set ("timeMS", 200.0f);

                juce::Random random (type * 12 + routing * 3 + poison.count);
                auto noiseInto = [&] (juce::AudioBuffer<float>& b, int from, int to)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = from; i < to; ++i)
                            b.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
                };

                // Audio first, so that every memory holds something; then the bad samples.
                for (int b = 0; b < 20; ++b)
                    rig.run (block, [&] (auto& buffer) { noiseInto (buffer, 0, block); });
                rig.run (block,
                         [&] (auto& buffer)
                         {
                             noiseInto (buffer, 0, block);
                             for (int ch = 0; ch < 2; ++ch)
                                 for (int i = 100; i < 100 + poison.count; ++i)
                                     buffer.setSample (ch, i, poison.value);
                         });

                // Silence in, silence out by the end of it, where the effect is not in the loop
                // (in the loop an effect may keep a tail of its own: the quantiser's rounding
                // holds one step against a feedback of 0.5).
                float latePeak = 0.0f;
                for (int b = 0; b < silentBlocks; ++b)
                    if (b >= silentBlocks - 100)
                        latePeak = std::max (latePeak, peakOf (rig.runSilence (block), block));
                    else
                        rig.runSilence (block);
                if (routing == 0 || routing == 3)
                {
                    EXPECT_LE (latePeak, 1.0e-4f);
                }

                // The burst, then the time of its first echo (the dry signal is silent by then).
                std::vector<float> heard;
                for (int start = 0; start < delay + burst; start += block)
                {
                    auto& out = rig.run (block, [&] (auto& buffer)
                                         { noiseInto (buffer, 0, std::max (0, std::min (block, burst - start))); });
                    for (int i = 0; i < block; ++i)
                        heard.push_back (out.getSample (0, i) * out.getSample (0, i)
                                         + out.getSample (1, i) * out.getSample (1, i));
                }

                // The burst has a mean square of 0.25 / 3 per channel; the echo is the wet half of
                // the mix of a signal that every effect at amount 0.5 leaves at a fair level.
                double echo = 0.0;
                for (int i = delay; i < delay + burst; ++i)
                    echo += heard[(size_t) i];
                EXPECT_GT (echo / burst, 0.1 * 2.0 * 0.25 / 3.0 * 0.25);
            }
}

// Every effect of the slot against the effect contract: the block form and the per-sample
// form give the same result, at several amounts and sample rates, and silence stays silence.

#include <gtest/gtest.h>

#include "dsp/effects/BucketBrigade.h"
#include "dsp/effects/Diode.h"
#include "dsp/effects/LoFi.h"
#include "dsp/effects/Spring.h"
#include "dsp/effects/Tape.h"
#include "dsp/effects/Tube.h"

#include <cmath>
#include <functional>
#include <memory>

namespace
{
// Pairs a name, used only in trace messages, with a factory; each call to make returns a fresh
// instance, so two instances of one kind start from the same state.
struct EffectKind
{
    const char* name;
    // Returns the effect through the Fx base, so every kind is driven by the same setParameter,
    // prepareToPlay, processBlock, processSample and reset calls.
    std::function<std::unique_ptr<Fx>()> make;
};

// The nine effects of the table, in "FxType" order; random-seeded ones with a fixed seed.
const std::vector<EffectKind>& effectKinds()
{
    // Built once, on the first call, and shared by both tests; the factories hold no state.
    static const std::vector<EffectKind> kinds {
        { "Tape",
          []
          {
              auto t = std::make_unique<Tape>();
              // With one seed for every instance, the block-form and per-sample-form Tapes draw
              // the same random sequence, which the exact comparison below depends on.
              t->setSeed (1234);
              return std::unique_ptr<Fx> (std::move (t));
          } },
        { "Bucket", [] { return std::unique_ptr<Fx> (std::make_unique<BucketBrigade>()); } },
        { "Tube", [] { return std::unique_ptr<Fx> (std::make_unique<Tube>()); } },
        { "Diode", [] { return std::unique_ptr<Fx> (std::make_unique<MildOverdrive>()); } },
        { "Spring", [] { return std::unique_ptr<Fx> (std::make_unique<Spring>()); } },
        { "Softclip", [] { return std::unique_ptr<Fx> (std::make_unique<Foldback>()); } },
        { "Gate", [] { return std::unique_ptr<Fx> (std::make_unique<LooseCable>()); } },
        { "Quantize", [] { return std::unique_ptr<Fx> (std::make_unique<BitCrush>()); } },
        { "Decimate", [] { return std::unique_ptr<Fx> (std::make_unique<Downsampler>()); } },
    };
    return kinds;
}

// Noise bursts with silence between them and a few loud peaks: exercises envelopes,
// gates and saturation alike.
juce::AudioBuffer<float> testSignal (int numSamples, double sampleRate)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    // A fixed seed gives the same noise on every run and for every kind.
    juce::Random random (77);
    // Each burst is 50 ms long: 2205 samples at 44.1 kHz, 2400 at 48 kHz.
    const int burst = (int) (0.05 * sampleRate);
    for (int i = 0; i < numSamples; ++i)
    {
        // Every third burst is silent: bursts 0 and 1 play, 2 is silent, 3 and 4 play, 5 is
        // silent.
        const bool on = (i / burst) % 3 != 2;
        // Bursts whose index is a multiple of 5 are loud (1.5, above full scale). Burst 5 falls on
        // a silent slot, so bursts 0, 10 and 15 are the first loud ones.
        const float level = (i / burst) % 5 == 0 ? 1.5f : 0.4f;
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, on ? level * (random.nextFloat() * 2.0f - 1.0f) : 0.0f);
    }
    return buffer;
}
} // namespace

TEST (EffectSlot, BlockAndPerSampleFormsAgree)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0 };
    const float amounts[] = { 0.1f, 0.5f, 1.0f };
    constexpr int blockSize = 256;

    for (const auto& kind : effectKinds())
        for (double rate : rates)
            for (float amount : amounts)
            {
                SCOPED_TRACE (juce::String (kind.name) + " at " + juce::String (rate) + " Hz, amount " + juce::String (amount));
                auto blockFx = kind.make();
                auto sampleFx = kind.make();
                for (auto* fx : { blockFx.get(), sampleFx.get() })
                {
                    fx->setParameter (amount);
                    fx->prepareToPlay (rate, blockSize);
                }

                // Six tenths of a second: 26460 samples at 44.1 kHz, which is 103 whole blocks
                // plus a last one of 92; 13230 at 22050 Hz, so the change at sample 2048 always
                // falls inside.
                const auto input = testSignal ((int) (0.6 * rate), rate);
                juce::AudioBuffer<float> viaBlocks (input), viaSamples (input);
                const int total = input.getNumSamples();

                for (int start = 0; start < total; start += blockSize)
                {
                    const int n = std::min (blockSize, total - start);

                    // An amount change mid-stream: both forms must ramp it the same way.
                    if (start == blockSize * 8)
                        for (auto* fx : { blockFx.get(), sampleFx.get() })
                            fx->setParameter (amount * 0.5f);

                    // This buffer refers to viaBlocks' own channel memory from start for n
                    // samples, so processBlock writes straight into viaBlocks.
                    juce::AudioBuffer<float> view (viaBlocks.getArrayOfWritePointers(), 2, start, n);
                    blockFx->processBlock (view, n);

                    for (int i = start; i < start + n; ++i)
                        sampleFx->processSample (viaSamples.getWritePointer (0)[i], viaSamples.getWritePointer (1)[i]);
                }

                float worst = 0.0f;
                int worstAt = -1;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < total; ++i)
                    {
                        const float a = viaBlocks.getSample (ch, i), b = viaSamples.getSample (ch, i);
                        // A NaN compares false against worst and would never register as a
                        // difference, so non-finite output stops the test here.
                        ASSERT_TRUE (std::isfinite (a) && std::isfinite (b)) << "sample " << i;
                        // The difference is relative to the per-sample value when that value's
                        // magnitude exceeds 1, and absolute otherwise, so outputs near zero do not
                        // inflate it.
                        const float error = std::abs (a - b) / std::max (1.0f, std::abs (b));
                        if (error > worst)
                        {
                            worst = error;
                            worstAt = i;
                        }
                    }
                // Strict > keeps the first sample of the largest difference; the channel is not
                // reported.
                EXPECT_EQ (worst, 0.0f) << "largest difference at sample " << worstAt;
            }
}

TEST (EffectSlot, SilenceInGivesSilenceOut)
{
    for (const auto& kind : effectKinds())
        for (float amount : { 0.3f, 1.0f })
        {
            SCOPED_TRACE (juce::String (kind.name) + " amount " + juce::String (amount));
            auto fx = kind.make();
            fx->setParameter (amount);
            // Prepared after the amount is set, in the same order as the test above.
            fx->prepareToPlay (48000.0, 512);

            // Excite, reset, then feed silence.
            auto loud = testSignal (4800, 48000.0);
            // 4800 samples are 0.1 s at 48 kHz: two bursts, the first of them loud.
            fx->processBlock (loud, loud.getNumSamples());
            fx->reset();

            juce::AudioBuffer<float> silence (2, 512);
            float peak = 0.0f;
            // 40 blocks of 512 samples; only blocks 20 to 39, from about 0.21 s after the reset,
            // count, so a tail that dies within the first 20 blocks passes.
            for (int block = 0; block < 40; ++block)
            {
                silence.clear();
                fx->processBlock (silence, 512);
                if (block >= 20)
                    peak = std::max (peak, silence.getMagnitude (0, 512));
            }
            // With two arguments getMagnitude takes the largest absolute sample over both
            // channels; 1e-4 is -80 dB.
            EXPECT_LT (peak, 1e-4f);
        }
}

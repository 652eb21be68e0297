#include <gtest/gtest.h>

#include "dsp/effects/Multieffect.h"
#include "dsp/effects/Tape.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// An effect that logs its calls into a shared journal and applies a small
// stateful process (gain by amount plus a one-sample echo), so that block and
// per-sample forms can be compared.
struct RecordingFx : Fx
{
    RecordingFx (int idx, std::vector<std::string>& j)
        : index (idx),
          journal (j)
    {
    }

    void log (const std::string& what) { journal.push_back (what + " " + std::to_string (index)); }

    void prepareToPlay (double, int) override { log ("prepare"); }
    void releaseResources() override { log ("release"); }
    void reset() override
    {
        log ("reset");
        lastL = lastR = 0.0f;
    }
    void setParameter (float amount) override
    {
        log ("set " + std::to_string (amount));
        this->amount = amount;
    }
    void processSample (float& l, float& r) override
    {
        const auto inL = l, inR = r;
        l = amount * inL + 0.5f * lastL;
        r = amount * inR + 0.5f * lastR;
        lastL = inL;
        lastR = inR;
        ++samplesProcessed;
    }
    void processBlock (juce::AudioBuffer<float>& buffer, int n) override
    {
        ++blocksProcessed;
        for (int k = 0; k < n; ++k)
            processSample (buffer.getWritePointer (0)[k], buffer.getWritePointer (1)[k]);
        samplesProcessed -= n;
    }

    int index;
    std::vector<std::string>& journal;
    float amount = 0.0f, lastL = 0.0f, lastR = 0.0f;
    int samplesProcessed = 0, blocksProcessed = 0;
};

struct Slot
{
    Slot()
    {
        for (int i = 0; i < Multieffect::numEffects; ++i)
        {
            auto fx = std::make_unique<RecordingFx> (i, journal);
            probes.push_back (fx.get());
            slot.replaceEffect (i, std::move (fx));
        }
    }

    void set (const char* id, float value) { slot.parameterChanged (id, value); }

    std::vector<std::string> journal;
    std::vector<RecordingFx*> probes;
    Multieffect slot;
};

std::vector<float> noise (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> v ((size_t) length);
    for (auto& x : v)
        x = random.nextFloat() * 2.0f - 1.0f;
    return v;
}
} // namespace

//==============================================================================
TEST (Multieffect, ActiveIndexFollowsTypeAndAmount)
{
    Slot s;
    EXPECT_EQ (s.slot.getActiveIndex(), 0); // before preparation

    s.slot.prepareToPlay (48000.0, 64);
    EXPECT_EQ (s.slot.getActiveIndex(), Multieffect::nullFxIndex); // amount 0

    struct Step
    {
        const char* id;
        float value;
        int expectedType, expectedActive;
    };

    const Step steps[] = {
        { "FxType", 3.0f, 3, 9 },                                                             // amount still 0
        { "Saturation", 0.4f, 3, 3 }, { "FxType", 5.0f, 5, 5 },     { "LPF", 1000.0f, 5, 5 }, // any identifier re-derives the active index
        { "Saturation", 0.0f, 5, 9 }, { "FxType", 2.5f, 2, 9 },                               // ties round to even
        { "FxType", 3.5f, 4, 9 },     { "Saturation", 1.0f, 4, 4 }, { "FxType", 0.0f, 0, 0 }, { "HPF", 300.0f, 0, 0 },
    };

    for (const auto& step : steps)
    {
        s.set (step.id, step.value);
        EXPECT_EQ (s.slot.getTypeIndex(), step.expectedType) << step.id << " " << step.value;
        EXPECT_EQ (s.slot.getActiveIndex(), step.expectedActive) << step.id << " " << step.value;
    }
}

TEST (Multieffect, AmountGoesOnlyToTheSelectedEffectAndTypeChangesHandItOver)
{
    Slot s;
    s.slot.prepareToPlay (48000.0, 64);
    s.journal.clear();

    s.set ("Saturation", 0.5f);
    s.set ("FxType", 6.0f);
    s.set ("Saturation", 0.0f);
    s.set ("FxType", 2.0f); // while the amount is 0 the new effect gets 0

    const std::vector<std::string> expected { "set 0.500000 0", "set 0.500000 6", "set 0.000000 6", "set 0.000000 2" };
    EXPECT_EQ (s.journal, expected); // no reset, no preparation on a type change
}

TEST (Multieffect, LifecycleRunsTheEffectsFromLastToFirst)
{
    Slot s;
    s.set ("FxType", 4.0f);
    s.set ("Saturation", 0.25f);
    s.journal.clear();

    s.slot.prepareToPlay (44100.0, 128);
    s.slot.reset();
    s.slot.releaseResources();

    std::vector<std::string> expected;
    for (int i = 9; i >= 0; --i)
        expected.push_back ("prepare " + std::to_string (i));
    expected.push_back ("set 0.250000 4"); // the amount is applied again after preparation
    for (int i = 9; i >= 0; --i)
        expected.push_back ("reset " + std::to_string (i));
    for (int i = 9; i >= 0; --i)
        expected.push_back ("release " + std::to_string (i));
    EXPECT_EQ (s.journal, expected);
    EXPECT_EQ (s.slot.getActiveIndex(), 4);
}

TEST (Multieffect, PreparationReappliesTheFilterCutoffsAtTheNewRate)
{
    Multieffect slot;
    slot.parameterChanged ("LPF", 18000.0f);
    slot.parameterChanged ("HPF", 40.0f);

    slot.prepareToPlay (32000.0, 64);
    EXPECT_EQ (slot.getFilters().getLowPass().getFrequency(), 16000.0);
    EXPECT_EQ (slot.getFilters().getHighPass().getFrequency(), 40.0);
    EXPECT_EQ (slot.getFilters().getLowPass().getSampleRate(), 32000.0);

    slot.prepareToPlay (96000.0, 64);
    EXPECT_EQ (slot.getFilters().getLowPass().getFrequency(), 18000.0);
}

//==============================================================================
namespace
{
struct FormCase
{
    const char* name;
    float saturation, lpf, hpf;
};
} // namespace

class MultieffectForms : public ::testing::TestWithParam<FormCase>
{
};

// The delay line uses the block form for "Before"/"After" and the per-sample form
// in the loop; both must compute the same thing, effect first, then the filters.
TEST_P (MultieffectForms, BlockAndPerSampleFormsAgree)
{
    const auto& p = GetParam();
    const int blockSize = 32, blocks = 6, length = blockSize * blocks;
    const auto left = noise (length, 5), right = noise (length, 6);

    Slot a, b;
    for (auto* s : { &a, &b })
    {
        s->set ("FxType", 1.0f);
        s->set ("Saturation", p.saturation);
        s->set ("LPF", p.lpf);
        s->set ("HPF", p.hpf);
        s->slot.prepareToPlay (48000.0, blockSize);
        s->slot.reset();
    }

    // What the slot must compute: the active effect (1, or entry 9 when the amount is
    // 0 -- here also a RecordingFx, holding the amount 0), then the filter pair, built
    // here from the framework's filters with Q 0.5: a filter at its limit (low-pass
    // 20000, high-pass 20) is off; both on with the high-pass above run in parallel.
    RecordingFx referenceFx (-1, a.journal);
    referenceFx.setParameter (p.saturation);
    const bool lowOn = p.lpf<20000.0f, highOn = p.hpf> 20.0f, parallel = lowOn && highOn && p.hpf > p.lpf;
    juce::IIRFilter low[2], high[2];
    for (int c = 0; c < 2; ++c)
    {
        low[c].setCoefficients (juce::IIRCoefficients::makeLowPass (48000.0, p.lpf, 0.5));
        high[c].setCoefficients (juce::IIRCoefficients::makeHighPass (48000.0, p.hpf, 0.5));
    }
    auto referenceFilters = [&] (int c, float x)
    {
        if (parallel)
        {
            const auto l = low[c].processSingleSampleRaw (x);
            return l + high[c].processSingleSampleRaw (x);
        }
        if (lowOn)
            x = low[c].processSingleSampleRaw (x);
        if (highOn)
            x = high[c].processSingleSampleRaw (x);
        return x;
    };

    juce::AudioBuffer<float> block (2, blockSize);

    for (int bl = 0; bl < blocks; ++bl)
    {
        block.copyFrom (0, 0, left.data() + bl * blockSize, blockSize);
        block.copyFrom (1, 0, right.data() + bl * blockSize, blockSize);
        a.slot.processBlock (block, blockSize);

        for (int k = 0; k < blockSize; ++k)
        {
            const auto n = (size_t) (bl * blockSize + k);
            float l = left[n], r = right[n];
            b.slot.processSample (l, r);
            EXPECT_NEAR (block.getSample (0, k), l, 1e-5) << n;
            EXPECT_NEAR (block.getSample (1, k), r, 1e-5) << n;

            float el = left[n], er = right[n];
            referenceFx.processSample (el, er);
            EXPECT_NEAR (l, referenceFilters (0, el), 1e-5) << n;
            EXPECT_NEAR (r, referenceFilters (1, er), 1e-5) << n;
        }
    }

    const int active = p.saturation != 0.0f ? 1 : Multieffect::nullFxIndex;
    EXPECT_EQ (a.probes[(size_t) active]->blocksProcessed, blocks);
    EXPECT_EQ (b.probes[(size_t) active]->samplesProcessed, length);

    for (int i = 0; i < Multieffect::numEffects; ++i)
        if (i != active)
        {
            EXPECT_EQ (a.probes[(size_t) i]->blocksProcessed, 0) << i;
            EXPECT_EQ (b.probes[(size_t) i]->samplesProcessed, 0) << i;
        }
}

INSTANTIATE_TEST_SUITE_P (Settings, MultieffectForms,
                          ::testing::Values (FormCase { "FiltersOff", 0.7f, 20000.0f, 20.0f },
                                             FormCase { "Series", 0.7f, 3000.0f, 1000.0f },
                                             FormCase { "Parallel", 0.7f, 1000.0f, 3000.0f },
                                             FormCase { "AmountZeroFiltersStillRun", 0.0f, 2000.0f, 200.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (Multieffect, AmountZeroWithOpenFiltersPassesAudioUnchangedWhateverTheType)
{
    Multieffect slot;
    slot.prepareToPlay (48000.0, 16);
    slot.reset();

    for (int type = 0; type < Multieffect::numEffectTypes; ++type)
    {
        slot.parameterChanged ("FxType", (float) type);
        slot.parameterChanged ("Saturation", 0.8f);
        slot.parameterChanged ("Saturation", 0.0f);

        const auto in = noise (16, type);
        juce::AudioBuffer<float> block (2, 16);
        block.copyFrom (0, 0, in.data(), 16);
        block.copyFrom (1, 0, in.data(), 16);
        slot.processBlock (block, 16);

        for (int k = 0; k < 16; ++k)
        {
            EXPECT_EQ (block.getSample (0, k), in[(size_t) k]) << type;
            float l = in[(size_t) k], r = -l;
            slot.processSample (l, r);
            EXPECT_EQ (l, in[(size_t) k]) << type;
            EXPECT_EQ (r, -in[(size_t) k]) << type;
        }
    }
}

//==============================================================================
// A NaN or infinity inside a filter memory would keep the slot's output
// non-finite for good; the slot drops the bad output and clears that state.
TEST (Multieffect, RecoversFromANonFiniteSampleInBothForms)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (auto value : bad)
    {
        Multieffect blockSlot, sampleSlot;
        for (auto* slot : { &blockSlot, &sampleSlot })
        {
            slot->parameterChanged ("LPF", 2000.0f);
            slot->parameterChanged ("HPF", 100.0f);
            slot->prepareToPlay (48000.0, 8);
            slot->reset();
        }

        juce::AudioBuffer<float> block (2, 8);
        block.clear();
        block.setSample (0, 3, value);
        blockSlot.processBlock (block, 8);

        for (int k = 0; k < 8; ++k)
        {
            EXPECT_TRUE (std::isfinite (block.getSample (0, k))) << value << " " << k;

            float l = k == 3 ? value : 0.0f, r = 0.0f;
            sampleSlot.processSample (l, r);
            EXPECT_TRUE (std::isfinite (l)) << value << " " << k;
        }

        // Afterwards both behave like a freshly reset slot.
        Multieffect fresh;
        fresh.parameterChanged ("LPF", 2000.0f);
        fresh.parameterChanged ("HPF", 100.0f);
        fresh.prepareToPlay (48000.0, 8);
        fresh.reset();

        block.clear();
        block.setSample (0, 0, 1.0f);
        blockSlot.processBlock (block, 8);

        for (int k = 0; k < 8; ++k)
        {
            float l = k == 0 ? 1.0f : 0.0f, r = 0.0f;
            float fl = l, fr = r;
            sampleSlot.processSample (l, r);
            fresh.processSample (fl, fr);
            EXPECT_FLOAT_EQ (l, fl) << value << " " << k;
            EXPECT_FLOAT_EQ (block.getSample (0, k), fl) << value << " " << k;
        }
    }
}

//==============================================================================
// A NaN or an infinity arriving at the slot acts as a 0: it must not reach any effect's
// memory (a running mean, an envelope, a filter state), where it would stay. The rest of
// that block sounds as if the sample had been 0, and afterwards the slot is silent for
// silence and passes audio, in both forms and for every effect.
namespace
{
struct PoisonCase
{
    int type;
    float value;
};

std::string poisonCaseName (const ::testing::TestParamInfo<PoisonCase>& info)
{
    const char* types[] = { "Tape", "Bucket", "Tube", "Diode", "Spring", "Softclip", "Gate", "Quantize", "Decimate" };
    const auto v = info.param.value;
    return std::string (types[info.param.type]) + (std::isnan (v) ? "NaN" : v > 0.0f ? "PlusInf" : "MinusInf");
}

std::vector<PoisonCase> poisonCases()
{
    std::vector<PoisonCase> cases;
    for (int type = 0; type < Multieffect::numEffectTypes; ++type)
        for (const auto v : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() })
            cases.push_back ({ type, v });
    return cases;
}
} // namespace

class MultieffectInput : public ::testing::TestWithParam<PoisonCase>
{
};

TEST_P (MultieffectInput, ANonFiniteSampleActsAsSilenceAndLeavesNoTrace)
{
    const auto& p = GetParam();
    constexpr int blockSize = 256;

    // Each form twice: one slot hears the bad value, the other a 0 in its place.
    Multieffect blockSlot, sampleSlot, blockTwin, sampleTwin;
    for (auto* slot : { &blockSlot, &sampleSlot, &blockTwin, &sampleTwin })
    {
        dynamic_cast<Tape&> (slot->getEffect (0)).setSeed (42);
        slot->parameterChanged ("FxType", (float) p.type);
        slot->parameterChanged ("Saturation", 0.5f);
        slot->prepareToPlay (48000.0, blockSize);
        slot->reset();
    }

    const auto in = noise (blockSize, 8);
    juce::AudioBuffer<float> block (2, blockSize), twin (2, blockSize);
    auto run = [&] (float gain, int badAt)
    {
        double blockEnergy = 0.0, sampleEnergy = 0.0;
        for (int k = 0; k < blockSize; ++k)
            for (int c = 0; c < 2; ++c)
            {
                block.setSample (c, k, k == badAt ? p.value : gain * in[(size_t) k]);
                twin.setSample (c, k, k == badAt ? 0.0f : gain * in[(size_t) k]);
            }
        blockSlot.processBlock (block, blockSize);
        blockTwin.processBlock (twin, blockSize);

        for (int k = 0; k < blockSize; ++k)
        {
            float l = k == badAt ? p.value : gain * in[(size_t) k], r = l;
            float tl = k == badAt ? 0.0f : gain * in[(size_t) k], tr = tl;
            sampleSlot.processSample (l, r);
            sampleTwin.processSample (tl, tr);
            EXPECT_EQ (l, tl) << k;
            EXPECT_EQ (r, tr) << k;
            EXPECT_EQ (block.getSample (0, k), twin.getSample (0, k)) << k;
            EXPECT_EQ (block.getSample (1, k), twin.getSample (1, k)) << k;
            sampleEnergy += (double) l * l + (double) r * r;
            blockEnergy += (double) block.getSample (0, k) * block.getSample (0, k)
                           + (double) block.getSample (1, k) * block.getSample (1, k);
        }
        return std::make_pair (blockEnergy, sampleEnergy);
    };

    run (0.5f, 17);
    for (int b = 0; b < 200; ++b) // about a second of silence
        run (0.0f, -1);

    // Silence in, silence out: nothing stuck (what remains is the tail of a filter).
    const auto [silentBlock, silentSample] = run (0.0f, -1);
    EXPECT_LT (silentBlock, 1.0e-3);
    EXPECT_LT (silentSample, 1.0e-3);

    // Noise of amplitude 0.5 has an energy of 2 x 256 x 0.5^2 / 3 = 42.7 per block; every
    // effect at amount 0.5 passes a good part of it (the gate drops what lies below 0.125).
    const auto [blockEnergy, sampleEnergy] = run (0.5f, -1);
    EXPECT_GT (blockEnergy, 4.0);
    EXPECT_GT (sampleEnergy, 4.0);
}

INSTANTIATE_TEST_SUITE_P (EffectsAndValues, MultieffectInput, ::testing::ValuesIn (poisonCases()), poisonCaseName);

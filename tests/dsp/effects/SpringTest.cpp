/*
 * Tests the Spring effect, which runs a chain of all-pass stages on each channel; one amount sets
 * how many stages run and the pitch they sit at. The cases check how the amount maps to stage
 * count and frequency, and that the effect is flat in level while an impulse's energy spreads
 * later in time. They also check that the per-sample and block forms match a chain of JUCE
 * IIRFilter all-passes, and how reset, prepareToPlay and amount changes treat the state held in
 * the stages. The helpers push impulses, silence and seeded noise through processSample one stereo
 * pair at a time.
 */
#include <gtest/gtest.h>

#include "dsp/effects/Spring.h"
#include "tests/dsp/effects/EffectTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

double notePitch (double note)
{
    // MIDI note to Hz with note 69 at 440 Hz, twelve notes per octave: note 127 gives about
    // 12543.9 Hz and note 98 about 2349 Hz.
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

juce::AudioBuffer<float> stereoNoise (int length, int seed = 3)
{
    // A fixed seed makes two buffers built with the same seed identical, so tests can compare them
    // sample for sample.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (2, length);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

// Left-channel impulse response.
std::vector<float> impulseResponse (Spring& spring, int length)
{
    std::vector<float> h ((size_t) length);

    for (int i = 0; i < length; ++i)
    {
        // A unit impulse at sample 0 on the left, with zero on the right; only the left output is
        // recorded.
        float l = i == 0 ? 1.0f : 0.0f, r = 0.0f;
        spring.processSample (l, r);
        h[(size_t) i] = l;
    }

    return h;
}

float runSilence (Spring& spring, int length)
{
    float peak = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        float l = 0.0f, r = 0.0f;
        spring.processSample (l, r);
        // The peak is taken over both channels, so state left in either chain shows up.
        peak = juce::jmax (peak, std::abs (l), std::abs (r));
    }

    return peak;
}
} // namespace

//==============================================================================
struct SpringCase
{
    float amount;
    double note;
    int stages;
};

std::ostream& operator<< (std::ostream& os, const SpringCase& c)
{
    // gtest prints this for a failing parameter; the amount alone tells the cases apart.
    return os << "amount " << c.amount;
}

class SpringConfiguration : public ::testing::TestWithParam<SpringCase>
{
};

TEST_P (SpringConfiguration, GivesTheStageCountAndPitch)
{
    const auto& p = GetParam();
    Spring spring;
    // The amount is given before preparation, so the expected values show it is applied when the
    // effect is prepared.
    spring.setParameter (p.amount);
    spring.prepareToPlay (48000.0, 128);

    // The rows follow ceil (40 a) stages at note 127 - 58 a, for example amount 0.25 gives 10
    // stages at note 112.5. The pitch is checked to a relative 2e-6, which leaves room for
    // single-precision rounding.
    EXPECT_EQ (spring.getActiveStages(), p.stages);
    EXPECT_NEAR (spring.getFrequency(), notePitch (p.note), 2.0e-6 * notePitch (p.note));
}

INSTANTIATE_TEST_SUITE_P (Amounts, SpringConfiguration,
                          ::testing::Values (SpringCase { 0.0f, 127.0, 0 }, SpringCase { 0.01f, 126.42, 1 },
                                             SpringCase { 0.05f, 124.1, 2 }, SpringCase { 0.1f, 121.2, 4 },
                                             SpringCase { 0.25f, 112.5, 10 }, SpringCase { 0.5f, 98.0, 20 },
                                             SpringCase { 0.75f, 83.5, 30 }, SpringCase { 1.0f, 69.0, 40 }),
                          [] (const auto& info) { return "Amount" + nameOf (info.param.amount); });

TEST (Spring, FrequencyIsLimitedToHalfTheSampleRate)
{
    Spring spring;
    // At 22050 Hz the limit is 11025 Hz, below the 12543.9 Hz of note 127.
    spring.prepareToPlay (22050.0, 128);
    spring.setParameter (0.0f); // note 127 = 12543.9 Hz
    EXPECT_EQ (spring.getFrequency(), 11025.0f);

    // Still a working all-pass: an impulse keeps its energy.
    spring.setParameter (0.02f);
    EXPECT_EQ (spring.getFrequency(), 11025.0f);
    double energy = 0.0;

    // An all-pass keeps energy, so the sum of squares of its impulse response is 1; 4096 samples
    // must hold all but 1e-4 of it.
    for (auto v : impulseResponse (spring, 4096))
        energy += (double) v * v;

    EXPECT_NEAR (energy, 1.0, 1.0e-4);
}

TEST (Spring, AtAmountZeroPassesTheAudioUnchanged)
{
    Spring spring;
    // No setParameter is called, so this relies on a fresh Spring having amount zero, which gives
    // 0 stages.
    spring.prepareToPlay (44100.0, 256);

    auto buffer = stereoNoise (256);
    const auto input = buffer;
    spring.processBlock (buffer, 256);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));

            // Each pass of the inner loop also feeds the per-sample form. With no stages there is
            // no state, so the repeated pairs (once per c) cannot change the output.
            float l = input.getSample (0, i), r = input.getSample (1, i);
            spring.processSample (l, r);
            ASSERT_EQ (l, input.getSample (0, i));
        }
}

TEST (Spring, IsFlatAtEveryAmountAndItsChirpGrowsWithTheStages)
{
    double previousSpread = 0.0;

    // These amounts give 4, 20 and 40 stages.
    for (const float amount : { 0.1f, 0.5f, 1.0f })
    {
        Spring spring;
        spring.setParameter (amount);
        spring.prepareToPlay (48000.0, 128);

        // Sines keep their level (all-pass) ...
        for (const double hz : { 100.0, 1000.0, 8000.0 })
        {
            // Clears the previous tone's state so it does not leak into this measurement.
            spring.reset();
            double inEnergy = 0.0, outEnergy = 0.0;

            for (int n = 0; n < 48000; ++n)
            {
                const auto x = (float) std::sin (2.0 * pi * hz * n / 48000.0);
                float l = x, r = x;
                spring.processSample (l, r);

                // Only the second half-second is measured, which leaves out the chain's start-up
                // transient.
                if (n >= 24000)
                {
                    inEnergy += (double) x * x;
                    outEnergy += (double) l * l;
                }
            }

            // The level change in decibels must stay within 0.02 dB of zero.
            EXPECT_NEAR (10.0 * std::log10 (outEnergy / inEnergy), 0.0, 0.02) << amount << " at " << hz << " Hz";
        }

        // ... while an impulse is spread out in time: its energy stays 1 but its
        // centre of gravity moves later as stages are added.
        spring.reset();
        const auto h = impulseResponse (spring, 24000);
        double energy = 0.0, moment = 0.0;

        for (size_t n = 0; n < h.size(); ++n)
        {
            energy += (double) h[n] * h[n];
            // moment / energy is the energy-weighted mean time of the response, in samples.
            moment += (double) n * h[n] * h[n];
        }

        EXPECT_NEAR (energy, 1.0, 1.0e-3) << "amount " << amount;
        // Each amount must move that centre more than one sample later than the amount before.
        // previousSpread starts at 0, so the first amount only needs a centre past sample 1.
        EXPECT_GT (moment / energy, previousSpread + 1.0) << "amount " << amount;
        previousSpread = moment / energy;
    }
}

TEST (Spring, StagesThatStopRunningKeepTheirMemoryUntilReset)
{
    // The same sequence runs twice, without and with a reset before the amount is raised again.
    for (const bool resetBeforeRaising : { false, true })
    {
        Spring spring;
        spring.setParameter (0.5f);
        spring.prepareToPlay (44100.0, 128);

        auto noise = stereoNoise (512);
        spring.processBlock (noise, 512); // all 20 stages hold a state now

        spring.setParameter (0.25f); // 10 stages run; stages 10..19 are frozen
        ASSERT_EQ (spring.getActiveStages(), 10);
        // One second of silence lets the ten running stages decay; the next check demands exact
        // zeros, not merely small values.
        runSilence (spring, 44100);
        ASSERT_EQ (runSilence (spring, 16), 0.0f); // the running stages have rung out

        if (resetBeforeRaising)
            spring.reset();

        spring.setParameter (0.5f);
        // Stages 10..19 run again. After a reset their state is zero, so the output stays exactly
        // silent; without one they release the noise they froze on.
        const auto peak = runSilence (spring, 64);

        if (resetBeforeRaising)
            EXPECT_EQ (peak, 0.0f);
        else
            EXPECT_GT (peak, 1.0e-3f); // stages 10..19 resume from what they held
    }
}

TEST (Spring, PreparationClearsTheMemoryAndReappliesTheAmount)
{
    Spring spring;
    spring.setParameter (0.75f);
    spring.prepareToPlay (44100.0, 128);

    auto noise = stereoNoise (256);
    spring.processBlock (noise, 256);

    // Preparing again must drop the noise state and apply 0.75 once more: ceil (30) = 30 stages at
    // note 127 - 43.5 = 83.5.
    spring.prepareToPlay (96000.0, 128);
    EXPECT_EQ (spring.getActiveStages(), 30);
    EXPECT_NEAR (spring.getFrequency(), notePitch (83.5), 0.01);
    EXPECT_EQ (runSilence (spring, 64), 0.0f);
}

TEST (Spring, BothFormsMatchAChainOfFrameworkAllPasses)
{
    // ceil (40 a) stages of the framework's all-pass at the pitch of note 127 - 58 a
    // (computed in single precision) with Q 0.3333, one chain per channel.
    for (const float amount : { 0.3f, 1.0f })
    {
        Spring perSample, perBlock;

        for (auto* s : { &perSample, &perBlock })
        {
            s->setParameter (amount);
            s->prepareToPlay (44100.0, 256);
        }

        // Same single-precision formula as the comment above; amount 1 gives 40 stages at note 69,
        // 440 Hz.
        const int stages = (int) std::ceil (40.0f * amount);
        const float hz = 440.0f * std::exp2 ((127.0f - 58.0f * amount - 69.0f) / 12.0f);
        const auto coefficients = juce::IIRCoefficients::makeAllPass (44100.0, (double) hz, (double) 0.3333f);
        // One filter per stage per channel: left uses indices 0..stages-1 and right uses
        // stages..2·stages-1, so index c·stages + s.
        std::vector<juce::IIRFilter> chain ((size_t) (2 * stages));
        for (auto& f : chain)
            f.setCoefficients (coefficients);

        const auto input = stereoNoise (2048);
        auto reference = input, samples = input, blocks = input;

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < stages; ++s)
                chain[(size_t) (c * stages + s)].processSamples (reference.getWritePointer (c), 2048);

        for (int i = 0; i < 2048; ++i)
            perSample.processSample (*samples.getWritePointer (0, i), *samples.getWritePointer (1, i));

        for (int start = 0; start < 2048; start += 256)
        {
            // The view shares the channel pointers starting at start, so processBlock writes
            // straight into blocks, eight blocks of 256.
            juce::AudioBuffer<float> view (blocks.getArrayOfWritePointers(), 2, start, 256);
            perBlock.processBlock (view, 256);
        }

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 2048; ++i)
            {
                ASSERT_NEAR (samples.getSample (c, i), reference.getSample (c, i), 1.0e-5f)
                    << "amount " << amount << " channel " << c << " sample " << i;
                ASSERT_NEAR (blocks.getSample (c, i), reference.getSample (c, i), 1.0e-5f)
                    << "amount " << amount << " channel " << c << " sample " << i;
            }
    }
}

TEST (Spring, ProcessingDoesNotAllocate)
{
    Spring spring;
    spring.prepareToPlay (44100.0, 512);
    auto buffer = stereoNoise (512);

    // Counts heap allocations from here on; amount 1 (40 stages) and both processing forms must
    // make none.
    ScopedAllocationCounter counter;
    spring.setParameter (1.0f);
    spring.processBlock (buffer, 512);
    float l = 0.1f, r = 0.2f;
    spring.processSample (l, r);
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST (Spring, StagesAtHalfTheSampleRateStayStableAfterAnAmountChange)
{
    // At 22050 Hz, amounts up to 0.038 put the all-pass at 11025 Hz, where its two
    // poles sit on the unit circle at z = -1. A state left from a lower frequency must
    // not ring there for ever.
    Spring spring;
    // Amount 0.5 at 22050 Hz gives 20 stages at about 2349 Hz, and the noise leaves state in all
    // of them.
    spring.setParameter (0.5f);
    spring.prepareToPlay (22050.0, 256);
    auto noise = stereoNoise (256);
    spring.processBlock (noise, 256);

    // Amount 0.02 gives ceil (0.8) = 1 stage, clamped to 11025 Hz; its state still comes from the
    // 2349 Hz setting.
    spring.setParameter (0.02f);
    ASSERT_EQ (spring.getFrequency(), 11025.0f);
    ASSERT_EQ (spring.getActiveStages(), 1);
    runSilence (spring, 22050);
    // After a second of silence that one stage must have decayed below 1e-6 rather than
    // oscillating at z = -1.
    EXPECT_LT (runSilence (spring, 1000), 1.0e-6f);

    // Input still passes unchanged there (an all-pass at the Nyquist frequency is a wire).
    float l = 0.25f, r = -0.5f;
    spring.processSample (l, r);
    EXPECT_NEAR (l, 0.25f, 1.0e-6f);
    EXPECT_NEAR (r, -0.5f, 1.0e-6f);
}

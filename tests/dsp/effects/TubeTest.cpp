/*
 * Checks the Tube effect in two stages: first the static curve Tube::curve (x, b, d) on its own,
 * then whole instances. Most instance tests use preparedTube, which sets the amount before
 * prepareToPlay; the ramp and silence tests instead construct a Tube and prepare it with amount 0.
 * Signals go through processSample one stereo pair at a time or through processBlock in place, and
 * the steady-state measurements skip an initial stretch before summing. The ramp tests read the
 * sharpness, asymmetry and overdrive smoothers between calls to see exactly when smoothing stops.
 */
#include <gtest/gtest.h>

#include "dsp/effects/Tube.h"
#include "tests/support/AllocationCounter.h"
#include "tests/dsp/effects/EffectTestSupport.h"

#include <cmath>
#include <memory>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Amount given before preparation, so every ramp starts at its target.
std::unique_ptr<Tube> preparedTube (float amount, double rate = 44100.0)
{
    auto tube = std::make_unique<Tube>();
    tube->setParameter (amount);
    tube->prepareToPlay (rate, 512);
    return tube;
}

// Sample n of a sine, amplitude 0.5 by default, so at 100 Hz and 44.1 kHz one period is exactly
// 441 samples.
float sine (int n, double hz, float amplitude = 0.5f, double rate = 44100.0)
{
    return amplitude * (float) std::sin (2.0 * pi * hz * n / rate);
}

double slope (float x, float b, float d)
{
    // Central difference over [x - 0.01, x + 0.01]; both curve values are widened to double before
    // the subtraction.
    const float h = 1.0e-2f;
    return ((double) Tube::curve (x + h, b, d) - (double) Tube::curve (x - h, b, d)) / (2.0 * h);
}
} // namespace

//==============================================================================
// At amount 1, b = d = 10: y = x / 10 + (ln (e^(10 x) + 1) - ln 2) / 10
//   y (1) = (1 + 10.0000454 - 0.6931472) / 10 = 1.0306898
//   y (-1) = (-1 + 0.0000454 - 0.6931472) / 10 = -0.1693102
TEST (TubeCurve, PassesPositiveAndFlattensNegativeHalfWavesAtFullAmount)
{
    EXPECT_NEAR (Tube::curve (1.0f, 10.0f, 10.0f), 1.0306898f, 1e-6f);
    EXPECT_NEAR (Tube::curve (-1.0f, 10.0f, 10.0f), -0.1693102f, 1e-6f);
    // At x = 0.5: 0.05 + (ln (e^5 + 1) - ln 2) / 10 = 0.05 + (5.0067153 - 0.6931472) / 10 =
    // 0.4813568.
    EXPECT_NEAR (Tube::curve (0.5f, 10.0f, 10.0f), 0.4813568f, 1e-6f);
    // At x = -0.5: -0.05 + (0.0067153 - 0.6931472) / 10 = -0.1186432.
    EXPECT_NEAR (Tube::curve (-0.5f, 10.0f, 10.0f), -0.1186432f, 1e-6f);

    // Slopes: 1 + 1/d far above 0, 1/d far below, 1/d + 1/2 at 0.
    EXPECT_NEAR (slope (5.0f, 10.0f, 10.0f), 1.1, 1e-3);
    // At b = 10, x = ±5 lies 50 units into the soft part's tails, so its slope there is 0 or 1 to
    // far better than the 1e-3 tolerance.
    EXPECT_NEAR (slope (-5.0f, 10.0f, 10.0f), 0.1, 1e-3);
    EXPECT_NEAR (slope (0.0f, 10.0f, 10.0f), 0.6, 1e-3);

    // A symmetric sine comes out with a positive average.
    double mean = 0.0;
    // 441 samples are one whole period, so the input averages zero and any mean comes from the
    // curve's asymmetry.
    for (int n = 0; n < 441; ++n)
        mean += Tube::curve (sine (n, 100.0), 10.0f, 10.0f) / 441.0;
    EXPECT_GT (mean, 0.1);
}

TEST (TubeCurve, IsPracticallyTheIdentityAtAmountZeroAndMapsZeroToZero)
{
    // Steps of 0.125 are exact in float, so all 17 points from -1 to 1 are visited without drift;
    // b = 0.0032, d = 2 are the amount-0 targets the ramp test checks.
    for (float x = -1.0f; x <= 1.0f; x += 0.125f)
        EXPECT_NEAR (Tube::curve (x, 0.0032f, 2.0f), x, 1e-3f) << x;

    // Also for the tiny settings at the start of the first ramp after construction.
    for (float b : { 1.4545e-5f, 0.0032f, 1.0f, 10.0f })
        for (float d : { 0.009f, 2.0f, 10.0f })
            EXPECT_EQ (Tube::curve (0.0f, b, d), 0.0f) << b << " " << d;
}

//==============================================================================
TEST (Tube, SineGainsEvenHarmonicsAndTheHighPassRemovesItsOffset)
{
    // Steady state after one second, over exactly 100 periods of 100 Hz.
    auto measure = [] (float amount, double& mean, double& secondToFirst)
    {
        auto tube = preparedTube (amount);
        double sum = 0.0, s1 = 0.0, c1 = 0.0, s2 = 0.0, c2 = 0.0;

        // Two seconds of input; only the second one (n >= 44100) is summed, after the high-pass
        // has settled.
        for (int n = 0; n < 88200; ++n)
        {
            float left = sine (n, 100.0), right = left;
            tube->processSample (left, right);

            if (n >= 44100)
            {
                // Phase is recomputed from n exactly as sine() computes it, so the correlations
                // line up with the input.
                const auto phase = 2.0 * pi * 100.0 * n / 44100.0;
                sum += left;
                // s1/c1 and s2/c2 correlate the output with 100 Hz and 200 Hz, one DFT bin each
                // over the whole periods summed.
                s1 += left * std::sin (phase);
                c1 += left * std::cos (phase);
                s2 += left * std::sin (2.0 * phase);
                c2 += left * std::cos (2.0 * phase);
            }
        }

        mean = sum / 44100.0;
        // Magnitude of the 200 Hz bin over the 100 Hz bin: 0.1 means the second harmonic is a
        // tenth of the fundamental.
        secondToFirst = std::hypot (s2, c2) / std::hypot (s1, c1);
    };

    double mean = 0.0, h2 = 0.0;
    measure (1.0f, mean, h2);
    // The curve's positive mean must be removed by the high-pass at both amounts.
    EXPECT_NEAR (mean, 0.0, 1e-3);
    EXPECT_GT (h2, 0.1);

    measure (0.0f, mean, h2);
    EXPECT_NEAR (mean, 0.0, 1e-3);
    EXPECT_LT (h2, 1e-3);
}

TEST (Tube, IsNearTheIdentityAtAmountZero)
{
    auto tube = preparedTube (0.0f);
    EXPECT_EQ (tube->getOverdrive().getAmount(), 0.0f);
    // Drive at amount 0 is 10^-1.2, about 0.0631.
    EXPECT_NEAR (tube->getOverdrive().getDrive().getCurrentValue(), std::pow (10.0, -1.2), 1e-7);

    // Curve slope 1, overdrive gain 10^-1.2 / atan (10^-1.2) = 1.0013, high-pass flat at 1 kHz.
    double in = 0.0, out = 0.0;

    for (int n = 0; n < 44100; ++n)
    {
        const float x = sine (n, 1000.0, 0.1f);
        float left = x, right = x;
        tube->processSample (left, right);

        // The first 4410 samples (0.1 s) are left out so the filter's start-up does not bias the
        // RMS ratio.
        if (n >= 4410)
        {
            in += (double) x * x;
            out += (double) left * left;
        }
    }

    EXPECT_NEAR (std::sqrt (out / in), 1.0013, 1e-3);
}

TEST (Tube, SilenceStaysSilentFromConstructionOnAndThroughAmountChanges)
{
    Tube tube; // first run ramps up from 0
    tube.prepareToPlay (44100.0, 256);

    juce::AudioBuffer<float> silence (2, 256);

    for (float amount : { 0.0f, 0.01f, 1.0f, 0.5f })
    {
        tube.setParameter (amount);

        // Ramps last 220 samples at 44.1 kHz, so the first 256-sample block covers a whole ramp
        // and the second runs settled; the extra processSample call checks the per-sample path at
        // each stage.
        for (int block = 0; block < 2; ++block)
        {
            silence.clear();
            tube.processBlock (silence, 256);
            ASSERT_TRUE (isSilent (silence, 256)) << amount;

            float left = 0.0f, right = 0.0f;
            tube.processSample (left, right);
            ASSERT_EQ (left, 0.0f);
            ASSERT_EQ (right, 0.0f);
        }
    }
}

//==============================================================================
class TubeRamp : public ::testing::TestWithParam<std::pair<double, int>>
{
};

TEST_P (TubeRamp, CurveSettingsRampUpFromZeroAfterConstructionAndOnEveryChange)
{
    const auto [rate, steps] = GetParam();
    Tube tube;
    EXPECT_EQ (tube.getSharpness().getCurrentValue(), 0.0f);
    EXPECT_EQ (tube.getAsymmetry().getCurrentValue(), 0.0f);

    tube.prepareToPlay (rate, 512); // amount 0: b -> 0.0032, d -> 2

    auto runPairs = [&tube] (int n)
    {
        float left = 0.3f, right = -0.3f;
        for (int i = 0; i < n; ++i)
            tube.processSample (left, right);
    };

    for (float amount : { 0.0f, 0.6f })
    {
        // Amount 0 gets no setParameter call: the ramp tested first is the one prepareToPlay
        // starts from the zeros of construction.
        if (amount > 0.0f)
            tube.setParameter (amount);

        // Targets are linear in amount, e.g. 0.6 gives b = 6.00128 and d = 6.8, with overdrive
        // amount 0.3.
        EXPECT_FLOAT_EQ (tube.getSharpness().getTargetValue(), 9.9968f * amount + 0.0032f);
        EXPECT_FLOAT_EQ (tube.getAsymmetry().getTargetValue(), 8.0f * amount + 2.0f);
        EXPECT_FLOAT_EQ (tube.getOverdrive().getAmount(), 0.5f * amount);

        // steps - 1 samples leave both smoothers still moving and one more ends them, so each ramp
        // lasts exactly steps samples.
        runPairs (steps - 1);
        EXPECT_TRUE (tube.getSharpness().isSmoothing()) << amount;
        EXPECT_TRUE (tube.getAsymmetry().isSmoothing()) << amount;
        runPairs (1);
        EXPECT_FALSE (tube.getSharpness().isSmoothing()) << amount;
        EXPECT_FALSE (tube.getAsymmetry().isSmoothing()) << amount;
    }

    // The overdrive ramps too, since it was not at amount 0 before.
    tube.setParameter (0.2f);
    EXPECT_TRUE (tube.getOverdrive().getDrive().isSmoothing());
}

// floor (0.005f * rate)
INSTANTIATE_TEST_SUITE_P (Rates, TubeRamp, ::testing::Values (std::make_pair (44100.0, 220), std::make_pair (48000.0, 239)),
                          [] (const auto& info) { return "At" + nameOf (info.param.first) + "Hz"; });

//==============================================================================
TEST (Tube, HugeInputsGiveBoundedFiniteOutput)
{
    for (float amount : { 0.05f, 1.0f })
    {
        auto tube = preparedTube (amount);
        // Noise far beyond full scale, with the float extremes added on one sample of each
        // channel.
        auto buffer = noise (2, 4096, 1.0e6f, 7);
        buffer.setSample (0, 10, std::numeric_limits<float>::max());
        buffer.setSample (1, 20, std::numeric_limits<float>::lowest());
        tube->processBlock (buffer, 4096);

        // The overdrive ceiling is at most 25 (amount 0); the high-pass may overshoot a little.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_LT (std::abs (buffer.getSample (c, i)), 60.0f) << amount << " " << c << " " << i;
    }
}

TEST (Tube, ResetClearsTheHighPassMemory)
{
    auto tube = preparedTube (0.7f);
    auto loud = noise (2, 1024, 1.0f, 9);
    tube->processBlock (loud, 1024);

    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    tube->processBlock (silence, 64);
    // The high-pass memory left by the loud block still rings into the silence.
    EXPECT_FALSE (isSilent (silence, 64));

    // The memory is loaded again so that reset is what makes the next silence silent.
    tube->processBlock (loud, 1024);
    tube->reset();
    silence.clear();
    tube->processBlock (silence, 64);
    EXPECT_TRUE (isSilent (silence, 64));
}

TEST (Tube, BlockFormMatchesPerSampleFormThroughRampsAndForMono)
{
    // Amount 0 at preparation: the first change starts on the ramp up from 0.
    auto setup = [] (Tube& t, int blockSize) { t.prepareToPlay (44100.0, blockSize); };
    // The amount list goes up and down in steps of different size, so changes meet the block
    // boundaries while ramps are running.
    ASSERT_NO_FATAL_FAILURE (
        expectBlockMatchesPerSample<Tube> (setup, noise (2, 64 * 40, 0.8f, 13), { 1.0f, 0.05f, 0.4f, 1.0f }, 2));
}

TEST (Tube, ProcessingAndAmountChangesDoNotAllocate)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    auto tube = preparedTube (0.5f);
    auto buffer = noise (2, 512, 0.5f, 2);

    // Counting starts here, so the allocations of preparedTube and noise above are not counted.
    ScopedAllocationCounter counter;

    for (float amount : { 0.7f, 1.0f, 0.0f, 0.3f })
    {
        tube->setParameter (amount);
        tube->processBlock (buffer, 512);
        float left = 0.2f, right = -0.2f;
        tube->processSample (left, right);
    }

    // reset is inside the counted stretch too.
    tube->reset();
    EXPECT_EQ (counter.allocations(), 0u);
}

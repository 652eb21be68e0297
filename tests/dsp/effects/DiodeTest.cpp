#include <gtest/gtest.h>

#include "dsp/effects/Diode.h"
#include "tests/support/AllocationCounter.h"
#include "tests/dsp/effects/EffectTestSupport.h"

#include <cmath>
#include <memory>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Amount given before preparation, so the gains start at their targets.
std::unique_ptr<MildOverdrive> preparedDiode (float amount, double rate = 44100.0)
{
    auto diode = std::make_unique<MildOverdrive>();
    diode->setParameter (amount);
    diode->prepareToPlay (rate, 512);
    return diode;
}

// Feeds a constant to both channels and returns the last left output.
float settleOn (MildOverdrive& diode, float x, int samples = 44100)
{
    float left = x, right = x;

    for (int i = 0; i < samples; ++i)
    {
        left = right = x;
        diode.processSample (left, right);
    }

    return left;
}

double ceilingOf (const MildOverdrive& diode)
{
    return (double) diode.getMakeup().getCurrentValue() * pi / 2.0;
}
} // namespace

//==============================================================================
struct DiodeGainCase
{
    float amount;
    double ceiling, smallSignalGain;
};

class DiodeGains : public ::testing::TestWithParam<DiodeGainCase>
{
};

// g = 10^((100 (0.95 a)^1.5 - 24) / 20), makeup = (1 - 0.95 a + 0.00001) / atan g:
//   a = 0:   g = 0.0631, makeup 15.870, ceiling 24.93, small-signal gain 1.0013
//   a = 0.5: g = 2.734,  makeup 0.4303, ceiling 0.6759, gain 1.1765
//   a = 1:   g = 2689.8, makeup 0.03184, ceiling 0.05002, gain 85.66
TEST_P (DiodeGains, CeilingAndSmallSignalGainFollowTheAmount)
{
    const auto& p = GetParam();
    auto diode = preparedDiode (p.amount);

    EXPECT_NEAR (ceilingOf (*diode), p.ceiling, p.ceiling * 1e-5);
    EXPECT_NEAR ((double) diode->getDrive().getCurrentValue() * diode->getMakeup().getCurrentValue(), p.smallSignalGain,
                 p.smallSignalGain * 1e-5);

    // A tiny constant passes the tone filter at unity and sees the small-signal gain
    // (the arctangent's cubic term stays below 3e-4 here).
    const float tiny = 1.0e-5f;
    EXPECT_NEAR (settleOn (*diode, tiny) / tiny, p.smallSignalGain, p.smallSignalGain * 1e-3);

    // A huge one lands on the ceiling.
    diode->reset();
    EXPECT_NEAR (settleOn (*diode, 1.0e6f), p.ceiling, p.ceiling * 1e-4);
    diode->reset();
    EXPECT_NEAR (settleOn (*diode, -1.0e6f), -p.ceiling, p.ceiling * 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Amounts, DiodeGains,
                          ::testing::Values (DiodeGainCase { 0.0f, 24.92870, 1.001336 },
                                             DiodeGainCase { 0.5f, 0.6758653, 1.176511 },
                                             DiodeGainCase { 1.0f, 0.05002184, 85.65784 }),
                          [] (const auto& info) { return "Amount" + nameOf (info.param.amount); });

TEST (Diode, NothingExceedsTheCeilingAtFullAmountAndSmallInputsReachNearIt)
{
    auto diode = preparedDiode (1.0f);
    const auto ceiling = ceilingOf (*diode);
    EXPECT_NEAR (ceiling, 0.05, 1e-4);

    auto loud = noise (2, 44100, 1000.0f, 3);
    loud.setSample (0, 100, 1.0e30f);
    loud.setSample (1, 200, -1.0e30f);
    diode->processBlock (loud, loud.getNumSamples());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            ASSERT_LE (std::abs ((double) loud.getSample (c, i)), ceiling * (1.0 + 1e-6)) << c << " " << i;

    // A 100 Hz sine of amplitude 0.01 passes the tone filter almost whole; 86 times
    // that is well into the arctangent's flat part: atan (26.9) / (pi / 2) = 0.976.
    diode->reset();
    float peak = 0.0f;

    for (int i = 0; i < 44100; ++i)
    {
        float left = 0.01f * (float) std::sin (2.0 * pi * 100.0 * i / 44100.0), right = left;
        diode->processSample (left, right);
        peak = std::max (peak, std::abs (left));
    }

    EXPECT_GT (peak, 0.97 * ceiling);
    EXPECT_LE (peak, ceiling);
}

//==============================================================================
struct ToneCase
{
    double rate;
    float amount;
    double cutoff;
};

class DiodeTone : public ::testing::TestWithParam<ToneCase>
{
};

namespace
{
// Amplitude out over amplitude in for a sine of hz on both channels, measured by
// correlation over a whole number of periods after a warm-up. The input is small enough
// for the arctangent to be linear: at amount 1 the drive is 2690, and atan's cubic term
// is then (2690 x 1e-5)^2 / 3 = 2.4e-4 of the output.
double gainAt (MildOverdrive& diode, double rate, double hz)
{
    const double amplitude = 1.0e-5;
    const int periods = 20, warmUp = 2048;
    const int window = (int) std::lround (periods * rate / hz);
    double s = 0.0, c = 0.0;

    for (int n = 0; n < warmUp + window; ++n)
    {
        const auto phase = 2.0 * pi * hz * n / rate;
        float left = (float) (amplitude * std::sin (phase)), right = left;
        diode.processSample (left, right);

        if (n >= warmUp)
        {
            s += (double) left * std::sin (phase);
            c += (double) left * std::cos (phase);
        }
    }

    return 2.0 * std::sqrt (s * s + c * c) / window / amplitude;
}

// The tone filter y[n] = (f x[n] + fs y[n-1]) / (f + fs): |H| = b0 / sqrt (1 - 2 a cos w + a^2)
// with b0 = f / (f + fs), a = fs / (f + fs), w = 2 pi hz / fs.
double onePoleGain (double f, double fs, double hz)
{
    const auto b0 = f / (f + fs), a = fs / (f + fs), w = 2.0 * pi * hz / fs;
    return b0 / std::sqrt (1.0 - 2.0 * a * std::cos (w) + a * a);
}

// The measured tone: the gain at 3 kHz over the gain at 25 Hz (the arctangent's
// small-signal gain cancels), against the one-pole at the expected cutoff.
void expectToneOf (MildOverdrive& diode, double rate, double cutoff)
{
    diode.reset();
    const auto low = gainAt (diode, rate, 25.0);
    diode.reset();
    const auto high = gainAt (diode, rate, 3000.0);
    const auto expected = onePoleGain (cutoff, rate, 3000.0) / onePoleGain (cutoff, rate, 25.0);
    EXPECT_NEAR (high / low, expected, 2.0e-3 * expected) << "cutoff " << cutoff;
}
} // namespace

// (1 - a) 15000 + 5000, limited to half the rate: at 22050 Hz that is 11025 Hz for
// every amount below 0.598. Measured through the effect: the response at 3 kHz relative
// to 25 Hz, from 0.80 (cutoff 20000 Hz at 44.1 kHz) down to 0.37 (5000 Hz).
TEST_P (DiodeTone, CutoffFollowsTheAmountAndIsLimitedToHalfTheRate)
{
    const auto& p = GetParam();
    MildOverdrive diode;
    diode.setParameter (p.amount);

    // Prepared at another rate first: the second preparation must recompute for its own rate.
    diode.prepareToPlay (96000.0, 512);
    diode.prepareToPlay (p.rate, 512);
    EXPECT_FLOAT_EQ ((float) diode.getToneFilter().getFrequency(), (float) p.cutoff);
    expectToneOf (diode, p.rate, p.cutoff);

    // Set after preparation, the amount moves the cutoff at once.
    diode.setParameter (0.0f);
    diode.setParameter (p.amount);
    EXPECT_FLOAT_EQ ((float) diode.getToneFilter().getFrequency(), (float) p.cutoff);
    for (int i = 0; i < 512; ++i) // let the gains settle on their targets
    {
        float left = 0.0f, right = 0.0f;
        diode.processSample (left, right);
    }
    expectToneOf (diode, p.rate, p.cutoff);
}

INSTANTIATE_TEST_SUITE_P (RatesAndAmounts, DiodeTone,
                          ::testing::Values (ToneCase { 44100.0, 0.0f, 20000.0 }, ToneCase { 44100.0, 0.5f, 12500.0 },
                                             ToneCase { 44100.0, 1.0f, 5000.0 }, ToneCase { 22050.0, 0.0f, 11025.0 },
                                             ToneCase { 22050.0, 0.5f, 11025.0 }, ToneCase { 22050.0, 0.598f, 11025.0 },
                                             ToneCase { 22050.0, 0.6f, 11000.0 }, ToneCase { 22050.0, 1.0f, 5000.0 }),
                          [] (const auto& info)
                          { return "At" + nameOf (info.param.rate) + "HzAmount" + nameOf (info.param.amount); });

//==============================================================================
class DiodeRamp : public ::testing::TestWithParam<std::pair<double, int>>
{
};

TEST_P (DiodeRamp, GainsJumpWhenSwitchedOnFromZeroAndRampOtherwise)
{
    const auto [rate, steps] = GetParam();
    auto diode = preparedDiode (0.0f, rate);

    diode->setParameter (0.8f);
    EXPECT_FALSE (diode->getDrive().isSmoothing());
    EXPECT_FALSE (diode->getMakeup().isSmoothing());
    EXPECT_EQ (diode->getDrive().getCurrentValue(), diode->getDrive().getTargetValue());

    const auto driveBefore = diode->getDrive().getCurrentValue();
    diode->setParameter (0.3f);
    EXPECT_EQ (diode->getDrive().getCurrentValue(), driveBefore);
    EXPECT_FLOAT_EQ ((float) diode->getToneFilter().getFrequency(), 0.7f * 15000.0f + 5000.0f);

    float left = 0.1f, right = 0.1f;

    for (int i = 0; i < steps - 1; ++i)
        diode->processSample (left, right);

    EXPECT_TRUE (diode->getDrive().isSmoothing());
    EXPECT_TRUE (diode->getMakeup().isSmoothing());
    diode->processSample (left, right);
    EXPECT_FALSE (diode->getDrive().isSmoothing());
    EXPECT_FALSE (diode->getMakeup().isSmoothing());
}

// floor (0.005f * rate)
INSTANTIATE_TEST_SUITE_P (Rates, DiodeRamp, ::testing::Values (std::make_pair (44100.0, 220), std::make_pair (48000.0, 239)),
                          [] (const auto& info) { return "At" + nameOf (info.param.first) + "Hz"; });

//==============================================================================
TEST (Diode, SilenceStaysSilentAndResetClearsTheToneFilter)
{
    MildOverdrive diode;
    diode.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> silence (2, 512);

    for (float amount : { 0.2f, 1.0f, 0.6f })
    {
        diode.setParameter (amount); // ramps from the previous amount
        silence.clear();
        diode.processBlock (silence, 512);
        EXPECT_TRUE (isSilent (silence, 512)) << amount;
    }

    auto loud = noise (2, 512, 1.0f, 5);
    diode.processBlock (loud, 512);

    silence.clear();
    diode.processBlock (silence, 16);
    EXPECT_FALSE (isSilent (silence, 16)); // the tone filter's tail

    diode.processBlock (loud, 512);
    diode.reset();
    silence.clear();
    diode.processBlock (silence, 512);
    EXPECT_TRUE (isSilent (silence, 512));
}

TEST (Diode, BlockFormMatchesPerSampleFormThroughRampsAndForMono)
{
    auto setup = [] (MildOverdrive& d, int blockSize)
    {
        d.setParameter (0.4f);
        d.prepareToPlay (44100.0, blockSize);
    };
    ASSERT_NO_FATAL_FAILURE (
        expectBlockMatchesPerSample<MildOverdrive> (setup, noise (2, 64 * 40, 0.5f, 11), { 1.0f, 0.05f, 0.4f, 1.0f }, 5));
}

TEST (Diode, ProcessingAndAmountChangesDoNotAllocate)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    auto diode = preparedDiode (0.5f);
    auto buffer = noise (2, 512, 0.5f, 2);

    ScopedAllocationCounter counter;

    for (float amount : { 0.7f, 1.0f, 0.0f, 0.3f })
    {
        diode->setParameter (amount);
        diode->processBlock (buffer, 512);
        float left = 0.2f, right = -0.2f;
        diode->processSample (left, right);
    }

    diode->reset();
    EXPECT_EQ (counter.allocations(), 0u);
}

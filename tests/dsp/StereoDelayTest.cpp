#include <gtest/gtest.h>

#include "dsp/StereoDelay.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
struct Stereo
{
    explicit Stereo (int length = 0)
        : l ((size_t) length, 0.0f),
          r ((size_t) length, 0.0f)
    {
    }
    int size() const { return (int) l.size(); }
    std::vector<float> l, r;
};

Stereo noise (int length, int seed)
{
    juce::Random random (seed);
    Stereo s (length);
    for (int k = 0; k < length; ++k)
    {
        s.l[(size_t) k] = random.nextFloat() * 2.0f - 1.0f;
        s.r[(size_t) k] = random.nextFloat() * 2.0f - 1.0f;
    }
    return s;
}

Stereo impulse (int length, float left, float right, int at = 0)
{
    Stereo s (length);
    s.l[(size_t) at] = left;
    s.r[(size_t) at] = right;
    return s;
}

bool allFinite (const std::vector<float>& v)
{
    for (auto x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}

// A delay line prepared with explicit parameter values (sent before preparation,
// so nothing fades in), run over whole signals in blocks.
struct Rig
{
    Rig (double sr, int bs, std::vector<std::pair<juce::String, float>> params = {})
        : sampleRate (sr),
          blockSize (bs)
    {
        set ("feedback", 0.0f);
        set ("xtalk", 0.0f);
        set ("levelDelta", 0.0f);
        set ("interpolation", 1.0f);
        set ("FxRouting", 0.0f);

        for (auto& [id, value] : params)
            set (id, value);

        delay.prepareToPlay (sr, bs);
    }

    void set (const juce::String& id, float value)
    {
        if (id == "FxType" || id == "Saturation" || id == "LPF" || id == "HPF")
            delay.getMultieffect().parameterChanged (id, value);
        else
            delay.parameterChanged (id, value);
    }

    // Returns the wet output for the input; delays in samples. Block sizes cycle
    // through `pattern` (default: the prepared block size).
    Stereo run (const Stereo& in, double delayLeft, double delayRight, std::vector<int> pattern = {})
    {
        if (pattern.empty())
            pattern.push_back (blockSize);

        Stereo out = in;
        juce::AudioBuffer<float> io (2, blockSize);
        juce::AudioBuffer<double> times (2, blockSize);

        for (int k = 0; k < blockSize; ++k)
        {
            times.setSample (0, k, delayLeft / sampleRate);
            times.setSample (1, k, delayRight / sampleRate);
        }

        for (int pos = 0, p = 0; pos < in.size(); ++p)
        {
            const auto n = juce::jmin (pattern[(size_t) p % pattern.size()], in.size() - pos);
            io.copyFrom (0, 0, in.l.data() + pos, n);
            io.copyFrom (1, 0, in.r.data() + pos, n);
            delay.processBlock (io, times, n);
            std::copy (io.getReadPointer (0), io.getReadPointer (0) + n, out.l.begin() + pos);
            std::copy (io.getReadPointer (1), io.getReadPointer (1) + n, out.r.begin() + pos);
            pos += n;
        }

        return out;
    }

    Stereo run (const Stereo& in, double delaySamples) { return run (in, delaySamples, delaySamples); }

    bool ringIsSilent() const
    {
        const auto& ring = delay.getRing();
        for (int c = 0; c < ring.getNumChannels(); ++c)
            for (int k = 0; k < ring.getNumSamples(); ++k)
                if (ring.getSample (c, k) != 0.0f)
                    return false;
        return true;
    }

    bool ringIsFinite() const
    {
        const auto& ring = delay.getRing();
        for (int c = 0; c < ring.getNumChannels(); ++c)
            for (int k = 0; k < ring.getNumSamples(); ++k)
                if (! std::isfinite (ring.getSample (c, k)))
                    return false;
        return true;
    }

    double sampleRate;
    int blockSize;
    StereoDelay delay;
};

// An effect in the slot that halves the signal and counts how it is called.
struct HalvingFx : Fx
{
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void setParameter (float) override {}
    void processSample (float& l, float& r) override
    {
        l *= 0.5f;
        r *= 0.5f;
        ++samples;
    }
    void processBlock (juce::AudioBuffer<float>& buffer, int n) override
    {
        buffer.applyGain (0, n, 0.5f);
        ++blocks;
    }
    int samples = 0, blocks = 0;
};
} // namespace

//==============================================================================
namespace
{
struct InterpolationCase
{
    const char* name;
    int interpolation;
    double delaySamples, expectedShift;
    bool exact;
};
} // namespace

class StereoDelayInterpolation : public ::testing::TestWithParam<InterpolationCase>
{
};

// A ramp x[n] = n / 4 read back through a delay D comes out as x[n - s], with s the
// shift each interpolator gives: D rounded for "None", D itself for "Linear" and, once
// the allpass's transient (-eta)^n has died away, D itself for "Allpass" too.
TEST_P (StereoDelayInterpolation, RampIsReadBackShiftedByTheDelay)
{
    const auto& p = GetParam();
    Rig rig (48000.0, 64, { { "interpolation", (float) p.interpolation } });

    Stereo ramp (1024);
    for (int n = 0; n < ramp.size(); ++n)
    {
        ramp.l[(size_t) n] = (float) n * 0.25f;
        ramp.r[(size_t) n] = (float) n * -0.25f;
    }

    const auto out = rig.run (ramp, p.delaySamples);

    for (int n = 200; n < ramp.size(); ++n)
    {
        const auto expected = ((double) n - p.expectedShift) * 0.25;

        if (p.exact)
        {
            ASSERT_EQ (out.l[(size_t) n], (float) expected) << n;
            ASSERT_EQ (out.r[(size_t) n], (float) -expected) << n;
        }
        else
        {
            ASSERT_NEAR (out.l[(size_t) n], expected, 1e-3) << n;
            ASSERT_NEAR (out.r[(size_t) n], -expected, 1e-3) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Interpolators, StereoDelayInterpolation,
                          ::testing::Values (InterpolationCase { "NoneZeroDelay", 0, 0.0, 0.0, true },
                                             InterpolationCase { "NoneOneMillisecond", 0, 48.0, 48.0, true },
                                             InterpolationCase { "NoneRoundsDown", 0, 10.3, 10.0, true },
                                             InterpolationCase { "NoneRoundsUp", 0, 10.7, 11.0, true },
                                             InterpolationCase { "LinearZeroDelay", 1, 0.0, 0.0, true },
                                             InterpolationCase { "LinearHalf", 1, 10.5, 10.5, false },
                                             InterpolationCase { "LinearQuarter", 1, 10.25, 10.25, false },
                                             InterpolationCase { "LinearBelowOneSample", 1, 0.5, 0.5, false },
                                             InterpolationCase { "AllpassWhole", 2, 48.0, 48.0, false },
                                             InterpolationCase { "AllpassFraction", 2, 10.3, 10.3, false },
                                             InterpolationCase { "AllpassBelowOneSample", 2, 0.5, 0.5, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (StereoDelay, ZeroDelayReturnsTheInputSampleForSample)
{
    Rig rig (48000.0, 64);
    const auto in = noise (500, 7);
    const auto out = rig.run (in, 0.0);
    EXPECT_EQ (out.l, in.l);
    EXPECT_EQ (out.r, in.r);
}

TEST (StereoDelay, LinearReadIsTheMeanOfTheTwoNeighbours)
{
    Rig rig (48000.0, 64);
    const auto in = noise (500, 8);
    const auto out = rig.run (in, 10.5);

    for (size_t n = 11; n < 500; ++n)
        ASSERT_NEAR (out.l[n], 0.5f * (in.l[n - 10] + in.l[n - 11]), 1e-6) << n;
}

//==============================================================================
namespace
{
struct EchoCase
{
    const char* name;
    float feedback, crosstalk;
    std::map<int, float> left, right; // sample index -> value; all others exactly 0
};
} // namespace

class StereoDelayEchoes : public ::testing::TestWithParam<EchoCase>
{
};

TEST_P (StereoDelayEchoes, ImpulseGivesTheExpectedEchoTrain)
{
    const auto& p = GetParam();
    Rig rig (48000.0, 64, { { "feedback", p.feedback }, { "xtalk", p.crosstalk } });
    const auto out = rig.run (impulse (350, 1.0f, 0.0f), 100.0);

    for (int n = 0; n < out.size(); ++n)
    {
        const auto l = p.left.count (n) ? p.left.at (n) : 0.0f;
        const auto r = p.right.count (n) ? p.right.at (n) : 0.0f;
        EXPECT_FLOAT_EQ (out.l[(size_t) n], l) << n;
        EXPECT_FLOAT_EQ (out.r[(size_t) n], r) << n;
    }
}

// Feedback 0.5, 100 samples of delay, impulse 1 in the left channel. With crosstalk
// c, each repeat sends g (1 - c) to its own side and g c to the other.
INSTANTIATE_TEST_SUITE_P (
    Trains, StereoDelayEchoes,
    ::testing::Values (
        EchoCase { "NoCrosstalk", 0.5f, 0.0f, { { 100, 1.0f }, { 200, 0.5f }, { 300, 0.25f } }, {} },
        EchoCase { "FullCrosstalkAlternates", 0.5f, 1.0f, { { 100, 1.0f }, { 300, 0.25f } }, { { 200, 0.5f } } },
        EchoCase { "HalfCrosstalkSpreads",
                   0.5f,
                   0.5f,
                   { { 100, 1.0f }, { 200, 0.25f }, { 300, 0.125f } },
                   { { 200, 0.25f }, { 300, 0.125f } } },
        EchoCase { "NegativeFeedbackFlipsEachRepeat", -0.5f, 0.0f, { { 100, 1.0f }, { 200, -0.5f }, { 300, 0.25f } }, {} },
        EchoCase { "NoFeedbackSingleEcho", 0.0f, 0.0f, { { 100, 1.0f } }, {} }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (StereoDelay, NoFeedbackBelowOneSampleOfDelay)
{
    // Left: 0.5 samples, so the impulse is heard half at once, half one sample later, and never again.
    // Right: 100 samples, still echoing.
    Rig rig (48000.0, 64, { { "feedback", 0.9f } });
    const auto out = rig.run (impulse (450, 1.0f, 1.0f), 0.5, 100.0);

    for (int n = 0; n < out.size(); ++n)
        EXPECT_FLOAT_EQ (out.l[(size_t) n], n < 2 ? 0.5f : 0.0f) << n;

    EXPECT_FLOAT_EQ (out.r[100], 1.0f);
    EXPECT_FLOAT_EQ (out.r[200], 0.9f);
    EXPECT_FLOAT_EQ (out.r[300], 0.81f);
}

TEST (StereoDelay, DecayedTailLeavesExactZerosInTheRing)
{
    Rig rig (48000.0, 64, { { "feedback", 0.5f }, { "xtalk", 0.3f } });
    const auto out = rig.run (impulse (4000, 1.0f, -1.0f), 10.0);

    for (size_t n = 3000; n < out.l.size(); ++n)
    {
        ASSERT_EQ (out.l[n], 0.0f) << n;
        ASSERT_EQ (out.r[n], 0.0f) << n;
    }

    // Cells keep what was written until the write comes round again; those written
    // once the tail had fallen below 1e-8 hold exact zeros, not ever smaller numbers.
    const auto& ring = rig.delay.getRing();
    for (int c = 0; c < 2; ++c)
        for (int k = 400; k < 4000; ++k)
            ASSERT_EQ (ring.getSample (c, k), 0.0f) << c << " " << k;
}

//==============================================================================
namespace
{
struct WrapCase
{
    const char* name;
    double delaySamples;
    std::vector<int> blockSizes;
};
} // namespace

class StereoDelayWrap : public ::testing::TestWithParam<WrapCase>
{
};

// At 1 kHz with 64-sample blocks the ring holds 10064 samples, so many blocks
// straddle its end; the longest delay (10 s) reads right behind the write.
TEST_P (StereoDelayWrap, OutputIsTheDelayedInputAcrossManyWraps)
{
    const auto& p = GetParam();
    Rig rig (1000.0, 64, { { "interpolation", 0.0f } });
    ASSERT_EQ (rig.delay.getRingLength(), 10064);

    const auto in = noise (35000, 9);
    const auto out = rig.run (in, p.delaySamples, p.delaySamples, p.blockSizes);
    const auto d = (size_t) p.delaySamples;

    for (size_t n = 0; n < in.l.size(); ++n)
    {
        ASSERT_EQ (out.l[n], n < d ? 0.0f : in.l[n - d]) << n;
        ASSERT_EQ (out.r[n], n < d ? 0.0f : in.r[n - d]) << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, StereoDelayWrap,
                          ::testing::Values (WrapCase { "ShortDelayFullBlocks", 10.0, { 64 } },
                                             WrapCase { "LongestDelayFullBlocks", 10000.0, { 64 } },
                                             WrapCase { "LongestDelayRaggedBlocks", 10000.0, { 64, 37, 1, 0, 50 } },
                                             WrapCase { "ShortDelayRaggedBlocks", 10.0, { 63, 0, 2, 64 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

static Stereo constant (int length, float value)
{
    Stereo s (length);
    std::fill (s.l.begin(), s.l.end(), value);
    std::fill (s.r.begin(), s.r.end(), value);
    return s;
}

TEST (StereoDelay, LevelRampAcrossTheRingEndIsContinuous)
{
    // At 1 kHz ramps last floor(0.005f * 1000) = 4 samples and the ring holds 10064.
    Rig rig (1000.0, 64);
    rig.run (constant (10062, 1.0f), 0.0);
    ASSERT_EQ (rig.delay.getWritePosition(), 10062); // the next block wraps after 2 samples

    rig.set ("levelDelta", 1.0f); // left input level 1 -> 0
    const auto out = rig.run (constant (20, 1.0f), 0.0);

    const float expected[] = { 0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f };
    for (size_t k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ (out.l[k], expected[k]) << k;
    for (size_t k = 0; k < 20; ++k)
        EXPECT_EQ (out.r[k], 1.0f) << k;
}

//==============================================================================
namespace
{
struct LevelCase
{
    const char* name;
    float levelDelta, leftGain, rightGain;
};
} // namespace

class StereoDelayLevelDelta : public ::testing::TestWithParam<LevelCase>
{
};

TEST_P (StereoDelayLevelDelta, ScalesTheInputOfOneSide)
{
    const auto& p = GetParam();
    Rig rig (48000.0, 64, { { "levelDelta", p.levelDelta } });
    const auto in = noise (300, 10);
    const auto out = rig.run (in, 0.0);

    for (size_t n = 0; n < in.l.size(); ++n)
    {
        ASSERT_FLOAT_EQ (out.l[n], in.l[n] * p.leftGain) << n;
        ASSERT_FLOAT_EQ (out.r[n], in.r[n] * p.rightGain) << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Deltas, StereoDelayLevelDelta,
                          ::testing::Values (LevelCase { "Centre", 0.0f, 1.0f, 1.0f },
                                             LevelCase { "HalfLowersLeft", 0.5f, 0.5f, 1.0f },
                                             LevelCase { "MinusHalfLowersRight", -0.5f, 1.0f, 0.5f },
                                             LevelCase { "OneSilencesLeft", 1.0f, 0.0f, 1.0f },
                                             LevelCase { "MinusOneSilencesRight", -1.0f, 1.0f, 0.0f },
                                             LevelCase { "TwoInvertsLeft", 2.0f, -1.0f, 1.0f },
                                             LevelCase { "MinusTwoInvertsRight", -2.0f, 1.0f, -1.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

class StereoDelayRamps : public ::testing::TestWithParam<std::pair<double, int>>
{
};

// Changes while running ramp over floor(0.005f * rate) samples.
TEST_P (StereoDelayRamps, FeedbackAndLevelReachTheirTargetsAfterTheRampLength)
{
    const auto [rate, steps] = GetParam();
    Rig rig (rate, 512);
    rig.set ("feedback", 1.0f);
    rig.set ("levelDelta", 1.0f);

    const auto ones = constant (steps + 10, 1.0f);

    rig.run (Stereo (steps - 1), 0.0);
    EXPECT_LT (rig.delay.getCurrentFeedback(), 1.0f);

    rig.run (Stereo (1), 0.0);
    EXPECT_EQ (rig.delay.getCurrentFeedback(), 1.0f);

    // The left input level went 1 -> 0 over the same length, one step per sample.
    Rig levels (rate, 512);
    levels.set ("levelDelta", 1.0f);
    const auto out = levels.run (ones, 0.0);

    for (int k = 0; k < ones.size(); ++k)
    {
        const auto expected = k < steps ? 1.0f - (float) (k + 1) / (float) steps : 0.0f;
        ASSERT_NEAR (out.l[(size_t) k], expected, 1e-5) << k;
        ASSERT_EQ (out.r[(size_t) k], 1.0f) << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, StereoDelayRamps,
                          ::testing::Values (std::make_pair (44100.0, 220), std::make_pair (48000.0, 239)),
                          [] (const auto& info) { return "At" + std::to_string ((int) info.param.first) + "Hz"; });

TEST (StereoDelay, FirstPreparationFadesInTheDirectPathAndLevels)
{
    StereoDelay delay; // no parameter received yet: all gains start at 0
    delay.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> io (2, 512);
    juce::AudioBuffer<double> times (2, 512);
    times.clear();
    for (int k = 0; k < 512; ++k)
    {
        io.setSample (0, k, 1.0f);
        io.setSample (1, k, 1.0f);
    }

    delay.processBlock (io, times, 512);
    EXPECT_NEAR (io.getSample (0, 0), 1.0f / 239.0f, 1e-6);
    EXPECT_NEAR (io.getSample (1, 119), 120.0f / 239.0f, 1e-5);
    EXPECT_EQ (io.getSample (0, 300), 1.0f);
}

//==============================================================================
namespace
{
struct RoutingCase
{
    const char* name;
    int routing;
    float echo1, echo2, echo3; // at 100, 200, 300 with feedback 1 through a halving effect
    bool inLoop;               // a feedback routing
    float ringAtImpulse;       // what the ring holds where the impulse was written
};
} // namespace

class StereoDelayRouting : public ::testing::TestWithParam<RoutingCase>
{
};

TEST_P (StereoDelayRouting, EffectActsWhereTheRoutingPutsIt)
{
    const auto& p = GetParam();

    // Blocks shorter than the delay: the slot takes whole blocks in every routing. Blocks
    // longer than the delay: inside the loop it must take one sample at a time, since a
    // sample's echo comes back within the same block.
    for (const int blockSize : { 64, 160 })
    {
        SCOPED_TRACE (blockSize);
        Rig rig (48000.0, blockSize, { { "feedback", 1.0f }, { "FxRouting", (float) p.routing }, { "Saturation", 1.0f } });
        auto fx = std::make_unique<HalvingFx>();
        auto* probe = fx.get();
        rig.delay.getMultieffect().replaceEffect (0, std::move (fx));

        const auto out = rig.run (impulse (320, 1.0f, 0.0f), 100.0);

        EXPECT_FLOAT_EQ (out.l[100], p.echo1);
        EXPECT_FLOAT_EQ (out.l[200], p.echo2);
        EXPECT_FLOAT_EQ (out.l[300], p.echo3);
        EXPECT_EQ (rig.delay.getRing().getSample (0, 0), p.ringAtImpulse);

        if (p.inLoop && blockSize > 100)
        {
            EXPECT_EQ (probe->samples, 320);
            EXPECT_EQ (probe->blocks, 0);
        }
        else
        {
            EXPECT_EQ (probe->samples, 0);
            EXPECT_EQ (probe->blocks, 320 / blockSize);
        }
    }
}

// The n-th repeat has passed the effect once ("Before", "After"), n - 1 times
// ("Feedback") or n times ("Fbk+Out").
INSTANTIATE_TEST_SUITE_P (Routings, StereoDelayRouting,
                          ::testing::Values (RoutingCase { "Before", 0, 0.5f, 0.5f, 0.5f, false, 0.5f },
                                             RoutingCase { "Feedback", 1, 1.0f, 0.5f, 0.25f, true, 1.0f },
                                             RoutingCase { "FeedbackAndOutput", 2, 0.5f, 0.25f, 0.125f, true, 1.0f },
                                             RoutingCase { "After", 3, 0.5f, 0.5f, 0.5f, false, 1.0f }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (StereoDelay, PreparationSizesTheRingForTenSecondsPlusOneBlock)
{
    struct Case
    {
        double rate;
        int block, expected;
    };

    StereoDelay delay;

    for (const auto& c : { Case { 44100.0, 512, 441512 }, Case { 48000.0, 512, 480512 }, Case { 96000.0, 64, 960064 },
                           Case { 22050.0, 1, 220501 } })
    {
        delay.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (delay.getRingLength(), c.expected) << c.rate;
        EXPECT_EQ (delay.getRing().getNumChannels(), 2);
        EXPECT_EQ (delay.getRing().getNumSamples(), c.expected);

        delay.releaseResources();
        EXPECT_EQ (delay.getRing().getNumChannels(), 0);
        EXPECT_EQ (delay.getRing().getNumSamples(), 0);
    }
}

TEST (StereoDelay, PreparingAgainKeepsTheWritePositionAndClearsTheRing)
{
    Rig rig (48000.0, 64, { { "feedback", 0.5f } });
    rig.run (noise (100, 11), 10.0);
    EXPECT_EQ (rig.delay.getWritePosition(), 100);

    rig.delay.prepareToPlay (44100.0, 64);
    EXPECT_EQ (rig.delay.getWritePosition(), 100);
    EXPECT_TRUE (rig.ringIsSilent());
}

TEST (StereoDelay, ResetSilencesRingFiltersAndAllpassState)
{
    Rig rig (48000.0, 64,
             { { "feedback", 0.9f }, { "interpolation", 2.0f }, { "FxRouting", 1.0f }, { "LPF", 2000.0f }, { "HPF", 200.0f } });
    rig.run (noise (5000, 12), 33.3);

    rig.delay.reset();
    EXPECT_TRUE (rig.ringIsSilent());

    const auto out = rig.run (Stereo (2000), 33.3);
    for (size_t n = 0; n < out.l.size(); ++n)
    {
        ASSERT_EQ (out.l[n], 0.0f) << n;
        ASSERT_EQ (out.r[n], 0.0f) << n;
    }
}

//==============================================================================
namespace
{
struct BadSampleCase
{
    const char* name;
    float value;
    int routing;
};
} // namespace

class StereoDelayNonFiniteInput : public ::testing::TestWithParam<BadSampleCase>
{
};

// A NaN or infinity must not enter the ring, where the feedback would carry it
// round for ever: the line behaves as if that sample had been 0.
TEST_P (StereoDelayNonFiniteInput, BehavesAsIfTheSampleWereZero)
{
    const auto& p = GetParam();
    const std::vector<std::pair<juce::String, float>> params { { "feedback", 0.5f },
                                                               { "xtalk", 0.3f },
                                                               { "FxRouting", (float) p.routing } };
    Rig rig (48000.0, 64, params), reference (48000.0, 64, params);

    auto in = impulse (4000, 1.0f, -1.0f);
    in.l[3000] = 1.0f;
    in.r[3000] = 0.5f;
    const auto clean = reference.run (in, 100.0, 150.0);

    in.l[1000] = p.value;
    in.r[1001] = p.value;
    const auto out = rig.run (in, 100.0, 150.0);

    EXPECT_EQ (out.l, clean.l);
    EXPECT_EQ (out.r, clean.r);
    EXPECT_TRUE (rig.ringIsFinite());
}

INSTANTIATE_TEST_SUITE_P (Values, StereoDelayNonFiniteInput,
                          ::testing::Values (BadSampleCase { "NaNBefore", std::numeric_limits<float>::quiet_NaN(), 0 },
                                             BadSampleCase { "NaNFeedback", std::numeric_limits<float>::quiet_NaN(), 1 },
                                             BadSampleCase { "NaNFeedbackAndOutput", std::numeric_limits<float>::quiet_NaN(), 2 },
                                             BadSampleCase { "NaNAfter", std::numeric_limits<float>::quiet_NaN(), 3 },
                                             BadSampleCase { "InfinityFeedback", std::numeric_limits<float>::infinity(), 1 },
                                             BadSampleCase { "MinusInfinityAfter", -std::numeric_limits<float>::infinity(), 3 }),
                          [] (const auto& info) { return std::string (info.param.name); });

namespace
{
struct RunawayCase
{
    const char* name;
    int interpolation, routing;
    bool filtersOn;
};
} // namespace

class StereoDelayRunawayFeedback : public ::testing::TestWithParam<RunawayCase>
{
};

// Feedback 2 with nothing saturating grows until single precision overflows. The
// line must stay finite throughout and, once the feedback is lowered and the
// tail has died, behave exactly like a fresh one.
TEST_P (StereoDelayRunawayFeedback, StaysFiniteAndRecovers)
{
    const auto& p = GetParam();
    std::vector<std::pair<juce::String, float>> params {
        { "feedback", 2.0f }, { "xtalk", 0.2f }, { "interpolation", (float) p.interpolation }, { "FxRouting", (float) p.routing }
    };
    if (p.filtersOn)
    {
        params.push_back ({ "LPF", 5000.0f });
        params.push_back ({ "HPF", 50.0f });
    }

    Rig rig (48000.0, 64, params);
    auto in = noise (24000, 13);
    for (size_t n = 200; n < in.l.size(); ++n)
        in.l[n] = in.r[n] = 0.0f;

    const auto grown = rig.run (in, 10.5, 13.0);
    EXPECT_TRUE (allFinite (grown.l));
    EXPECT_TRUE (allFinite (grown.r));
    EXPECT_TRUE (rig.ringIsFinite());

    float peak = 0.0f;
    for (size_t n = 0; n < grown.l.size(); ++n)
        peak = juce::jmax (peak, std::abs (grown.l[n]), std::abs (grown.r[n]));
    EXPECT_GT (peak, 1.0e30f); // it did run away

    rig.set ("feedback", 0.5f);
    const auto decay = rig.run (Stereo (48000), 10.5, 13.0);
    EXPECT_TRUE (allFinite (decay.l));
    EXPECT_TRUE (allFinite (decay.r));

    params[0].second = 0.5f;
    Rig fresh (48000.0, 64, params);
    const auto probe = impulse (2000, 1.0f, 0.5f);
    const auto expected = fresh.run (probe, 10.5, 13.0);
    const auto recovered = rig.run (probe, 10.5, 13.0);

    for (size_t n = 0; n < probe.l.size(); ++n)
    {
        ASSERT_NEAR (recovered.l[n], expected.l[n], 1e-5) << n;
        ASSERT_NEAR (recovered.r[n], expected.r[n], 1e-5) << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, StereoDelayRunawayFeedback,
                          ::testing::Values (RunawayCase { "NoneInRing", 0, 3, false },
                                             RunawayCase { "LinearInRing", 1, 3, false },
                                             RunawayCase { "AllpassInRing", 2, 3, false },
                                             RunawayCase { "LinearFiltersBefore", 1, 0, true },
                                             RunawayCase { "LinearFiltersInFeedback", 1, 1, true },
                                             RunawayCase { "AllpassFiltersInFeedbackAndOutput", 2, 2, true },
                                             RunawayCase { "NoneFiltersAfter", 0, 3, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// At 65536 Hz a delay of 10.5 samples is exact in binary, so every read position is a tie
// p = m + 0.5 with m = writePosition + L + k - 11 = 655413 + k (L = 655360 + 64, writing
// from 0). Ties go to the even neighbour: for odd k, m is even and the read is m, the input
// of 11 samples earlier; for even k, m is odd and the read is m + 1, 10 samples earlier.
// A ramp x[n] = n therefore reads back as k - 10 for even k and k - 11 for odd k (rounding
// ties away from zero would give k - 10 throughout).
TEST (StereoDelay, NoneRoundsTiesToTheEvenRingIndex)
{
    Rig rig (65536.0, 64, { { "interpolation", 0.0f } });
    ASSERT_EQ (rig.delay.getRingLength(), 655424);

    Stereo ramp (300);
    for (int n = 0; n < ramp.size(); ++n)
        ramp.l[(size_t) n] = ramp.r[(size_t) n] = (float) n;

    const auto out = rig.run (ramp, 10.5);
    for (int k = 11; k < ramp.size(); ++k)
    {
        const auto expected = (float) (k % 2 == 0 ? k - 10 : k - 11);
        ASSERT_EQ (out.l[(size_t) k], expected) << k;
        ASSERT_EQ (out.r[(size_t) k], expected) << k;
    }
}

// The allpass coefficient is rounded to single precision before use. A half-sample delay
// gives d = 0.5 and eta = (1 - d) / (1 + d) = 1/3, which as a float is
// 11184811 x 2^-25 = 0.3333333432674408. An impulse of 0.625 = 5 x 2^-3 reaches the newer
// tap first, with state 0 and the older tap 0: y = 0.625 x eta = 55924055 x 2^-28
// = 13981013.75 x 2^-26, which rounds to 13981014 x 2^-26 = 0.2083333432674408. (With eta
// kept in double, 0.625 / 3 = 13981013.33 x 2^-26 rounds to 13981013 x 2^-26
// = 0.2083333283662796.) The next output is (0 - y) x eta + 0.625: the product rounds to
// -0.0694444477558136, and 0.5555555522441864 rounds to the float 0.5555555820465088.
TEST (StereoDelay, AllpassCoefficientIsRoundedToSinglePrecision)
{
    Rig rig (65536.0, 64, { { "interpolation", 2.0f } });
    const auto out = rig.run (impulse (64, 0.625f, 0.625f), 10.5);

    for (int k = 0; k < 10; ++k)
        ASSERT_EQ (out.l[(size_t) k], 0.0f) << k;
    EXPECT_EQ (out.l[10], 0.2083333432674408f);
    EXPECT_EQ (out.r[10], 0.2083333432674408f);
    EXPECT_EQ (out.l[11], 0.5555555820465088f);
}

namespace
{
struct WildTimeCase
{
    const char* name;
    double delaySamples; // as the delay-time buffer carries it (times the rate)
    int readsAt;         // the delay it is read with: 0 or the 10 s maximum
};

const auto nanTime = std::numeric_limits<double>::quiet_NaN();
const auto infTime = std::numeric_limits<double>::infinity();

std::string interpolatorName (int index)
{
    const char* names[] = { "None", "Linear", "Allpass" };
    return names[index];
}
} // namespace

class StereoDelayWildTimes : public ::testing::TestWithParam<std::tuple<WildTimeCase, int>>
{
};

// Times outside 0 .. 10 s (or no number at all) must never read outside the ring: NaN and
// anything below 0 read with no delay, anything above 10 s with 10 s. At 48 000 Hz the
// maximum is 480 000 samples; an impulse then comes back exactly that many samples later.
TEST_P (StereoDelayWildTimes, ReadsInsideTheRingAtTheNearestLegalDelay)
{
    const auto& c = std::get<0> (GetParam());
    const int interpolation = std::get<1> (GetParam());
    Rig rig (48000.0, 64, { { "interpolation", (float) interpolation }, { "feedback", 0.5f } });

    const int length = c.readsAt + 200;
    const auto in = impulse (length, 1.0f, -0.5f);
    const auto out = rig.run (in, c.delaySamples);

    for (int n = 0; n < length; ++n)
    {
        ASSERT_EQ (out.l[(size_t) n], n == c.readsAt ? 1.0f : 0.0f) << n;
        ASSERT_EQ (out.r[(size_t) n], n == c.readsAt ? -0.5f : 0.0f) << n;
    }
    EXPECT_TRUE (rig.ringIsFinite());
}

INSTANTIATE_TEST_SUITE_P (Times, StereoDelayWildTimes,
                          ::testing::Combine (::testing::Values (WildTimeCase { "NaN", nanTime, 0 },
                                                                 WildTimeCase { "MinusInfinity", -infTime, 0 },
                                                                 WildTimeCase { "MinusFiveSamples", -5.0, 0 },
                                                                 WildTimeCase { "PlusInfinity", infTime, 480000 },
                                                                 WildTimeCase { "HalfASampleOverTenSeconds", 480000.5, 480000 },
                                                                 WildTimeCase { "TenToThe300", 1.0e300, 480000 }),
                                              ::testing::Values (0, 1, 2)),
                          [] (const auto& info)
                          { return std::string (std::get<0> (info.param).name) + interpolatorName (std::get<1> (info.param)); });

// A host moving between rates, released in between at every other change: the write position
// is taken modulo the new ring, and an echo of 20 ms (whole at every rate) arrives on time
// after every change. An Euler circuit over the five rates visits every ordered pair once;
// before a move to a shorter ring, the write position is run past that ring's end at the old
// rate. (The processor's own rate-change test releases at every change or at none.)
class StereoDelayRateChange : public ::testing::TestWithParam<int>
{
};

TEST_P (StereoDelayRateChange, EchoArrivesOnTimeAfterEveryRateChange)
{
    const int blockSize = GetParam();
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    const int circuit[] = { 0, 1, 0, 2, 0, 3, 0, 4, 1, 2, 1, 3, 1, 4, 2, 3, 2, 4, 3, 4, 0 };
    constexpr int pushBlock = 8192;

    Rig rig (rates[0], blockSize);
    auto& delay = rig.delay;
    juce::AudioBuffer<float> io (2, pushBlock);
    juce::AudioBuffer<double> times (2, pushBlock);

    for (size_t step = 0; step + 1 < std::size (circuit); ++step)
    {
        const double from = rates[circuit[step]], to = rates[circuit[step + 1]];
        SCOPED_TRACE (
            (juce::String (from) + " -> " + juce::String (to) + (step % 2 == 1 ? " Hz, released between" : " Hz")).toStdString());

        const int newRing = (int) std::lround (10.0 * to) + blockSize;
        if (newRing < delay.getRingLength())
        {
            delay.prepareToPlay (from, pushBlock);
            io.clear();
            times.clear();
            while (delay.getWritePosition() < newRing)
                delay.processBlock (io, times, pushBlock);
        }

        if (step % 2 == 1)
            delay.releaseResources();
        delay.prepareToPlay (to, blockSize);
        ASSERT_EQ (delay.getRingLength(), newRing);
        ASSERT_LT (delay.getWritePosition(), newRing);

        const int echoAt = (int) std::lround (0.02 * to);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (times.getWritePointer (ch), 0.02, blockSize);

        std::vector<float> out;
        for (int pos = 0; pos <= echoAt + 16; pos += blockSize)
        {
            io.clear();
            if (pos == 0)
                for (int ch = 0; ch < 2; ++ch)
                    io.setSample (ch, 0, 1.0f);
            delay.processBlock (io, times, blockSize);
            out.insert (out.end(), io.getReadPointer (0), io.getReadPointer (0) + blockSize);
        }

        for (int n = 0; n <= echoAt + 16; ++n)
            ASSERT_NEAR (out[(size_t) n], n == echoAt ? 1.0f : 0.0f, 1e-6f) << n;
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, StereoDelayRateChange, ::testing::Values (1, 7, 64, 512, 4097, 8192),
                          [] (const auto& info) { return "Blocks" + std::to_string (info.param); });

//==============================================================================
TEST (StereoDelay, ProcessingAndParameterChangesDoNotAllocate)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation counting is off in this build";

    Rig rig (48000.0, 256, { { "LPF", 1000.0f }, { "HPF", 3000.0f } });
    juce::AudioBuffer<float> io (2, 256);
    juce::AudioBuffer<double> times (2, 256);
    io.clear();
    for (int k = 0; k < 256; ++k)
    {
        io.setSample (0, k, k == 0 ? 1.0f : 0.0f);
        times.setSample (0, k, 0.001 + k * 1.0e-6);
        times.setSample (1, k, 0.5);
    }

    const juce::String ids[] = { "FxRouting", "interpolation", "feedback", "xtalk", "levelDelta" };
    const juce::String fxIds[] = { "FxType", "Saturation", "LPF", "HPF" };

    ScopedAllocationCounter counter;

    for (int routing = 0; routing < 4; ++routing)
        for (int interpolation = 0; interpolation < 3; ++interpolation)
        {
            rig.delay.parameterChanged (ids[0], (float) routing);
            rig.delay.parameterChanged (ids[1], (float) interpolation);
            rig.delay.parameterChanged (ids[2], 0.3f * (float) interpolation);
            rig.delay.parameterChanged (ids[3], 0.1f * (float) routing);
            rig.delay.parameterChanged (ids[4], -0.2f * (float) routing);
            rig.delay.getMultieffect().parameterChanged (fxIds[0], (float) routing);
            rig.delay.getMultieffect().parameterChanged (fxIds[1], 0.5f);
            rig.delay.getMultieffect().parameterChanged (fxIds[2], 2000.0f + (float) routing);
            rig.delay.getMultieffect().parameterChanged (fxIds[3], 100.0f);
            rig.delay.processBlock (io, times, 256);
        }

    EXPECT_EQ (counter.allocations(), 0u);
}

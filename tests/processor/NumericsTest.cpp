// Numbers that should never stay in the processor, through the whole processor: a NaN, an
// infinity, a burst of them or a block of subnormal numbers at the input must leave nothing
// behind (the output comes back to exact silence, and later sound is processed as if they had
// never arrived); and feedback at the ends of its range, with each effect in each routing,
// keeps the delay line and the effect slot finite before the output's safety clip.

#include "tests/processor/ProcessorFixture.h"

#include "dsp/effects/Tape.h"
#include "tests/support/ProcessorInternals.h"

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

const char* const effectNames[] = { "Tape", "Bucket", "Tube", "Diode", "Spring", "Softclip", "Gate", "Quantize", "Decimate" };
const char* const routingNames[] = { "Before", "Feedback", "FbkOut", "After" };

using Settings = std::vector<std::pair<const char*, float>>;

void apply (ProcessorRig& rig, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        rig.set (id, value);
}

bool isFinite (float x)
{
    return std::abs (x) <= std::numeric_limits<float>::max();
}

//==============================================================================
// What arrives in the middle of a block of noise, in every input channel (side chain too).
enum class Poison
{
    singleNaN,
    singleInfinity,
    burstOfNaNAndInfinities,
    blockOfSubnormals
};
const char* const poisonNames[] = { "single NaN", "single +inf", "burst of NaN and infinities", "block of subnormals" };

// With `asZeros`, the same samples become 0 instead: the reference, since whatever is not a
// finite number enters as 0 (and a subnormal number counts as 0 in arithmetic).
void poisonBlock (juce::AudioBuffer<float>& b, Poison poison, bool asZeros)
{
    const int n = b.getNumSamples();
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        auto* x = b.getWritePointer (ch);
        switch (poison)
        {
            case Poison::singleNaN: x[n / 2] = asZeros ? 0.0f : nan; break;
            case Poison::singleInfinity: x[n / 2] = asZeros ? 0.0f : inf; break;
            case Poison::burstOfNaNAndInfinities:
                for (int i = 100; i < 164; ++i)
                    x[i] = asZeros ? 0.0f : (i % 3 == 0 ? nan : (i % 3 == 1 ? inf : -inf));
                break;
            case Poison::blockOfSubnormals:
                for (int i = 0; i < n; ++i)
                    x[i] = asZeros
                               ? 0.0f
                               : (float) ((i % 2) ? 1 : -1) * std::numeric_limits<float>::denorm_min() * (float) (1 + i % 1000);
                break;
        }
    }
}

// The delay time every program uses: 100 ms in "ms", no glide.
const Settings echoBase {
    { "timeUnit", valueOf (Unit::milliseconds) }, { "timeMS", 100.0f }, { "timeSmoothing", 0.0f }, { "drywet", 1.0f }
};

struct NumericsProgram
{
    std::string name;
    Settings settings;
};

std::vector<NumericsProgram> numericsPrograms()
{
    std::vector<NumericsProgram> programs {
        { "FeedbackNoEffect", { { "feedback", 0.5f } } },
        { "AllpassCrosstalkLevelDelta",
          { { "feedback", 0.6f }, { "interpolation", 2.0f }, { "xtalk", 0.4f }, { "levelDelta", 0.3f } } },
        // The input (as side chain) drives the ducker, or the "Sidechain" LFO that modulates the time.
        // A release of 1 s keeps the probe's echo ducked by the probe itself.
        { "Ducking", { { "feedback", 0.5f }, { "duckAmt", 1.0f }, { "threshold", -30.0f }, { "duckRel", 1.0f } } },
        { "SidechainLfoModulatesTime",
          { { "feedback", 0.5f }, { "shape", 12.0f }, { "rectSCinLFO", 1.0f }, { "timeModAmt", 10.0f } } },
    };
    // Every effect, with the routings taken in turn.
    for (int fx = 0; fx < 9; ++fx)
        programs.push_back (
            { std::string (effectNames[fx]) + routingNames[fx % 4],
              { { "feedback", 0.3f }, { "FxType", (float) fx }, { "FxRouting", (float) (fx % 4) }, { "Saturation", 0.3f } } });
    return programs;
}

// Half a second of noise (with the poison, or zeros in its place, in its last block), ten
// seconds of silence, then an impulse and 0.2 s more. Returns the left and right output;
// every block must come out finite.
std::vector<std::vector<float>> render (const Settings& settings, Poison poison, bool asZeros)
{
    ProcessorRig rig (rate, blockSize);
    apply (rig, echoBase);
    apply (rig, settings);
    // The tape's flutter is random: both runs of a comparison draw the same.
    static_cast<Tape&> (internals (rig.processor).stereoDelay.getMultieffect().getEffect (0)).setSeed (1);

    std::vector<std::vector<float>> out (2);
    juce::Random random (5);
    const int noiseBlocks = (int) (0.5 * rate) / blockSize;
    const int silentBlocks = (int) (10.0 * rate) / blockSize + 1;
    const int impulseBlocks = (int) (0.2 * rate) / blockSize + 1;

    for (int block = 0; block < noiseBlocks + silentBlocks + impulseBlocks; ++block)
    {
        const auto& b =
            rig.run (blockSize,
                     [&] (auto& buffer)
                     {
                         if (block < noiseBlocks)
                         {
                             for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                                 for (int i = 0; i < blockSize; ++i)
                                     buffer.setSample (ch, i, random.nextFloat() - 0.5f);
                             if (block == noiseBlocks - 1)
                                 poisonBlock (buffer, poison, asZeros);
                         }
                         // The probe: an impulse, and 1000 samples later 10 ms of a 1 kHz sine (which an
                         // effect that holds samples cannot miss).
                         for (int i = 0; i < blockSize; ++i)
                         {
                             const int t = block * blockSize + i - (noiseBlocks + silentBlocks) * blockSize;
                             const float probe =
                                 t == 0
                                     ? 1.0f
                                     : (t >= 1000 && t < 1480
                                            ? 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (t - 1000) / 48.0)
                                            : 0.0f);
                             if (probe != 0.0f)
                                 for (int ch = 0; ch < 2; ++ch)
                                     buffer.setSample (ch, i, probe);
                         }
                     });

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* data = b.getReadPointer (ch);
            for (int i = 0; i < blockSize; ++i)
                if (! isFinite (data[i]))
                {
                    ADD_FAILURE() << "non-finite output in block " << block << ", channel " << ch << ", sample " << i;
                    return out;
                }
            out[(size_t) ch].insert (out[(size_t) ch].end(), data, data + blockSize);
        }
    }
    return out;
}
} // namespace

class NumericsPoisonedInput : public ::testing::TestWithParam<NumericsProgram>
{
};

namespace
{
const size_t impulseAt = (size_t) ((int) (0.5 * rate) / blockSize + (int) (10.0 * rate) / blockSize + 1) * blockSize;
}

// After each poison and ten seconds of silence the output is exactly 0 (not merely small)
// for its last second, and the impulse that follows comes out sample for sample as from a
// processor that heard zeros in the poison's place: no NaN, infinity or subnormal number
// left in a state, where the output's safety clip would hide it as silence.
TEST_P (NumericsPoisonedInput, OutputReturnsToExactSilenceAndLaterSoundIsUntouched)
{
    const auto& program = GetParam();
    const size_t lastSecond = impulseAt - (size_t) rate;

    for (int p = 0; p < 4; ++p)
    {
        SCOPED_TRACE (poisonNames[p]);
        const auto out = render (program.settings, (Poison) p, false);
        const auto reference = render (program.settings, (Poison) p, true);
        ASSERT_EQ (out[0].size(), reference[0].size());

        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE ("channel " + std::to_string (ch));
            const auto& x = out[(size_t) ch];
            const auto& r = reference[(size_t) ch];
            size_t nonZero = 0;
            float largest = 0.0f, largestInReference = 0.0f;
            for (size_t i = lastSecond; i < impulseAt; ++i)
            {
                nonZero += x[i] != 0.0f ? 1 : 0;
                largest = std::max (largest, std::abs (x[i]));
                largestInReference = std::max (largestInReference, std::abs (r[i]));
            }
            EXPECT_EQ (nonZero, 0u) << "samples in the last second of silence, up to " << largest
                                    << " (without the poison: " << largestInReference << ")";

            size_t differing = 0, first = x.size();
            float echo = 0.0f;
            for (size_t i = impulseAt; i < x.size(); ++i)
            {
                echo = std::max (echo, std::abs (r[i]));
                if (std::abs (x[i] - r[i]) > 1e-6f && differing++ == 0)
                    first = i;
            }
            EXPECT_EQ (differing, 0u) << "after the impulse, first at " << first - impulseAt << ": "
                                      << (first < x.size() ? x[first] : 0.0f) << " for " << (first < x.size() ? r[first] : 0.0f);
            EXPECT_GT (echo, 0.01f) << "the reference echoes the impulse";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Programs, NumericsPoisonedInput, ::testing::ValuesIn (numericsPrograms()),
                          [] (const auto& info) { return info.param.name; });

// The plain program's echo of the impulse after the poisons, against the design's numbers:
// 100 ms at 48 kHz is 4800 samples, at the level of the input.
TEST (Numerics, EchoAfterPoisonedInputComesAtItsTimeAndLevel)
{
    for (int p = 0; p < 4; ++p)
    {
        SCOPED_TRACE (poisonNames[p]);
        const auto out = render ({ { "feedback", 0.5f } }, (Poison) p, false);
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_GT (out[(size_t) ch].size(), impulseAt + 4800);
            EXPECT_NEAR (out[(size_t) ch][impulseAt + 4800], 1.0f, 1e-4f);
            for (size_t i = impulseAt; i < impulseAt + 4800; ++i)
                ASSERT_LT (std::abs (out[(size_t) ch][i]), 1e-4f) << "channel " << ch << ", sample " << i - impulseAt;
        }
    }
}

//==============================================================================
// Feedback at either end of its range (-2 .. 2) with each effect at full amount in each
// routing, under bursts of noise: every sample written into the delay line and every sample
// of the wet signal (the slot's output in "Before", "Fbk+Out" and "After"; the delay line
// holds it in "Feedback") stays a finite number before the safety clip. A minute at 48 kHz
// for each case: without an effect that limits inside the loop the recirculating level grows
// until it nears the largest float, where an overflow would turn up.
using ExtremeCase = std::tuple<int /*effect*/, int /*routing*/, float /*feedback*/>;

class NumericsFeedbackExtremes : public ::testing::TestWithParam<ExtremeCase>
{
};

TEST_P (NumericsFeedbackExtremes, DelayLineAndSlotStayFiniteBeforeTheClip)
{
    const auto [fx, routing, feedback] = GetParam();
    ProcessorRig rig (rate, blockSize);
    apply (rig, { { "timeUnit", valueOf (Unit::milliseconds) },
                  { "timeMS", 20.0f },
                  { "timeSmoothing", 0.0f },
                  { "FxType", (float) fx },
                  { "FxRouting", (float) routing },
                  { "Saturation", 1.0f },
                  { "feedback", feedback } });

    auto& delay = internals (rig.processor).stereoDelay;
    juce::Random random (3);
    const int blocks = (int) (60.0 * rate) / blockSize;

    for (int block = 0; block < blocks; ++block)
    {
        // A burst of a tenth of a second in every second: loud noise, then the loop alone.
        const bool burst = (block * blockSize) % (int) rate < (int) (0.1 * rate);
        const int written = delay.getWritePosition();
        rig.run (blockSize,
                 [&] (auto& b)
                 {
                     if (burst)
                         for (int ch = 0; ch < b.getNumChannels(); ++ch)
                             for (int i = 0; i < blockSize; ++i)
                                 b.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
                 });

        const auto& ring = delay.getRing();
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const float r = ring.getSample (ch, (written + i) % delay.getRingLength());
                const float w = internals (rig.processor).wetBuffer.getSample (ch, i);
                ASSERT_TRUE (isFinite (r)) << "delay line, block " << block << ", channel " << ch << ", sample " << i;
                ASSERT_TRUE (isFinite (w)) << "wet signal, block " << block << ", channel " << ch << ", sample " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EffectsRoutingsAndEnds, NumericsFeedbackExtremes,
                          ::testing::Combine (::testing::Range (0, 9), ::testing::Range (0, 4), ::testing::Values (-2.0f, 2.0f)),
                          [] (const auto& info)
                          {
                              return std::string (effectNames[std::get<0> (info.param)]) + "_"
                                     + routingNames[std::get<1> (info.param)]
                                     + (std::get<2> (info.param) > 0.0f ? "_Plus2" : "_Minus2");
                          });

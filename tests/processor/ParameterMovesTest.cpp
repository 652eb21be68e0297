// Every parameter moved while audio plays, through processBlock: from one value to another at
// once, and by automation in 40 steps. A move must not click: the largest sample-to-sample
// step from the move to 50 ms after the first echo of its last step stays within 3 dB of the largest step of
// the steady signal, taken from renders that hold the old or the new value throughout (the
// larger of the two, so that a move that raises the level is judged against the louder one).
// The filter cutoffs are judged on bends too (the largest second difference): coefficients
// that switch under a signal kink the waveform, which a listener hears as a tick or a zipper
// although no single step is large.
//
// The program under test runs a Tube in the loop and at the output, the filter pair on, a
// quarter-second delay and half feedback. Time settings move over moderate ranges: with the
// default glide a large change bends the pitch of the echoes, which raises the steps of a
// sine by design. A square or sample-and-hold LFO on the delay time jumps by design and is
// not in the table.

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/processor/ProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

namespace
{
namespace P = PluginParameters;

constexpr double rate = 48000.0;
constexpr int blockSize = 240;
constexpr int preludeBlocks = 100;
constexpr int moveBlock = 300; // 1.5 s: the echoes of the steady signal have built up
constexpr int automationSteps = 40;
constexpr int blocksPerStep = 5; // one automation step every 25 ms
constexpr int tailBlocks = 70;   // 350 ms after the last step: the first echo of a click too
constexpr int totalBlocks = moveBlock + automationSteps * blocksPerStep + tailBlocks;

struct Setting
{
    juce::String id;
    float value;
};

struct MoveRow
{
    const char* name;
    juce::String id;
    float from, to;               // in the parameter's own units (choices and switches by index)
    std::vector<Setting> extra;   // on top of the base program
    std::vector<Setting> prelude; // for the first half second only, before the row's value
    bool judgeBends = false;
};

void PrintTo (const MoveRow& row, std::ostream* os)
{
    *os << row.name;
}

const std::vector<Setting> baseProgram {
    { P::TimeMSName, 250.0f },     { P::feedbackName, 0.5f },   { P::dryWetName, 0.5f },    { P::FxTypeName, 2.0f },
    { P::FxSaturationName, 0.4f }, { P::FxRoutingyName, 2.0f }, { P::FxLPFName, 12000.0f }, { P::FxHPFName, 40.0f },
};

std::vector<MoveRow> rows()
{
    return {
        { "Mix", P::dryWetName, 0.0f, 1.0f, {} },
        { "Mute", P::muteName, 0.0f, 1.0f, {} },
        { "Width", P::widthName, -2.0f, 2.0f, {} },
        { "Polarity", P::polarityName, 0.0f, 3.0f, {} },
        { "InputLevel", P::inputGainName, -12.0f, 12.0f, {} },
        { "OutputLevel", P::outputGainName, -12.0f, 12.0f, {} },
        { "MonoInput", P::monoInName, 0.0f, 1.0f, {} },
        { "Feedback", P::feedbackName, 0.0f, 0.9f, {} },
        { "Crosstalk", P::crosstalkName, 0.0f, 1.0f, {} },
        { "LevelDelta", P::LevelDeltaName, -2.0f, 2.0f, {} },
        // Each unit's computer keeps its own glide memory: the note-value unit runs first so
        // that its time is set when it takes over again.
        { "TimeUnit",
          P::TimeUnitName,
          valueOf (Unit::milliseconds),
          valueOf (Unit::bpm),
          {},
          { { P::TimeUnitName, valueOf (Unit::bpm) } } },
        { "TimeMeters", P::TimeMTName, 80.0f, 100.0f, { { P::TimeUnitName, valueOf (Unit::meters) } } },
        { "TimeSamples", P::TimeSSName, 12000.0f, 14400.0f, { { P::TimeUnitName, valueOf (Unit::samples) } } },
        { "TimeMs", P::TimeMSName, 250.0f, 300.0f, {} },
        { "TimeMsWithoutGlide", P::TimeMSName, 250.0f, 400.0f, { { P::TimeSmoothName, 0.0f } } },
        { "TimeHz", P::TimeHZName, 4.0f, 5.0f, { { P::TimeUnitName, valueOf (Unit::hertz) } } },
        { "TimeNoteValue", P::TimeBPMName, 9.0f, 10.0f, { { P::TimeUnitName, valueOf (Unit::bpm) } } },
        { "TimeNoteNumber", P::TimeNNName, 0.0f, 2.0f, { { P::TimeUnitName, valueOf (Unit::noteNumber) } } },
        { "FineTune", P::TimeTuneName, -1.0f, 1.0f, {} },
        { "ModAmount", P::TimeModAmountName, 0.0f, 20.0f, {} },
        { "TimeDelta", P::TimeDeltaName, 0.0f, 50.0f, {} },
        { "LinearGlide", P::TimeLinSmoothName, 0.0f, 1.0f, {} },
        { "Glide", P::TimeSmoothName, 0.5f, 0.0f, {} },
        { "GlideSmoothing", P::TimeSmtRatioName, 0.0f, 1.0f, {} },
        { "LfoSync", P::lfoSyncName, 0.0f, 1.0f, { { P::TimeModAmountName, 5.0f } } },
        { "LfoFrequency", P::lfoSpeedHzName, 1.0f, 5.0f, { { P::TimeModAmountName, 5.0f } } },
        { "LfoPeriod", P::lfoSpeedSyncName, 13.0f, 16.0f, { { P::TimeModAmountName, 5.0f }, { P::lfoSyncName, 1.0f } } },
        { "LfoWaveform", P::lfoShapeName, 0.0f, 1.0f, { { P::TimeModAmountName, 5.0f } } },
        { "LfoPhaseOffset", P::lfoPhaseDeltaName, -1.0f, 1.0f, { { P::TimeModAmountName, 5.0f } } },
        { "LfoStairSteps", P::lfoNumStepsName, 2.0f, 64.0f, {} },
        // An LFO phase away from the cycle boundary when the move comes, so that the window bites;
        // All wet, so that the window's step is not hidden under the dry signal's.
        { "WindowAmount",
          P::amAmountName,
          0.0f,
          1.0f,
          { { P::amWindowLenName, 1.0f }, { P::lfoSpeedHzName, 1.7f }, { P::dryWetName, 1.0f } } },
        { "WindowRatio",
          P::amWindowLenName,
          0.2f,
          1.0f,
          { { P::amAmountName, 0.5f }, { P::lfoSpeedHzName, 1.7f }, { P::dryWetName, 1.0f } } },
        { "RectifySideChain", P::rectSCName, 0.0f, 1.0f, {} },
        { "Routing", P::FxRoutingyName, 0.0f, 3.0f, {} },
        { "EffectType", P::FxTypeName, 0.0f, 8.0f, {} },
        { "HighPass", P::FxHPFName, 20.0f, 2000.0f, {}, {}, true },
        { "LowPass", P::FxLPFName, 20000.0f, 500.0f, {}, {}, true },
        // Within one arrangement a large jump still bends a tone during the glide (the
        // coefficients switch every 4 samples): printed, judged on steps only.
        { "LowPassWithin", P::FxLPFName, 12000.0f, 300.0f, {} },
        { "Saturation", P::FxSaturationName, 0.0f, 1.0f, {} },
        { "DuckThreshold", P::duckThresholdName, -60.0f, 0.0f, { { P::duckAmountName, 1.0f } } },
        { "DuckAmount", P::duckAmountName, 0.0f, 2.0f, {} },
        { "DuckRelease", P::duckReleaseName, 0.001f, 5.0f, { { P::duckAmountName, 1.0f } } },
        { "DuckSideChain", P::duckSidechainName, 0.0f, 1.0f, { { P::duckAmountName, 1.0f } } },
        { "DuckKnee", P::duckKneeName, 0.01f, 1.0f, { { P::duckAmountName, 1.0f } } },
        { "MidiImpulse", P::midiImpulseName, 0.0f, 1.0f, {} },
        { "MidiTap", P::MidiTapName, 0.0f, 1.0f, {} },
        { "Interpolation", P::interpolationName, 0.0f, 2.0f, {} },
        { "NotePriority", P::stealName, 0.0f, 3.0f, {} },
        { "Oversampling", P::oversamplingName, 0.0f, 2.0f, {} },
    };
}

// Steady material, both generated here: a sine per channel, or a plucked phrase (decaying
// tones with a 5 ms attack, four a second). The side-chain carries a slow pulse.
using Material = std::function<float (int channel, int frame)>;

float sine (int channel, int frame)
{
    const double hz = channel == 0 ? 220.0 : 277.18;
    return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * frame / rate);
}

float pluck (int channel, int frame)
{
    static const double scale[] = { 220.0, 261.63, 329.63, 392.0, 293.66, 246.94, 349.23 };
    const int noteLength = (int) (rate / 4.0);
    const int note = frame / noteLength + channel * 3;
    const double t = (frame % noteLength) / rate;
    const double envelope = std::min (1.0, t / 0.005) * std::exp (-t / 0.08);
    return (float) (0.6 * envelope * std::sin (2.0 * juce::MathConstants<double>::pi * scale[note % 7] * t));
}

float sideChainPulse (int frame)
{
    return 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * frame / rate);
}

enum class Move
{
    none,
    jump,
    automation
};

bool isChoice (const juce::String& id)
{
    GloamweaverAudioProcessor processor;
    auto* parameter = processor.parameters.getParameter (id);
    return dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
}

// Renders the program with the row's parameter at startValue, moving it to `to` as asked,
// and returns the largest step of either output channel from the move block to lastJudgedBlock.
struct Step
{
    float size = 0.0f;
    double msAfterMove = 0.0;
    float bend = 0.0f; // the largest second difference: a kink in the waveform
};

Step largestStep (const MoveRow& row, const Material& material, Move move, float startValue, int lastJudgedBlock)
{
    ProcessorRig rig (rate, blockSize);

    for (const auto& s : baseProgram)
        rig.set (s.id, s.value);
    for (const auto& s : row.extra)
        rig.set (s.id, s.value);
    rig.set (row.id, startValue);
    for (const auto& s : row.prelude)
        rig.set (s.id, s.value);

    const auto firstJudged = moveBlock * blockSize;
    const auto lastJudged = lastJudgedBlock * blockSize;
    float previous[2] {}, previousStep[2] {};
    Step largest;

    for (int b = 0; b <= lastJudgedBlock; ++b)
    {
        if (b == preludeBlocks && ! row.prelude.empty())
            rig.set (row.id, startValue);

        if (move == Move::jump && b == moveBlock)
            rig.set (row.id, row.to);

        if (move == Move::automation && b >= moveBlock && (b - moveBlock) % blocksPerStep == 0
            && (b - moveBlock) / blocksPerStep < automationSteps)
        {
            const auto step = (b - moveBlock) / blocksPerStep + 1;
            rig.set (row.id, row.from + (row.to - row.from) * (float) step / (float) automationSteps);
        }

        const auto start = b * blockSize;
        const auto fill = [&] (juce::AudioBuffer<float>& buffer)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < blockSize; ++k)
                    buffer.setSample (ch, k, material (ch, start + k));
            for (int ch = 2; ch < buffer.getNumChannels(); ++ch)
                for (int k = 0; k < blockSize; ++k)
                    buffer.setSample (ch, k, sideChainPulse (start + k));
        };

        // Whatever moves does so without allocating or locking on the audio thread.
        std::size_t allocations = 0, locks = 0;
        auto& out = [&]() -> juce::AudioBuffer<float>&
        {
            ScopedAllocationCounter counter;
            auto& result = rig.run (blockSize, fill);
            allocations = counter.allocations();
            locks = counter.locks();
            return result;
        }();

        if (b >= moveBlock)
        {
            EXPECT_EQ (allocations, 0u) << "block " << b;
            EXPECT_EQ (locks, 0u) << "block " << b;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < blockSize; ++k)
            {
                const auto frame = start + k;
                const auto x = out.getSample (ch, k);
                const auto step = x - previous[ch];
                if (frame > firstJudged && frame <= lastJudged)
                {
                    if (std::abs (step) > largest.size)
                    {
                        largest.size = std::abs (step);
                        largest.msAfterMove = (frame - firstJudged) * 1000.0 / rate;
                    }
                    largest.bend = std::max (largest.bend, std::abs (step - previousStep[ch]));
                }
                previous[ch] = x;
                previousStep[ch] = step;
            }
    }

    return largest;
}

class ParameterMoves : public ::testing::TestWithParam<MoveRow>
{
};

TEST_P (ParameterMoves, DoNotClick)
{
    const auto& row = GetParam();
    const std::pair<const char*, Material> materials[] = { { "sine", sine }, { "plucked phrase", pluck } };

    for (const auto& [materialName, material] : materials)
    {
        for (const auto move : { Move::jump, Move::automation })
        {
            const auto lastBlock = move == Move::jump ? moveBlock + tailBlocks : totalBlocks - 1;

            // The steady signals at both ends; automation of a choice also holds
            // every value in between for a while, so each of those counts as steady too.
            std::vector<float> steadyValues { row.from, row.to };
            if (move == Move::automation && isChoice (row.id))
                for (auto v = std::min (row.from, row.to) + 1.0f; v < std::max (row.from, row.to); v += 1.0f)
                    steadyValues.push_back (v);

            float steady = 0.0f, steadyBend = 0.0f;
            for (const auto v : steadyValues)
            {
                const auto still = largestStep (row, material, Move::none, v, lastBlock);
                steady = std::max (steady, still.size);
                steadyBend = std::max (steadyBend, still.bend);
            }

            const auto moving = largestStep (row, material, move, row.from, lastBlock);
            ASSERT_GT (steady, 0.0f) << materialName;

            const auto clickDb = 20.0 * std::log10 ((double) moving.size / (double) steady);
            const auto bendDb = 20.0 * std::log10 ((double) moving.bend / (double) steadyBend);
            std::printf ("[  moves   ] %-20s %-15s %-13s %+6.1f dB  bend %+6.1f dB\n", row.name, materialName,
                         move == Move::jump ? "at once" : "in 40 steps", clickDb, bendDb);
            EXPECT_LE (clickDb, 3.0) << materialName << (move == Move::jump ? ", at once" : ", in 40 steps") << ": largest step "
                                     << moving.size << ", " << moving.msAfterMove << " ms after the first move, against "
                                     << steady << " steady";
            if (row.judgeBends)
            {
                EXPECT_LE (bendDb, 3.0) << materialName << (move == Move::jump ? ", at once" : ", in 40 steps")
                                        << ": largest bend " << moving.bend << " against " << steadyBend << " steady";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryParameter, ParameterMoves, ::testing::ValuesIn (rows()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

/*
 * Builds a fresh processor in each test and compares it with fixed expectations: each parameter
 * against its DesignCatalogue row in creation order, then the skews and snapping of chosen ranges,
 * then the texts of the choice tables, then the tree's type and undo manager. Expected values come
 * from the catalogue or from literals, never from the objects under test, so a change to the
 * parameter layout shows up here as a failure.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tests/processor/ParameterCatalogue.h"

namespace
{
using DesignCatalogue::Kind;
// A reference to the array itself, so std::size below counts its rows at compile time.
const auto& catalogue = DesignCatalogue::parameters;

// Looks a parameter up by its ID; an unknown ID is reported as a failure that names the ID.
juce::RangedAudioParameter& parameter (GloamweaverAudioProcessor& p, const char* id)
{
    auto* param = p.parameters.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}
} // namespace

TEST (ParameterCatalogue, HasEveryParameterInCreationOrderWithItsRangeAndDefault)
{
    GloamweaverAudioProcessor processor;
    const auto& params = processor.getParameters();
    // Both counts are asserted before the loop so that the shared index can run past neither list;
    // a new parameter needs both 47s and a catalogue row.
    ASSERT_EQ (params.size(), 47);
    ASSERT_EQ (std::size (catalogue), 47u);

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& expected = catalogue[i];
        SCOPED_TRACE (expected.id);

        // Every parameter must be ranged; ASSERT_NE ends the test here instead of dereferencing a
        // null cast.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), juce::String (expected.id));
        EXPECT_EQ (ranged->getName (100), juce::String (expected.name));
        EXPECT_EQ (ranged->getVersionHint(), 0);
        EXPECT_TRUE (ranged->getLabel().isEmpty());
        EXPECT_TRUE (ranged->isAutomatable());

        switch (expected.kind)
        {
            case Kind::Float: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr); break;
            case Kind::Bool: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr); break;
            case Kind::Int: EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (ranged), nullptr); break;
            case Kind::Choice: EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (ranged), nullptr); break;
        }

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.min);
        EXPECT_FLOAT_EQ (range.end, expected.max);
        // Only Float rows have their interval compared.
        if (expected.kind == Kind::Float)
        {
            EXPECT_FLOAT_EQ (range.interval, expected.step);
        }
        // The default is checked twice: once as the parameter's normalised default turned back
        // into units, and once as the raw value the tree holds. On a fresh processor nothing has
        // moved, so both must equal the catalogue's default.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected.defaultValue, 1e-6);
        EXPECT_NEAR (processor.parameters.getRawParameterValue (expected.id)->load(), expected.defaultValue, 1e-6);
    }
}

TEST (ParameterCatalogue, SkewsAndSnapping)
{
    GloamweaverAudioProcessor processor;

    struct SkewCase
    {
        const char* id;
        float skew;
        bool symmetric;
    };
    // A skew of 1.0, as for drywet, means a linear range. For a symmetric skew the curve runs
    // outward from the centre, so position 0.5 maps to the middle of the range, which the checks
    // below rely on.
    const SkewCase skews[] = {
        { "timeMTName", 0.25f, false },   { "timeMS", 0.5f, false },       { "timeHZ", 0.3f, false },
        { "timeTune", 0.75f, true },      { "timeModAmt", 0.25f, false },  { "timeDelta", 0.5f, true },
        { "timeSmoothing", 0.5f, false }, { "timeSmtRatio", 0.5f, false }, { "speedHz", 0.5f, false },
        { "HPF", 0.3f, false },           { "LPF", 0.3f, false },          { "duckRel", 0.5f, false },
        { "drywet", 1.0f, false },
    };
    for (const auto& c : skews)
    {
        SCOPED_TRACE (c.id);
        const auto& range = parameter (processor, c.id).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.skew, c.skew);
        EXPECT_EQ (range.symmetricSkew, c.symmetric);
    }

    // Symmetric skews keep the centre of the range at the middle position.
    EXPECT_NEAR (parameter (processor, "timeTune").convertFrom0to1 (0.5f), 0.0f, 1e-6);
    EXPECT_NEAR (parameter (processor, "timeDelta").convertFrom0to1 (0.5f), 0.0f, 1e-6);

    // Skew 0.5: position p maps to min + (max - min) * p^2.
    EXPECT_NEAR (parameter (processor, "timeMS").convertFrom0to1 (0.5f), 1250.0f, 0.5f);

    // Values snap to the step counted from the minimum.
    auto& timeMs = parameter (processor, "timeMS");
    // Snapping counts from the minimum 0 in steps of 0.5: 0.3 / 0.5 = 0.6 rounds to 1, so 0.3 ms
    // comes back as 0.5 ms.
    EXPECT_FLOAT_EQ (timeMs.convertFrom0to1 (timeMs.convertTo0to1 (0.3f)), 0.5f);

    auto& samples = parameter (processor, "timeSmpName");
    EXPECT_FLOAT_EQ (samples.convertFrom0to1 (samples.convertTo0to1 (16384.0f)), 16384.0f);
    // A value above the range is clamped before snapping: 16385 comes back as the maximum 16384.
    EXPECT_FLOAT_EQ (samples.convertFrom0to1 (samples.convertTo0to1 (16385.0f)), 16384.0f);

    auto& steps = parameter (processor, "numSteps");
    // The ends of the normalised range map to the ends of the integer range, 2 and 64.
    EXPECT_FLOAT_EQ (steps.convertFrom0to1 (0.0f), 2.0f);
    EXPECT_FLOAT_EQ (steps.convertFrom0to1 (1.0f), 64.0f);
}

TEST (ParameterCatalogue, ChoiceTextsAndTables)
{
    GloamweaverAudioProcessor processor;
    // These are the catalogue defaults read as text: timeBPM index 11, speedSync 13, voicesteal 3
    // and interpolation 1. The trailing space in "1/8d " is part of the expected text.
    EXPECT_EQ (parameter (processor, "timeBPM").getCurrentValueAsText(), "1/8d ");
    EXPECT_EQ (parameter (processor, "speedSync").getCurrentValueAsText(), "1/4");
    EXPECT_EQ (parameter (processor, "voicesteal").getCurrentValueAsText(), "Newest");
    EXPECT_EQ (parameter (processor, "interpolation").getCurrentValueAsText(), "Linear");

    // 30 entries, keys 0 to 29, which matches the 0 to 29 ranges of timeBPM and speedSync in the
    // catalogue.
    ASSERT_EQ (MetricTime::duration.size(), 30u);
    ASSERT_EQ (MetricTime::timeChoices.size(), 30);
    EXPECT_EQ (MetricTime::duration.at (11).name, "1/8d ");
    EXPECT_DOUBLE_EQ (MetricTime::duration.at (11).length, 0.1875);
    EXPECT_EQ (MetricTime::duration.at (29).name, "8d");
    EXPECT_DOUBLE_EQ (MetricTime::duration.at (29).length, 12.0);
    EXPECT_EQ (MetricTime::duration.at (9).name, "1/8t ");
    EXPECT_DOUBLE_EQ (MetricTime::duration.at (0).length, 1.0 / 96.0);
    // Each table entry's name must be the choice text at its key, so the choice list and the
    // length table cannot drift apart.
    for (const auto& [key, element] : MetricTime::duration)
        EXPECT_EQ (MetricTime::timeChoices[key], element.name);

    // Index 2 of this list is "ms", which matches timeUnit's catalogue default of 2 and the
    // milliseconds unit a fresh processor starts in.
    EXPECT_EQ (UnitsOfMeasure::UnitChoices.joinIntoString ("|"), "Meters|Samples|ms|BPM|Hz|NN|MIDI");
    // Each named unit is the choice of its text.
    using UnitsOfMeasure::Unit;
    const std::vector<std::pair<Unit, const char*>> units { { Unit::meters, "Meters" },   { Unit::samples, "Samples" },
                                                            { Unit::milliseconds, "ms" }, { Unit::bpm, "BPM" },
                                                            { Unit::hertz, "Hz" },        { Unit::noteNumber, "NN" },
                                                            { Unit::midi, "MIDI" } };
    EXPECT_EQ ((int) units.size(), UnitsOfMeasure::numUnits);
    EXPECT_EQ (UnitsOfMeasure::UnitChoices.size(), UnitsOfMeasure::numUnits);
    // indexOf must give each Unit the position of its own text, whatever the enum's numeric values
    // are.
    for (const auto& [unit, text] : units)
        EXPECT_EQ (UnitsOfMeasure::UnitChoices[UnitsOfMeasure::indexOf (unit)], text) << text;
    // One suffix per unit, in the same order as UnitChoices.
    EXPECT_EQ (UnitsOfMeasure::UnitSuffix.joinIntoString ("|"), " dm| smp| ms| %.| Hz| cnt| cnt");
    EXPECT_EQ (Waveforms::waveformChoices.size(), 13);
    EXPECT_EQ (Waveforms::waveformChoices[12], "Sidechain");
    // Four routings and nine types, matching catalogue maxima of 3 and 8; the oversampling tests
    // take types 0, 2, 3 and 5 as Tape, Tube, Diode and Softclip from this order.
    EXPECT_EQ (FxTopology::FxRoutingChoices.joinIntoString ("|"), "Before|Feedback|Fbk+Out|After");
    EXPECT_EQ (FxTopology::FxTypeChoices.joinIntoString ("|"), "Tape|Bucket|Tube|Diode|Spring|Softclip|Gate|Quantize|Decimate");
}

TEST (ParameterCatalogue, TreeHasItsTypeAndUndoManager)
{
    GloamweaverAudioProcessor processor;
    // The undo manager must be the processor's own member, compared by address.
    EXPECT_EQ (processor.parameters.state.getType().toString(), "GloamweaverParameters");
    EXPECT_EQ (processor.parameters.undoManager, &processor.undoManager);
}

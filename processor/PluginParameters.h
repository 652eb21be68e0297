#pragma once

// Parameter identifiers, named defaults and the constant tables shared by the
// processor, the DSP stages and the editor. Everything here is constant after
// static initialisation and may be read from any thread.

#include <juce_core/juce_core.h>

#include <map>

namespace PluginParameters
{
// Identifiers, in creation order. The strings are what hosts and saved states see.
inline const juce::String dryWetName { "drywet" };
inline const juce::String muteName { "mute" };
inline const juce::String widthName { "width" };
inline const juce::String polarityName { "polarity" };
inline const juce::String inputGainName { "inputGain" };
inline const juce::String outputGainName { "outputGain" };
inline const juce::String monoInName { "monoInput" };
inline const juce::String feedbackName { "feedback" };
inline const juce::String crosstalkName { "xtalk" };
inline const juce::String LevelDeltaName { "levelDelta" };
inline const juce::String TimeUnitName { "timeUnit" };
inline const juce::String TimeMTName { "timeMTName" };
inline const juce::String TimeSSName { "timeSmpName" };
inline const juce::String TimeMSName { "timeMS" };
inline const juce::String TimeHZName { "timeHZ" };
inline const juce::String TimeBPMName { "timeBPM" };
inline const juce::String TimeNNName { "timeNN" };
inline const juce::String TimeTuneName { "timeTune" };
inline const juce::String TimeModAmountName { "timeModAmt" };
inline const juce::String TimeDeltaName { "timeDelta" };
inline const juce::String TimeLinSmoothName { "timeLinSmoothing" };
inline const juce::String TimeSmoothName { "timeSmoothing" };
inline const juce::String TimeSmtRatioName { "timeSmtRatio" };
inline const juce::String lfoSyncName { "lfoSync" };
inline const juce::String lfoSpeedHzName { "speedHz" };
inline const juce::String lfoSpeedSyncName { "speedSync" };
inline const juce::String lfoShapeName { "shape" };
inline const juce::String lfoPhaseDeltaName { "phaseDelta" };
inline const juce::String lfoNumStepsName { "numSteps" };
inline const juce::String amAmountName { "amAmount" };
inline const juce::String amWindowLenName { "amLen" };
inline const juce::String rectSCName { "rectSCinLFO" };
inline const juce::String FxRoutingyName { "FxRouting" };
inline const juce::String FxTypeName { "FxType" };
inline const juce::String FxHPFName { "HPF" };
inline const juce::String FxLPFName { "LPF" };
inline const juce::String FxSaturationName { "Saturation" };
inline const juce::String duckThresholdName { "threshold" };
inline const juce::String duckAmountName { "duckAmt" };
inline const juce::String duckReleaseName { "duckRel" };
inline const juce::String duckSidechainName { "duckSide" };
inline const juce::String duckKneeName { "duckKnee" };
inline const juce::String midiImpulseName { "midiImp" };
inline const juce::String MidiTapName { "midiTap" };
inline const juce::String interpolationName { "interpolation" };
inline const juce::String stealName { "voicesteal" };
// Added after the first 46: a state saved without it loads it at its default.
inline const juce::String oversamplingName { "Oversampling" };

// Named defaults.
constexpr float widthDefault = 1.0f;
constexpr float inputGainDefault = 0.0f;
constexpr float outputGainDefault = 0.0f;
constexpr float feedbackDefault = 0.0f;
constexpr float crosstalkDefault = 0.0f;
constexpr float LevelDeltaDefault = 0.0f;
constexpr float TimeMTDefault = 10.0f;
constexpr float TimeMSDefault = 500.0f;
constexpr float TimeHZDefault = 50.0f;
constexpr int TimeBPMDefault = 11;
constexpr float TimeNNDefault = 45.0f;
constexpr float TimeTuneDefault = 0.0f;
constexpr float TimeModAmountDefault = 0.0f;
constexpr float TimeDeltaDefault = 0.0f;
constexpr float TimeSmoothDefault = 0.5f;
constexpr float TimeSmtRatioDefault = 0.25f;
constexpr float lfoSpeedHzDefault = 1.0f;
constexpr int lfoSpeedSyncDefault = 13;
constexpr float amWindowLenDefault = 1.0f;
constexpr bool rectSCDefault = false;
constexpr int FxRoutingyDefault = 0;
constexpr float FxHPFDefault = 20.0f;
constexpr float FxLPFDefault = 20000.0f;
constexpr float FxSaturationDefault = 0.0f;
constexpr float duckThresholdDefault = 0.0f;
constexpr float duckAmountDefault = 0.0f;
constexpr bool midiImpulseDefault = false;

inline const juce::StringArray PolarityChoices { "None", "Left", "Right", "Both" };
inline const juce::StringArray InterpolatorsChoices { "None", "Linear", "Allpass" };
// Index = log2 of the factor by which the saturating effects run faster than the host rate.
inline const juce::StringArray OversamplingChoices { "Off", "2x", "4x" };

// Number of parameters in the tree; the hand-over to the audio thread keeps one bit per parameter.
constexpr int numParameters = 47;
} // namespace PluginParameters

namespace MetricTime
{
struct MetricTimeElement
{
    juce::String name;
    double length; // in whole notes: 1.0 is four quarter-note beats
};

// For each base value: triplet, straight, dotted. "1/8t " and "1/8d " end in a blank.
inline const std::map<int, MetricTimeElement> duration {
    { 0, { "1/64t", 1.0 / 96.0 } }, { 1, { "1/64", 1.0 / 64.0 } }, { 2, { "1/64d", 3.0 / 128.0 } },
    { 3, { "1/32t", 1.0 / 48.0 } }, { 4, { "1/32", 1.0 / 32.0 } }, { 5, { "1/32d", 3.0 / 64.0 } },
    { 6, { "1/16t", 1.0 / 24.0 } }, { 7, { "1/16", 1.0 / 16.0 } }, { 8, { "1/16d", 3.0 / 32.0 } },
    { 9, { "1/8t ", 1.0 / 12.0 } }, { 10, { "1/8", 1.0 / 8.0 } },  { 11, { "1/8d ", 3.0 / 16.0 } },
    { 12, { "1/4t", 1.0 / 6.0 } },  { 13, { "1/4", 1.0 / 4.0 } },  { 14, { "1/4d", 3.0 / 8.0 } },
    { 15, { "1/2t", 1.0 / 3.0 } },  { 16, { "1/2", 1.0 / 2.0 } },  { 17, { "1/2d", 3.0 / 4.0 } },
    { 18, { "1t", 2.0 / 3.0 } },    { 19, { "1", 1.0 } },          { 20, { "1d", 3.0 / 2.0 } },
    { 21, { "2t", 4.0 / 3.0 } },    { 22, { "2", 2.0 } },          { 23, { "2d", 3.0 } },
    { 24, { "4t", 8.0 / 3.0 } },    { 25, { "4", 4.0 } },          { 26, { "4d", 6.0 } },
    { 27, { "8t", 16.0 / 3.0 } },   { 28, { "8", 8.0 } },          { 29, { "8d", 12.0 } },
};

inline const juce::StringArray timeChoices = []
{
    juce::StringArray names;
    for (const auto& [key, element] : duration)
        names.add (element.name);
    return names;
}();

// Length in whole notes of the note value at a (rounded, clamped) choice index.
inline double lengthOf (int index)
{
    return duration.at (juce::jlimit (0, (int) duration.size() - 1, index)).length;
}
} // namespace MetricTime

namespace UnitsOfMeasure
{
// The delay-time unit: the value of the "timeUnit" choice, in the order of UnitChoices.
enum class Unit
{
    meters,
    samples,
    milliseconds,
    bpm,
    hertz,
    noteNumber,
    midi
};
constexpr int numUnits = 7;

inline const juce::StringArray UnitChoices { "Meters", "Samples", "ms", "BPM", "Hz", "NN", "MIDI" };
inline const juce::StringArray UnitSuffix { " dm", " smp", " ms", " %.", " Hz", " cnt", " cnt" };

constexpr int indexOf (Unit unit) noexcept
{
    return static_cast<int> (unit);
}
constexpr float valueOf (Unit unit) noexcept
{
    return static_cast<float> (unit);
} // the parameter's raw value

// The unit of a "timeUnit" value: rounded to the nearest choice, and limited to the choices.
inline Unit unitOf (float value) noexcept
{
    return static_cast<Unit> (juce::jlimit (0, numUnits - 1, juce::roundToInt (value)));
}
} // namespace UnitsOfMeasure

namespace Waveforms
{
inline const juce::StringArray waveformChoices { "Sine",    "Triangle", "Square",   "Saw +",    "Saw -", "Exp +",    "Exp -",
                                                 "Stair +", "Stair -",  "S&H smth", "S&H shrp", "S&H",   "Sidechain" };
} // namespace Waveforms

namespace FxTopology
{
inline const juce::StringArray FxRoutingChoices { "Before", "Feedback", "Fbk+Out", "After" };
inline const juce::StringArray FxTypeChoices { "Tape",     "Bucket", "Tube",     "Diode",   "Spring",
                                               "Softclip", "Gate",   "Quantize", "Decimate" };
} // namespace FxTopology

// Fixed file locations for presets and the manual. The folders are never created by the program.
namespace FS
{
inline const juce::File documentsDirectory = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
inline const juce::String companySubfolder { "Orvendale" };
inline const juce::String gloamweaverSubfolder { "Gloamweaver" };
inline const juce::String userPresets { "User" };
inline const juce::String userManualName { "Gloamweaver User Manual.pdf" };
inline const juce::File companyPath = documentsDirectory.getChildFile (companySubfolder);
inline const juce::File factoryPresetLocation = companyPath.getChildFile (gloamweaverSubfolder);
inline const juce::File defaultPresetLocation = factoryPresetLocation.getChildFile (userPresets);
inline const juce::File userManual = factoryPresetLocation.getChildFile (userManualName);
} // namespace FS

/*
 * Builds the processor's 47 parameters, each as one of the guarded classes so that a non-finite
 * host write is dropped, with ids taken from PluginParameters. The order of the add calls becomes
 * the order of the processor's parameters, which ParameterHandover uses to give each one its bit,
 * so moving a line changes that mapping.
 */
#include "processor/ParameterLayout.h"
#include "processor/GuardedParameters.h"
#include "processor/PluginParameters.h"

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
namespace P = PluginParameters;

juce::ParameterID idOf (const juce::String& id)
{
    // Every id takes version hint 0.
    return { id, 0 };
}

void addFloat (Layout& layout, const juce::String& id, const juce::String& name, float min, float max, float step, float skew,
               float defaultValue, bool symmetricSkew = false)
{
    // The range's interval quantises values, e.g. Mix moves in steps of 0.001. A skew below 1
    // gives the low end more travel, and symmetricSkew applies the skew outward from the range's
    // centre.
    layout.add (std::make_unique<GuardedParameterFloat> (
        idOf (id), name, juce::NormalisableRange<float> (min, max, step, skew, symmetricSkew), defaultValue));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name, bool defaultValue)
{
    layout.add (std::make_unique<GuardedParameterBool> (idOf (id), name, defaultValue));
}

void addInt (Layout& layout, const juce::String& id, const juce::String& name, int min, int max, int defaultValue)
{
    layout.add (std::make_unique<GuardedParameterInt> (idOf (id), name, min, max, defaultValue));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices,
                int defaultIndex)
{
    layout.add (std::make_unique<GuardedParameterChoice> (idOf (id), name, choices, defaultIndex));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    Layout layout;

    // Mix starts halfway, on a linear range (skew 1).
    addFloat (layout, P::dryWetName, "Mix", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f);
    addBool (layout, P::muteName, "Mute", false);
    addFloat (layout, P::widthName, "Stereo width", -2.0f, 2.0f, 0.01f, 1.0f, P::widthDefault);
    addChoice (layout, P::polarityName, "Polarity", P::PolarityChoices, 0);
    addFloat (layout, P::inputGainName, "Input level", -12.0f, 12.0f, 0.1f, 1.0f, P::inputGainDefault);
    addFloat (layout, P::outputGainName, "Output level", -12.0f, 12.0f, 0.1f, 1.0f, P::outputGainDefault);
    addBool (layout, P::monoInName, "Mono input", false);
    addFloat (layout, P::feedbackName, "Feedback", -2.0f, 2.0f, 0.001f, 1.0f, P::feedbackDefault);
    addFloat (layout, P::crosstalkName, "x-talk", 0.0f, 1.0f, 0.01f, 1.0f, P::crosstalkDefault);
    addFloat (layout, P::LevelDeltaName, "Level delta", -2.0f, 2.0f, 0.01f, 1.0f, P::LevelDeltaDefault);
    // The default index is looked up from the milliseconds unit, so it follows wherever that unit
    // sits in the choice list.
    addChoice (layout, P::TimeUnitName, "Time unit", UnitsOfMeasure::UnitChoices,
               UnitsOfMeasure::indexOf (UnitsOfMeasure::Unit::milliseconds));
    // With skew 0.25 the knob's midpoint is 2000 times 0.5 to the fourth power, which is 125.
    addFloat (layout, P::TimeMTName, "Time (m)", 0.0f, 2000.0f, 0.01f, 0.25f, P::TimeMTDefault);
    addInt (layout, P::TimeSSName, "Time (samples)", 0, 16384, 1024);
    addFloat (layout, P::TimeMSName, "Time (ms)", 0.0f, 5000.0f, 0.5f, 0.5f, P::TimeMSDefault);
    // Skew 0.3 puts the midpoint near 20 + 9980 × 0.5^(1/0.3) ≈ 1010 Hz.
    addFloat (layout, P::TimeHZName, "Time (hz)", 20.0f, 10000.0f, 1.0f, 0.3f, P::TimeHZDefault);
    addChoice (layout, P::TimeBPMName, "Time (sync)", MetricTime::timeChoices, P::TimeBPMDefault);
    addFloat (layout, P::TimeNNName, "Time (NN)", 0.0f, 127.0f, 0.1f, 1.0f, P::TimeNNDefault);
    // The symmetric skew keeps 0 at the centre and spreads values the same way on both sides, so
    // small offsets either way get the same travel.
    addFloat (layout, P::TimeTuneName, "Fine tuning", -1.0f, 1.0f, 0.01f, 0.75f, P::TimeTuneDefault, true);
    addFloat (layout, P::TimeModAmountName, "Mod amount", 0.0f, 12000.0f, 0.1f, 0.25f, P::TimeModAmountDefault);
    // Also symmetric: the centre stays at 0, while skew 0.5 gives small deltas of either sign more
    // travel than large ones.
    addFloat (layout, P::TimeDeltaName, "Time delta", -12000.0f, 12000.0f, 1.0f, 0.5f, P::TimeDeltaDefault, true);
    addBool (layout, P::TimeLinSmoothName, "Linear glide", false);
    addFloat (layout, P::TimeSmoothName, "Time glide", 0.0f, 2.0f, 0.01f, 0.5f, P::TimeSmoothDefault);
    addFloat (layout, P::TimeSmtRatioName, "Glide smoothing", 0.0f, 1.0f, 0.01f, 0.5f, P::TimeSmtRatioDefault);
    addBool (layout, P::lfoSyncName, "LFO Sync", false);
    addFloat (layout, P::lfoSpeedHzName, "LFO Frequency", 0.01f, 50.0f, 0.01f, 0.5f, P::lfoSpeedHzDefault);
    addChoice (layout, P::lfoSpeedSyncName, "LFO Period", MetricTime::timeChoices, P::lfoSpeedSyncDefault);
    addChoice (layout, P::lfoShapeName, "LFO Waveform", Waveforms::waveformChoices, 0);
    addFloat (layout, P::lfoPhaseDeltaName, "LFO Stereo phase offset", -1.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    addInt (layout, P::lfoNumStepsName, "LFO Stair steps", 2, 64, 16);
    addFloat (layout, P::amAmountName, "Windowing amount", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f);
    addFloat (layout, P::amWindowLenName, "Windowing ratio", 0.0f, 1.0f, 0.01f, 1.0f, P::amWindowLenDefault);
    addBool (layout, P::rectSCName, "Rectify SC in LFO", P::rectSCDefault);
    addChoice (layout, P::FxRoutingyName, "Fx routing", FxTopology::FxRoutingChoices, P::FxRoutingyDefault);
    addChoice (layout, P::FxTypeName, "Fx type", FxTopology::FxTypeChoices, 0);
    addFloat (layout, P::FxHPFName, "HPF Frequency", 20.0f, 20000.0f, 1.0f, 0.3f, P::FxHPFDefault);
    addFloat (layout, P::FxLPFName, "LPF Frequency", 20.0f, 20000.0f, 1.0f, 0.3f, P::FxLPFDefault);
    addFloat (layout, P::FxSaturationName, "Saturation", 0.0f, 1.0f, 0.01f, 1.0f, P::FxSaturationDefault);
    addFloat (layout, P::duckThresholdName, "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, P::duckThresholdDefault);
    addFloat (layout, P::duckAmountName, "Amount", 0.0f, 2.0f, 0.01f, 1.0f, P::duckAmountDefault);
    // The release defaults to the literal 0.1 rather than to a PluginParameters default like most
    // of its neighbours.
    addFloat (layout, P::duckReleaseName, "Release", 0.001f, 5.0f, 0.001f, 0.5f, 0.1f);
    addBool (layout, P::duckSidechainName, "Ext Sidechain", false);
    addFloat (layout, P::duckKneeName, "Knee", 0.01f, 1.0f, 0.01f, 1.0f, 0.5f);
    addBool (layout, P::midiImpulseName, "MIDI test impulse", P::midiImpulseDefault);
    addBool (layout, P::MidiTapName, "MIDI tap (note on)", false);
    addChoice (layout, P::interpolationName, "Interpolation", P::InterpolatorsChoices, 1);
    // The choice list is written inline, and default index 3 selects "Newest".
    addChoice (layout, P::stealName, "Note priority", { "Lowest", "Highest", "Oldest", "Newest" }, 3);
    // Oversampling starts at the first of its choices.
    addChoice (layout, P::oversamplingName, "Oversampling", P::OversamplingChoices, 0);

    return layout;
}

// The processor's programs: the factory presets offered to hosts, the default and random
// programs, and the "drywet" lock that a program change keeps.

#include "processor/FactoryPresets.h"
#include "processor/PluginProcessor.h"

namespace P = PluginParameters;

// At least one program, as hosts expect; only the preset generator, which links no presets,
// has the single empty one.
int GloamweaverAudioProcessor::getNumPrograms()
{
    return juce::jmax (1, FactoryPresets::count());
}

// The factory preset the current program was loaded from, also after it was modified and
// after a session reopened with it ("Tape Echo*" is still "Tape Echo"), so that a host
// restoring its program number afterwards does not load the preset over the user's changes.
// 0 when the program is no factory preset.
int GloamweaverAudioProcessor::getCurrentProgram()
{
    auto name = presetsHandler.programName.get();
    if (name.endsWithChar ('*'))
        name = name.dropLastCharacters (1);
    return juce::jmax (0, FactoryPresets::indexOf (name));
}

// Loads the preset exactly as the menu bar loads its file: name, description, the dry/wet
// lock and the cleared delay line included.
void GloamweaverAudioProcessor::setCurrentProgram (int index)
{
    if (const auto* preset = FactoryPresets::get (index))
        restoreState (preset->data, (int) preset->size);
}

const juce::String GloamweaverAudioProcessor::getProgramName (int index)
{
    if (const auto* preset = FactoryPresets::get (index))
        return preset->getHostName();
    return {};
}

//==============================================================================
void GloamweaverAudioProcessor::resetParameter (const juce::String& id)
{
    if (auto* param = parameters.getParameter (id))
        setParameterAsGesture (id, param->getDefaultValue());
}

void GloamweaverAudioProcessor::resetParameters()
{
    PresetsHandler::ProgramChange resetting (presetsHandler);

    if (! mixLocked)
        resetParameter (P::dryWetName);

    // Every parameter but "voicesteal", which keeps the player's choice.
    for (const auto* id :
         { &P::muteName,          &P::widthName,         &P::polarityName,      &P::midiImpulseName,   &P::inputGainName,
           &P::outputGainName,    &P::lfoSyncName,       &P::lfoSpeedHzName,    &P::lfoSpeedSyncName,  &P::lfoShapeName,
           &P::lfoPhaseDeltaName, &P::lfoNumStepsName,   &P::rectSCName,        &P::feedbackName,      &P::crosstalkName,
           &P::LevelDeltaName,    &P::TimeDeltaName,     &P::TimeSmoothName,    &P::TimeLinSmoothName, &P::TimeSmtRatioName,
           &P::TimeUnitName,      &P::TimeModAmountName, &P::TimeMTName,        &P::TimeSSName,        &P::TimeMSName,
           &P::TimeHZName,        &P::TimeBPMName,       &P::TimeNNName,        &P::TimeTuneName,      &P::FxRoutingyName,
           &P::FxTypeName,        &P::FxLPFName,         &P::FxHPFName,         &P::FxSaturationName,  &P::MidiTapName,
           &P::amWindowLenName,   &P::amAmountName,      &P::duckThresholdName, &P::duckAmountName,    &P::duckReleaseName,
           &P::duckSidechainName, &P::duckKneeName,      &P::interpolationName, &P::monoInName,        &P::oversamplingName })
        resetParameter (*id);

    presetsHandler.setProgramName ("Default program");
    presetsHandler.updateNameInEditor();
    presetsHandler.programDescription = "Current settings are based on the default program. Click here to enter a description.";
    presetsHandler.updateNameInEditor();
}

void GloamweaverAudioProcessor::randomizeParameter (const juce::String& id, float low, float range)
{
    auto* param = parameters.getParameter (id);
    if (param == nullptr)
        return;

    const float normalised = random.nextBool() ? param->getDefaultValue() : low + random.nextFloat() * range;
    setParameterAsGesture (id, normalised);
}

void GloamweaverAudioProcessor::randomizeParameters()
{
    PresetsHandler::ProgramChange randomising (presetsHandler);

    if (! mixLocked)
        randomizeParameter (P::dryWetName, 0.25f, 0.75f);

    for (const auto* id : { &P::widthName, &P::polarityName, &P::midiImpulseName, &P::lfoSyncName, &P::lfoSpeedHzName,
                            &P::lfoSpeedSyncName, &P::lfoShapeName, &P::lfoPhaseDeltaName, &P::lfoNumStepsName, &P::rectSCName })
        randomizeParameter (*id, 0.0f, 1.0f);

    randomizeParameter (P::feedbackName, 0.25f, 0.5f); // feedback -1 to 1

    for (const auto* id :
         { &P::crosstalkName,    &P::LevelDeltaName,   &P::TimeDeltaName,     &P::TimeSmoothName,    &P::TimeLinSmoothName,
           &P::TimeSmtRatioName, &P::TimeUnitName,     &P::TimeMTName,        &P::TimeSSName,        &P::TimeMSName,
           &P::TimeHZName,       &P::TimeBPMName,      &P::TimeNNName,        &P::TimeModAmountName, &P::FxRoutingyName,
           &P::FxTypeName,       &P::FxLPFName,        &P::FxHPFName,         &P::FxSaturationName,  &P::MidiTapName,
           &P::amWindowLenName,  &P::amAmountName,     &P::duckThresholdName, &P::duckAmountName,    &P::duckReleaseName,
           &P::duckKneeName,     &P::interpolationName })
        randomizeParameter (*id, 0.0f, 1.0f);

    randomizeParameter (P::monoInName, 0.0f, 0.75f); // on in a third of the random draws

    presetsHandler.setProgramName ("Randomized program");
    presetsHandler.updateNameInEditor();
    presetsHandler.programDescription = "Current settings have been randomly generated. Click here to enter a description.";
    presetsHandler.updateNameInEditor();
}

void GloamweaverAudioProcessor::lockParameter (const juce::String& id, bool locked)
{
    if (id == P::dryWetName)
        mixLocked = locked;
}

bool GloamweaverAudioProcessor::isParameterLocked (const juce::String& id) const
{
    return id == P::dryWetName && mixLocked;
}

void GloamweaverAudioProcessor::pushLockedParameters()
{
    if (mixLocked)
        lockedMixValue = parameters.getRawParameterValue (P::dryWetName)->load();
}

void GloamweaverAudioProcessor::popLockedParameters()
{
    // "drywet" runs from 0 to 1, so its raw value is also its normalised value.
    if (mixLocked)
        setParameterAsGesture (P::dryWetName, lockedMixValue.load());
}

// The processor's programs: the factory presets built into the program.

#include "processor/FactoryPresets.h"
#include "processor/PluginProcessor.h"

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

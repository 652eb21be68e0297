// The processor's state: the blob hosts and preset files store, read back strictly and
// restored in one piece.

#include "processor/PluginProcessor.h"
#include "processor/StateXml.h"

void GloamweaverAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    writeState (destData, presetsHandler.programName.get());
}

void GloamweaverAudioProcessor::writeState (juce::MemoryBlock& destData, const juce::String& programName)
{
    // The tree keeps its PARAM children in its own order (alphabetical, or that of the last
    // loaded state); the blob lists them in creation order, the order hosts see.
    const auto state = parameters.copyState();
    juce::XmlElement xml (state.getType().toString());
    xml.setAttribute ("ProgramName", programName);
    xml.setAttribute ("ProgramDescription", presetsHandler.programDescription.get());

    for (auto* param : getParameters())
    {
        const auto id = static_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        auto* element = xml.createNewChildElement ("PARAM");
        element->setAttribute ("id", id);
        element->setAttribute ("value", state.getChildWithProperty ("id", id).getProperty ("value").toString());
    }

    copyXmlToBinary (xml, destData);
}

namespace
{
// The framework's blob layout (magic number, length, UTF-8 text), read with our own strict
// XML reader: JUCE's parser reads past its buffer on invalid UTF-8 and hangs on some
// malformed documents (see StateXml), and a blob is outside input.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stringLength <= 0)
        return {};

    const auto length = juce::jmin (sizeInBytes - 8, stringLength);
    juce::MemoryBlock text (juce::addBytesToPointer (data, 8), (size_t) length);
    text.append ("\0\0\0\0\0\0\0\0", 8); // the UTF-8 check may look a few bytes ahead

    return StateXml::parse (static_cast<const char*> (text.getData()), (size_t) length);
}
} // namespace

// The loaded tree the parameters take: exactly one PARAM child per parameter, in creation
// order. Anything else a stored state holds is dropped (the framework would otherwise take
// a value from any child element that carries a matching "id"), so a state from a later
// version loads without the parameters this one does not know. A parameter the state does
// not mention, or whose stored value is corrupt, gets its default: the same state then
// always gives the same settings, whatever was loaded before it (the framework would keep
// the current value). Values beyond a parameter's range are limited to it, as the parameter
// itself would.
juce::ValueTree GloamweaverAudioProcessor::canonicalState (const juce::XmlElement& xml) const
{
    juce::ValueTree state (parameters.state.getType());

    for (auto* p : getParameters())
    {
        auto* param = static_cast<juce::RangedAudioParameter*> (p);
        const auto id = param->getParameterID();
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);

        // A state from before a parameter existed does not name it: it loads at its default,
        // so that the state sounds as it did when it was saved.
        child.setProperty ("value", param->convertFrom0to1 (param->getDefaultValue()), nullptr);

        for (auto* stored : xml.getChildWithTagNameIterator ("PARAM"))
        {
            if (stored->getStringAttribute ("id") != id || ! stored->hasAttribute ("value"))
                continue;

            // NaN would pass the parameter's own range limiting (every comparison with it is
            // false), so a stored value is used only when it reads as a finite number.
            if (const auto number = StateXml::parseNumber (stored->getStringAttribute ("value")))
            {
                const auto& range = param->getNormalisableRange();
                child.setProperty ("value", (float) juce::jlimit ((double) range.start, (double) range.end, *number), nullptr);
            }
            break;
        }

        state.appendChild (child, nullptr);
    }

    return state;
}

void GloamweaverAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool GloamweaverAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    pushLockedParameters();

    const auto xml = readStateXml (data, sizeInBytes);
    const bool accepted = xml != nullptr && xml->hasTagName (parameters.state.getType());
    if (accepted)
    {
        pendingReset.store (ResetType::clearState);

        {
            PresetsHandler::ProgramChange loading (presetsHandler);
            parameters.replaceState (canonicalState (*xml));
        }

        presetsHandler.setProgramName (xml->getStringAttribute ("ProgramName", "(unnamed program)"));
        presetsHandler.updateNameInEditor();

        presetsHandler.programDescription =
            xml->hasAttribute ("ProgramDescription")
                ? xml->getStringAttribute ("ProgramDescription")
                : "Current settings are based on \"" + presetsHandler.programName.get() + "\".Click here to enter a description.";
        presetsHandler.updateNameInEditor();
    }

    popLockedParameters();
    return accepted;
}

// States written by other versions of the plugin: older ones lack parameters that came
// later, newer ones carry parameters (and attributes and elements) this version does not
// know. The states are written here as XML text, not saved by the processor.

#include "tests/processor/ParameterCatalogue.h"
#include "tests/processor/ProcessorFixture.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace
{
using DesignCatalogue::Kind;

// A legal value of each parameter that is not its default: 37 % of the way through its range,
// on its step, or the other state of a switch.
float storedTestValue (const DesignCatalogue::Expected& p)
{
    if (p.kind == Kind::Bool)
        return p.defaultValue > 0.5f ? 0.0f : 1.0f;
    const double steps = std::round (0.37 * (p.max - p.min) / p.step);
    float value = (float) (p.min + steps * p.step);
    if (std::abs (value - p.defaultValue) < p.step)
        value = (float) (p.min + (steps + 1.0) * p.step);
    return value;
}

juce::String paramElement (const juce::String& id, float value, const juce::String& extraAttributes = {})
{
    return "<PARAM id=\"" + id + "\" value=\"" + juce::String (value, 6) + "\"" + extraAttributes + "/>";
}

juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML (xmlText);
    EXPECT_NE (xml, nullptr) << xmlText;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

struct Version
{
    const char* name;
    std::set<juce::String> omitted; // parameters the state does not name
    juce::String before, after;     // XML of this version's unknowns around the known PARAMs
    juce::String rootAttributes;    // beyond ProgramName
    juce::String paramAttributes;   // beyond id and value, on every known PARAM
};

const Version versions[] = {
    { "this version", {}, {}, {}, {}, {} },
    { "older: before \"Oversampling\" came", { "Oversampling" }, {}, {}, {}, {} },
    { "older: two of the first parameters missing", { "feedback", "width" }, {}, {}, {}, {} },
    { "newer: one unknown parameter appended", {}, {}, paramElement ("tilt", 0.75f), {}, {} },
    { "newer: unknowns first, between and after, with extra attributes and elements",
      {},
      paramElement ("Oversampling2", 3.0f) + "<EDITOR sizeRatio=\"1.5\"/>",
      "<MODULATION><PARAM id=\"drywet\" value=\"0.01\"/></MODULATION>" + paramElement ("tilt", 0.75f),
      " Version=\"2.0.0\" Locked=\"drywet\"",
      " automation=\"latch\"" },
};
} // namespace

// The processor starts with every parameter elsewhere (normalised 0.9 or 0.1), then loads
// the state: every parameter the state names takes the stored value, every other one its
// default; the unknowns change nothing; and the state it saves next holds this version's
// parameters only, with the values loaded.
TEST (StateVersions, UnknownsAreIgnoredMissingParametersLoadTheirDefaultsAndNothingElseIsLost)
{
    for (const auto& version : versions)
    {
        SCOPED_TRACE (version.name);
        juce::String xml = "<GloamweaverParameters ProgramName=\"Other version\" ProgramDescription=\"From elsewhere\""
                           + version.rootAttributes + ">" + version.before;
        for (const auto& p : DesignCatalogue::parameters)
            if (version.omitted.count (p.id) == 0)
                xml << paramElement (p.id, storedTestValue (p), version.paramAttributes);
        xml << version.after << "</GloamweaverParameters>";
        const auto blob = blobOf (xml);

        GloamweaverAudioProcessor processor;
        for (int i = 0; i < processor.getParameters().size(); ++i)
            processor.getParameters()[i]->setValueNotifyingHost (i % 2 == 0 ? 0.9f : 0.1f);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        EXPECT_EQ (processor.presetsHandler.programName, "Other version");
        EXPECT_EQ (processor.presetsHandler.programDescription, "From elsewhere");

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (savedXml, nullptr);
        ASSERT_EQ (savedXml->getNumChildElements(), (int) std::size (DesignCatalogue::parameters));

        int index = 0;
        for (auto* stored : savedXml->getChildIterator())
        {
            const auto& p = DesignCatalogue::parameters[index++];
            SCOPED_TRACE (p.id);
            const float expected = version.omitted.count (p.id) != 0 ? p.defaultValue : storedTestValue (p);
            const float tolerance = 1e-5f * (p.max - p.min);
            EXPECT_NEAR (processor.parameters.getRawParameterValue (p.id)->load(), expected, tolerance);
            EXPECT_TRUE (stored->hasTagName ("PARAM"));
            EXPECT_EQ (stored->getStringAttribute ("id"), juce::String (p.id));
            EXPECT_NEAR (std::strtod (stored->getStringAttribute ("value").toRawUTF8(), nullptr), expected, tolerance);
        }
    }
}

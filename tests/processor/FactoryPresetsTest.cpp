// The factory presets, as the generator wrote them into the build folder: enough of them in
// enough banks, each loading with its own name and description, and each making sound.

#include <gtest/gtest.h>

#include "tests/processor/ProcessorFixture.h"

#include <cmath>

namespace
{
juce::Array<juce::File> factoryPresetFiles()
{
    return juce::File (GW_FACTORY_PRESET_DIR).findChildFiles (juce::File::findFiles, true, "*.xml");
}

std::unique_ptr<juce::XmlElement> readPresetXml (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
}
} // namespace

TEST (FactoryPresets, AtLeastSixteenInFourBanksWithNamesAndDescriptions)
{
    const auto files = factoryPresetFiles();
    EXPECT_GE (files.size(), 16);

    juce::StringArray banks;
    for (const auto& file : files)
    {
        banks.addIfNotAlreadyThere (file.getParentDirectory().getFileName());

        auto xml = readPresetXml (file);
        ASSERT_NE (xml, nullptr) << file.getFullPathName();
        EXPECT_EQ (xml->getTagName(), "GloamweaverParameters");
        EXPECT_EQ (xml->getStringAttribute ("ProgramName"), file.getFileNameWithoutExtension());
        EXPECT_GT (xml->getStringAttribute ("ProgramDescription").length(), 60) << file.getFileName();
        EXPECT_FALSE (xml->getStringAttribute ("ProgramDescription").startsWith ("Current settings")) << file.getFileName();
    }
    EXPECT_GE (banks.size(), 4) << banks.joinIntoString (", ");
}

// Each preset is loaded as a host would load a saved session, then plays one second of noise
// bursts ending with a burst (with a held MIDI note for the presets that follow notes) and two seconds of silence.
// The echoes must be finite, inside the output range and audible after the input stops.
TEST (FactoryPresets, EveryPresetLoadsAndMakesSound)
{
    const auto files = factoryPresetFiles();
    ASSERT_FALSE (files.isEmpty());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        auto xml = readPresetXml (file);
        ASSERT_NE (xml, nullptr);

        ProcessorRig rig (48000.0, 512);
        juce::MemoryBlock data;
        ASSERT_TRUE (file.loadFileAsData (data));
        rig.processor.setStateInformation (data.getData(), (int) data.getSize());

        EXPECT_EQ (rig.processor.presetsHandler.programName, xml->getStringAttribute ("ProgramName"));
        EXPECT_EQ (rig.processor.presetsHandler.programDescription, xml->getStringAttribute ("ProgramDescription"));

        juce::Random random (7);
        const int inputBlocks = 88; // eleven bursts of eight blocks, the last one sounding
        const int totalBlocks = 3 * 48000 / 512;
        float tailPeak = 0.0f;
        bool finiteAndInRange = true;

        for (int block = 0; block < totalBlocks; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);

            auto& out = rig.run (512, [&] (juce::AudioBuffer<float>& b)
            {
                if (block >= inputBlocks)
                    return;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < b.getNumSamples(); ++i)
                        b.setSample (ch, i, (block / 8) % 2 == 0 ? 0.3f * (2.0f * random.nextFloat() - 1.0f) : 0.0f);
            }, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    const float x = out.getSample (ch, i);
                    finiteAndInRange = finiteAndInRange && std::isfinite (x) && std::abs (x) <= 2.0f;
                    if (block >= inputBlocks)
                        tailPeak = std::max (tailPeak, std::abs (x));
                }
        }

        EXPECT_TRUE (finiteAndInRange);
        EXPECT_GT (tailPeak, 1.0e-3f) << "no echo after the input stopped";
    }
}

// The processor's programs are the factory presets the generator wrote into the build folder,
// compiled in: listed as "Bank: Preset" in the menu bar's order, and loaded as the menu bar
// loads the preset file.

#include <gtest/gtest.h>

#include "tests/processor/ProcessorFixture.h"
#include "tests/support/ProcessorInternals.h"

namespace
{
// The generator's files in the menu bar's order: bank folders by path, files by path.
juce::Array<juce::File> presetFilesInMenuOrder()
{
    juce::Array<juce::File> result;
    auto banks = juce::File (GW_FACTORY_PRESET_DIR).findChildFiles (juce::File::findDirectories, false);
    banks.sort();
    for (const auto& bank : banks)
    {
        auto files = bank.findChildFiles (juce::File::findFiles, false, "*.xml");
        files.sort();
        result.addArray (files);
    }
    return result;
}

juce::MemoryBlock stateOf (GloamweaverAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}
} // namespace

TEST (Programs, AreThePresetFilesNamedBankColonPreset)
{
    const auto files = presetFilesInMenuOrder();
    ASSERT_GE (files.size(), 16);

    GloamweaverAudioProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), files.size());
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ (processor.getProgramName (i),
                   files[i].getParentDirectory().getFileName() + ": " + files[i].getFileNameWithoutExtension());
    EXPECT_EQ (processor.getProgramName (files.size()), "");
    EXPECT_EQ (processor.getProgramName (-1), "");
}

// Every program leaves the processor in exactly the state that loading its file leaves, and
// is then the current program, also once modified.
TEST (Programs, ChoosingOneLoadsItsPresetFile)
{
    const auto files = presetFilesInMenuOrder();
    ASSERT_FALSE (files.isEmpty());

    for (int i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE (files[i].getFileName().toStdString());
        ProcessorRig viaProgram, viaFile;
        viaProgram.processor.setCurrentProgram (i);

        juce::MemoryBlock data;
        ASSERT_TRUE (files[i].loadFileAsData (data));
        ASSERT_TRUE (viaFile.processor.restoreState (data.getData(), (int) data.getSize()));

        EXPECT_EQ (stateOf (viaProgram.processor), stateOf (viaFile.processor));
        EXPECT_EQ (viaProgram.processor.presetsHandler.programName.get(), files[i].getFileNameWithoutExtension());
        EXPECT_EQ (internals (viaProgram.processor).pendingReset.load(), ResetType::clearState);
        EXPECT_EQ (viaProgram.processor.getCurrentProgram(), i);

        viaProgram.set (PluginParameters::feedbackName, 0.123f);
        EXPECT_EQ (viaProgram.processor.getCurrentProgram(), i);
    }
}

TEST (Programs, KeepALockedMixAndIgnoreIndicesOutOfRange)
{
    ProcessorRig rig;
    rig.set (PluginParameters::dryWetName, 0.3f);
    rig.processor.lockParameter (PluginParameters::dryWetName, true);
    const auto before = stateOf (rig.processor);

    rig.processor.setCurrentProgram (-1);
    rig.processor.setCurrentProgram (rig.processor.getNumPrograms());
    EXPECT_EQ (stateOf (rig.processor), before);

    for (int i = 0; i < rig.processor.getNumPrograms(); ++i)
    {
        rig.processor.setCurrentProgram (i);
        EXPECT_FLOAT_EQ (rig.processor.parameters.getRawParameterValue (PluginParameters::dryWetName)->load(), 0.3f) << i;
    }
}

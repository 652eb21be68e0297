#include "processor/PresetsHandler.h"

PresetsHandler::PresetsHandler (GloamweaverAudioProcessor& owner) : processor (owner)
{
    startTimerHz (10);
}

PresetsHandler::~PresetsHandler()
{
    stopTimer();
}

void PresetsHandler::parameterChanged (const juce::String&, float)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        modifiedPending.store (true);
        return;
    }

    if (programChangesInProgress.load() > 0)
        return;

    modifiedPending.store (true);
    if (applyModifiedMark())
        tellListener();
}

bool PresetsHandler::applyModifiedMark()
{
    if (! modifiedPending.exchange (false))
        return false;

    if (programName.endsWith ("*"))
        return false;

    programName << "*";
    return true;
}

void PresetsHandler::setProgramName (const juce::String& name)
{
    modifiedPending.store (false);
    programName = name;
}

void PresetsHandler::tellListener()
{
    if (listener != nullptr)
        listener->presetNameChanged (programName);
}

void PresetsHandler::updateNameInEditor()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        nameChangePending.store (false);
        tellListener();
        return;
    }

    nameChangePending.store (true);
}

void PresetsHandler::timerCallback()
{
    const bool marked = applyModifiedMark();
    if (marked || nameChangePending.exchange (false))
        tellListener();
}

void PresetsHandler::populatePresetList (juce::PopupMenu* menu)
{
    presetFiles.clear();
    if (menu != nullptr)
        menu->clear();

    auto folders = presetRoot.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes);
    folders.sort();

    for (const auto& folder : folders)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.xml", juce::File::FollowSymlinks::yes);
        files.sort();

        const int base = presetFiles.size() + 1;
        presetFiles.addArray (files);

        juce::PopupMenu subMenu;
        for (int j = 0; j < files.size(); ++j)
            subMenu.addItem (base + j, files[j].getFileName().dropLastCharacters (4), true, false);

        // A folder without presets keeps its entry; the menu shows it greyed out.
        if (menu != nullptr)
            menu->addSubMenu (folder.getFileName(), subMenu, true);
    }
}

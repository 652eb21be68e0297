#include "processor/PresetsHandler.h"

PresetsHandler::PresetsHandler (GloamweaverAudioProcessor& owner) : processor (owner)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        messageThread.store (juce::Thread::getCurrentThreadId());

    startTimerHz (10);
}

PresetsHandler::~PresetsHandler()
{
    stopTimer();
}

bool PresetsHandler::onMessageThread() const noexcept
{
    const auto id = messageThread.load();
    return id != nullptr && id == juce::Thread::getCurrentThreadId();
}

void PresetsHandler::parameterChanged (const juce::String&, float)
{
    if (! onMessageThread())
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

    return programName.appendUnlessEndsWith ("*");
}

void PresetsHandler::setProgramName (const juce::String& name)
{
    modifiedPending.store (false);
    programName.set (name);
}

void PresetsHandler::tellListener()
{
    if (listener != nullptr)
        listener->presetNameChanged (programName.get());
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
    messageThread.store (juce::Thread::getCurrentThreadId());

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

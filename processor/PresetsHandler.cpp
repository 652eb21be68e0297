/*
 * Keeps the program name's trailing "*" and the menu bar's listener in step with parameter
 * changes, and lists the presets for the menu. A change on a thread other than the message thread
 * only sets modifiedPending. The 10 Hz timer then applies the mark and notifies the listener on
 * the message thread. The timer also keeps the cached message-thread id current.
 */
#include "processor/PresetsHandler.h"

#include "processor/FactoryPresets.h"

PresetsHandler::PresetsHandler()
{
    // Built on another thread, messageThread stays null until the first tick, so every change
    // until then is deferred to the timer.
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
    // A null id matches no thread, so before the id is learnt every caller counts as off the
    // message thread.
    return id != nullptr && id == juce::Thread::getCurrentThreadId();
}

void PresetsHandler::parameterChanged (const juce::String&, float)
{
    if (! onMessageThread())
    {
        modifiedPending.store (true);
        return;
    }

    // Changes made under a ProgramChange leave the flag untouched; the following setProgramName
    // clears it anyway.
    if (programChangesInProgress.load() > 0)
        return;

    modifiedPending.store (true);
    if (applyModifiedMark())
        tellListener();
}

bool PresetsHandler::applyModifiedMark()
{
    // The exchange clears the flag, so a burst of changes yields a single mark.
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
    // When marked is true the exchange is short-circuited, so a pending name change stays set and
    // is told again next tick.
    if (marked || nameChangePending.exchange (false))
        tellListener();
}

void PresetsHandler::populatePresetList (juce::PopupMenu* menu)
{
    presetFiles.clear();
    builtInPresets.clear();
    if (menu != nullptr)
        menu->clear();

    auto folders = presetRoot.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes);
    folders.sort();

    for (const auto& folder : folders)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.xml", juce::File::FollowSymlinks::yes);
        files.sort();

        // Ids start at 1: a first folder of three files takes ids 1 to 3, the next folder starts
        // at 4.
        const int base = presetFiles.size() + 1;
        presetFiles.addArray (files);

        juce::PopupMenu subMenu;
        for (int j = 0; j < files.size(); ++j)
            subMenu.addItem (base + j, files[j].getFileName().dropLastCharacters (4), true, false);

        // A folder without presets keeps its entry; the menu shows it greyed out.
        if (menu != nullptr)
            menu->addSubMenu (folder.getFileName(), subMenu, true);
    }

    if (! presetFiles.isEmpty() || FactoryPresets::count() == 0)
        return;

    // Nothing installed: the presets compiled into the program, bank by bank.
    if (menu != nullptr)
    {
        menu->addSectionHeader ("Built-in presets ('make install' puts them in " + presetRoot.getFullPathName() + ")");
    }

    juce::StringArray banks;
    // Banks keep the order in which they first appear among the factory presets.
    for (int i = 0; i < FactoryPresets::count(); ++i)
        banks.addIfNotAlreadyThere (FactoryPresets::get (i)->bank);

    for (const auto& bank : banks)
    {
        juce::PopupMenu subMenu;
        for (int i = 0; i < FactoryPresets::count(); ++i)
        {
            const auto* preset = FactoryPresets::get (i);
            if (bank != preset->bank)
                continue;
            builtInPresets.add (i);
            // After the add, the id equals the list's size, so id k names builtInPresets[k - 1],
            // counted across all banks.
            subMenu.addItem (builtInPresets.size(), preset->name, true, false);
        }
        if (menu != nullptr)
            menu->addSubMenu (bank, subMenu, true);
    }
}

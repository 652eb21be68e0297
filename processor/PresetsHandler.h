#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/LockedString.h"
#include "processor/PluginParameters.h"

#include <atomic>

// Told of program-name changes; implemented by the menu bar. Called on the message thread only.
class PresetHandlerListener
{
public:
    virtual void presetNameChanged (const juce::String& name) = 0;
};

// The current program's name and description, and the preset list the menu bar builds.
// Listens to every parameter to mark the program as modified with a trailing "*".
//
// Threads: listener, presetFiles and currentPreset belong to the message thread.
// programName and programDescription are also written by a state load on a host's thread, so
// they are LockedStrings, which the audio thread never touches. parameterChanged may run on
// any thread, the audio thread included (tap tempo, panic). On the message thread it marks
// the name at once, so that a state saved right after a change carries the "*". On any other
// thread it only raises an atomic flag, and a timer on the message thread appends the "*" and
// tells the listener: the audio thread never touches a string here, never takes a lock (not
// even the one JUCE's MessageManager takes to tell its thread) and never waits for the
// message thread.
class PresetsHandler : public juce::AudioProcessorValueTreeState::Listener,
                       private juce::Timer
{
public:
    PresetsHandler();
    ~PresetsHandler() override;

    void parameterChanged (const juce::String&, float) override;

    // Tells the listener the current program name: at once on the message thread, otherwise
    // from the message thread at its next timer tick.
    void updateNameInEditor();

    // Sets a new program name after a load, reset or randomisation: changes made by that
    // operation itself do not count as modifications.
    void setProgramName (const juce::String& name);

    // Held by a load, reset or randomisation while it sets parameters: those changes are the
    // new program, not modifications of the old one, and the listener must not hear the old
    // name with a "*" just before the new name arrives.
    class ProgramChange
    {
    public:
        explicit ProgramChange (PresetsHandler& h)
            : handler (h)
        {
            ++handler.programChangesInProgress;
        }
        ~ProgramChange() { --handler.programChangesInProgress; }

    private:
        PresetsHandler& handler;
        JUCE_DECLARE_NON_COPYABLE (ProgramChange)
    };

    // Rescans the preset folders (the direct sub-folders of presetRoot, each sorted by path),
    // refills presetFiles and, when menu is not null, fills it with one sub-menu per folder.
    // Item id k denotes presetFiles[k - 1]. When no preset file is found (nothing installed
    // yet), the presets built into the program are listed instead, under a heading that says
    // so, one sub-menu per bank: item id k then denotes the built-in preset builtInPresets[k - 1].
    void populatePresetList (juce::PopupMenu* menu);

    // The number of listed presets, files or built-in ones.
    int numListed() const { return presetFiles.isEmpty() ? builtInPresets.size() : presetFiles.size(); }

    PresetHandlerListener* listener = nullptr;
    juce::Array<juce::File> presetFiles;
    juce::Array<int> builtInPresets; // indices into FactoryPresets, listed only without preset files
    int currentPreset = 0;
    LockedString programName { "Default program" };
    LockedString programDescription { "Current settings are based on the default program. Click here to enter a description." };

    // The folder whose sub-folders hold the listed presets. Only tests point it elsewhere.
    juce::File presetRoot { FS::factoryPresetLocation };

private:
    void timerCallback() override;
    void tellListener();
    bool onMessageThread() const noexcept;

    // Message thread: appends "*" once when a change arrived since the name was last set.
    // Returns true when the name changed.
    bool applyModifiedMark();

    std::atomic<bool> modifiedPending { false };   // set by any thread, cleared on the message thread
    std::atomic<bool> nameChangePending { false }; // a name change to tell from the message thread
    std::atomic<int> programChangesInProgress { 0 };
    // The message thread's id, learnt on it (at construction and at every timer tick) so that
    // parameterChanged can tell it without asking the MessageManager, which locks a mutex.
    std::atomic<juce::Thread::ThreadID> messageThread { nullptr };
};

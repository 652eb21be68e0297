#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class GloamweaverAudioProcessor;

// Told of program-name changes; implemented by the menu bar. Called on the message thread only.
class PresetHandlerListener
{
public:
    virtual void presetNameChanged (const juce::String& name) = 0;
};

// The current program's name and description, and the preset list the menu bar builds.
// Listens to every parameter to mark the program as modified.
class PresetsHandler : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit PresetsHandler (GloamweaverAudioProcessor& owner) : processor (owner) {}

    // Reached through the parameter hand-over, so it may run on the audio thread: it only
    // raises a flag; the "*" is appended on the message thread by takeModifiedMark().
    void parameterChanged (const juce::String&, float) override { modifiedPending.store (true); }

    // Message thread: appends "*" once when a change arrived since the name was last set.
    bool takeModifiedMark()
    {
        if (! modifiedPending.exchange (false))
            return false;

        if (programName.endsWith ("*"))
            return false;

        programName << "*";
        return true;
    }

    GloamweaverAudioProcessor& processor;
    PresetHandlerListener* listener = nullptr;
    juce::Array<juce::File> presetFiles;
    int currentPreset = 0;
    juce::String programName { "Default program" };
    juce::String programDescription { "Current settings are based on the default program. Click here to enter a description." };

private:
    std::atomic<bool> modifiedPending { false }; // written by any thread, cleared on the message thread
};

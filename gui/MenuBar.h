#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/MyLookAndFeelMenu.h"
#include "processor/PresetsHandler.h"

#include <memory>

class GloamweaverAudioProcessor;

// The strip along the top of the editor: undo and redo, the program name, panic, the preset
// list with previous and next, loading and saving preset files, and the user manual. The
// buttons are transparent cells over the artwork, which draws their captions.
class MenuBar : public juce::Component,
                public PresetHandlerListener,
                public juce::Button::Listener
{
public:
    MenuBar (GloamweaverAudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters);
    ~MenuBar() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    void presetNameChanged (const juce::String& name) override;
    void buttonClicked (juce::Button* button) override;

    void populateMenu();
    void spawnMenu();

    // What happens once a pop-up item, or a file in the load or save chooser, has been
    // chosen. The modal parts stay in spawnMenu and buttonClicked.
    void menuItemChosen (int result);
    void loadChosenFile (const juce::File& file);
    void saveChosenFile (juce::File file);

    enum class LoadResult
    {
        loaded,
        missing,    // the file is not there (any more)
        unreadable, // it could not be read
        notAPreset  // it was read, but is not a saved program of ours
    };

    // Reads a preset file into the processor. Anything but a preset leaves everything as it
    // was and tells the user in the name label.
    LoadResult loadPresetFile (const juce::File& file);

    // Where the save dialog opens: in the preset folder, with the program's name (without
    // its modified mark) as the file name. When that folder is gone, the user folder of the
    // preset tree takes its place and is created if missing, with its parents: the one place
    // where the program makes a folder.
    juce::File prepareSaveTarget();

    // The cause of a failed save of file, in words for the user.
    static juce::String whySaveFailed (const juce::File& file);

    // Writes data to target through a temporary file beside it, which then replaces target.
    // Returns false, leaving any previous target untouched, when the data could not be
    // written completely.
    static bool writeFileSafely (const juce::File& target, const juce::MemoryBlock& data);

    // The user manual the help button opens: the PDF beside the presets, else its HTML
    // version; none when neither is there.
    juce::File manualToOpen() const;
    // Hands the manual to the system, or says in the name label that there is none.
    void openManual();

    // Shows a short message in place of the program name for a few seconds, or until the
    // user's next action.
    void showNotice (const juce::String& text);
    void endNotice();

    juce::Label& getNameLabel() { return *nameLabel; }
    juce::PopupMenu& getPresetsMenu() { return presetsMenu; }

    static constexpr int noticeMilliseconds = 4000;

private:
    class NoticeTimer : public juce::Timer
    {
    public:
        explicit NoticeTimer (MenuBar& owner)
            : menuBar (owner)
        {
        }
        void timerCallback() override;

    private:
        MenuBar& menuBar;
    };

    void loadAtIndex (int index);
    void moveBy (int step);

    GloamweaverAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    MyLookAndFeelMenu lookAndFeel;
    juce::PopupMenu presetsMenu;

    std::unique_ptr<juce::TextButton> undoButton, redoButton;
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::TextButton> previousButton, nextButton, loadButton, saveButton, helpButton, presetsButton, panicButton;

    std::unique_ptr<juce::Drawable> artwork;
    NoticeTimer noticeTimer { *this };
};

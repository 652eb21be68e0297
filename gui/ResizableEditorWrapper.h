#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/MyResizerLookAndFeel.h"
#include "gui/PluginEditor.h"

class GloamweaverAudioProcessor;

// The processor's editor: shows the main panel's fixed 1060 x 525 canvas at any zoom by scaling
// it, with a corner resizer, a button that shows the zoom and resets it to 100 %, and the zoom
// kept under "sizeRatio" in the settings file for the next time the editor opens.
class ResizableEditorWrapper : public juce::AudioProcessorEditor,
                               public juce::Button::Listener
{
public:
    // The settings file's storage: the program's own, or another folder where tests keep it.
    static juce::PropertiesFile::Options settingsOptions();

    ResizableEditorWrapper (GloamweaverAudioProcessor&, juce::AudioProcessorValueTreeState&,
                            const juce::PropertiesFile::Options& storage = settingsOptions());
    ~ResizableEditorWrapper() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;

    PluginEditor& getMainPanel() { return mainPanel; }
    juce::TextButton& getResetButton() { return resetButton; }

private:
    PluginEditor mainPanel;
    juce::TextButton resetButton { "Zoom button" };
    MyResizerLookAndFeel resizerLookAndFeel;
    juce::ApplicationProperties settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResizableEditorWrapper)
};

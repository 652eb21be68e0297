#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/EditorLayout.h"
#include "gui/ExtraParametersEditor.h"
#include "gui/GaugeDrawing.h"
#include "gui/InfoBox.h"
#include "gui/LED.h"
#include "gui/MenuBar.h"
#include "gui/MyLookAndFeel.h"
#include "gui/MyLookAndFeelLock.h"
#include "gui/MySlider.h"
#include "gui/RMeter.h"

#include <array>
#include <memory>
#include <vector>

class GloamweaverAudioProcessor;

// The main panel on its fixed 1060 x 525 canvas. Every control is made from the layout table
// in EditorLayout.h; the panel adds the presentation logic: the time knob of the selected unit,
// knobs drawn active only when the settings they depend on make them matter, the description
// line with help texts, and the read-out that the advanced panel can replace.
class PluginEditor : public juce::Component,
                     private juce::FocusChangeListener,
                     private juce::ComponentListener,
                     private juce::Timer,
                     private juce::Slider::Listener,
                     private juce::Button::Listener
{
public:
    using GaugeDrawing = ::GaugeDrawing;
    using InfoBox = ::InfoBox;
    using MenuBar = ::MenuBar;
    using ExtraParametersEditor = ::ExtraParametersEditor;

    PluginEditor (GloamweaverAudioProcessor&, juce::AudioProcessorValueTreeState&);
    ~PluginEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override {}

    void setupSlider (MySlider& slider, float sweep, juce::String suffix, bool visible, float sensitivity, bool blue,
                      float reference, ActivationType activation);
    void updateInfobox (juce::Slider& slider);
    juce::String getTipFor (juce::Component& component);

    // Brings the knobs' link flags up to date from the linked groups, and repaints the knobs
    // whose flag changed. Runs whenever a knob's value or visibility changes.
    void updateActivation();

    // The description line's 200 ms poll, which also lights the tap button while the
    // processor's tap window is open; public so that it can be run on demand.
    void timerCallback() override;

private:
    struct LinkedGroup
    {
        bool active = false;
        std::vector<MySlider*> drivers;
        std::vector<MySlider*> followers;
    };

    void showTapWindow();
    void globalFocusChanged (juce::Component*) override { repaint(); }
    void sliderValueChanged (juce::Slider*) override;
    void handleKnobChange (juce::Slider*);
    void componentVisibilityChanged (juce::Component&) override { updateActivation(); }
    void buttonClicked (juce::Button*) override;

    MySlider& knob (const char* name) const;
    juce::Button& button (const char* name) const;
    template <typename ComponentType>
    void place (ComponentType& component, const char* name);
    void createKnobs (const char* firstName, const char* lastName);
    bool evaluate (LinkedGroup& group) const;

    GloamweaverAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;

    MyLookAndFeel lookAndFeel;
    MyLookAndFeelLock lockLookAndFeel;

    bool showAdvanced = false;

    LinkedGroup timeGroup, modulationGroup, shapeGroup, duckingGroup, filterGroup, feedbackGroup;

    juce::Component* lastHovered = nullptr;
    juce::String lastTip;

    // Children, indexed like the layout table where there is one.
    std::unique_ptr<GaugeDrawing> dryWetGauge, feedbackGauge, timeGauge;
    std::unique_ptr<InfoBox> detailsPanel;
    std::array<std::unique_ptr<MySlider>, EditorLayout::knobs.size()> knobs;
    std::array<std::unique_ptr<juce::Button>, EditorLayout::buttons.size()> buttons;
    std::unique_ptr<LED> lfoLeftLed, lfoRightLed, outputLeftLed, outputRightLed;
    std::unique_ptr<MenuBar> menuBar;
    std::unique_ptr<ExtraParametersEditor> advancedPanel;
    std::unique_ptr<RMeter> gainReductionMeter, sideChainMeter;
    std::unique_ptr<juce::TextEditor> description;

    // Knobs the handlers refer to, found once in the table.
    MySlider* timeUnitKnob = nullptr;
    MySlider* duckingAmountKnob = nullptr;
    std::array<MySlider*, 7> unitKnobs {}; // the delay-time knob of each unit, in unit order

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;

    std::unique_ptr<juce::Drawable> background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

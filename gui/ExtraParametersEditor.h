#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "gui/MyLookAndFeelExtra.h"
#include "gui/MySlider.h"

#include <memory>

class GloamweaverAudioProcessor;

// The advanced settings panel that the main panel shows in the read-out's place: five
// miniature knobs and four switches for the less-used settings. Their captions belong to the
// artwork; empty labels over the switch captions carry the switches' help texts.
class ExtraParametersEditor : public juce::Component
{
public:
    ExtraParametersEditor (GloamweaverAudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters);
    ~ExtraParametersEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    void setupSlider (juce::Slider& slider, float sensitivity);

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    GloamweaverAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    MyLookAndFeelExtra lookAndFeel;

    std::unique_ptr<SliderAttachment> interpolationAttachment, glideSmoothingAttachment, stairStepsAttachment, amPhaseAttachment,
        kneeAttachment;
    std::unique_ptr<ButtonAttachment> logGlideAttachment, sidechainAttachment, rectifyAttachment, monoInputAttachment;
    std::unique_ptr<SliderAttachment> oversamplingAttachment;

    std::unique_ptr<juce::Label> monoMixLabel, extScLabel, rectifyLabel, logGlideLabel;

    std::unique_ptr<MySlider> interpolationKnob, glideSmoothingKnob, stairStepsKnob, amPhaseKnob;
    std::unique_ptr<juce::ToggleButton> logGlideSwitch, sidechainSwitch;
    std::unique_ptr<MySlider> kneeKnob;
    std::unique_ptr<juce::ToggleButton> rectifySwitch, monoInputSwitch;
    std::unique_ptr<MySlider> oversamplingKnob; // the top row

    std::unique_ptr<juce::Drawable> artwork;
};

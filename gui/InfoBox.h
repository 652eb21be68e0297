#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GloamweaverAudioProcessor;
class Probe;

// The read-out in the middle of the main panel: the delay time as the selected unit's knob
// shows it (pushed in by the panel), and the pitch shift that the moving delay time gives
// the echoes, refreshed from the processor's pitch probe 12 times a second.
class InfoBox : public juce::Component
{
public:
    explicit InfoBox (GloamweaverAudioProcessor& processor);
    ~InfoBox() override;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    void setTimeShown (juce::String text);

    // The pitch read-out for a playback speed ratio (1: unchanged, negative: reversed).
    static juce::String pitchText (double ratio);

    class LabelUpdater : public juce::Timer
    {
    public:
        void timerCallback() override;

        juce::Label* pitchLabel = nullptr;
        Probe* probe = nullptr;
    };

    GloamweaverAudioProcessor* processor;
    LabelUpdater labelUpdater;
    std::unique_ptr<juce::Label> delayTimeLabel;
    std::unique_ptr<juce::Label> pitchLabel;
};

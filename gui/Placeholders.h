#pragma once

// Stand-ins for the gauges, the read-out, the menu bar and the advanced panel while their real
// classes are being written. Each has the real class's constructor and the operations the main
// panel calls, so that replacing one is a change of type and include in PluginEditor.h.

#include <juce_audio_processors/juce_audio_processors.h>

class GloamweaverAudioProcessor;

namespace Placeholders
{
class GaugeDrawing : public juce::Component
{
public:
    void setKind (int newKind) { kind = newKind; }
    void setCentre (float x, float y) { centre = { x, y }; }
    void setSampleRate (double newRate) { sampleRate = newRate; }

    int kind = 0;
    juce::Point<float> centre;
    double sampleRate = 44100.0;
};

class InfoBox : public juce::Component
{
public:
    explicit InfoBox (GloamweaverAudioProcessor&)
    {
        setName ("Info box");
        delayTimeLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 40.0f, juce::Font::plain));
        delayTimeLabel.setJustificationType (juce::Justification::centredLeft);
        delayTimeLabel.setBounds (8, 6, 224, 40);
        addAndMakeVisible (delayTimeLabel);
    }

    void setTimeShown (const juce::String& text) { delayTimeLabel.setText (text, juce::sendNotification); }

private:
    juce::Label delayTimeLabel { "Delay time", juce::translate ("500 ms") };
};

class MenuBar : public juce::Component
{
public:
    MenuBar (GloamweaverAudioProcessor&, juce::AudioProcessorValueTreeState&) {}
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

class ExtraParametersEditor : public juce::Component
{
public:
    ExtraParametersEditor (GloamweaverAudioProcessor&, juce::AudioProcessorValueTreeState&) {}
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colour (0xff7f7f7f));
        g.drawRect (getLocalBounds(), 1);
        g.drawText ("Advanced settings", getLocalBounds(), juce::Justification::centred);
    }
};
} // namespace Placeholders

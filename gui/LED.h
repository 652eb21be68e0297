#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp/Probes.h"

// A round lamp showing a probe's value as a grey level (0 black, 1 white), red above 1.
// Repaints at 20 Hz; it does not own its probe, which lives in the processor.
class LED : public juce::Component,
            private juce::Timer
{
public:
    LED();
    ~LED() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    Probe* probe = nullptr;

private:
    void timerCallback() override { repaint(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LED)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "dsp/Probes.h"

// An arc meter over 270 degrees showing a probe's level in dB between `floor` and 0 dB.
// A reversed meter is empty at 0 dB and grows counter-clockwise as the level falls
// (the ducker's gain). Repaints at 20 Hz; it does not own its probe.
class RMeter : public juce::Component,
               private juce::Timer
{
public:
    RMeter();
    ~RMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override {}

    Probe* probe = nullptr;
    bool reversed = false;
    float floor = -60.0f; // level in dB drawn as an empty meter

private:
    void timerCallback() override { repaint(); }

    juce::Path arc; // reused so that painting does not allocate once the path has grown

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RMeter)
};

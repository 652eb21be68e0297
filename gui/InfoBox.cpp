/*
 * Builds the panel's read-out of delay time and pitch shift and keeps the pitch line current. The
 * constructor makes two monospaced labels, switches the processor's pitch probe on and hands the
 * pitch label and probe to a 12 Hz timer, whose callback turns the probe's reading into a speed
 * ratio and formats it with pitchText. The delay-time label is only changed from outside, through
 * setTimeShown. The destructor undoes this wiring.
 */
#include "gui/InfoBox.h"
#include "gui/Infinity.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
std::unique_ptr<juce::Label> makeReadout (const juce::String& name, const juce::String& text, float height,
                                          juce::Rectangle<int> bounds)
{
    auto label = std::make_unique<juce::Label> (name, juce::translate (text));
    label->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false);
    label->setBounds (bounds);
    return label;
}
} // namespace

InfoBox::InfoBox (GloamweaverAudioProcessor& p)
    : processor (&p)
{
    labelUpdater.startTimerHz (12);
    setName ("Info box");

    delayTimeLabel = makeReadout ("Delay time", "500 ms", 40.0f, { 8, 6, 224, 40 });
    addAndMakeVisible (*delayTimeLabel);
    pitchLabel = makeReadout ("Pitch label", "+00.0 st >", 18.0f, { 8, 48, 184, 26 });
    addAndMakeVisible (*pitchLabel);

    labelUpdater.pitchLabel = pitchLabel.get();
    labelUpdater.probe = &processor->pitchProbe;
    // Switched on only for the life of the box; the destructor switches it off first.
    processor->pitchProbe.enabled.store (true);

    delayTimeLabel->setTooltip ("Delay time as set by the Base Time knob");
    pitchLabel->setTooltip (
        "Pitch changes and playback direction as a consequence of delay time manual changes or LFO modulation");
    setSize (240, 80);
}

InfoBox::~InfoBox()
{
    processor->pitchProbe.enabled.store (false);
    // The timer stops before the labels are freed, so no callback can write to a deleted label.
    labelUpdater.stopTimer();
    labelUpdater.pitchLabel = nullptr;
    labelUpdater.probe = nullptr;
    delayTimeLabel.reset();
    pitchLabel.reset();
}

void InfoBox::setTimeShown (juce::String text)
{
    if (delayTimeLabel != nullptr)
        delayTimeLabel->setText (text, juce::sendNotification);
}

juce::String InfoBox::pitchText (double ratio)
{
    // The echoes stand still: the pitch has fallen without limit and there is no direction.
    if (ratio == 0.0)
        return "-" + infinityText() + " st ||";

    // The magnitude comes from the speed alone; the sign of the ratio only picks the arrow. For
    // example, 0.5 gives -12 semitones and prints "-012.00 st >", while -1 prints "+000.00 st <".
    const auto semitones = 12.0 * std::log2 (std::abs (ratio));
    const auto magnitude = std::abs (semitones);

    // Sign and padding follow the value as printed: 9.999 reads +010.00 (three digits), and
    // rounding residue of a steady delay reads +000.00, never -000.00.
    const auto printed = std::round (magnitude * 100.0) / 100.0;
    const juce::String sign = semitones < 0.0 && printed > 0.0 ? "-" : "+";
    const juce::String lead = printed < 10.0 ? "00" : (printed < 100.0 ? "0" : "");

    return sign + lead + juce::String (magnitude, 2) + " st " + (ratio > 0.0 ? ">" : "<");
}

void InfoBox::LabelUpdater::timerCallback()
{
    if (pitchLabel == nullptr || probe == nullptr)
        return;

    // The probe reads the delay time's rate of change in seconds per second.
    pitchLabel->setText (pitchText (1.0 - probe->get()), juce::sendNotification);
}

/*
 * Builds the advanced settings panel. Factory helpers make captionless labels, miniature knobs and
 * bare switches at fixed positions. The constructor then binds each control to a parameter through
 * a value-tree attachment, applies the shared look-and-feel, velocity drag and tooltips, and sizes
 * the panel to 256 x 80. Painting only draws the embedded artwork, which supplies every visible
 * caption. The destructor undoes the set-up in a fixed order: look-and-feel first, then
 * attachments, then the controls they point at.
 */
#include "gui/ExtraParametersEditor.h"

#include "gui/ArtworkLayout.h"
#include "gui/EmbeddedArtwork.h"
#include "processor/PluginProcessor.h"

namespace
{
// The caption becomes the component's name while the displayed text stays empty. The label
// therefore shows nothing over the artwork's printed caption and only carries a tooltip.
std::unique_ptr<juce::Label> makeCaptionLabel (const juce::String& name, juce::Rectangle<int> bounds)
{
    auto label = std::make_unique<juce::Label> (name, juce::String());
    label->setFont (juce::Font (15.0f, juce::Font::plain));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false);
    label->setBounds (bounds);
    return label;
}

// The SliderAttachment made later in the constructor gives the knob the parameter's range in place
// of this 0..10.
std::unique_ptr<MySlider> makeKnob (const juce::String& name, juce::Rectangle<int> bounds)
{
    auto knob = std::make_unique<MySlider> (name);
    knob->setRange (0.0, 10.0);
    knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    knob->setBounds (bounds);
    return knob;
}

// Clearing the text leaves only the tick box; the artwork prints the caption beside it.
std::unique_ptr<juce::ToggleButton> makeSwitch (const juce::String& name, juce::Rectangle<int> bounds)
{
    auto button = std::make_unique<juce::ToggleButton> (name);
    button->setButtonText ({});
    button->setBounds (bounds);
    return button;
}
} // namespace

ExtraParametersEditor::ExtraParametersEditor (GloamweaverAudioProcessor& p, juce::AudioProcessorValueTreeState& apvts)
    : processor (p),
      parameters (apvts)
{
    setName ("Extra parameters editor");

    // Each label starts where its switch ends. The Mono input switch at x 180 is 14 wide, so its
    // label starts at 194; likewise 90 + 14 = 104 and 10 + 14 = 24.
    monoMixLabel = makeCaptionLabel ("Mono mix", { 194, 59, 48, 14 });
    addAndMakeVisible (*monoMixLabel);
    extScLabel = makeCaptionLabel ("Ext-SC", { 194, 39, 48, 14 });
    addAndMakeVisible (*extScLabel);
    rectifyLabel = makeCaptionLabel ("Rectify SC", { 104, 59, 56, 14 });
    addAndMakeVisible (*rectifyLabel);
    logGlideLabel = makeCaptionLabel ("Log glide", { 24, 39, 62, 14 });
    addAndMakeVisible (*logGlideLabel);

    // Knobs sit in columns at x 9, 89 and 179 and rows at y 0, 18, 38 and 58. setupSlider widens
    // their 16 x 16 bounds later.
    oversamplingKnob = makeKnob ("Oversampling", { 9, 0, 16, 16 });
    addAndMakeVisible (*oversamplingKnob);
    interpolationKnob = makeKnob ("Interpolation quality", { 9, 18, 16, 16 });
    addAndMakeVisible (*interpolationKnob);
    glideSmoothingKnob = makeKnob ("Glide smoothing", { 9, 58, 16, 16 });
    addAndMakeVisible (*glideSmoothingKnob);
    stairStepsKnob = makeKnob ("Stair steps", { 89, 18, 16, 16 });
    addAndMakeVisible (*stairStepsKnob);
    amPhaseKnob = makeKnob ("AM Phase", { 89, 38, 16, 16 });
    addAndMakeVisible (*amPhaseKnob);
    logGlideSwitch = makeSwitch ("Log glide", { 10, 39, 14, 14 });
    addAndMakeVisible (*logGlideSwitch);
    sidechainSwitch = makeSwitch ("Ext ducking side chain", { 180, 39, 14, 14 });
    addAndMakeVisible (*sidechainSwitch);
    kneeKnob = makeKnob ("Knee", { 179, 18, 16, 16 });
    addAndMakeVisible (*kneeKnob);
    rectifySwitch = makeSwitch ("Rectify side chain", { 90, 59, 14, 14 });
    addAndMakeVisible (*rectifySwitch);
    monoInputSwitch = makeSwitch ("Mono input", { 180, 59, 14, 14 });
    addAndMakeVisible (*monoInputSwitch);

    // May be null, in which case paint leaves the panel blank.
    artwork = loadEmbeddedDrawable ("extrasGui_svg");

    // Attachments need the controls to exist, so they come after all the factory calls; they also
    // set each control from its parameter's current value.
    interpolationAttachment = std::make_unique<SliderAttachment> (parameters, "interpolation", *interpolationKnob);
    glideSmoothingAttachment = std::make_unique<SliderAttachment> (parameters, "timeSmtRatio", *glideSmoothingKnob);
    stairStepsAttachment = std::make_unique<SliderAttachment> (parameters, "numSteps", *stairStepsKnob);
    amPhaseAttachment = std::make_unique<SliderAttachment> (parameters, "amLen", *amPhaseKnob);
    kneeAttachment = std::make_unique<SliderAttachment> (parameters, "duckKnee", *kneeKnob);
    logGlideAttachment = std::make_unique<ButtonAttachment> (parameters, "timeLinSmoothing", *logGlideSwitch);
    sidechainAttachment = std::make_unique<ButtonAttachment> (parameters, "duckSide", *sidechainSwitch);
    rectifyAttachment = std::make_unique<ButtonAttachment> (parameters, "rectSCinLFO", *rectifySwitch);
    monoInputAttachment = std::make_unique<ButtonAttachment> (parameters, "monoInput", *monoInputSwitch);
    oversamplingAttachment = std::make_unique<SliderAttachment> (parameters, "Oversampling", *oversamplingKnob);

    // Pairs with setLookAndFeel (nullptr) in the destructor.
    setLookAndFeel (&lookAndFeel);

    // Call once per knob, after its bounds are set: setupSlider widens the current bounds, so a
    // second call would widen them again.
    setupSlider (*interpolationKnob, 4.0f);
    setupSlider (*glideSmoothingKnob, 0.8f);
    setupSlider (*stairStepsKnob, 1.5f);
    setupSlider (*amPhaseKnob, 0.8f);
    setupSlider (*kneeKnob, 0.8f);
    setupSlider (*oversamplingKnob, 4.0f);

    interpolationKnob->setTooltip ("Fractional delay interpolation algorythm");
    glideSmoothingKnob->setTooltip ("Additional smoothing of delay time gliding (as a percentage of Glide Time)");
    stairStepsKnob->setTooltip ("Number of steps for the \"Stair\" Modulation Waveform");
    amPhaseKnob->setTooltip ("Amplitude Modulation shape tweak (fade in/out time as a funcion of modulation period)");
    kneeKnob->setTooltip ("Ducker Knee hardness (from soft to hard)");
    oversamplingKnob->setTooltip (
        "Oversampling of the saturating effects (Tape, Tube, Diode, Softclip): 2x or 4x the sample rate "
        "for fewer aliasing artefacts at high drive, at a higher CPU cost (Off, 2x, 4x)");

    logGlideSwitch->setTooltip ("Linear or logarithmic delay time gliding");
    sidechainSwitch->setTooltip ("Enables external side-chain for the Ducker and the Sidechain Modulation Waveform");
    rectifySwitch->setTooltip (
        "Rectify and filter the side-chain for the Sidechain Modulation Waveform (i.e. compute the envelope)");
    monoInputSwitch->setTooltip ("Mix the signal to mono before feeding it into the delay (the dry signal is unaffected)");

    // Copies the switch tooltips as they are at this point, so it must follow the setTooltip calls
    // above. Changing a switch tooltip later does not update its label.
    monoMixLabel->setTooltip (monoInputSwitch->getTooltip());
    extScLabel->setTooltip (sidechainSwitch->getTooltip());
    rectifyLabel->setTooltip (rectifySwitch->getTooltip());
    logGlideLabel->setTooltip (logGlideSwitch->getTooltip());

    // Matches the 256 x 80 "Additional params" rectangle in EditorLayout.
    setSize (256, 80);
}

ExtraParametersEditor::~ExtraParametersEditor()
{
    // Cleared first because the lookAndFeel member is destroyed before the Component base. JUCE's
    // LookAndFeel asserts if it is destroyed while a component still uses it.
    setLookAndFeel (nullptr);

    // Attachments are declared before the controls, so default member destruction would delete the
    // controls first and leave the attachments referring to them. Resetting them here reverses
    // that order.
    interpolationAttachment.reset();
    glideSmoothingAttachment.reset();
    stairStepsAttachment.reset();
    amPhaseAttachment.reset();
    kneeAttachment.reset();
    logGlideAttachment.reset();
    sidechainAttachment.reset();
    rectifyAttachment.reset();
    monoInputAttachment.reset();
    oversamplingAttachment.reset();

    monoMixLabel.reset();
    extScLabel.reset();
    rectifyLabel.reset();
    logGlideLabel.reset();

    interpolationKnob.reset();
    glideSmoothingKnob.reset();
    stairStepsKnob.reset();
    amPhaseKnob.reset();
    logGlideSwitch.reset();
    sidechainSwitch.reset();
    kneeKnob.reset();
    rectifySwitch.reset();
    monoInputSwitch.reset();
    oversamplingKnob.reset();

    artwork.reset();
}

void ExtraParametersEditor::paint (juce::Graphics& g)
{
    constexpr auto area = ArtworkLayout::Extras::placementArea;
    const juce::Rectangle<float> placementArea ((float) area.x, (float) area.y, (float) area.w, (float) area.h);

    g.setColour (juce::Colours::black);

    // The artwork is centred in the area and shrunk if it is larger, never enlarged. With no
    // artwork nothing is painted, not even a background.
    if (artwork != nullptr)
        artwork->drawWithin (
            g, placementArea,
            juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

void ExtraParametersEditor::setupSlider (juce::Slider& slider, float sensitivity)
{
    constexpr auto pi = juce::MathConstants<float>::pi;

    // One full turn from 6 o'clock to 6 o'clock.
    slider.setRotaryParameters (pi, 3.0f * pi, true);
    slider.setVelocityBasedMode (true);
    // Uses a velocity threshold of 1 px and an offset of 0.03. Holding ctrl, alt or command swaps
    // to the other drag mode.
    slider.setVelocityModeParameters (sensitivity, 1, 0.03, true, juce::ModifierKeys::ctrlAltCommandModifiers);

    // Room at the right for the value box shown on hover; the knob stays at the left end.
    const auto b = slider.getBounds();
    // Example: a 16 x 16 knob at (9, 0) becomes (10, 0, 74, 17). It gains 58 px on the right,
    // moves one pixel right and grows one pixel taller.
    slider.setBounds (b.getX() + 1, b.getY(), b.getWidth() + 58, b.getHeight() + 1);
}

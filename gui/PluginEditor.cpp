/*
 * Builds the main panel from the EditorLayout tables and keeps its presentation in step with the
 * parameters. The constructor creates children in stacking order, configures every knob, wires
 * knob and button listeners, and only then attaches parameters, because attaching fires the
 * handlers. The handlers share cached knob pointers and LinkedGroups. sliderValueChanged picks the
 * visible time knob and the meter visibility, then updateActivation recomputes every link flag. A
 * 200 ms timer fills the description line with the hovered control's tooltip or the program
 * description. The destructor stops the timer, disables the probes and detaches attachments before
 * the controls go.
 */
#include "gui/PluginEditor.h"
#include "gui/KeyboardAccess.h"
#include "gui/Palette.h"
#include "processor/PluginProcessor.h"

#include <BinaryData.h>

#include <algorithm>
#include <cstring>

namespace
{
using Layout = juce::AudioProcessorValueTreeState;

// Linear search by name; an unknown name asserts in debug builds and gives index 0 in release
// builds.
size_t knobIndex (const char* name)
{
    for (size_t i = 0; i < EditorLayout::knobs.size(); ++i)
        if (std::strcmp (EditorLayout::knobs[i].name, name) == 0)
            return i;

    jassertfalse; // not a knob of the layout table
    return 0;
}

// Same lookup as knobIndex, over the button rows.
size_t buttonIndex (const char* name)
{
    for (size_t i = 0; i < EditorLayout::buttons.size(); ++i)
        if (std::strcmp (EditorLayout::buttons[i].name, name) == 0)
            return i;

    jassertfalse;
    return 0;
}

// An unknown name gives an empty rectangle, so the component ends up with zero size.
juce::Rectangle<int> displayBounds (const char* name)
{
    for (const auto& display : EditorLayout::displays)
        if (std::strcmp (display.name, name) == 0)
            return { display.bounds.x, display.bounds.y, display.bounds.w, display.bounds.h };

    jassertfalse;
    return {};
}

// The delay-time knob of each unit of UnitsOfMeasure::UnitChoices, in unit order.
constexpr std::array<const char*, 7> unitKnobNames { "Distance (meters)", "Time (samples)", "Time (ms)", "Time (tempo)",
                                                     "Time (Hz)",         "Time (NN)",      "Fine tune" };

// Converted once from the layout struct for paint's credit line.
const juce::Rectangle<int> creditArea { EditorLayout::creditArea.x, EditorLayout::creditArea.y, EditorLayout::creditArea.w,
                                        EditorLayout::creditArea.h };
} // namespace

PluginEditor::PluginEditor (GloamweaverAudioProcessor& p, juce::AudioProcessorValueTreeState& apvts)
    : processor (p),
      parameters (apvts)
{
    // Children are added in this order so that later ones lie above earlier ones.
    dryWetGauge = std::make_unique<GaugeDrawing>();
    // place names the component after its display row, and that name is also what the help-text
    // loop below matches.
    place (*dryWetGauge, "DryWet gauge");
    feedbackGauge = std::make_unique<GaugeDrawing>();
    place (*feedbackGauge, "Feedback gauge");
    timeGauge = std::make_unique<GaugeDrawing>();
    place (*timeGauge, "Time gauge");
    detailsPanel = std::make_unique<InfoBox> (processor);
    place (*detailsPanel, "Details panel");

    // Knobs come in inclusive ranges of table rows; this first batch lies above the gauges and
    // read-out and below the buttons.
    createKnobs ("Time (ms)", "Output gain");

    // Buttons are made for every row here but become children further down, where they belong in
    // the stacking order.
    for (const auto& spec : EditorLayout::buttons)
    {
        std::unique_ptr<juce::Button> b;

        if (spec.kind == EditorLayout::ButtonKind::toggle)
            b = std::make_unique<juce::ToggleButton> (spec.name);
        else
            b = std::make_unique<juce::TextButton> (spec.name);

        b->setBounds (spec.bounds.x, spec.bounds.y, spec.bounds.w, spec.bounds.h);

        // Only rows marked panelListens reach buttonClicked.
        if (spec.panelListens)
            b->addListener (this);

        // Stored at the button's table index, so button() finds it by name.
        buttons[buttonIndex (spec.name)] = std::move (b);
    }

    for (const auto* name : { "MIDI to Test", "MIDI to Tap", "Mute", "LFO sync", "Test", "Tap tempo" })
    {
        // These buttons carry no caption text.
        button (name).setButtonText ({});
        addAndMakeVisible (button (name));
    }

    lfoLeftLed = std::make_unique<LED>();
    place (*lfoLeftLed, "LFO left led");
    lfoRightLed = std::make_unique<LED>();
    place (*lfoRightLed, "LFO right led");
    outputLeftLed = std::make_unique<LED>();
    place (*outputLeftLed, "Output left led");
    outputRightLed = std::make_unique<LED>();
    place (*outputRightLed, "Output right led");

    // Second batch of knobs, above the buttons and LEDs and below the menu bar.
    createKnobs ("LFO speed", "Time (NN)");
    menuBar = std::make_unique<MenuBar> (processor, parameters);
    place (*menuBar, "Menu bar");
    // Third batch, below the advanced panel.
    createKnobs ("Fine tune", "Distance (meters)");
    advancedPanel = std::make_unique<ExtraParametersEditor> (processor, parameters);
    place (*advancedPanel, "Additional params");

    auto& moreSettings = button ("More settings");
    moreSettings.setButtonText (juce::translate (">"));
    // The same grey on and off, so the arrow's colour does not show the toggle state.
    moreSettings.setColour (juce::TextButton::textColourOffId, juce::Colours::grey);
    moreSettings.setColour (juce::TextButton::textColourOnId, juce::Colours::grey);
    addAndMakeVisible (moreSettings);

    gainReductionMeter = std::make_unique<RMeter>();
    place (*gainReductionMeter, "Gain reduction meter");
    sideChainMeter = std::make_unique<RMeter>();
    place (*sideChainMeter, "Side chain meter");
    // Fourth batch, above the ducking meters.
    createKnobs ("Ducking threshold", "Ducking amount");
    addAndMakeVisible (button ("DW Lock"));

    description = std::make_unique<juce::TextEditor>();
    // Single line with word wrap, and Return does not add a line, so the description stays one
    // line of text.
    description->setMultiLine (false, true);
    description->setReturnKeyStartsNewLine (false);
    description->setReadOnly (false);
    description->setScrollbarsShown (false);
    description->setCaretVisible (true);
    description->setPopupMenuEnabled (false);
    description->setColour (juce::TextEditor::textColourId, Palette::descriptionInitialText);
    // Transparent so the panel artwork shows through the line.
    description->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    description->setText (juce::translate ("Current settings are based on the default program. "
                                           "Click here to enter a description."),
                          false);
    place (*description, "Program description");

    // May come back null if the data cannot be parsed; paint checks for that.
    background =
        juce::Drawable::createFromImageData (BinaryData::gloamweaverGui_svg, (size_t) BinaryData::gloamweaverGui_svgSize);

    // Probes measure only while a display shows them.
    lfoLeftLed->probe = &processor.lfoProbeLeft;
    lfoRightLed->probe = &processor.lfoProbeRight;
    outputLeftLed->probe = &processor.outputProbeLeft;
    outputRightLed->probe = &processor.outputProbeRight;
    sideChainMeter->probe = &processor.ducker.levelProbe;
    gainReductionMeter->probe = &processor.ducker.gainProbe;
    // The gain-reduction meter runs reversed with its floor at -24.
    gainReductionMeter->reversed = true;
    gainReductionMeter->floor = -24.0f;

    // Enabled only after every display has its probe; the destructor disables them again.
    for (auto* probe : { lfoLeftLed->probe, lfoRightLed->probe, outputLeftLed->probe, outputRightLed->probe,
                         sideChainMeter->probe, gainReductionMeter->probe })
        probe->enabled = true;

    dryWetGauge->setKind (GaugeDrawing::Kind::dryWet);
    dryWetGauge->setCentre (116.0f, 119.0f);
    feedbackGauge->setKind (GaugeDrawing::Kind::feedback);
    feedbackGauge->setCentre (116.0f, 118.5f);
    timeGauge->setKind (GaugeDrawing::timeScaleOf (UnitsOfMeasure::Unit::milliseconds));
    timeGauge->setCentre (116.0f, 118.5f);
    // The processor reports 0 before it is prepared, so 44100 Hz stands in until then.
    timeGauge->setSampleRate (processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 44100.0);

    for (auto* gauge : { dryWetGauge.get(), feedbackGauge.get(), timeGauge.get() })
        gauge->repaint();

    // Runs after all batches exist, since it addresses knobs by name. It also grows each knob's
    // bounds, so it must run once per knob.
    for (const auto& spec : EditorLayout::knobs)
        setupSlider (knob (spec.name), spec.sweep, spec.suffix, spec.visibleAtStart, spec.sensitivity, spec.blue, spec.reference,
                     spec.activation);

    description->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    description->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    // Every edit, including each setText in timerCallback, writes the line back into the presets
    // handler.
    description->onTextChange = [this] { processor.presetsHandler.programDescription = description->getText(); };

    // Tooltips are matched by component name. Children that cannot hold a tooltip, and names
    // matching no child, are skipped.
    for (const auto& help : EditorLayout::helpTexts)
        for (auto* child : getChildren())
            if (child->getName() == help.name)
                if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (child))
                    client->setTooltip (help.tooltip);

    // A group is active while any driver is visible and away from its reference; its followers are
    // then linked.
    timeGroup.drivers = { &knob ("Time (ms)"),      &knob ("Time (Hz)"),         &knob ("Time (tempo)"), &knob ("Time (NN)"),
                          &knob ("Time (samples)"), &knob ("Distance (meters)"), &knob ("Time delta") };
    modulationGroup.drivers = { &knob ("Mod amount"), &knob ("AM amount") };
    modulationGroup.followers = { &knob ("LFO speed"), &knob ("LFO freq."), &knob ("Phase delta") };
    shapeGroup.drivers = { &knob ("Mod amount") };
    shapeGroup.followers = { &knob ("LFO shape") };
    duckingGroup.drivers = { &knob ("Ducking amount") };
    duckingGroup.followers = { &knob ("Ducking release"), &knob ("Ducking threshold") };
    filterGroup.drivers = { &knob ("LPF freq."), &knob ("HPF freq."), &knob ("Saturation") };
    feedbackGroup.drivers = { &knob ("Feedback") };
    feedbackGroup.followers = { &knob ("X-Talk") };

    // Cached for the handlers. timeUnitKnob also tells updateActivation that setup has got this
    // far.
    timeUnitKnob = &knob ("Time unit");
    duckingAmountKnob = &knob ("Ducking amount");

    // Index u holds the time knob of unit u, so the Time unit knob's rounded value selects it
    // directly.
    for (size_t u = 0; u < unitKnobs.size(); ++u)
        unitKnobs[u] = &knob (unitKnobNames[u]);

    // Which knobs count as active follows every knob's value and visibility (updateActivation).
    for (auto& k : knobs)
    {
        // Value changes drive sliderValueChanged; visibility changes drive
        // componentVisibilityChanged.
        k->addListener (this);
        k->addComponentListener (this);
    }

    // Attaching sets each control from its parameter and already runs the handlers above.
    auto attachKnobs = [this] (const char* firstName, const char* lastName)
    {
        // knobIndex is re-evaluated on each pass, and the range includes both named rows.
        for (auto i = knobIndex (firstName); i <= knobIndex (lastName); ++i)
            sliderAttachments.push_back (
                std::make_unique<Layout::SliderAttachment> (parameters, EditorLayout::knobs[i].parameterId, *knobs[i]));
    };

    // Attached in the same batches as they were created.
    attachKnobs ("Time (ms)", "Output gain");
    attachKnobs ("Ducking threshold", "Ducking amount");

    for (const auto& spec : EditorLayout::buttons)
        if (*spec.parameterId != '\0')
            buttonAttachments.push_back (
                std::make_unique<Layout::ButtonAttachment> (parameters, spec.parameterId, button (spec.name)));

    // The time knobs of most units are in this last batch, so earlier handler runs could see them
    // unattached.
    attachKnobs ("LFO speed", "Distance (meters)");

    // Children without their own look-and-feel inherit the editor's; the lock switch gets its own.
    setLookAndFeel (&lookAndFeel);
    button ("DW Lock").setLookAndFeel (&lockLookAndFeel);

    detailsPanel->setVisible (! showAdvanced);
    advancedPanel->setVisible (showAdvanced);

    // Run again after all attachments, so the read-out, the visible time knob and the meters
    // reflect final values.
    sliderValueChanged (timeUnitKnob);
    sliderValueChanged (duckingAmountKnob);
    updateActivation();

    // Set without notification, so buttonClicked does not send the same lock state back to the
    // processor.
    button ("DW Lock").setToggleState (processor.isParameterLocked (PluginParameters::dryWetName), juce::dontSendNotification);

    KeyboardAccess::enable (*this);
    KeyboardAccess::describe (*this);
    // Each focus change repaints the editor, so the focus ring drawn in paintOverChildren moves.
    juce::Desktop::getInstance().addFocusChangeListener (this);

    // The description line and tap light are polled every 200 ms.
    startTimer (200);
    setSize (EditorLayout::canvas.w, EditorLayout::canvas.h);
}

PluginEditor::~PluginEditor()
{
    // Stopped first, so no timer tick touches children that are being torn down.
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (this);

    for (auto& k : knobs)
        k->removeComponentListener (this);

    for (auto* led : { lfoLeftLed.get(), lfoRightLed.get(), outputLeftLed.get(), outputRightLed.get() })
    {
        // The processor stops measuring, and the display no longer points into it.
        led->probe->enabled = false;
        led->probe = nullptr;
    }

    for (auto* meter : { gainReductionMeter.get(), sideChainMeter.get() })
    {
        meter->probe->enabled = false;
        meter->probe = nullptr;
    }

    // Detached while both look-and-feel members still exist.
    button ("DW Lock").setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);

    // The attachments go before the controls they are bound to; the look-and-feels go last.
    sliderAttachments.clear();
    buttonAttachments.clear();
}

template <typename ComponentType>
void PluginEditor::place (ComponentType& component, const char* name)
{
    // One name serves as the display table key, the component name and the tooltip key.
    component.setName (name);
    component.setBounds (displayBounds (name));
    addAndMakeVisible (component);
}

void PluginEditor::createKnobs (const char* firstName, const char* lastName)
{
    // Inclusive range in table order; firstName must come before lastName in the table or nothing
    // is made.
    for (auto i = knobIndex (firstName); i <= knobIndex (lastName); ++i)
    {
        const auto& spec = EditorLayout::knobs[i];
        auto k = std::make_unique<MySlider> (spec.name);
        // The range of 0 to 10 and hidden text box hold until the attachment sets the parameter's
        // own range.
        k->setRange (0.0, 10.0);
        k->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        k->setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        k->setBounds (spec.bounds.x, spec.bounds.y, spec.bounds.w, spec.bounds.h);

        // These knobs listen from creation on, before the constructor adds every knob as a
        // listener.
        if (spec.notifiesPanel)
            k->addListener (this);

        addAndMakeVisible (*k);
        knobs[i] = std::move (k);
    }
}

MySlider& PluginEditor::knob (const char* name) const
{
    return *knobs[knobIndex (name)];
}

juce::Button& PluginEditor::button (const char* name) const
{
    return *buttons[buttonIndex (name)];
}

void PluginEditor::setupSlider (MySlider& slider, float sweep, juce::String suffix, bool visible, float sensitivity, bool blue,
                                float reference, ActivationType activation)
{
    constexpr auto pi = juce::MathConstants<float>::pi;
    // sweep is in units of pi, centred on the top: sweep 1.5 spans 1.25 pi to 2.75 pi, that is 270
    // degrees, and the knob stops at both ends.
    slider.setRotaryParameters (pi * (2.0f - sweep / 2.0f), pi * (2.0f + sweep / 2.0f), true);
    slider.setVelocityBasedMode (true);
    // Velocity mode with threshold 1 and offset 0.03; holding Ctrl, Alt or Command switches drag
    // mode.
    slider.setVelocityModeParameters (sensitivity, 1, 0.03, true, juce::ModifierKeys::ctrlAltCommandModifiers);

    if (suffix.isNotEmpty())
        slider.setTextValueSuffix (suffix);

    // Room below and beside the knob for the value box shown on hover.
    const auto b = slider.getBounds();
    // Adds 3 px on each side, 2 px above and 40 px below; calling it twice on a knob would grow it
    // twice.
    slider.setBounds (b.getX() - 3, b.getY() - 2, b.getWidth() + 6, b.getHeight() + 40);

    slider.blue = blue;
    slider.reference = reference;
    slider.activation = activation;
    slider.setVisible (visible);
}

void PluginEditor::sliderValueChanged (juce::Slider* slider)
{
    // The handler runs first, so visibility changes it makes are already in place when the link
    // flags are recomputed.
    handleKnobChange (slider);
    updateActivation();
}

void PluginEditor::handleKnobChange (juce::Slider* slider)
{
    // A time knob only refreshes the read-out, and only if it is the visible one.
    if (std::find (unitKnobs.begin(), unitKnobs.end(), slider) != unitKnobs.end())
    {
        updateInfobox (*slider);
        return;
    }

    if (slider == timeUnitKnob)
    {
        // Rounded, because the unit knob's value is the unit index.
        const auto u = juce::roundToInt (slider->getValue());

        // Exactly one time knob is shown for a unit in 0..6, and none for any other value.
        for (size_t k = 0; k < unitKnobs.size(); ++k)
            unitKnobs[k]->setVisible ((int) k == u);

        for (auto* name : { "Time delta", "Mod amount" })
            knob (name).setTextValueSuffix (UnitsOfMeasure::UnitSuffix[u]);

        juce::String text ("(undefined)");

        if (u >= 0 && u < (int) unitKnobs.size())
        {
            auto& unitKnob = *unitKnobs[(size_t) u];
            // The read-out shows the selected unit's knob in its own text format.
            text = unitKnob.getTextFromValue (unitKnob.getValue());
            timeGauge->setKind (GaugeDrawing::timeScaleOf (static_cast<UnitsOfMeasure::Unit> (u)));
            timeGauge->repaint();
        }

        detailsPanel->setTimeShown (text);
        return;
    }

    if (slider == duckingAmountKnob)
    {
        // The meters appear only while ducking is turned up above zero.
        const bool on = slider->getValue() > 0.0;
        sideChainMeter->setVisible (on);
        gainReductionMeter->setVisible (on);
    }
}

void PluginEditor::buttonClicked (juce::Button* b)
{
    if (b == &button ("LFO sync"))
    {
        // Synced shows LFO speed and hides LFO freq., unsynced the reverse.
        const bool synced = b->getToggleState();
        knob ("LFO freq.").setVisible (! synced);
        knob ("LFO speed").setVisible (synced);
    }
    else if (b == &button ("Test"))
    {
        // These only set a request flag on the processor.
        processor.testImpulseRequested = true;
    }
    else if (b == &button ("Tap tempo"))
    {
        processor.tapRequested = true;
    }
    else if (b == &button ("More settings"))
    {
        // The details panel and the advanced panel share one spot; the arrow points the way to
        // switch back.
        showAdvanced = ! showAdvanced;
        detailsPanel->setVisible (! showAdvanced);
        advancedPanel->setVisible (showAdvanced);
        b->setButtonText (juce::translate (showAdvanced ? "<" : ">"));
    }
    else if (b == &button ("DW Lock"))
    {
        // The toggle state becomes the dry/wet lock in the processor.
        processor.lockParameter (PluginParameters::dryWetName, b->getToggleState());
    }
}

void PluginEditor::updateInfobox (juce::Slider& slider)
{
    // A hidden time knob may change through its attachment, but it never overwrites the read-out.
    if (slider.isVisible())
        detailsPanel->setTimeShown (slider.getTextFromValue (slider.getValue()));
}

juce::String PluginEditor::getTipFor (juce::Component& component)
{
    // A control blocked by a modal component gives no tip.
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        if (! component.isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();

    return {};
}

void PluginEditor::showTapWindow()
{
    auto& tap = button ("Tap tempo");
    const bool open = processor.isTapping();
    // Compares first, so the button repaints only when the tap window opens or closes.
    if ((bool) tap.getProperties().getWithDefault (MyLookAndFeel::litProperty, false) != open)
    {
        tap.getProperties().set (MyLookAndFeel::litProperty, open);
        tap.repaint();
    }
}

void PluginEditor::timerCallback()
{
    showTapWindow();

    auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    // Touch input has no hover, so it never brings up tips.
    auto* hovered = mouse.isTouch() ? nullptr : mouse.getComponentUnderMouse();

    // The pointer is over another window (a pop-up menu, another plug-in): leave the line alone.
    if (hovered != nullptr && getParentComponent() != nullptr && hovered->getPeer() != getPeer())
        return;

    // A hovered component that is not a tooltip client gives an empty tip, and the description is
    // shown instead.
    const auto tip = hovered != nullptr ? getTipFor (*hovered) : juce::String();

    if (tip.isNotEmpty())
    {
        // A change of text or of hovered component both count, so moving between two controls with
        // equal tips still refreshes.
        const bool changed = tip != lastTip || hovered != lastHovered;
        lastTip = tip;
        lastHovered = hovered;

        // A tip takes the line over, so focus is taken from it even mid-typing.
        if (description->hasKeyboardFocus (true))
            description->giveAwayKeyboardFocus();

        if (changed)
        {
            description->setColour (juce::TextEditor::textColourId, Palette::helpText);
            description->setText (tip, false);
        }

        return;
    }

    const auto text = processor.presetsHandler.programDescription.get();
    // Compared with the empty lastTip after a tip, so the description is always put back when the
    // tip ends.
    const bool changed = text != lastTip || hovered != lastHovered;
    lastHovered = hovered;
    // Emptied so that a tip coming back after the description counts as changed.
    lastTip = {};

    // Typing is left alone; only a tip interrupts it.
    if (description->hasKeyboardFocus (true))
        return; // the user is typing

    if (changed)
    {
        description->setColour (juce::TextEditor::textColourId, Palette::descriptionText);
        description->setText (text, false);
    }
}

bool PluginEditor::evaluate (LinkedGroup& group) const
{
    // Stores the result in the group as well as returning it. An empty driver list gives false.
    group.active = std::any_of (group.drivers.begin(), group.drivers.end(),
                                [] (const MySlider* k)
                                {
                                    // A NaN value counts as changed, as != says.
                                    return k->isVisible() && k->getValue() != (double) k->reference;
                                });
    return group.active;
}

void PluginEditor::updateActivation()
{
    // Not before the constructor has found the knobs the rules read.
    if (timeUnitKnob == nullptr)
        return;

    // The same test as evaluate, applied to a single knob.
    auto showsChange = [] (const MySlider& k) { return k.isVisible() && k.getValue() != (double) k.reference; };
    // Repaints only the knobs whose flag actually changes.
    auto setLink = [] (MySlider& k, bool linked)
    {
        if (k.linked != linked)
        {
            k.linked = linked;
            k.repaint();
        }
    };

    auto& timeUnit = *timeUnitKnob;
    auto& glide = knob ("Glide");

    // Any changed time knob links the unit and glide knobs. Otherwise the unit knob follows Mod
    // amount, and glide is linked while the unit knob is unchanged or hidden.
    if (evaluate (timeGroup))
    {
        setLink (timeUnit, true);
        setLink (glide, true);
    }
    else
    {
        setLink (timeUnit, showsChange (knob ("Mod amount")));
        setLink (glide, ! showsChange (timeUnit));
    }

    // Followers take their group's state; feedbackGroup is evaluated here and again for the
    // topology below.
    for (auto* group : { &modulationGroup, &shapeGroup, &duckingGroup, &feedbackGroup })
    {
        const bool active = evaluate (*group);

        for (auto* follower : group->followers)
            setLink (*follower, active);
    }

    // Filters and saturation matter only where the routing lets them act on what is heard.
    auto& topology = knob ("FX topology");

    // For example, a moved LPF with Feedback at its reference links the topology knob only if that
    // knob itself has moved.
    if (! evaluate (filterGroup))
        setLink (topology, false);
    else
        setLink (topology, evaluate (feedbackGroup) || showsChange (topology));

    // The topology knob's own activation rule applies on top of its link flag.
    const bool topologyActive = topology.isActive();

    for (auto* name : { "HPF freq.", "LPF freq.", "Saturation" })
        setLink (knob (name), topologyActive);

    // Must come after Saturation's link is set, since Saturation's isActive reads that flag.
    setLink (knob ("Saturation type"), knob ("Saturation").isActive());
}

void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
    g.setColour (Palette::black);

    // The artwork is centred in a 1062 x 456 area starting at y 47, and it is only ever shrunk,
    // never enlarged.
    if (background != nullptr)
        background->drawWithin (
            g, { -1.0f, 47.0f, 1062.0f, 456.0f },
            juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    g.setColour (Palette::quietText);
    g.setFont (juce::Font (9.0f));
    // A 9 pt credit line with the build's version string, right-aligned in creditArea.
    g.drawText (juce::String (juce::CharPointer_UTF8 ("Gloamweaver " JucePlugin_VersionString " \xc2\xb7 Orvendale")), creditArea,
                juce::Justification::centredRight, false);
}

void PluginEditor::paintOverChildren (juce::Graphics& g)
{
    // Drawn after the children, so the ring lies above the focused control.
    KeyboardAccess::drawFocusRing (g, *this);
}

/*
 * Checks that the main panel is built as EditorLayout describes and follows the parameters: bounds
 * and settings of every knob, button, display and tooltip; which time knob is shown for the
 * selected unit and what the delay read-out says; meters and LFO knobs that appear with their
 * parameters; which knobs are drawn active, as a table of settings run through one parameterised
 * test; and the buttons, the description line, the probes and the hover value boxes. Each test
 * starts from PanelFixture's panel on its processor, changes parameters with setParameter, then
 * finds components by name and reads them back.
 */
#include "tests/gui/GuiTestSupport.h"

#include "gui/ArtworkLayout.h"
#include "tools/artwork/ArtworkGenerator.h"

#include <map>
#include <vector>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

using namespace gwtest;

namespace
{
juce::Rectangle<int> rect (const EditorLayout::Bounds& b)
{
    // Turns the layout's x, y, w, h record into a JUCE rectangle for comparisons.
    return { b.x, b.y, b.w, b.h };
}
} // namespace

using MainPanel = PanelFixture;

TEST_F (MainPanel, EveryComponentOfTheLayoutExistsAtItsBounds)
{
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1060, 525));

    for (const auto& spec : EditorLayout::knobs)
    {
        SCOPED_TRACE (spec.name);
        auto& k = knob (spec.name);
        // Knobs are enlarged to leave room for the value box shown on hover.
        EXPECT_EQ (k.getBounds(),
                   juce::Rectangle<int> (spec.bounds.x - 3, spec.bounds.y - 2, spec.bounds.w + 6, spec.bounds.h + 40));
        EXPECT_EQ (k.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (k.blue, spec.blue);
        EXPECT_EQ (k.reference, spec.reference);
        EXPECT_EQ (k.activation, spec.activation);
        EXPECT_DOUBLE_EQ (k.getVelocitySensitivity(), spec.sensitivity);
        EXPECT_TRUE (k.getVelocityBasedMode());
        const auto arc = k.getRotaryParameters();
        // The arc spans spec.sweep half-turns, and start + end = 4π centres it on 2π, the top;
        // e.g. sweep 1.5 gives start 1.25π and end 2.75π.
        EXPECT_NEAR (arc.endAngleRadians - arc.startAngleRadians, spec.sweep * juce::MathConstants<float>::pi, 1e-5);
        EXPECT_NEAR (arc.endAngleRadians + arc.startAngleRadians, 4.0f * juce::MathConstants<float>::pi, 1e-5);
        EXPECT_TRUE (arc.stopAtEnd);
        EXPECT_EQ (k.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (k.getTextValueSuffix(), juce::String (spec.suffix)); // default unit "ms"
        // Attached: the knob's range is the parameter's, no longer 0..10.
        auto* parameter = processor.parameters.getParameter (spec.parameterId);
        ASSERT_NE (parameter, nullptr);
        // The knob holds the parameter's value in its own units, converted from 0..1 through the
        // parameter's range.
        EXPECT_DOUBLE_EQ (k.getValue(), (double) parameter->convertFrom0to1 (parameter->getValue()));
        EXPECT_FLOAT_EQ ((float) k.getMaximum(), parameter->getNormalisableRange().end);
    }

    for (const auto& spec : EditorLayout::buttons)
    {
        SCOPED_TRACE (spec.name);
        auto& b = get<juce::Button> (*panel, spec.name);
        EXPECT_EQ (b.getBounds(), rect (spec.bounds));
        // A spec of kind toggle must give a ToggleButton and any other kind must not.
        EXPECT_EQ (dynamic_cast<juce::ToggleButton*> (&b) != nullptr, spec.kind == EditorLayout::ButtonKind::toggle);
        EXPECT_TRUE (b.isVisible());
    }

    for (const auto& spec : EditorLayout::displays)
    {
        SCOPED_TRACE (spec.name);
        EXPECT_EQ (component (spec.name).getBounds(), rect (spec.bounds));
    }

    for (const auto& help : EditorLayout::helpTexts)
    {
        SCOPED_TRACE (help.name);
        EXPECT_EQ (panel->getTipFor (component (help.name)), juce::String (help.tooltip));
    }

    struct GaugeSetup
    {
        const char* name;
        GaugeDrawing::Kind kind;
        juce::Point<float> centre;
    };
    // Each gauge's kind and the centre it draws around.
    for (const auto& g : { GaugeSetup { "DryWet gauge", GaugeDrawing::Kind::dryWet, { 116.0f, 119.0f } },
                           GaugeSetup { "Feedback gauge", GaugeDrawing::Kind::feedback, { 116.0f, 118.5f } },
                           GaugeSetup { "Time gauge", GaugeDrawing::Kind::milliseconds, { 116.0f, 118.5f } } })
    {
        auto& gauge = get<GaugeDrawing> (*panel, g.name);
        EXPECT_EQ (gauge.getKind(), g.kind) << g.name;
        EXPECT_EQ (gauge.getCentre(), g.centre) << g.name;
    }
    EXPECT_EQ (get<GaugeDrawing> (*panel, "Time gauge").getSampleRate(), 44100.0); // not yet prepared

    EXPECT_EQ (get<juce::Button> (*panel, "More settings").getButtonText(), ">");
    EXPECT_EQ (get<juce::Button> (*panel, "Test").getButtonText(), "");
}

TEST_F (MainPanel, OnlyTheKnobOfTheSelectedUnitIsShownAndTheReadOutFollowsIt)
{
    using Kind = GaugeDrawing::Kind;
    struct UnitCase
    {
        Unit unit;
        Kind scale;
        const char* knob;
        const char* parameterId;
        const char* knobSuffix;
        const char* deltaSuffix;
    };
    // One row per unit: the time knob and parameter shown, the gauge scale, the suffix on the
    // read-out and the suffix on the delta knobs, which differs from the read-out's for some
    // units.
    const std::vector<UnitCase> cases {
        { Unit::meters, Kind::metres, "Distance (meters)", "timeMTName", " m", " dm" },
        { Unit::samples, Kind::samples, "Time (samples)", "timeSmpName", " smp", " smp" },
        { Unit::milliseconds, Kind::milliseconds, "Time (ms)", "timeMS", " ms", " ms" },
        { Unit::bpm, Kind::noteValues, "Time (tempo)", "timeBPM", "", " %." },
        { Unit::hertz, Kind::hertz, "Time (Hz)", "timeHZ", " Hz", " Hz" },
        { Unit::noteNumber, Kind::noteNumbers, "Time (NN)", "timeNN", " NN", " cnt" },
        { Unit::midi, Kind::semitones, "Fine tune", "timeTune", " St", " cnt" },
    };
    // The read-out is a Label inside the details panel.
    auto& readOut = get<juce::Label> (component ("Details panel"), "Delay time");
    auto& gauge = get<GaugeDrawing> (*panel, "Time gauge");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.knob);
        setParameter (processor, "timeUnit", valueOf (c.unit));

        // Exactly one time knob is visible: the one whose unit is selected.
        for (const auto& other : cases)
            EXPECT_EQ (knob (other.knob).isVisible(), other.unit == c.unit) << other.knob;

        EXPECT_EQ (knob ("Time delta").getTextValueSuffix(), c.deltaSuffix);
        EXPECT_EQ (knob ("Mod amount").getTextValueSuffix(), c.deltaSuffix);
        EXPECT_EQ (gauge.getKind(), c.scale);

        auto* parameter = processor.parameters.getParameter (c.parameterId);
        // The read-out is the parameter's own text followed by the knob's suffix.
        EXPECT_EQ (readOut.getText(), parameter->getCurrentValueAsText() + c.knobSuffix);

        // The read-out follows the shown knob...
        parameter->setValueNotifyingHost (0.75f);
        EXPECT_EQ (readOut.getText(), parameter->getCurrentValueAsText() + c.knobSuffix);

        // ...and ignores the hidden ones.
        const auto before = readOut.getText();
        // Picks a time parameter that is hidden in this case: timeHZ when milliseconds is shown,
        // otherwise timeMS.
        auto* hidden = processor.parameters.getParameter (c.unit == Unit::milliseconds ? "timeHZ" : "timeMS");
        // Moved to the other side of 0.5 from its current value, so it always changes.
        hidden->setValueNotifyingHost (hidden->getValue() > 0.5f ? 0.2f : 0.8f);
        EXPECT_EQ (readOut.getText(), before);
    }
}

TEST_F (MainPanel, DuckingMetersShowOnlyWhileDuckingIsOn)
{
    auto& gain = component ("Gain reduction meter");
    auto& level = component ("Side chain meter");
    EXPECT_FALSE (gain.isVisible()); // "duckAmt" defaults to 0
    EXPECT_FALSE (level.isVisible());

    // Even a ducking amount as small as 0.01 brings both meters up.
    setParameter (processor, "duckAmt", 0.01f);
    EXPECT_TRUE (gain.isVisible());
    EXPECT_TRUE (level.isVisible());

    setParameter (processor, "duckAmt", 0.0f);
    EXPECT_FALSE (gain.isVisible());
    EXPECT_FALSE (level.isVisible());
}

TEST_F (MainPanel, LfoSyncSwapsFrequencyForSpeed)
{
    EXPECT_TRUE (knob ("LFO freq.").isVisible());
    EXPECT_FALSE (knob ("LFO speed").isVisible());

    setParameter (processor, "lfoSync", 1.0f);
    EXPECT_FALSE (knob ("LFO freq.").isVisible());
    EXPECT_TRUE (knob ("LFO speed").isVisible());
}

// Which knobs are drawn active for a setting of the parameters: the knob rules (reference
// equality, visibility) and the panel's linked groups, including the filter-group rule.
struct ActivationCase
{
    const char* name;
    std::map<const char*, float> settings; // parameter id -> value in its own units
    std::map<const char*, bool> active;    // knob -> drawn active
    const char* hidden = nullptr;          // a knob hidden by hand before painting
};

// Lets gtest print a case by its name in failure messages.
void PrintTo (const ActivationCase& c, std::ostream* os)
{
    *os << c.name;
}

class Activation : public PanelFixture,
                   public ::testing::WithParamInterface<ActivationCase>
{
};

TEST_P (Activation, KnobsAreActiveExactlyWhenTheyMatter)
{
    const auto& c = GetParam();

    for (const auto& [id, value] : c.settings)
        setParameter (processor, id, value);

    // Hidden after the settings, so the panel's own rules cannot show it again before the checks.
    if (c.hidden != nullptr)
        knob (c.hidden).setVisible (false);

    // The rules follow the changes themselves: painting only draws what they decided.
    for (const auto& [name, active] : c.active)
        EXPECT_EQ (knob (name).isActive(), active) << name << ", before painting";

    // Painting must not change any result decided above.
    repaintPanel();

    for (const auto& [name, active] : c.active)
        EXPECT_EQ (knob (name).isActive(), active) << name;
}

// Each case sets only the parameters it lists and checks only the knobs it lists; the last lambda
// names each test after its case.
INSTANTIATE_TEST_SUITE_P (
    MainPanel, Activation,
    ::testing::Values (
        // Defaults: 500 ms, glide 0.5, no modulation, ducking, feedback, filters or saturation.
        ActivationCase { "Defaults",
                         {},
                         { { "Time (ms)", true },
                           { "Time unit", true },
                           { "Glide", true },
                           { "Dry Wet", true },
                           { "Feedback", false },
                           { "Mod amount", false },
                           { "LFO freq.", false },
                           { "LFO shape", false },
                           { "Phase delta", false },
                           { "Ducking release", false },
                           { "Ducking threshold", false },
                           { "X-Talk", false },
                           { "FX topology", false },
                           { "HPF freq.", false },
                           { "LPF freq.", false },
                           { "Saturation", false },
                           { "Saturation type", false },
                           { "Stereo width", false },
                           { "Time (samples)", false } } },
        ActivationCase { "ReferenceIsExact",
                         { { "width", 1.01f }, { "outputGain", -0.1f } },
                         { { "Stereo width", true }, { "Output gain", true } } },
        ActivationCase {
            "NoDelayTime", { { "timeMS", 0.0f } }, { { "Time (ms)", false }, { "Time unit", false }, { "Glide", false } } },
        ActivationCase { "NoDelayTimeButModulated",
                         { { "timeMS", 0.0f }, { "timeModAmt", 5.0f } },
                         { { "Time unit", true },
                           { "Glide", false },
                           { "Mod amount", true },
                           { "LFO freq.", true },
                           { "LFO shape", true },
                           { "Phase delta", false } } },
        ActivationCase { "MidiUnitIsTheTimeUnitsReference",
                         { { "timeUnit", valueOf (Unit::midi) }, { "timeMS", 0.0f } },
                         { { "Time unit", true }, { "Glide", true }, { "Fine tune", false }, { "Time (ms)", false } } },
        ActivationCase { "HertzUnitAlwaysCountsAsChanged",
                         { { "timeUnit", valueOf (Unit::hertz) }, { "timeMS", 0.0f } },
                         { { "Time (Hz)", true }, { "Time unit", true }, { "Glide", true } } },
        ActivationCase { "GlideAtZeroStaysInactive", { { "timeSmoothing", 0.0f } }, { { "Glide", false } } },
        ActivationCase {
            "HiddenByLinkOrReferenceCountsAsActive", { { "timeMS", 0.0f } }, { { "Time unit", true } }, "Time unit" },
        ActivationCase { "AmplitudeModulationAloneWakesTheLfo",
                         { { "amAmount", 0.5f } },
                         { { "LFO freq.", true }, { "LFO shape", false }, { "Phase delta", false } } },
        ActivationCase { "PhaseDeltaNeedsModulationAndAValue",
                         { { "timeModAmt", 5.0f }, { "phaseDelta", 0.5f } },
                         { { "Phase delta", true }, { "LFO shape", true } } },
        ActivationCase { "SyncedLfoSpeed", { { "lfoSync", 1.0f }, { "timeModAmt", 5.0f } }, { { "LFO speed", true } } },
        ActivationCase { "Ducking", { { "duckAmt", 1.0f } }, { { "Ducking release", true }, { "Ducking threshold", true } } },
        ActivationCase { "CrosstalkWithoutFeedback", { { "xtalk", 0.5f } }, { { "X-Talk", false } } },
        ActivationCase {
            "CrosstalkWithFeedback", { { "xtalk", 0.5f }, { "feedback", 0.5f } }, { { "X-Talk", true }, { "Feedback", true } } },
        ActivationCase { "FilterInFeedbackPathWithoutFeedback",
                         { { "HPF", 200.0f }, { "Saturation", 0.5f }, { "FxRouting", 1.0f } },
                         { { "FX topology", false },
                           { "HPF freq.", false },
                           { "LPF freq.", false },
                           { "Saturation", false },
                           { "Saturation type", false } } },
        ActivationCase { "FilterInFeedbackPathWithFeedback",
                         { { "HPF", 200.0f }, { "FxRouting", 1.0f }, { "feedback", 0.5f } },
                         { { "FX topology", true },
                           { "HPF freq.", true },
                           { "LPF freq.", false },
                           { "Saturation", false },
                           { "Saturation type", false } } },
        ActivationCase { "FilterBeforeTheDelay",
                         { { "LPF", 5000.0f } },
                         { { "FX topology", true }, { "LPF freq.", true }, { "HPF freq.", false } } },
        ActivationCase { "SaturationAfterTheDelay",
                         { { "Saturation", 0.5f }, { "FxRouting", 3.0f } },
                         { { "FX topology", true }, { "Saturation", true }, { "Saturation type", true } } },
        ActivationCase {
            "RoutingWithNothingToRoute", { { "FxRouting", 3.0f } }, { { "FX topology", false }, { "Saturation type", false } } }),
    [] (const ::testing::TestParamInfo<ActivationCase>& info) { return std::string (info.param.name); });

TEST_F (MainPanel, KnobColourShowsActivation)
{
    // Centre of the disc of a 40 x 40 knob: the pointer stops at half the radius.
    auto centreOf = [] (const char* name)
    {
        const auto& b = knobSpec (name).bounds;
        return juce::Point<int> (b.x + b.w / 2, b.y + b.h / 2);
    };
    // Reads the painted panel at a point in panel coordinates.
    auto colourAt = [this] (juce::Point<int> p) { return pixel (*panel, p.x, p.y); };

    // At its reference a knob keeps its resting colour, so the two differ only by the blue flag.
    EXPECT_EQ (colourAt (centreOf ("Output gain")), juce::Colour (0xff3f3f3f));  // at its reference 0 dB
    EXPECT_EQ (colourAt (centreOf ("Stereo width")), juce::Colour (0xff313159)); // blue, at its reference 1

    // 3 dB and 0.5 are away from the references 0 dB and 1, so both knobs must change colour.
    setParameter (processor, "outputGain", 3.0f);
    setParameter (processor, "width", 0.5f);
    EXPECT_EQ (colourAt (centreOf ("Output gain")), juce::Colour (0xffe5e5e5));
    EXPECT_EQ (colourAt (centreOf ("Stereo width")), juce::Colour (0xff2f34ff));
}

TEST_F (MainPanel, ButtonsRequestTestTapLockAndSwapTheAdvancedPanel)
{
    get<juce::Button> (*panel, "Test").triggerClick();
    get<juce::Button> (*panel, "Tap tempo").triggerClick();
    get<juce::Button> (*panel, "DW Lock").triggerClick();
    // Clicks are delivered as messages, so they take effect only after the pump.
    pump();
    EXPECT_TRUE (processor.testImpulseRequested.load());
    EXPECT_TRUE (processor.tapRequested.load());
    EXPECT_TRUE (processor.isParameterLocked ("drywet"));

    auto& more = get<juce::Button> (*panel, "More settings");
    EXPECT_TRUE (component ("Details panel").isVisible());
    EXPECT_FALSE (component ("Additional params").isVisible());

    more.triggerClick();
    pump();
    EXPECT_FALSE (component ("Details panel").isVisible());
    EXPECT_TRUE (component ("Additional params").isVisible());
    // The button's text flips with the panel it would show next.
    EXPECT_EQ (more.getButtonText(), "<");

    more.triggerClick();
    pump();
    EXPECT_TRUE (component ("Details panel").isVisible());
    EXPECT_FALSE (component ("Additional params").isVisible());
    EXPECT_EQ (more.getButtonText(), ">");

    // A new panel shows the lock as the processor keeps it.
    panel.reset();
    // Rebuilt on the same processor, so the lock shown can only come from the processor.
    panel = std::make_unique<PluginEditor> (processor, processor.parameters);
    EXPECT_TRUE (get<juce::Button> (*panel, "DW Lock").getToggleState());
}

TEST_F (MainPanel, DescriptionLineShowsAndEditsTheProgramDescription)
{
    auto& line = get<juce::TextEditor> (*panel, "Program description");
    EXPECT_EQ (line.getText(), "Current settings are based on the default program. Click here to enter a description.");

    // Nothing hovered: the program description, in its own colour.
    processor.presetsHandler.programDescription = "Slapback for vocals";
    // Called directly so the line picks up the new description at once.
    panel->timerCallback();
    EXPECT_EQ (line.getText(), "Slapback for vocals");
    EXPECT_EQ (line.findColour (juce::TextEditor::textColourId), juce::Colour (0x90ffffff));

    // Typing copies the whole line into the processor.
    line.setText ("Slapback for drums", true);
    pump();
    EXPECT_EQ (processor.presetsHandler.programDescription, "Slapback for drums");
}

TEST_F (MainPanel, ProbesMeasureOnlyWhileThePanelExists)
{
    const std::vector<Probe*> probes { &processor.outputProbeLeft, &processor.outputProbeRight,  &processor.lfoProbeLeft,
                                       &processor.lfoProbeRight,   &processor.ducker.levelProbe, &processor.ducker.gainProbe };

    for (auto* probe : probes)
        EXPECT_TRUE (probe->enabled.load());

    // Only the panel's destruction happens between the two loops, so it alone must turn the probes
    // off.
    panel.reset();

    for (auto* probe : probes)
        EXPECT_FALSE (probe->enabled.load());
}

TEST_F (MainPanel, HoverValueBoxesCoverNoTitleNoFrameLineAndNotTheCreditLine)
{
    namespace M = ArtworkLayout::Main;
    const auto drawing = ArtworkGenerator::makeMainPanel();
    // Without its fonts the drawing has no texts, and the test stops here.
    ASSERT_FALSE (drawing.texts.empty()) << "fonts of fonts-dejavu-core missing";
    std::vector<std::pair<juce::String, juce::Rectangle<float>>> keepOff;
    // Title texts grown by 1 px, and the credit area, are zones no value box may touch.
    for (const auto& t : drawing.texts)
        if (t.title)
            keepOff.push_back ({ t.text, t.box.expanded (1.0f) });
    keepOff.push_back ({ "credit line", rect (EditorLayout::creditArea).toFloat() });

    // Frame lines inside the bands: the column dividers and the rule over the output section.
    std::vector<juce::Line<float>> lines;
    // Each column divider becomes a vertical line across the full height of each band.
    for (const auto& band : M::bands)
        for (auto x : M::columnDividers)
            lines.push_back ({ x, (float) band.bounds.y, x, (float) (band.bounds.y + band.bounds.h) });
    lines.push_back ({ M::outputRule.x0, M::outputRule.y, M::outputRule.x1, M::outputRule.y });

    for (const auto& spec : EditorLayout::knobs)
    {
        SCOPED_TRACE (spec.name);
        auto& k = knob (spec.name);
        // Opened by hand, so the box is checked at the place and size it takes on hover.
        k.openValueBox();
        juce::Label* box = nullptr;
        for (auto* child : k.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
                box = label;
        ASSERT_NE (box, nullptr);
        const auto area = panel->getLocalArea (&k, box->getBounds()).toFloat();
        // At least 18 px high, so a line of text fits.
        ASSERT_GE (area.getHeight(), 18.0f);

        for (const auto& [name, r] : keepOff)
            EXPECT_FALSE (area.intersects (r)) << "covers " << name << " " << area.toString();

        bool inBand = false;
        for (const auto& band : M::bands)
            inBand = inBand || rect (band.bounds).toFloat().reduced (1.0f).contains (area);
        EXPECT_TRUE (inBand) << "crosses a band's frame " << area.toString();

        for (const auto& line : lines)
            EXPECT_FALSE (area.intersects (juce::Rectangle<float> (line.getStart(), line.getEnd()).expanded (0.5f)))
                << "crosses a frame line " << area.toString();

        // The box lies below the knob's disc, not over it.
        const auto disc = ArtworkGenerator::knobDisc (spec.bounds.x, spec.bounds.y, spec.bounds.w, spec.bounds.h);
        // The box's top must be at or below the bottom of the knob's disc.
        EXPECT_GE (area.getY(), disc.centre.y + disc.radius) << area.toString();
        // Closes the box before the next knob is checked.
        k.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    }
}

/*
 * Checks the extra-parameters panel inside a full editor: where its knobs, switches and caption
 * labels sit, their help texts, how the mono-input switch and the interpolation knob paint, and
 * that undo from the menu bar reaches the panel. Tests that read pixels call open() first, and
 * pump() lets clicks, parameter changes and repaints run through the message loop before anything
 * is read back.
 */
#include "gui/ExtraParametersEditor.h"

#include "tests/gui/GuiTestSupport.h"

namespace
{
using namespace gwtest;

struct AdvancedPanel : public PanelFixture
{
    juce::Component& extras() { return component ("Additional params"); }

    // The panel is shown as the "More settings" button shows it.
    void open()
    {
        get<juce::Button> (*panel, "More settings").triggerClick();
        pump();
        ASSERT_TRUE (extras().isVisible());
    }

    static juce::Colour pixelOf (juce::Component& c, int x, int y)
    {
        // Renders the component with its children at scale 1, so the x and y given are the
        // component's own local pixel coordinates.
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
    }
};

TEST_F (AdvancedPanel, ControlsSitAtTheirBoundsWithTheirHelpTexts)
{
    // The panel is not opened here, so these bounds must already be set while it is still hidden.
    auto& panelRoot = extras();
    EXPECT_EQ (panelRoot.getBounds(), juce::Rectangle<int> (280, 110, 256, 80));

    struct Control
    {
        const char* name;
        juce::Rectangle<int> bounds;
        const char* tooltip;
    };
    const Control knobs[] {
        { "Oversampling",
          { 10, 0, 74, 17 },
          "Oversampling of the saturating effects (Tape, Tube, Diode, Softclip): 2x or 4x the sample rate for fewer "
          "aliasing artefacts at high drive, at a higher CPU cost (Off, 2x, 4x)" },
        { "Interpolation quality", { 10, 18, 74, 17 }, "Fractional delay interpolation algorythm" },
        { "Glide smoothing", { 10, 58, 74, 17 }, "Additional smoothing of delay time gliding (as a percentage of Glide Time)" },
        { "Stair steps", { 90, 18, 74, 17 }, "Number of steps for the \"Stair\" Modulation Waveform" },
        { "AM Phase",
          { 90, 38, 74, 17 },
          "Amplitude Modulation shape tweak (fade in/out time as a funcion of modulation period)" },
        { "Knee", { 180, 18, 74, 17 }, "Ducker Knee hardness (from soft to hard)" },
    };
    // Each name must resolve to a MySlider below the panel; a missing or differently typed one
    // throws and fails the test.
    for (const auto& k : knobs)
    {
        auto& knob = get<MySlider> (panelRoot, k.name);
        EXPECT_EQ (knob.getBounds(), k.bounds) << k.name;
        EXPECT_EQ (knob.getTooltip(), k.tooltip) << k.name;
        EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag) << k.name;
    }

    // Switches, and the empty label over each switch's caption that carries the same help text.
    const std::tuple<const char*, const char*, juce::Rectangle<int>, juce::Rectangle<int>> switches[] {
        { "Log glide", "Log glide", { 10, 39, 14, 14 }, { 24, 39, 62, 14 } },
        { "Ext ducking side chain", "Ext-SC", { 180, 39, 14, 14 }, { 194, 39, 48, 14 } },
        { "Rectify side chain", "Rectify SC", { 90, 59, 14, 14 }, { 104, 59, 56, 14 } },
        { "Mono input", "Mono mix", { 180, 59, 14, 14 }, { 194, 59, 48, 14 } },
    };
    for (const auto& [switchName, labelName, switchBounds, labelBounds] : switches)
    {
        juce::ToggleButton* toggle = nullptr;
        juce::Label* label = nullptr;
        // Only direct children are scanned, and a name match is kept only if the cast succeeds.
        // For "Log glide", where switch and label share a name, a first child of the wrong type
        // leaves its pointer null and the search goes on to the right one, which get<> by name
        // alone could not do.
        for (auto* child : panelRoot.getChildren())
        {
            if (child->getName() == switchName && toggle == nullptr)
                toggle = dynamic_cast<juce::ToggleButton*> (child);
            if (child->getName() == labelName && label == nullptr)
                label = dynamic_cast<juce::Label*> (child);
        }
        ASSERT_NE (toggle, nullptr) << switchName;
        ASSERT_NE (label, nullptr) << labelName;
        EXPECT_EQ (toggle->getBounds(), switchBounds) << switchName;
        EXPECT_EQ (label->getBounds(), labelBounds) << labelName;
        EXPECT_FALSE (toggle->getTooltip().isEmpty()) << switchName;
        EXPECT_EQ (label->getTooltip(), toggle->getTooltip()) << labelName;
        EXPECT_TRUE (label->getText().isEmpty()) << labelName;
    }
    EXPECT_EQ (get<juce::Label> (panelRoot, "Mono mix").getTooltip(),
               "Mix the signal to mono before feeding it into the delay (the dry signal is unaffected)");
}

TEST_F (AdvancedPanel, MonoInputSwitchDrawsItsDotAndUndoInTheMenuBarTurnsItOff)
{
    open();
    auto& monoInput = get<juce::ToggleButton> (extras(), "Mono input");
    // Pixel (7, 7) is the centre of the 14 x 14 switch; dark there means off.
    const auto dot = [&] { return pixelOf (monoInput, 7, 7); }; // the middle of the 9.5 px dot
    EXPECT_LT (dot().getBrightness(), 0.1f);

    monoInput.triggerClick();
    pump (250); // the click, then the tree's timer that records the change for undo
    EXPECT_GT (processor.parameters.getRawParameterValue ("monoInput")->load(), 0.5f);
    EXPECT_EQ (dot(), juce::Colour (0xff7f7f7f));

    // The undo button is looked up under "Menu bar", not the panel, so this checks that an undo
    // made outside the panel reaches both the parameter and the switch.
    get<juce::Button> (component ("Menu bar"), "Undo button").triggerClick();
    pump();
    EXPECT_LT (processor.parameters.getRawParameterValue ("monoInput")->load(), 0.5f);
    EXPECT_FALSE (monoInput.getToggleState());
    EXPECT_LT (dot().getBrightness(), 0.1f);
}

TEST_F (AdvancedPanel, InterpolationKnobFillsFromEmptyCircleToFullDiscAndShowsItsChoiceOnHover)
{
    open();
    auto& knob = get<MySlider> (extras(), "Interpolation quality");
    const auto bounds = knob.getBounds();

    // The circle is (1.25, 2.5, 12, 12): its middle is empty at the lowest choice, filled at the highest.
    setParameter (processor, "interpolation", 0.0f);
    // (7, 8) lies inside the circle; (1, 8) and (2, 8) straddle its left edge at x 1.25, and the
    // brighter of the two is taken because anti-aliasing may put the outline in either.
    EXPECT_LT (pixelOf (knob, 7, 8).getBrightness(), 0.1f);
    EXPECT_GT (std::max (pixelOf (knob, 1, 8).getBrightness(), pixelOf (knob, 2, 8).getBrightness()), 0.2f)
        << "the outline is drawn";
    setParameter (processor, "interpolation", 2.0f);
    EXPECT_EQ (pixelOf (knob, 7, 8), juce::Colour (0xff7f7f7f));

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // A synthetic enter event at (5, 8) in knob coordinates; no real pointer moves.
    knob.mouseEnter (juce::MouseEvent (source, { 5.0f, 8.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob,
                                       juce::Time::getCurrentTime(), { 5.0f, 8.0f }, juce::Time::getCurrentTime(), 0, false));
    // 300 ms of message loop so whatever the hover schedules has run before the children are read.
    pump (300);

    juce::Label* box = nullptr;
    // The last visible Label child wins; hidden labels are skipped.
    for (auto* child : knob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
            box = label;
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getText(), "Allpass");
    // 30 + 44 = 74, so the box ends exactly at the knob's right edge, inside its 74 px width.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (30, 0, 44, 17)) << "right of the knob";
    EXPECT_FLOAT_EQ (box->getFont().getHeight(), 12.0f);
    EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colour (0xff7f7f7f));
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colour (0xff000000));
    EXPECT_EQ (knob.getBounds(), bounds) << "the knob does not move";
    EXPECT_EQ (pixelOf (knob, 7, 8), juce::Colour (0xff7f7f7f)) << "the disc stays where it was";
}
} // namespace

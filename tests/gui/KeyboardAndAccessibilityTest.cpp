/*
 * Checks that the editor panel can be used and read without a mouse: the Tab order, the focus
 * ring, key steps on knobs and how they land in undo, Enter and Space on controls, the titles and
 * help given to accessibility clients, and the contrast of menu and panel text. KeyboardFixture
 * puts the panel on the desktop so that each press() goes through the window's peer. Most tests
 * call pump() after a change, because repaints, clicks and tree updates arrive later as messages.
 * contrast() returns the ratio that the readability tests require to be at least 4.5.
 */
#include "tests/gui/GuiTestSupport.h"

#include "gui/ArtworkLayout.h"
#include "gui/GaugeDrawing.h"
#include "gui/MyLookAndFeelMenu.h"
#include "gui/Palette.h"

#include <cmath>
#include <vector>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

namespace gwtest
{
void ignoreXErrors(); // IgnoreXErrors.cpp
}

using namespace gwtest;

namespace
{
// The panel in a window of its own, so that keys travel the real route: the window's peer,
// the focused component, its key listeners, then Tab handling.
struct KeyboardFixture : public PanelFixture
{
    void SetUp() override
    {
        // Called before addToDesktop creates the native window.
        ignoreXErrors();
        // addToDesktop gives the panel its own peer; press() dereferences getPeer(), so it needs
        // this.
        panel->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        panel->setVisible (true);
        // Lets the window's pending messages run before any test moves the focus.
        pump();
    }

    // Undoes SetUp's addToDesktop.
    void TearDown() override { panel->removeFromDesktop(); }

    // Returns whether any component consumed the key; tests assert on it to tell a handled key
    // from one that fell through.
    bool press (const juce::KeyPress& key) { return panel->getPeer()->handleKeyPress (key); }
    // No text character is given, which is enough for navigation keys.
    bool press (int keyCode, juce::ModifierKeys modifiers = {}) { return press (juce::KeyPress (keyCode, modifiers, 0)); }

    // The knob's position along its travel, computed by its parameter.
    float proportion (const char* name)
    {
        // Reads the raw value in the parameter's own units and maps it back through its range to
        // 0..1, so a step of 0.01 means one hundredth of the travel whatever the units are.
        auto* parameter = processor.parameters.getParameter (knobSpec (name).parameterId);
        return parameter->convertTo0to1 (processor.parameters.getRawParameterValue (knobSpec (name).parameterId)->load());
    }

    juce::String focusedName()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // A lost focus shows up as "(nothing)" in the visited list instead of dereferencing null.
        return focused != nullptr ? focused->getName() : "(nothing)";
    }
};
} // namespace

TEST_F (KeyboardFixture, TabWalksTheControlsInReadingOrder)
{
    // The expected order holds 33 controls and the menu bar adds nine more, so 60 presses walk
    // past both.
    std::vector<juce::String> visited;
    knob ("Time (ms)").grabKeyboardFocus();
    for (int i = 0; i < 60; ++i)
    {
        visited.push_back (focusedName());
        // ASSERT, so a Tab that nothing consumed ends the walk at once.
        ASSERT_TRUE (press (juce::KeyPress::tabKey));
    }

    // The upper section left to right, then the two knob rows, each left to right.
    const std::vector<juce::String> expected {
        "Time (ms)",       "Test",          "MIDI to Test",   "Mute",
        "Input gain",      "More settings", "Feedback",       "Dry Wet",
        "DW Lock",         "Glide",         "Time unit",      "Tap tempo",
        "Mod amount",      "LFO freq.",     "LFO shape",      "HPF freq.",
        "Saturation",      "LPF freq.",     "Ducking amount", "Ducking threshold",
        "Ducking release", "Level delta",   "Time delta",     "MIDI to Tap",
        "Phase delta",     "LFO sync",      "AM amount",      "X-Talk",
        "Saturation type", "FX topology",   "Stereo width",   "Channels polarity",
        "Output gain",
    };
    ASSERT_GE (visited.size(), expected.size());
    // Only the first expected.size() entries are compared; the menu search below checks the rest
    // of the walk.
    EXPECT_EQ (std::vector<juce::String> (visited.begin(), visited.begin() + (long) expected.size()), expected);

    // Round the panel once: the menu bar's buttons come first, left to right.
    const std::vector<juce::String> menu { "Undo button", "Redo button", "Panic button", "Presets button", "Previous button",
                                           "Next button", "Load button", "Save button",  "Help button" };
    // The menu bar is searched for wherever the walk reached it, so the test does not fix what
    // lies between Output gain and Undo button.
    const auto first = std::find (visited.begin(), visited.end(), "Undo button");
    ASSERT_NE (first, visited.end());
    // Guards the slice below from running past the end of visited.
    ASSERT_LE (first + (long) menu.size(), visited.end());
    EXPECT_EQ (std::vector<juce::String> (first, first + (long) menu.size()), menu);

    // Shift-Tab goes back.
    knob ("Feedback").grabKeyboardFocus();
    press (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    // More settings comes just before Feedback in the expected order, so one Shift-Tab lands
    // there.
    EXPECT_EQ (focusedName(), "More settings");
}

TEST_F (KeyboardFixture, FocusedControlHasAVisibleRing)
{
    auto& feedback = knob ("Feedback");
    const auto spec = knobSpec ("Feedback").bounds;
    // Just outside the dial's left edge, halfway down: the panel's background before.
    const int x = spec.x - 3, y = spec.y + spec.h / 2;
    // Sampled before the focus moves, so the same pixel is compared with and without the ring.
    const auto before = pixel (*panel, x, y);

    feedback.grabKeyboardFocus();
    // Lets the repaint caused by the focus change happen before the pixel is read.
    pump();
    const auto ring = pixel (*panel, x, y);
    EXPECT_NE (ring, before);
    EXPECT_GT (ring.getRed(), 200) << "a bright ring on the dark panel";

    knob ("Dry Wet").grabKeyboardFocus();
    pump();
    // Once the focus leaves Feedback, that pixel must return to the background exactly.
    EXPECT_EQ (pixel (*panel, x, y), before) << "the ring moves with the focus";
}

TEST_F (KeyboardFixture, KeysStepAFocusedKnobAcrossItsTravel)
{
    struct Case
    {
        int key;
        juce::ModifierKeys modifiers;
        float step; // change of the knob's position along its travel
    };
    // Arrows move 1% of the travel, Shift makes it 0.1% and the page keys 10%; up and right step
    // alike, as do down and left.
    const Case cases[] { { juce::KeyPress::upKey, {}, 0.01f },
                         { juce::KeyPress::rightKey, {}, 0.01f },
                         { juce::KeyPress::downKey, {}, -0.01f },
                         { juce::KeyPress::leftKey, {}, -0.01f },
                         { juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0.001f },
                         { juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, -0.001f },
                         { juce::KeyPress::pageUpKey, {}, 0.1f },
                         { juce::KeyPress::pageDownKey, {}, -0.1f } };

    // Three knobs with different parameters, so the steps are checked on the 0..1 travel and not
    // in any one unit.
    for (const auto* name : { "Feedback", "LPF freq.", "Dry Wet" })
    {
        knob (name).grabKeyboardFocus();
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (name) + " key " + juce::String (c.key));
            setParameter (processor, knobSpec (name).parameterId, 0.0f);
            auto* parameter = processor.parameters.getParameter (knobSpec (name).parameterId);
            // Each case starts from the middle of the travel: Page Up must then read 0.5 + 0.1 =
            // 0.6, and Shift-Down 0.5 - 0.001 = 0.499.
            parameter->setValueNotifyingHost (0.5f);
            // Lets the knob take the new value before the key arrives.
            pump();
            ASSERT_TRUE (press (c.key, c.modifiers));
            // The tolerance is ten times smaller than the smallest step, so a wrong step size
            // fails.
            EXPECT_NEAR (proportion (name), 0.5f + c.step, 1.0e-4f);
        }
    }

    // Feedback end to end in 100 presses.
    knob ("Feedback").grabKeyboardFocus();
    press (juce::KeyPress::homeKey);
    EXPECT_FLOAT_EQ (proportion ("Feedback"), 0.0f);
    // 100 steps of 0.01 add up to 1.0, the end of the travel.
    for (int i = 0; i < 100; ++i)
        press (juce::KeyPress::upKey);
    EXPECT_NEAR (proportion ("Feedback"), 1.0f, 1.0e-4f);
    press (juce::KeyPress::homeKey);
    // Home first, so End is seen to move the knob from 0 to 1 and not merely leave it there.
    press (juce::KeyPress::endKey);
    EXPECT_FLOAT_EQ (proportion ("Feedback"), 1.0f);

    // Delete and Backspace go back to the default.
    for (int key : { juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey })
    {
        // End first, so the knob is moved off wherever the previous key left it before the reset.
        press (juce::KeyPress::endKey);
        press (key);
        auto* parameter = processor.parameters.getParameter ("feedback");
        // Compared in normalised form, where both getValue and getDefaultValue work.
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
    }

    // A stepped knob moves by a whole step.
    knob ("Time unit").grabKeyboardFocus();
    setParameter (processor, "timeUnit", valueOf (Unit::milliseconds));
    pump();
    // From milliseconds, one Up must land on bpm, a whole choice of the unit parameter, and not
    // between two choices.
    press (juce::KeyPress::upKey);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("timeUnit")->load(), valueOf (Unit::bpm));
}

TEST_F (KeyboardFixture, EachKeyIsOneUndoStep)
{
    auto& undo = *processor.parameters.undoManager;
    undo.clearUndoHistory();
    knob ("Feedback").grabKeyboardFocus();
    processor.parameters.getParameter ("feedback")->setValueNotifyingHost (0.5f);
    // Cleared again after moving to 0.5, so the only undoable steps are the two key presses.
    undo.clearUndoHistory();

    // The tree, and with it the undo history, takes parameter values on a timer.
    press (juce::KeyPress::upKey);
    // Waits 250 ms between presses so that each key is taken as its own change.
    pump (250);
    press (juce::KeyPress::upKey);
    pump (250);
    // 0.5 + 2 × 0.01 = 0.52; one undo must go back only to 0.51.
    EXPECT_NEAR (proportion ("Feedback"), 0.52f, 1.0e-4f);
    undo.undo();
    EXPECT_NEAR (proportion ("Feedback"), 0.51f, 1.0e-4f);
}

TEST_F (KeyboardFixture, EnterOpensTheValueBoxForTyping)
{
    auto& feedback = knob ("Feedback");
    feedback.grabKeyboardFocus();
    ASSERT_TRUE (press (juce::KeyPress::returnKey));
    pump();

    juce::Label* box = nullptr;
    // The value box is the knob's Label child; the last one found is used.
    for (auto* child : feedback.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (box->isBeingEdited());
    box->getCurrentTextEditor()->setText ("0.25");
    // Return sent straight to the box's editor commits the text, as Enter from a user would.
    box->getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pump();
    // The typed 0.25 is read back as the raw value in the parameter's units.
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("feedback")->load(), 0.25f, 1.0e-6f);
}

TEST_F (KeyboardFixture, SpacePressesAFocusedButtonOrSwitch)
{
    auto& mute = get<juce::Button> (*panel, "Mute");
    mute.grabKeyboardFocus();
    // Mute is a toggle: the first Space turns it on (above 0.5), the second turns it off.
    ASSERT_TRUE (press (juce::KeyPress::spaceKey));
    pump(); // a click is delivered as a message
    EXPECT_GT (processor.parameters.getRawParameterValue ("mute")->load(), 0.5f);
    press (juce::KeyPress::spaceKey);
    pump();
    EXPECT_LT (processor.parameters.getRawParameterValue ("mute")->load(), 0.5f);

    // Cleared first, so only this Space can set the flag.
    processor.testImpulseRequested = false;
    get<juce::Button> (*panel, "Test").grabKeyboardFocus();
    press (juce::KeyPress::spaceKey);
    pump();
    EXPECT_TRUE (processor.testImpulseRequested.load());

    get<juce::Button> (*panel, "More settings").grabKeyboardFocus();
    press (juce::KeyPress::spaceKey);
    pump();
    // More settings swaps in the advanced panel, named "Additional params".
    EXPECT_TRUE (component ("Additional params").isVisible());
}

TEST_F (KeyboardFixture, EveryControlHasAnAccessibleTitleDescriptionAndHelp)
{
    // Looks up the tooltip for a name; a name with no entry gives an empty string, which the knob
    // loop's isEmpty check then rejects.
    const auto helpFor = [] (const juce::String& name) -> juce::String
    {
        for (const auto& help : EditorLayout::helpTexts)
            if (name == help.name)
                return help.tooltip;
        return {};
    };

    int knobsSeen = 0;
    for (const auto& spec : EditorLayout::knobs)
    {
        SCOPED_TRACE (spec.name);
        auto* handler = knob (spec.name).getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), spec.name);
        EXPECT_EQ (handler->getHelp(), helpFor (spec.name));
        EXPECT_FALSE (handler->getHelp().isEmpty());
        // Knob descriptions must mention the arrow keys, button descriptions mention space.
        EXPECT_TRUE (handler->getDescription().contains ("arrow keys"));
        // The value interface is what lets an accessibility client read and set the knob.
        ASSERT_NE (handler->getValueInterface(), nullptr);
        ++knobsSeen;
    }
    // A failed ASSERT ends the test before this, so equality shows the loop reached every knob.
    EXPECT_EQ (knobsSeen, (int) EditorLayout::knobs.size());

    for (const auto& spec : EditorLayout::buttons)
    {
        SCOPED_TRACE (spec.name);
        auto* handler = get<juce::Button> (*panel, spec.name).getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), spec.name);
        EXPECT_EQ (handler->getHelp(), helpFor (spec.name));
        EXPECT_TRUE (handler->getDescription().contains ("space"));
    }

    // The feedback knob reports its value as the panel prints it.
    setParameter (processor, "feedback", 0.5f);
    pump();
    // The text given to accessibility clients must equal the slider's own getTextFromValue for the
    // same value.
    EXPECT_EQ (knob ("Feedback").getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(),
               knob ("Feedback").getTextFromValue (0.5));

    // Menu bar buttons by name, with their tooltips as help.
    const std::pair<const char*, const char*> menu[] { { "Undo button", "Undo" },         { "Redo button", "Redo" },
                                                       { "Panic button", "Panic" },       { "Presets button", "Presets" },
                                                       { "Previous button", "Previous" }, { "Next button", "Next" },
                                                       { "Load button", "Load" },         { "Save button", "Save" },
                                                       { "Help button", "Help" } };
    // Menu buttons are found by their "… button" names but must report only the short title.
    for (const auto& [name, title] : menu)
    {
        SCOPED_TRACE (name);
        auto* handler = get<juce::Button> (*panel, name).getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), title);
    }
    // The help of a menu button is its tooltip text.
    EXPECT_EQ (get<juce::Button> (*panel, "Undo button").getAccessibilityHandler()->getHelp(), "Undo last action");

    // The advanced panel's knobs and switches too.
    auto* interpolation = get<MySlider> (*panel, "Interpolation quality").getAccessibilityHandler();
    ASSERT_NE (interpolation, nullptr);
    EXPECT_EQ (interpolation->getTitle(), "Interpolation quality");
    EXPECT_FALSE (interpolation->getHelp().isEmpty());
}

namespace
{
// WCAG 2 contrast ratio of two opaque colours.
double contrast (juce::Colour a, juce::Colour b)
{
    // Relative luminance: each channel is linearised, then weighted with the green channel
    // weighing most.
    const auto luminance = [] (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v)
        {
            const double s = v / 255.0;
            // Example: v = 255 gives s = 1 and a linear value of 1; v = 0 gives 0.
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };
    const auto la = luminance (a), lb = luminance (b);
    // The added 0.05 keeps the ratio finite for black: white on black gives 1.05 / 0.05 = 21, the
    // largest ratio, and equal colours give 1.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}
} // namespace

TEST (PresetsMenuLook, HighlightedItemIsReadable)
{
    MyLookAndFeelMenu look;
    const auto text = look.findColour (juce::PopupMenu::highlightedTextColourId);
    const auto background = look.findColour (juce::PopupMenu::highlightedBackgroundColourId);
    // 4.5 to 1 is the minimum these tests demand of any text against its background.
    EXPECT_GE (contrast (text, background), 4.5) << text.toDisplayString (true) << " on " << background.toDisplayString (true);
    // The items at rest stay readable as well.
    EXPECT_GE (contrast (look.findColour (juce::PopupMenu::textColourId), look.findColour (juce::PopupMenu::backgroundColourId)),
               4.5);
}

TEST_F (PanelFixture, TapButtonIsLitWhileTheTapWindowIsOpen)
{
    auto& tap = get<juce::Button> (*panel, "Tap tempo");
    // The centre is converted into panel coordinates because pixel() samples the whole panel.
    const auto centre = panel->getLocalPoint (&tap, tap.getLocalBounds().getCentre());
    // Called directly instead of waiting for the timer, so the button shows the processor's state
    // before it is sampled.
    panel->timerCallback();
    const auto unlit = pixel (*panel, centre.x, centre.y);

    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.tapRequested = true;
    // One silent block with tapRequested set is enough for the processor to open its tap window.
    processor.processBlock (buffer, midi);
    ASSERT_TRUE (processor.isTapping());

    panel->timerCallback();
    const auto lit = pixel (*panel, centre.x, centre.y);
    // The lit button must be clearly brighter, by more than 0.3 on the 0..1 brightness scale.
    EXPECT_GT (lit.getBrightness(), unlit.getBrightness() + 0.3f)
        << unlit.toDisplayString (false) << " -> " << lit.toDisplayString (false);
    // Pairs with the prepareToPlay above.
    processor.releaseResources();
}

TEST (PanelText, ReadableAtLeast4point5To1OnThePanel)
{
    // The description line in its three colours, the credit line and the zoom label, each
    // composited over the panel's background as drawn.
    for (auto colour : { Palette::helpText, Palette::descriptionText, Palette::descriptionInitialText, Palette::quietText })
    {
        // A text colour may be translucent, so it is blended onto the background first and the
        // blend is what gets compared.
        const auto drawn = Palette::background.overlaidWith (colour);
        EXPECT_GE (contrast (drawn, Palette::background), 4.5) << colour.toDisplayString (true);
    }

    // The captions printed in the three drawings, on the drawings' background.
    const auto fromHex = [] (const char* hex) { return juce::Colour::fromString (juce::String ("ff") + (hex + 1)); };
    EXPECT_GE (contrast (fromHex (ArtworkLayout::captionColour), fromHex (ArtworkLayout::background)), 4.5)
        << ArtworkLayout::captionColour;
    EXPECT_GE (contrast (GaugeDrawing::scaleColour, Palette::background), 4.5);
}

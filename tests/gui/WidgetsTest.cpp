/*
 * Renders single widgets into images and checks chosen pixels. The LED and the round meter read a
 * probe stubbed with a fixed value. Two look-and-feels paint switches, the lock switch and
 * buttons. A custom slider shows its value box only after a hover delay and removes it after
 * leaving.
 */
#include "tests/gui/GuiTestSupport.h"
#include "gui/LED.h"
#include "gui/MyLookAndFeel.h"
#include "gui/MyLookAndFeelLock.h"
#include "gui/RMeter.h"

using namespace gwtest;

namespace
{
// A probe that reports whatever the test puts in it.
struct FixedProbe : public Probe
{
    // Preparing and updating do nothing, so get returns exactly the value the test stored, with no
    // smoothing or decay.
    void prepareToPlay (double) override {}
    void update (const double*, int) override {}
    double get() const override { return value; }

    double value = 0.0;
};

juce::Image snapshot (juce::Component& c)
{
    // Clips to the component's own bounds and renders at scale 1, so image pixels match component
    // coordinates.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

bool lit (const juce::Colour& c)
{
    // Counts a pixel as lit when both its alpha and red exceed 128, half of full scale.
    return c.getAlpha() > 128 && c.getRed() > 128;
}
} // namespace

TEST (Led, ShowsTheProbeAsGreyLevelAndRedAboveOne)
{
    struct Case
    {
        double value;
        juce::uint32 centre;
    };
    // At 1.0 the centre is full white, just above 1 it turns pure red, 0.5 gives mid grey, and a
    // negative value is black.
    const Case cases[] { { 1.0, 0xffffffff }, { 1.01, 0xffff0000 }, { 0.5, 0xff808080 }, { -0.5, 0xff000000 } };

    FixedProbe probe;
    LED led;
    led.setSize (20, 20);
    led.probe = &probe;

    for (const auto& c : cases)
    {
        probe.value = c.value;
        EXPECT_EQ (snapshot (led).getPixelAt (10, 10), juce::Colour (c.centre)) << c.value;
    }

    // Without a probe only the dark outline is drawn.
    led.probe = nullptr;
    // With no probe the centre stays transparent, and only the rim at the left edge is painted, in
    // a dark colour.
    const auto image = snapshot (led);
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    const auto rim = image.getPixelAt (0, 10);
    EXPECT_GT (rim.getAlpha(), 0);
    EXPECT_LT (rim.getRed(), 0x30);
}

TEST (RMeter, ArcGrowsFromTheFloorOrFromZeroDecibelsWhenReversed)
{
    struct Case
    {
        const char* name;
        float floor;
        bool reversed;
        double value;
        bool left, top, right; // arc drawn at 9, 12 and 3 o'clock
    };
    // With a -60 dB floor, 0.0631 is about -24 dB, 36 of 60 dB above the floor, so the arc reaches
    // 9 and 12 o'clock but not 3. Reversed with a -24 dB floor, 0.25 is about -12 dB, and the arc
    // grows from the 0 dB end through 3 and 12 o'clock.
    const Case cases[] {
        { "at the floor", -60.0f, false, 0.001, false, false, false },
        { "full scale", -60.0f, false, 1.0, true, true, true },
        { "-24 dB of 60", -60.0f, false, 0.0631, true, true, false },
        { "gain -12 dB, reversed", -24.0f, true, 0.25, false, true, true },
        { "no reduction, reversed", -24.0f, true, 1.0, false, false, false },
    };

    FixedProbe probe;
    RMeter meter;
    meter.setSize (64, 64);
    meter.probe = &probe;

    // Centre (32, 33.5), radius 25.6.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        meter.floor = c.floor;
        meter.reversed = c.reversed;
        probe.value = c.value;
        const auto image = snapshot (meter);
        // The three sample points lie 26 px left of, 25.5 px above and 25 px right of the centre,
        // close to the radius.
        EXPECT_EQ (lit (image.getPixelAt (6, 33)), c.left);
        EXPECT_EQ (lit (image.getPixelAt (32, 8)), c.top);
        EXPECT_EQ (lit (image.getPixelAt (57, 33)), c.right);
    }
}

TEST (Switches, SquareLampsLockCircleAndButtonFaces)
{
    MyLookAndFeel panelLook;
    MyLookAndFeelLock lockLook;

    struct Case
    {
        const char* name;
        bool lock;   // the lock switch, else a panel switch or button
        bool toggle; // toggle, else push button
        int size;
        bool on;
        juce::Point<int> at;
        juce::uint32 colour;
    };
    const Case cases[] {
        { "switch off", false, true, 22, false, { 11, 11 }, 0xff3f3f3f },
        { "switch on", false, true, 22, true, { 11, 11 }, 0xffe5e5e5 },
        { "switch frame", false, true, 22, true, { 0, 11 }, 0xff000000 },
        { "lock open: no disc", true, true, 18, false, { 3, 9 }, 0x00000000 },
        { "lock closed: dark disc", true, true, 18, true, { 3, 9 }, 0xff3f3f3f },
        { "large button face", false, false, 42, false, { 10, 21 }, 0xff7f7f7f },
        { "small button invisible", false, false, 17, false, { 8, 8 }, 0x00000000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::unique_ptr<juce::Button> button;

        if (c.toggle)
            button = std::make_unique<juce::ToggleButton>();
        else
            button = std::make_unique<juce::TextButton>();

        // The cast gives both branches of the conditional one pointer type. The look is detached
        // again before the button is destroyed.
        button->setLookAndFeel (c.lock ? static_cast<juce::LookAndFeel*> (&lockLook) : &panelLook);
        button->setSize (c.size, c.size);
        button->setToggleState (c.on, juce::dontSendNotification);
        auto colour = snapshot (*button).getPixelAt (c.at.x, c.at.y);
        EXPECT_EQ (colour.getARGB(), c.colour) << colour.toDisplayString (true).toStdString();
        button->setLookAndFeel (nullptr);
    }
}

TEST (MySlider, ValueBoxAppearsWhileHoveredAndGoesAfterwards)
{
    MyLookAndFeel look;

    struct Case
    {
        int width, height;
        juce::Slider::TextEntryBoxPosition position;
        int boxWidth;
    };
    // The tall knob gets a 90-wide box below it; the short, wide one gets a box to its right at
    // its full 74 width.
    const Case cases[] { { 126, 160, juce::Slider::TextBoxBelow, 90 }, { 74, 17, juce::Slider::TextBoxRight, 74 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        MySlider knob ("knob");
        knob.setLookAndFeel (&look);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        // Starting with no box means only the hover can add one.
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        knob.setSize (c.width, c.height);

        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (source, { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &knob, &knob, now, { 5.0f, 5.0f },
                                  now, 0, false);

        knob.mouseEnter (e);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox); // not at once
        // The box must appear within 300 ms of entering, and leaving removes it after a similar
        // wait.
        pump (300);
        EXPECT_EQ (knob.getTextBoxPosition(), c.position);
        EXPECT_EQ (knob.getTextBoxWidth(), c.boxWidth);
        EXPECT_EQ (knob.getTextBoxHeight(), 18);
        EXPECT_TRUE (knob.isTextBoxEditable());

        knob.mouseExit (e);
        pump (300);
        EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
        knob.setLookAndFeel (nullptr);
    }
}

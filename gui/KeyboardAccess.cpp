#include "gui/KeyboardAccess.h"

#include "gui/MySlider.h"
#include "gui/Palette.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace KeyboardAccess
{
namespace
{
class SpacePresses : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        auto* button = dynamic_cast<juce::Button*> (origin);
        if (button == nullptr || ! button->isEnabled() || key != juce::KeyPress (juce::KeyPress::spaceKey))
            return false;

        button->triggerClick();
        return true;
    }
};

// Rows of the panel as a reader meets them: the gauges' band with everything between them,
// then the two knob rows; the description line (a text field at the bottom) last.
int band (const juce::Component& c)
{
    if (dynamic_cast<const juce::TextEditor*> (&c) != nullptr)
        return 3;
    const int y = c.getY();
    return y < 40 ? -1 : y < 300 ? 0 : y < 400 ? 1 : 2;
}

void addSpaceToButtons (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            button->setWantsKeyboardFocus (true);
            // A click does not take the focus (nor draw the ring): buttons are for the mouse
            // then, knobs keep it so that the arrow keys go on where the mouse left off.
            button->setMouseClickGrabsKeyboardFocus (false);
            button->removeKeyListener (&spacePresses());
            button->addKeyListener (&spacePresses());
        }
        addSpaceToButtons (*child);
    }
}
} // namespace

juce::KeyListener& spacePresses()
{
    static SpacePresses instance;
    return instance;
}

void enable (juce::Component& panel)
{
    std::vector<juce::Component*> children (panel.getChildren().begin(), panel.getChildren().end());
    std::stable_sort (
        children.begin(), children.end(),
        [] (const juce::Component* a, const juce::Component* b)
        { return std::make_tuple (band (*a), a->getX(), a->getY()) < std::make_tuple (band (*b), b->getX(), b->getY()); });

    int order = 1;
    for (auto* child : children)
        child->setExplicitFocusOrder (order++);

    addSpaceToButtons (panel);
}

void describe (juce::Component& panel)
{
    for (auto* child : panel.getChildren())
    {
        const bool knob = dynamic_cast<juce::Slider*> (child) != nullptr;
        const bool button = dynamic_cast<juce::Button*> (child) != nullptr;

        if (knob || button)
        {
            auto title = child->getName();
            if (title.endsWith (" button"))
                title = title.dropLastCharacters (7);
            child->setTitle (title);

            if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (child))
                child->setHelpText (client->getTooltip());

            child->setDescription (knob ? "Knob: arrow keys step 1 % (with Shift 0.1 %), Page Up and Page Down 10 %, "
                                          "Home and End go to its ends, Enter types a value, Delete resets it"
                                        : "Button: space or Enter presses it");
        }

        describe (*child);
    }
}

juce::Rectangle<int> ringArea (const juce::Component& component)
{
    // The main panel widens each knob by 3 pixels a side and adds 40 below for its value
    // box; the advanced panel keeps its knobs at the left end with the box at their right.
    if (auto* knob = dynamic_cast<const MySlider*> (&component))
    {
        const int w = knob->getWidth(), h = knob->getHeight();
        if (w > h)
            return { 0, 0, h, h };
        if (h > 40 && w > 6)
            return { 3, 2, w - 6, juce::jmin (w - 6, h - 40) };
    }
    return component.getLocalBounds();
}

void drawFocusRing (juce::Graphics& g, juce::Component& panel)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == &panel || ! panel.isParentOf (focused) || ! focused->isShowing()
        || dynamic_cast<juce::TextEditor*> (focused) != nullptr)
        return;

    const auto area = panel.getLocalArea (focused, ringArea (*focused)).toFloat().expanded (3.0f);
    g.setColour (Palette::focusRing);
    g.drawRoundedRectangle (area, 3.0f, 2.0f);
}
} // namespace KeyboardAccess

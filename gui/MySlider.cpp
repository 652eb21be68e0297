/*
 * A knob that decides from its activation rule whether it counts as active, shows its value box
 * through a 200 ms poll, and takes keyboard steps. mouseEnter and mouseExit set hovered and
 * restart the timer. timerCallback then keeps the box while the pointer is over the knob or a
 * value is being typed, and stops polling once neither holds. Each key that moves the value is
 * wrapped in a drag notification, so attachments record it as one gesture.
 */
#include "gui/MySlider.h"

MySlider::MySlider (const juce::String& name)
    : juce::Slider (name)
{
    setWantsKeyboardFocus (true);
}

bool MySlider::isActive() const
{
    // Exact comparison on purpose: a knob is "changed" as soon as it leaves its reference.
    const bool changed = getValue() != (double) reference;

    switch (activation)
    {
        case EditorLayout::always: return true;
        case EditorLayout::never: return false;
        case EditorLayout::byLink: return linked;
        case EditorLayout::byLinkAndValue: return linked && changed && isVisible();
        // Linked knobs are active, and so is a knob that sits at its reference or is hidden.
        case EditorLayout::byLinkOrReference: return linked || ! changed || ! isVisible();
        case EditorLayout::byValue:
        // Unknown rules fall back to byValue, so a hidden knob is never active under it.
        default: return changed && isVisible();
    }
}

void MySlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    hovered = true;
    // Entering and leaving restart the same poll, and timerCallback decides what the box shows.
    startTimer (200);
}

void MySlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    hovered = false;
    startTimer (200);
}

void MySlider::stepBy (double fraction)
{
    const auto range = getRange();
    const auto now = getValue();
    // Works in proportion of travel, so a skewed range steps evenly on screen and clamps at both
    // ends: for example 0.995 + 0.01 gives 1.0.
    const auto proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (now) + fraction);
    // With range 0..10 and interval 1, a 1 % step is 0.1, which is less than one interval, so the
    // value moves by a whole 1 instead.
    auto target = proportionOfLengthToValue (proportion);

    // A stepped knob (a choice, a count) never stands still on a key press.
    if (const auto interval = getInterval(); interval > 0.0 && std::abs (target - now) < interval)
        target = now + (fraction > 0.0 ? interval : -interval);

    // Brackets the change with drag start and end, so the parameter sees one gesture.
    ScopedDragNotification gesture (*this);
    // Clamped again because moving by a whole interval can pass either end of the range.
    setValue (juce::jlimit (range.getStart(), range.getEnd(), target), juce::sendNotificationSync);
}

void MySlider::openValueBox()
{
    // A wide knob gets its box to the right, a tall one below, and the box is 50 to 90 px wide.
    const auto position = getHeight() < getWidth() ? juce::Slider::TextBoxRight : juce::Slider::TextBoxBelow;
    setTextBoxStyle (position, false, juce::jlimit (50, 90, getWidth()), 18);
    showTextBox();
    startTimer (200); // hides the box again once typing ends
}

bool MySlider::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets the key go on to the parent.
    if (! isEnabled())
        return false;

    const auto code = key.getKeyCode();
    const bool fine = key.getModifiers().isShiftDown();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        stepBy (fine ? 0.001 : 0.01);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        stepBy (fine ? -0.001 : -0.01);
    else if (code == juce::KeyPress::pageUpKey)
        stepBy (0.1);
    else if (code == juce::KeyPress::pageDownKey)
        stepBy (-0.1);
    else if (code == juce::KeyPress::homeKey || code == juce::KeyPress::endKey)
    {
        ScopedDragNotification gesture (*this);
        setValue (code == juce::KeyPress::homeKey ? getMinimum() : getMaximum(), juce::sendNotificationSync);
    }
    else if (code == juce::KeyPress::returnKey)
        openValueBox();
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        // Without a double-click return value the key is not used and passes on.
        if (! isDoubleClickReturnEnabled())
            return false;
        ScopedDragNotification gesture (*this);
        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
    }
    else
        return false;

    return true;
}

bool MySlider::isEditingValueBox() const
{
    // While shown, the value box is a child Label, and isBeingEdited means text is being typed.
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->isBeingEdited())
                return true;

    return false;
}

void MySlider::timerCallback()
{
    // Counts children too, so the pointer resting on the value box keeps it open.
    const bool over = isMouseOver (true);
    auto position = getHeight() < getWidth() ? juce::Slider::TextBoxRight : juce::Slider::TextBoxBelow;
    const int width = juce::jlimit (50, 90, getWidth());

    // Keep polling while the pointer is on the knob or a value is being typed in.
    if (! (over || isEditingValueBox()))
    {
        stopTimer();

        // Once polling stops, the box stays only if mouseEnter was the last pointer event seen.
        if (! hovered)
            position = juce::Slider::NoTextBox;
    }

    // Applied on every tick, so the box follows the knob's current proportions.
    setTextBoxStyle (position, false, width, 18);
}

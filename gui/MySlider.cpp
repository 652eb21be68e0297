#include "gui/MySlider.h"

MySlider::MySlider (const juce::String& name)
    : juce::Slider (name)
{
}

bool MySlider::isActive() const
{
    // Exact comparison on purpose: a knob is "changed" as soon as it leaves its reference.
    const bool changed = getValue() != (double) reference;

    switch (activation)
    {
        case EditorLayout::always:            return true;
        case EditorLayout::never:             return false;
        case EditorLayout::byLink:            return linked;
        case EditorLayout::byLinkAndValue:    return linked && changed && isVisible();
        case EditorLayout::byLinkOrReference: return linked || ! changed || ! isVisible();
        case EditorLayout::byValue:
        default:                              return changed && isVisible();
    }
}

void MySlider::mouseEnter (const juce::MouseEvent& e)
{
    juce::Slider::mouseEnter (e);
    hovered = true;
    startTimer (200);
}

void MySlider::mouseExit (const juce::MouseEvent& e)
{
    juce::Slider::mouseExit (e);
    hovered = false;
    startTimer (200);
}

bool MySlider::isEditingValueBox() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->isBeingEdited())
                return true;

    return false;
}

void MySlider::timerCallback()
{
    const bool over = isMouseOver (true);
    auto position = getHeight() < getWidth() ? juce::Slider::TextBoxRight : juce::Slider::TextBoxBelow;
    const int width = juce::jlimit (50, 90, getWidth());

    // Keep polling while the pointer is on the knob or a value is being typed in.
    if (! (over || isEditingValueBox()))
    {
        stopTimer();

        if (! hovered)
            position = juce::Slider::NoTextBox;
    }

    setTextBoxStyle (position, false, width, 18);
}

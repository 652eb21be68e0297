#include "gui/MyLookAndFeelMenu.h"

const juce::Colour MyLookAndFeelMenu::pressedColour { 0x3FFFFFFF };

MyLookAndFeelMenu::MyLookAndFeelMenu()
{
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF000000));
}

void MyLookAndFeelMenu::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool, bool shouldDrawButtonAsDown)
{
    g.setColour (shouldDrawButtonAsDown ? pressedColour : backgroundColour);
    g.fillRect (0, 0, button.getWidth(), button.getHeight());
}

#include "gui/MyLookAndFeelMenu.h"

const juce::Colour MyLookAndFeelMenu::pressedColour { 0x3FFFFFFF };

MyLookAndFeelMenu::MyLookAndFeelMenu()
{
    // Black text on the palette's light grey: 16:1. (On the default dark highlight, black
    // text could not be read.)
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF000000));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xFFE5E5E5));
}

void MyLookAndFeelMenu::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour, bool,
                                              bool shouldDrawButtonAsDown)
{
    g.setColour (shouldDrawButtonAsDown ? pressedColour : backgroundColour);
    g.fillRect (0, 0, button.getWidth(), button.getHeight());
}

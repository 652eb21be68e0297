#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The editor tests need JUCE's GUI (message loop, fonts, desktop) and therefore a display;
// CTest runs this program under xvfb-run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}

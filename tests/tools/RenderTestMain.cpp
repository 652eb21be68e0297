#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Parameter trees and timers need JUCE's message manager; one per test process.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}

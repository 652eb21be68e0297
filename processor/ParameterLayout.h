#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The 47 parameters of the tree, in the creation order that hosts, saved states and
// the reset and randomise operations rely on.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "tools/render/RenderError.h"

// "--set ID=VALUE": a parameter named by its identifier and a value in the parameter's own
// units (choice parameters also by the text of a choice, booleans also as on/off).
struct ParameterAssignment
{
    juce::String id;
    float value = 0.0f; // in the parameter's own units: the float, the integer, the choice index or 0/1

    // Sets the parameter as a host would, through its normalised value.
    void applyTo (juce::AudioProcessor& processor) const;
};

// Reads "ID=VALUE" against the processor's parameters. Returns an error (unknown parameter
// naming the closest identifier, or a value that the parameter cannot take) or fills result.
RenderError parseAssignment (const juce::String& text, juce::AudioProcessor& processor, ParameterAssignment& result);

// The identifier closest to name (edit distance, ignoring case; display names count too).
juce::String closestParameterId (const juce::String& name, juce::AudioProcessor& processor);

// One line per parameter: identifier, name, kind and range, default, choices.
juce::String describeParameters (juce::AudioProcessor& processor);

// The parameter with this identifier, or null.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);

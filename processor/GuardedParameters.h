#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The framework's four parameter classes, with one difference: setValue takes only what a
// normalised value can be. A value outside 0..1 is limited to it, and a value that is not
// finite (NaN, ±inf) is dropped: the parameter keeps its current value.
//
// Hosts write normalised values straight into setValue (a VST3 setParamNormalized or a
// parameter queue point, an LV2 patch:Set body converted by the wrapper) and the framework's
// classes store whatever arrives. A NaN stored there reaches the raw values the stages
// read, the host's read-back and the saved state, and the choice and integer conversions
// turn it into an int, which is undefined. Deriving from the framework's classes (rather
// than from RangedAudioParameter) keeps every wrapper, attachment and generic editor that
// looks for those types working as before.
namespace GuardedParameters
{
// The normalised value a parameter takes when `requested` is written; nothing when it keeps
// the one it has.
std::optional<float> acceptedValue (float requested) noexcept;
} // namespace GuardedParameters

class GuardedParameterFloat : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;
    void setValue (float newValue) override;
};

class GuardedParameterBool : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;
    void setValue (float newValue) override;
};

class GuardedParameterChoice : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;
    void setValue (float newValue) override;
};

class GuardedParameterInt : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    void setValue (float newValue) override;
};

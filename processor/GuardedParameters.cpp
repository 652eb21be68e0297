#include "processor/GuardedParameters.h"

#include <cmath>

namespace
{
// The framework keeps each class's stored value private, and its setValue as well (a
// qualified call to the base's setValue from an override does not compile). The override
// below therefore stores the accepted value itself, exactly as the base does, through a
// pointer to that member. The pointer is taken in an explicit instantiation, the one place
// where the language does not check access ([temp.spec]): Tag::memberOf, declared in the
// tag and defined by the instantiation, returns it.
template <typename Tag, typename Tag::Pointer member>
struct MemberPointerOf
{
    friend typename Tag::Pointer memberOf (Tag) { return member; }
};

// One tag per class; memberOf (tag) is found by argument-dependent lookup.
struct FloatValue
{
    using Pointer = std::atomic<float> juce::AudioParameterFloat::*;
    friend Pointer memberOf (FloatValue);
};
template struct MemberPointerOf<FloatValue, &juce::AudioParameterFloat::value>;

struct BoolValue
{
    using Pointer = std::atomic<float> juce::AudioParameterBool::*;
    friend Pointer memberOf (BoolValue);
};
template struct MemberPointerOf<BoolValue, &juce::AudioParameterBool::value>;

struct ChoiceValue
{
    using Pointer = std::atomic<float> juce::AudioParameterChoice::*;
    friend Pointer memberOf (ChoiceValue);
};
template struct MemberPointerOf<ChoiceValue, &juce::AudioParameterChoice::value>;

struct IntValue
{
    using Pointer = std::atomic<float> juce::AudioParameterInt::*;
    friend Pointer memberOf (IntValue);
};
template struct MemberPointerOf<IntValue, &juce::AudioParameterInt::value>;

template <typename Tag, typename Class>
std::atomic<float>& storedValue (Class& parameter)
{
    return parameter.*memberOf (Tag {});
}
} // namespace

namespace GuardedParameters
{
std::optional<float> acceptedValue (float requested) noexcept
{
    if (! std::isfinite (requested))
        return std::nullopt;
    return juce::jlimit (0.0f, 1.0f, requested);
}
} // namespace GuardedParameters

// Each override does what the framework's own setValue does with the accepted value.

void GuardedParameterFloat::setValue (float newValue)
{
    if (const auto accepted = GuardedParameters::acceptedValue (newValue))
    {
        storedValue<FloatValue> (*this) = convertFrom0to1 (*accepted);
        valueChanged (get());
    }
}

void GuardedParameterBool::setValue (float newValue)
{
    if (const auto accepted = GuardedParameters::acceptedValue (newValue))
    {
        storedValue<BoolValue> (*this) = *accepted;
        valueChanged (get());
    }
}

void GuardedParameterChoice::setValue (float newValue)
{
    if (const auto accepted = GuardedParameters::acceptedValue (newValue))
    {
        storedValue<ChoiceValue> (*this) = convertFrom0to1 (*accepted);
        valueChanged (getIndex());
    }
}

void GuardedParameterInt::setValue (float newValue)
{
    if (const auto accepted = GuardedParameters::acceptedValue (newValue))
    {
        storedValue<IntValue> (*this) = convertFrom0to1 (*accepted);
        valueChanged (get());
    }
}

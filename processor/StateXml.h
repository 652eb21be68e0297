#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

// A strict reader for the XML text of saved states and preset files.
//
// State blobs come from hosts and from files anyone can edit, so their text is outside
// input. JUCE's own XML parser can read past its buffer on invalid UTF-8 and loops for
// ever on some malformed documents (both found by fuzzing), so states are read here
// instead: one pass, linear time, bounded nesting, and any departure from well-formed XML
// (an optional declaration, comments, one root element with attributes, child elements,
// character data, the five named entities and numeric character references) makes the
// whole text unreadable. Returns null then.
namespace StateXml
{
std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes);

// A stored number, read the way the framework writes one: an optional sign, decimal digits
// with an optional fraction after a '.', an optional exponent, and blanks around it. The
// decimal point is '.' whatever the process locale says (a host may run under a locale with
// a decimal comma). Anything else is corrupt and gives nothing: hexadecimal, "inf", "nan",
// text, trailing characters, an empty value, or a magnitude beyond double range. Checking
// and converting are one step here so that they cannot disagree about a text.
std::optional<double> parseNumber (const juce::String& text);
} // namespace StateXml

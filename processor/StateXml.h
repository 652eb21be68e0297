#pragma once

#include <juce_core/juce_core.h>

#include <memory>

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
}

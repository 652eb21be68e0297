#pragma once

#include <juce_core/juce_core.h>

// Settings files that the framework's PropertiesFile reads (the standalone application's
// settings, the editor's stored zoom). It parses them with JUCE's XML reader, which loops for
// ever on some malformed documents and reads past its buffer on invalid UTF-8: a damaged file
// would then stop the application at every start, before any window opens.
namespace SettingsFile
{
// When file exists, is not empty, and is neither well-formed XML (read with StateXml) nor in
// the framework's binary layout, renames it to "<name>.unreadable" (replacing an older one)
// so that the framework starts with default settings and the user's file is kept for a look.
// Returns true when the file was set aside.
bool setAsideIfUnreadable (const juce::File& file);

// The standalone application stores its plugin state as "<size>.<characters>" (the
// framework's base64 layout) and allocates the declared size before decoding: a negative or
// impossible size throws std::bad_alloc at every start. True when text is such a value: its
// size, read as the framework reads it, is negative or more than its characters can carry.
bool isImpossibleStoredBlob (const juce::String& text);
} // namespace SettingsFile

#include "processor/SettingsFile.h"
#include "processor/StateXml.h"

namespace SettingsFile
{
bool setAsideIfUnreadable (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() == 0)
        return false;

    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
        return false;

    // The framework's binary layouts ("PROP", or "CPRP" for the compressed one) are read with
    // bounded loops and need no check.
    const auto* bytes = static_cast<const char*> (data.getData());
    if (data.getSize() >= 4 && (std::memcmp (bytes, "PROP", 4) == 0 || std::memcmp (bytes, "CPRP", 4) == 0))
        return false;

    if (StateXml::parse (bytes, data.getSize()) != nullptr)
        return false;

    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
    return file.moveFileTo (aside);
}

bool isImpossibleStoredBlob (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    if (dot < 0)
        return false; // not in the layout at all: the framework ignores it

    // Read as the framework reads it, overflow included.
    const auto declared = (juce::int64) text.substring (0, dot).getIntValue();

    // Each character carries 6 bits; the framework writes ceil (size * 8 / 6) of them, which
    // hold floor (characters * 6 / 8) bytes again.
    const auto numChars = (juce::int64) (text.length() - dot - 1);
    return declared < 0 || declared > numChars * 6 / 8;
}
} // namespace SettingsFile

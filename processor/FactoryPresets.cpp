#include "processor/FactoryPresets.h"

namespace FactoryPresets
{
namespace
{
// Constant-initialised, so the table's registration may run before or after anything else.
const Preset* table = nullptr;
int tableSize = 0;
} // namespace

void install (const Preset* presets, int numPresets)
{
    table = presets;
    tableSize = presets != nullptr ? numPresets : 0;
}

int count()
{
    return tableSize;
}

const Preset* get (int index)
{
    return juce::isPositiveAndBelow (index, tableSize) ? table + index : nullptr;
}

int indexOf (const juce::String& name)
{
    for (int i = 0; i < tableSize; ++i)
        if (name == juce::String::fromUTF8 (table[i].name))
            return i;
    return -1;
}

juce::String Preset::getHostName() const
{
    return juce::String::fromUTF8 (bank) + ": " + juce::String::fromUTF8 (name);
}

juce::String Preset::getXmlText() const
{
    // Magic number, 32-bit length of the text, the text, a terminating zero.
    if (size <= 8)
        return {};
    const auto length = juce::jmin ((size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)), size - 8);
    return juce::String::fromUTF8 (static_cast<const char*> (data) + 8, (int) length);
}
} // namespace FactoryPresets

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if __has_include(<BinaryData.h>)
 #include <BinaryData.h>
 #define GW_HAS_BINARY_DATA 1
#else
 #define GW_HAS_BINARY_DATA 0
#endif

#include <memory>

// A vector drawing embedded in the binary, looked up by its resource name ("menuBarGui_svg").
// Null when the binary holds no such drawing; panels then draw without artwork.
inline std::unique_ptr<juce::Drawable> loadEmbeddedDrawable (const char* resourceName)
{
#if GW_HAS_BINARY_DATA
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (resourceName, size))
        return juce::Drawable::createFromImageData (data, (size_t) size);
#endif
    juce::ignoreUnused (resourceName);
    return nullptr;
}

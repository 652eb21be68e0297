#pragma once

#include <juce_graphics/juce_graphics.h>

// Infinity as the panel prints it: "∞" when the default typeface has that glyph, "oo" when it
// would come out as the missing-glyph box. Decided once, on first use.
inline const juce::String& infinityText()
{
    static const juce::String text = []
    {
        const juce::String symbol (juce::CharPointer_UTF8 ("\xe2\x88\x9e"));
        auto typeface = juce::Font (12.0f).getTypefacePtr();
        if (typeface == nullptr)
            return juce::String ("oo");

        // A character the font cannot have (a private-use code point) gives its missing-glyph shape.
        juce::Path glyph, missing;
        typeface->getOutlineForGlyph ((int) symbol[0], glyph);
        typeface->getOutlineForGlyph (0x10fffd, missing);
        const bool present = ! glyph.isEmpty() && glyph.toString() != missing.toString();
        return present ? symbol : juce::String ("oo");
    }();
    return text;
}

#pragma once

// Builds the editor's three background drawings (main panel, menu bar, advanced panel) as
// SVG 1.1 text from the layout tables in gui/EditorLayout.h and gui/ArtworkLayout.h. Texts
// become filled glyph outlines, so the files hold nothing but paths.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace ArtworkGenerator
{
// A printed text and the box of its ink (capitals: cap height to baseline).
struct PlacedText
{
    juce::String owner; // component name for captions, empty for titles
    juce::String text;
    juce::Rectangle<float> box;
    bool title = false;
};

struct Drawing
{
    juce::String svg;
    std::vector<PlacedText> texts;
    std::vector<juce::Line<float>> wires; // wire pieces as drawn
};

Drawing makeMainPanel();
Drawing makeMenuBar();
Drawing makeExtras();

// File names under resources/.
inline constexpr const char* mainFileName = "gloamweaverGui.svg";
inline constexpr const char* menuBarFileName = "menuBarGui.svg";
inline constexpr const char* extrasFileName = "extrasGui.svg";

// Geometry of the main panel's controls as they are drawn.
struct Disc
{
    juce::Point<float> centre;
    float radius;
};

// The disc a knob of these nominal bounds draws (the panel enlarges the bounds by
// (x - 3, y - 2, w + 6, h + 40); the disc keeps to the top of that area).
Disc knobDisc (int x, int y, int w, int h);

// Where a component of the main panel lies: nominal bounds for knobs, bounds otherwise.
// Returns an empty rectangle for unknown names.
juce::Rectangle<float> mainComponentBounds (const juce::String& name);

// Centre of a big knob's gauge dial in panel coordinates.
juce::Point<float> gaugeCentre (const juce::String& knobName);
} // namespace ArtworkGenerator

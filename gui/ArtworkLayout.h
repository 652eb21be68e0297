#pragma once

// What the three background drawings print beside the controls: captions per component name,
// the section frames with their titles, and the wires between linked controls. The artwork
// generator (tools/artwork) reads this together with EditorLayout and writes the SVG files
// under resources/; the artwork tests check the result against the same tables.
//
// Coordinates are panel coordinates (main panel: the 1060 x 525 canvas; menu bar and advanced
// panel: their own component coordinates), so the drawings are placed without scaling.

#include "gui/EditorLayout.h"

#include <array>

namespace ArtworkLayout
{
using EditorLayout::Bounds;

enum class Side
{
    below,
    right,
    left
};

// A printed caption. `gap` is the distance in pixels from the control's bounds (for knobs the
// nominal bounds) to the nearest edge of the caption's capital letters.
struct Caption
{
    const char* component;
    const char* text;
    Side side;
    float gap;
};

// Palette of the drawings (#RRGGBB, all opaque).
inline constexpr const char* background = "#191919";
inline constexpr const char* frameColour = "#595959";
inline constexpr const char* captionColour = "#8C8C8C"; // 5.2:1 on the background
inline constexpr const char* titleColour = "#E5E5E5";

// Fonts: Debian's DejaVu Sans (package fonts-dejavu-core), loaded from its files so that the
// output does not depend on which fonts fontconfig would pick.
inline constexpr const char* regularFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* boldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

//==============================================================================
// Main panel

namespace Main
{
inline constexpr int width = 1060;
inline constexpr int height = 520;

// The panel draws the drawing within this rectangle, centred and only reduced in size. The
// drawing's content (a plate in the background colour) is exactly 1060 x 456 around the same
// centre, so it lands unscaled and unmoved.
inline constexpr Bounds placementArea { -1, 47, 1062, 456 };
inline constexpr Bounds plate { 0, 47, 1060, 456 };

inline constexpr float captionHeight = 13.0f; // font height; capitals are about 8.1 px
inline constexpr float titleHeight = 14.0f;   // capitals about 8.8 px
inline constexpr float wordmarkHeight = 15.0f;
inline constexpr float titleKerning = 0.12f;
inline constexpr float captionKerning = 0.06f;

// Knobs that share a place ("LFO speed" with "LFO freq.", the delay-time knobs with
// "Time (ms)") share its caption.
// Knob captions sit 11 px under the nominal bounds: clear of the ducking meters, and in the
// space the hover value box (18 px, 20 px under the disc) may cover for a moment.
inline constexpr std::array<Caption, 31> captions { {
    { "Glide", "GLIDE", Side::below, 11 },
    { "Time unit", "UNIT", Side::below, 11 },
    { "Tap tempo", "TAP", Side::below, 10 },
    { "Level delta", "LEVEL \xce\x94", Side::below, 11 },
    { "Time delta", "TIME \xce\x94", Side::below, 11 },
    { "MIDI to Tap", "MIDI", Side::below, 20 },
    { "Mod amount", "DEPTH", Side::below, 11 },
    { "LFO freq.", "RATE", Side::below, 11 },
    { "LFO shape", "SHAPE", Side::below, 11 },
    { "Phase delta", "PHASE \xce\x94", Side::below, 11 },
    { "LFO sync", "SYNC", Side::below, 20 },
    { "AM amount", "AM DEPTH", Side::below, 11 },
    { "LFO left led", "LFO", Side::left, 6 },
    { "HPF freq.", "LOW CUT", Side::below, 11 },
    { "Saturation", "DRIVE", Side::below, 11 },
    { "LPF freq.", "HIGH CUT", Side::below, 11 },
    { "X-Talk", "X-TALK", Side::below, 11 },
    { "Saturation type", "TYPE", Side::below, 11 },
    { "FX topology", "ROUTING", Side::below, 11 },
    { "Ducking amount", "AMOUNT", Side::below, 11 },
    { "Ducking threshold", "THRESHOLD", Side::below, 11 },
    { "Ducking release", "RELEASE", Side::below, 11 },
    { "Stereo width", "WIDTH", Side::below, 11 },
    { "Channels polarity", "POLARITY", Side::below, 11 },
    { "Output gain", "LEVEL", Side::below, 11 },
    { "Test", "TEST", Side::below, 10 },
    { "MIDI to Test", "MIDI", Side::below, 20 },
    { "Mute", "MUTE", Side::below, 20 },
    { "Input gain", "INPUT", Side::below, 11 },
    { "DW Lock", "LOCK", Side::right, 5 },
    { "Output left led", "OUT", Side::left, 6 },
} };

// Two bands, each a rounded frame split into four columns. Titles are set into the frame's
// horizontal lines, centred at x; the line is broken around them.
struct Band
{
    Bounds bounds;
};

inline constexpr std::array<Band, 2> bands { {
    { { 8, 60, 1044, 230 } },  // the big knobs and the read-out
    { { 8, 300, 1044, 192 } }, // the small knobs
} };

inline constexpr float cornerRadius = 7.0f;
inline constexpr std::array<float, 3> columnDividers { 270.0f, 540.0f, 790.0f };

// A horizontal line inside a column (x0..x1 at y) that carries a title of its own.
struct Rule
{
    float x0, x1, y;
};
inline constexpr Rule outputRule { 790.0f, 1052.0f, 405.0f };

enum class TitleStyle
{
    section,
    wordmark
};

struct Title
{
    const char* text;
    float x; // centre
    float y; // the line it sits on (capitals centred on it)
    TitleStyle style;
};

inline constexpr std::array<Title, 9> titles { {
    { "TIME", 140, 60, TitleStyle::section },
    { "GLOAMWEAVER", 400, 60, TitleStyle::wordmark },
    { "FEEDBACK", 660, 60, TitleStyle::section },
    { "DRY / WET", 920, 60, TitleStyle::section },
    { "DELAY", 140, 300, TitleStyle::section },
    { "MODULATION", 380, 300, TitleStyle::section },
    { "FILTERS & SATURATION", 660, 300, TitleStyle::section },
    { "DUCKING", 920, 300, TitleStyle::section },
    { "OUTPUT", 920, 405, TitleStyle::section },
} };

// Components that sit in a frame line (the line is broken around them).
inline constexpr std::array<const char*, 4> inLineComponents { "LFO left led", "LFO right led", "Output left led",
                                                               "Output right led" };

// The display window behind the read-out and the advanced panel.
inline constexpr Bounds displayWindow { 276, 106, 248, 88 };

// Wires between linked controls: a straight line between the two knobs' discs (they share a
// centre row or column), broken around captions, titles and other controls on its way, so a
// wire that passes a knob it is not linked to stops short of that knob's rim. Each wire joins
// two knobs of one linked group; the filter group here includes the knobs the panel's activation
// logic ties to it ("FX topology", "Saturation type" and "Feedback").
struct Wire
{
    const char* from;
    const char* to;
};

inline constexpr std::array<Wire, 15> wires { {
    // time group
    { "Time (ms)", "Time unit" },
    { "Glide", "Time unit" },
    { "Time unit", "Time delta" },
    // modulation and shape groups
    { "Mod amount", "LFO freq." },
    { "Mod amount", "LFO shape" }, // runs behind "LFO freq.", broken around it
    { "Mod amount", "Phase delta" },
    { "Phase delta", "AM amount" },
    // ducking group
    { "Ducking amount", "Ducking threshold" },
    { "Ducking threshold", "Ducking release" },
    // filter and feedback groups
    { "Feedback", "Saturation" },
    { "HPF freq.", "Saturation" },
    { "Saturation", "LPF freq." },
    { "Saturation", "Saturation type" },
    { "X-Talk", "FX topology" }, // runs behind "Saturation type", broken around it
    { "Saturation type", "FX topology" },
} };

inline constexpr float wireWidth = 1.2f;
inline constexpr float wireClearance = 3.0f; // gap left around what a wire passes

// Printed scale around each big knob: two arcs on the gauges' tick base radii over the knob's
// 270 degree sweep, with a rung at every tenth of the travel between them.
inline constexpr std::array<const char*, 3> bigKnobs { "Time (ms)", "Feedback", "Dry Wet" };
inline constexpr float scaleInnerRadius = 88.0f;
inline constexpr float scaleOuterRadius = 92.0f;
inline constexpr int scaleRungs = 11;
} // namespace Main

//==============================================================================
// Menu bar (along the main panel's top, 1060 x 30)

namespace MenuBar
{
inline constexpr int width = 1060;
inline constexpr int height = 30;
inline constexpr Bounds placementArea { -1, -1, 1062, 32 };

enum class Symbol
{
    text,
    previous,
    next,
    warning,
    help,
    none
};

struct Cell
{
    const char* component;
    Bounds bounds;
    const char* text;
    Symbol symbol;
};

inline constexpr std::array<Cell, 10> cells { {
    { "Undo button", { 0, 0, 60, 30 }, "UNDO", Symbol::text },
    { "Redo button", { 60, 0, 60, 30 }, "REDO", Symbol::text },
    { "Name label", { 120, 0, 560, 30 }, "", Symbol::none },
    { "Panic button", { 700, 0, 40, 30 }, "", Symbol::warning },
    { "Presets button", { 740, 0, 80, 30 }, "PRESETS", Symbol::text },
    { "Previous button", { 820, 0, 40, 30 }, "", Symbol::previous },
    { "Next button", { 860, 0, 40, 30 }, "", Symbol::next },
    { "Load button", { 900, 0, 60, 30 }, "LOAD", Symbol::text },
    { "Save button", { 960, 0, 60, 30 }, "SAVE", Symbol::text },
    { "Help button", { 1020, 0, 40, 30 }, "?", Symbol::help },
} };

inline constexpr float captionHeight = 13.0f; // capitals about 8.1 px
inline constexpr float captionKerning = 0.08f;
} // namespace MenuBar

//==============================================================================
// Advanced settings panel (256 x 80 component, 240 x 80 drawing)

namespace Extras
{
inline constexpr int width = 240;
inline constexpr int height = 80;
// From y = 0: the top row holds "Oversampling".
inline constexpr Bounds placementArea { 10, 0, 226, 72 };
inline constexpr Bounds plate { 10, 0, 226, 72 };

struct Control
{
    const char* component;
    Bounds bounds; // final bounds in the panel
    bool knob;     // knobs draw a 12 px circle at (x + 1.25, y + 2.5); switches fill their bounds
};

inline constexpr std::array<Control, 10> controls { {
    { "Oversampling", { 10, 0, 74, 17 }, true },
    { "Interpolation quality", { 10, 18, 74, 17 }, true },
    { "Glide smoothing", { 10, 58, 74, 17 }, true },
    { "Stair steps", { 90, 18, 74, 17 }, true },
    { "AM Phase", { 90, 38, 74, 17 }, true },
    { "Knee", { 180, 18, 74, 17 }, true },
    { "Log glide", { 10, 39, 14, 14 }, false },
    { "Ext ducking side chain", { 180, 39, 14, 14 }, false },
    { "Rectify side chain", { 90, 59, 14, 14 }, false },
    { "Mono input", { 180, 59, 14, 14 }, false },
} };

inline constexpr std::array<Caption, 10> captions { {
    { "Oversampling", "OVERSAMPLING", Side::right, 4.5f },
    { "Interpolation quality", "INTERP.", Side::right, 4.5f },
    { "Glide smoothing", "SMOOTH", Side::right, 4.5f },
    { "Stair steps", "STEPS", Side::right, 4.5f },
    { "AM Phase", "AM PHASE", Side::right, 4.5f },
    { "Knee", "KNEE", Side::right, 4.5f },
    { "Log glide", "LOG GLIDE", Side::right, 4.0f },
    { "Ext ducking side chain", "EXT SC", Side::right, 4.0f },
    { "Rectify side chain", "RECTIFY", Side::right, 4.0f },
    { "Mono input", "MONO", Side::right, 4.0f },
} };

// Narrowed letters: each switch caption must fit under the empty label that carries the switch's
// help text (24..86 for "Log glide"), and the right-hand captions must end where the drawing's
// content ends (x = 236, see placementArea).
inline constexpr float captionHeight = 13.0f; // capitals about 8.1 px
inline constexpr float captionKerning = 0.0f;
inline constexpr float captionWidthScale = 0.84f;
} // namespace Extras
} // namespace ArtworkLayout

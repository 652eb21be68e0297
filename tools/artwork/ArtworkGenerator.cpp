/*
 * Draws three SVG artworks (the main panel, the menu bar and the extras) from the layout tables.
 * All text is turned into outline paths using two fonts loaded from files, so the SVG needs no
 * fonts. If either font is missing, each drawing stays empty. The main panel places its texts
 * first; the wires between knobs are then routed around the other components and the text boxes,
 * and the frame lines are broken around texts, lamps and wire crossings. Elements are written in
 * painting order, later ones over earlier ones. Each Drawing returns its SVG together with the
 * placed text boxes and wire pieces.
 */
#include "tools/artwork/ArtworkGenerator.h"

#include "gui/ArtworkLayout.h"
#include "gui/EditorLayout.h"

#include <cmath>

namespace ArtworkGenerator
{
namespace
{
using juce::MathConstants;
using Rect = juce::Rectangle<float>;

Rect toRect (EditorLayout::Bounds b)
{
    return { (float) b.x, (float) b.y, (float) b.w, (float) b.h };
}

//==============================================================================
// Fonts, loaded once from Debian's font files.

juce::Typeface::Ptr loadTypeface (const char* file)
{
    juce::MemoryBlock data;
    // A missing or empty file gives nullptr, which makes fontsAvailable false.
    if (! juce::File (file).loadFileAsData (data) || data.getSize() == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

struct Typefaces
{
    juce::Typeface::Ptr regular = loadTypeface (ArtworkLayout::regularFontFile);
    juce::Typeface::Ptr bold = loadTypeface (ArtworkLayout::boldFontFile);
};

const Typefaces& typefaces()
{
    // Loaded on first use and kept for the process, a failed load included: a font that is missing
    // on the first call stays missing.
    static const Typefaces t;
    return t;
}

bool fontsAvailable()
{
    return typefaces().regular != nullptr && typefaces().bold != nullptr;
}

// A line of text as outlines with its baseline at y = 0, starting at x = 0.
struct TextShape
{
    juce::Path path;
    Rect box;        // ink, with the capitals' height as its vertical extent at least
    float capHeight; // height of a capital above the baseline
};

TextShape makeText (const juce::String& text, bool bold, float height, float kerning, float horizontalScale = 1.0f)
{
    // Needs both fonts; makeDrawing checks them before any draw function can get here.
    juce::Font font (bold ? typefaces().bold : typefaces().regular);
    font.setHeight (height);
    font.setExtraKerningFactor (kerning);
    font.setHorizontalScale (horizontalScale);

    auto outline = [&font] (const juce::String& s)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, s, 0.0f, 0.0f);
        juce::Path p;
        glyphs.createPath (p);
        return p;
    };

    TextShape shape;
    shape.path = outline (text);
    // y grows downward with the baseline at 0, so the top of "H" is negative, e.g. -9.1 gives a
    // capHeight of 9.1.
    shape.capHeight = -outline ("H").getBounds().getY();
    auto ink = shape.path.getBounds();
    // The union keeps the box at least cap-height tall even for lowercase-only text, and
    // descenders still extend it below the baseline.
    shape.box = Rect (ink.getX(), -shape.capHeight, ink.getWidth(), shape.capHeight).getUnion (ink);
    return shape;
}

//==============================================================================
// SVG output.

juce::String number (float v)
{
    // Two decimals with trailing zeros and the dot dropped: 12.50 gives "12.5" and 3.00 gives "3".
    // -0.004 rounds to -0.0, which equals 0.0, so it prints "0", not "-0".
    auto rounded = std::round ((double) v * 100.0) / 100.0;
    if (rounded == 0.0)
        return "0";
    auto s = juce::String (rounded, 2);
    while (s.containsChar ('.') && (s.endsWithChar ('0') || s.endsWithChar ('.')))
        s = s.dropLastCharacters (1);
    return s;
}

// Absolute SVG commands (M, L, Q, C, Z), with numbers separated by spaces.
juce::String pathData (const juce::Path& path)
{
    juce::String d;
    auto pt = [] (float x, float y) { return number (x) + " " + number (y); };

    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: d << "M" << pt (it.x1, it.y1); break;
            case juce::Path::Iterator::lineTo: d << "L" << pt (it.x1, it.y1); break;
            case juce::Path::Iterator::quadraticTo: d << "Q" << pt (it.x1, it.y1) << " " << pt (it.x2, it.y2); break;
            case juce::Path::Iterator::cubicTo:
                d << "C" << pt (it.x1, it.y1) << " " << pt (it.x2, it.y2) << " " << pt (it.x3, it.y3);
                break;
            case juce::Path::Iterator::closePath: d << "Z"; break;
            default: break;
        }
    }
    return d;
}

class SvgWriter
{
public:
    void fill (const juce::Path& path, const char* colour)
    {
        // Empty paths produce no element, so a drawing with nothing of a kind leaves no stray
        // <path/>.
        if (! path.isEmpty())
            body << "<path fill=\"" << colour << "\" d=\"" << pathData (path) << "\"/>\n";
    }

    void stroke (const juce::Path& path, const char* colour, float width)
    {
        if (! path.isEmpty())
            body << "<path fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"" << number (width) << "\" d=\""
                 << pathData (path) << "\"/>\n";
    }

    // The viewBox matches width and height, so one SVG unit is one pixel.
    juce::String document (int width, int height) const
    {
        juce::String s;
        s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << width << "\" height=\"" << height
          << "\" viewBox=\"0 0 " << width << " " << height << "\">\n"
          << body << "</svg>\n";
        return s;
    }

private:
    juce::String body;
};

// Texts are collected per colour and written as one path each.
struct TextLayer
{
    juce::Path path;
    // One box per text, moved by the same offset as its outline. They serve as wire obstacles and
    // break areas, and they become Drawing::texts.
    std::vector<PlacedText> placed;

    void add (const TextShape& shape, float dx, float dy, const juce::String& owner, const juce::String& text, bool title)
    {
        // Copied so that the shape can be placed again elsewhere.
        auto p = shape.path;
        p.applyTransform (juce::AffineTransform::translation (dx, dy));
        path.addPath (p);
        placed.push_back ({ owner, text, shape.box.translated (dx, dy), title });
    }
};

// Positions a caption beside a control; baselines and left edges fall on whole pixels.
void placeCaption (TextLayer& layer, const TextShape& shape, Rect control, ArtworkLayout::Side side, float gap,
                   const juce::String& owner, const juce::String& text)
{
    const auto ink = shape.box;
    float dx = 0, dy = 0;
    switch (side)
    {
        case ArtworkLayout::Side::below:
            dx = std::round (control.getCentreX() - ink.getCentreX());
            // The baseline sits capHeight below "gap" under the control, so the tops of the
            // capitals are exactly gap below it.
            dy = std::round (control.getBottom() + gap + shape.capHeight);
            break;
        case ArtworkLayout::Side::right:
            dx = std::round (control.getRight() + gap - ink.getX());
            // The baseline is half a capital below the control's centre, which centres the
            // capitals: e.g. centre y 100 and capHeight 8 give baseline 104, with capitals
            // spanning 96..104.
            dy = std::round (control.getCentreY() + shape.capHeight * 0.5f);
            break;
        case ArtworkLayout::Side::left:
            // The right edge of the ink ends gap before the control's left edge.
            dx = std::round (control.getX() - gap - ink.getRight());
            dy = std::round (control.getCentreY() + shape.capHeight * 0.5f);
            break;
    }
    layer.add (shape, dx, dy, owner, text, false);
}

// Every drawing needs the fonts for its texts: without them it stays empty.
Drawing makeDrawing (int width, int height, void (*draw) (Drawing&, SvgWriter&))
{
    Drawing drawing;
    if (! fontsAvailable())
        return drawing;

    SvgWriter svg;
    draw (drawing, svg);
    // svg is set only when the fonts exist, so an empty svg means the fonts were missing.
    drawing.svg = svg.document (width, height);
    return drawing;
}

//==============================================================================
// Main panel geometry.

const EditorLayout::KnobSpec* findKnob (const juce::String& name)
{
    // The first knob with that name, or nullptr if none has it.
    for (auto& k : EditorLayout::knobs)
        if (name == k.name)
            return &k;
    return nullptr;
}

Disc discOf (const EditorLayout::KnobSpec& k)
{
    return knobDisc (k.bounds.x, k.bounds.y, k.bounds.w, k.bounds.h);
}

Rect discBox (const Disc& d)
{
    return { d.centre.x - d.radius, d.centre.y - d.radius, 2 * d.radius, 2 * d.radius };
}

// Subtracts intervals from [a, b]; returns what is left, pieces shorter than minLength dropped.
std::vector<juce::Range<float>> subtract (juce::Range<float> whole, std::vector<juce::Range<float>> holes, float minLength)
{
    // Sorted by start so that one cursor can walk left to right. Overlapping holes merge through
    // jmax. E.g. whole [0, 100] with holes [10, 20], [15, 30], [95, 120] leaves [0, 10] and [30,
    // 95].
    std::sort (holes.begin(), holes.end(), [] (auto x, auto y) { return x.getStart() < y.getStart(); });
    std::vector<juce::Range<float>> result;
    float start = whole.getStart();
    for (auto h : holes)
    {
        // Holes that are wholly behind the cursor or past the end do not cut anything.
        if (h.getEnd() <= start || h.getStart() >= whole.getEnd())
            continue;
        if (h.getStart() > start)
            result.push_back ({ start, h.getStart() });
        start = juce::jmax (start, h.getEnd());
    }
    if (start < whole.getEnd())
        result.push_back ({ start, whole.getEnd() });
    result.erase (std::remove_if (result.begin(), result.end(), [minLength] (auto r) { return r.getLength() < minLength; }),
                  result.end());
    return result;
}

// Everything a wire must not run over, apart from its own two knobs.
std::vector<Rect> wireObstacles (const EditorLayout::KnobSpec& a, const EditorLayout::KnobSpec& b,
                                 const std::vector<PlacedText>& texts)
{
    // Knobs are told apart by their bounds, so any knob sharing bounds with a or b is also left
    // out.
    auto sameBounds = [] (EditorLayout::Bounds x, EditorLayout::Bounds y)
    { return x.x == y.x && x.y == y.y && x.w == y.w && x.h == y.h; };

    std::vector<Rect> obstacles;
    for (auto& k : EditorLayout::knobs)
        if (! sameBounds (k.bounds, a.bounds) && ! sameBounds (k.bounds, b.bounds))
            obstacles.push_back (discBox (discOf (k)));
    for (auto& button : EditorLayout::buttons)
        obstacles.push_back (toRect (button.bounds));
    for (auto& d : EditorLayout::displays)
    {
        const juce::String name (d.name);
        // Gauges are transparent dials (wires cross their open bottoms); a meter is a ring around
        // a knob that a wire may run under.
        if (! name.endsWith ("gauge") && ! name.endsWith ("meter") && name != "Menu bar" && name != "Program description")
            obstacles.push_back (toRect (d.bounds));
    }
    for (auto& t : texts)
        obstacles.push_back (t.box);
    // Grown on every side, so wires keep wireClearance from every obstacle, including text boxes.
    for (auto& r : obstacles)
        r = r.expanded (ArtworkLayout::Main::wireClearance);
    return obstacles;
}

// The pieces of a horizontal wire between two discs, at the height of the first, that keep clear
// of the obstacles. The wire reaches one pixel under each disc, so it meets the knob's rim.
std::vector<juce::Line<float>> horizontalWire (const Disc& da, const Disc& db, const std::vector<Rect>& obstacles)
{
    // Only the first disc's height is used; if the second disc sits at another height, the wire
    // still runs at this one.
    const float y = da.centre.y;
    auto left = da.centre.x < db.centre.x ? da : db;
    auto right = da.centre.x < db.centre.x ? db : da;
    // E.g. discs centred at x 100 and 300, each with radius 20, give the span 119..281.
    juce::Range<float> span (left.centre.x + left.radius - 1, right.centre.x - right.radius + 1);
    std::vector<juce::Range<float>> holes;
    for (auto& r : obstacles)
        if (r.getY() <= y && y <= r.getBottom())
            holes.push_back ({ r.getX(), r.getRight() });
    std::vector<juce::Line<float>> pieces;
    // Pieces under 2 px are dropped, so no tiny stubs are left between close obstacles.
    for (auto piece : subtract (span, holes, 2.0f))
        pieces.push_back ({ piece.getStart(), y, piece.getEnd(), y });
    return pieces;
}

std::vector<juce::Line<float>> routeWire (const ArtworkLayout::Main::Wire& wire, const std::vector<PlacedText>& texts)
{
    auto* a = findKnob (wire.from);
    auto* b = findKnob (wire.to);
    jassert (a != nullptr && b != nullptr);
    // In a release build, unknown knob names give no wire instead of stopping.
    if (a == nullptr || b == nullptr)
        return {};

    auto da = discOf (*a), db = discOf (*b);
    auto obstacles = wireObstacles (*a, *b, texts);
    // Vertical only when the vertical distance is strictly larger; a tie counts as horizontal.
    const bool vertical = std::abs (da.centre.x - db.centre.x) < std::abs (da.centre.y - db.centre.y);
    if (! vertical)
        return horizontalWire (da, db, obstacles);

    // A vertical wire is a horizontal one with x and y swapped (exact: only the roles change).
    auto swap = [] (juce::Point<float> p) { return juce::Point<float> (p.y, p.x); };
    for (auto& r : obstacles)
        r = { r.getY(), r.getX(), r.getHeight(), r.getWidth() };
    // After the swap, the wire runs at the first knob's original x.
    auto pieces = horizontalWire ({ swap (da.centre), da.radius }, { swap (db.centre), db.radius }, obstacles);
    for (auto& piece : pieces)
        piece = { swap (piece.getStart()), swap (piece.getEnd()) };
    return pieces;
}

} // namespace

//==============================================================================

Disc knobDisc (int x, int y, int w, int h)
{
    // Enlarged area (x - 3, y - 2, w + 6, h + 40); r = min(W, H) / 2 - 2.5, disc at the top.
    const float W = (float) w + 6.0f, H = (float) h + 40.0f;
    // E.g. w 60, h 60: W 66, H 100, r = 33 - 2.5 = 30.5.
    const float r = juce::jmin (W, H) * 0.5f - 2.5f;
    const float ax = (float) x - 3.0f, ay = (float) y - 2.0f;
    // Taller areas put the disc at the top, and wider ones put it at the left, 1.25 in from the
    // edge. For the example above, H > W gives the centre (x + 30, y + 29.75).
    juce::Point<float> c =
        H > W ? juce::Point<float> (ax + W * 0.5f, ay + 1.25f + r) : juce::Point<float> (ax + 1.25f + r, ay + H * 0.5f);
    return { c, r };
}

juce::Rectangle<float> mainComponentBounds (const juce::String& name)
{
    // Knobs are searched, then buttons, then displays, and the first match wins. If nothing
    // matches, the result is an empty rectangle at the origin.
    for (auto& k : EditorLayout::knobs)
        if (name == k.name)
            return toRect (k.bounds);
    for (auto& b : EditorLayout::buttons)
        if (name == b.name)
            return toRect (b.bounds);
    for (auto& d : EditorLayout::displays)
        if (name == d.name)
            return toRect (d.bounds);
    return {};
}

juce::Point<float> gaugeCentre (const juce::String& knobName)
{
    // The gauges' dial centres inside their 232 x 208 components.
    if (knobName == "Dry Wet")
        return mainComponentBounds ("DryWet gauge").getPosition() + juce::Point<float> (116.0f, 119.0f);
    if (knobName == "Feedback")
        return mainComponentBounds ("Feedback gauge").getPosition() + juce::Point<float> (116.0f, 118.5f);
    // Any name other than the first two gets the Time gauge.
    return mainComponentBounds ("Time gauge").getPosition() + juce::Point<float> (116.0f, 118.5f);
}

//==============================================================================

namespace
{
// SVG paints later elements over earlier ones. Here that means plate, frames, scales, breaks,
// wires, titles, captions, so the breaks hide frame lines but not the wires or texts drawn after
// them.
void drawMainPanel (Drawing& drawing, SvgWriter& svg)
{
    namespace M = ArtworkLayout::Main;

    // Texts first: the wires and the frame lines are broken around them.
    TextLayer captions, titles;
    for (auto& c : M::captions)
    {
        auto shape = makeText (juce::CharPointer_UTF8 (c.text), true, M::captionHeight, M::captionKerning);
        placeCaption (captions, shape, mainComponentBounds (c.component), c.side, c.gap, c.component,
                      juce::CharPointer_UTF8 (c.text));
    }
    for (auto& t : M::titles)
    {
        // The wordmark goes into the captions layer, so it is filled in the caption colour, with
        // its own kerning of 0.3.
        const bool wordmark = t.style == ArtworkLayout::Main::TitleStyle::wordmark;
        auto shape = makeText (t.text, true, wordmark ? M::wordmarkHeight : M::titleHeight, wordmark ? 0.3f : M::titleKerning);
        // Titles are centred on (t.x, t.y): the box horizontally, the capitals vertically.
        const float dx = std::round (t.x - shape.box.getCentreX());
        const float dy = std::round (t.y + shape.capHeight * 0.5f);
        (wordmark ? captions : titles).add (shape, dx, dy, {}, t.text, true);
    }

    std::vector<PlacedText> allTexts = captions.placed;
    allTexts.insert (allTexts.end(), titles.placed.begin(), titles.placed.end());

    for (auto& w : M::wires)
        for (auto& piece : routeWire (w, allTexts))
            drawing.wires.push_back (piece);

    // Plate: the drawing's content spans exactly the placement area's height, centred in it.
    juce::Path plate;
    plate.addRectangle (toRect (M::plate));
    svg.fill (plate, ArtworkLayout::background);

    // Frames on half pixels so that the 1 px lines fall on one row of pixels.
    juce::Path frames;
    for (auto& band : M::bands)
    {
        // Half-pixel offset and a 1 px trim on the right and bottom. E.g. a band at x 10, width
        // 100, strokes at 10.5 and 109.5, which covers pixel columns 10 and 109, the band's own
        // edges.
        auto r = toRect (band.bounds).translated (0.5f, 0.5f).withTrimmedRight (1.0f).withTrimmedBottom (1.0f);
        frames.addRoundedRectangle (r, M::cornerRadius);
        // Every divider x is drawn through every band.
        for (auto x : M::columnDividers)
        {
            frames.startNewSubPath (x + 0.5f, r.getY());
            frames.lineTo (x + 0.5f, r.getBottom());
        }
    }
    frames.startNewSubPath (M::outputRule.x0 + 0.5f, M::outputRule.y + 0.5f);
    frames.lineTo (M::outputRule.x1 - 0.5f, M::outputRule.y + 0.5f);

    juce::Path display;
    display.addRoundedRectangle (toRect (M::displayWindow).translated (0.5f, 0.5f), 4.0f);
    frames.addPath (display);
    svg.stroke (frames, ArtworkLayout::frameColour, 1.0f);

    // Printed scales around the big knobs, on the gauges' tick base radii.
    juce::Path scaleArcs, scaleRungs;
    // JUCE measures arc angles clockwise from 12 o'clock, so 1.25π to 2.75π is a 270° scale that
    // is open at the bottom.
    const float a0 = 1.25f * MathConstants<float>::pi, a1 = 2.75f * MathConstants<float>::pi;
    for (auto* name : M::bigKnobs)
    {
        auto c = gaugeCentre (name);
        for (auto r : { M::scaleInnerRadius, M::scaleOuterRadius })
            scaleArcs.addCentredArc (c.x, c.y, r, r, 0.0f, a0, a1, true);
        for (int i = 0; i < M::scaleRungs; ++i)
        {
            // The minus halfPi converts to the cos/sin convention with y pointing down. E.g. the
            // first rung's angle 0.75π points down-left, where the arc starts. scaleRungs must be
            // at least 2, because the divisor is scaleRungs - 1.
            const float a = a0 + (a1 - a0) * (float) i / (float) (M::scaleRungs - 1) - MathConstants<float>::halfPi;
            auto dir = juce::Point<float> (std::cos (a), std::sin (a));
            scaleRungs.startNewSubPath (c + dir * M::scaleInnerRadius);
            scaleRungs.lineTo (c + dir * M::scaleOuterRadius);
        }
    }
    // Rungs take the frame colour and arcs the caption colour.
    svg.stroke (scaleRungs, ArtworkLayout::frameColour, 0.8f);
    svg.stroke (scaleArcs, ArtworkLayout::captionColour, 0.8f);

    // Breaks in the frame lines: around titles, around the lamps set into the lines, and where a
    // wire passes through a line.
    juce::Path breaks;
    std::vector<float> lineYs;
    for (auto& band : M::bands)
    {
        // The same half-pixel rows on which the band frames are stroked.
        lineYs.push_back ((float) band.bounds.y + 0.5f);
        lineYs.push_back ((float) (band.bounds.y + band.bounds.h) - 0.5f);
    }
    lineYs.push_back (M::outputRule.y + 0.5f);

    auto onALine = [&lineYs] (Rect r)
    {
        for (auto y : lineYs)
            if (r.getY() <= y && y <= r.getBottom())
                return true;
        return false;
    };
    for (auto& t : allTexts)
        if (onALine (t.box))
            breaks.addRectangle (t.box.expanded (6.0f, 2.0f));
    for (auto* name : M::inLineComponents)
        breaks.addRectangle (mainComponentBounds (name).expanded (4.0f, 0.0f));
    // Only vertical wires cut lines: an 8 × 4 gap centred on the wire at each line strictly
    // between its ends. Horizontal wires never break a line.
    for (auto& w : drawing.wires)
        if (w.isVertical())
            for (auto y : lineYs)
                if (juce::jmin (w.getStartY(), w.getEndY()) < y && y < juce::jmax (w.getStartY(), w.getEndY()))
                    breaks.addRectangle (w.getStartX() - 4.0f, y - 2.0f, 8.0f, 4.0f);
    // The gaps are painted in the background colour, which erases the frame and scale lines under
    // them.
    svg.fill (breaks, ArtworkLayout::background);

    juce::Path wirePath;
    for (auto& w : drawing.wires)
    {
        wirePath.startNewSubPath (w.getStart());
        wirePath.lineTo (w.getEnd());
    }
    svg.stroke (wirePath, ArtworkLayout::frameColour, M::wireWidth);

    svg.fill (titles.path, ArtworkLayout::titleColour);
    svg.fill (captions.path, ArtworkLayout::captionColour);

    // Captions first, then titles, the same list the wires were routed around.
    drawing.texts = allTexts;
}

void drawMenuBar (Drawing& drawing, SvgWriter& svg)
{
    namespace B = ArtworkLayout::MenuBar;
    juce::Path lines;
    // On half pixels, so the 1 px border lies on the outermost pixel rows and columns.
    lines.addRectangle (0.5f, 0.5f, (float) B::width - 1.0f, (float) B::height - 1.0f);
    for (auto& cell : B::cells)
        if (cell.bounds.x > 0)
        {
            lines.startNewSubPath ((float) cell.bounds.x, 1.0f);
            lines.lineTo ((float) cell.bounds.x, (float) B::height - 1.0f);
        }
    svg.stroke (lines, ArtworkLayout::captionColour, 1.0f);

    TextLayer texts;
    juce::Path symbols, outlines;
    for (auto& cell : B::cells)
    {
        auto r = toRect (cell.bounds);
        auto c = r.getCentre();
        switch (cell.symbol)
        {
            case B::Symbol::text:
            {
                auto shape = makeText (cell.text, true, B::captionHeight, B::captionKerning);
                texts.add (shape, std::round (c.x - shape.box.getCentreX()), std::round (c.y + shape.capHeight * 0.5f),
                           cell.component, cell.text, false);
                break;
            }
            case B::Symbol::previous:
            case B::Symbol::next:
            {
                // s mirrors the triangle: the tip is 5 px toward the pointing side and the 11 px
                // base is 4 px behind the centre, so next points right and previous points left.
                const float s = cell.symbol == B::Symbol::next ? 1.0f : -1.0f;
                symbols.addTriangle (c.x + s * 5.0f, c.y, c.x - s * 4.0f, c.y - 5.5f, c.x - s * 4.0f, c.y + 5.5f);
                // Symbols get an entry with empty text whose 10 × 11 box covers the triangle, so
                // callers find their position by component.
                texts.placed.push_back ({ cell.component, {}, { c.x - 5.0f, c.y - 5.5f, 10.0f, 11.0f }, false });
                break;
            }
            case B::Symbol::warning:
            {
                juce::Path triangle;
                triangle.addTriangle (c.x, c.y - 8.5f, c.x + 9.5f, c.y + 8.0f, c.x - 9.5f, c.y + 8.0f);
                outlines.addPath (triangle);
                // An exclamation mark made of a rounded bar and a dot, filled inside the stroked
                // triangle.
                symbols.addRoundedRectangle (c.x - 0.9f, c.y - 3.5f, 1.8f, 7.0f, 0.9f);
                symbols.addEllipse (c.x - 1.0f, c.y + 4.6f, 2.0f, 2.0f);
                texts.placed.push_back ({ cell.component, {}, triangle.getBounds(), false });
                break;
            }
            case B::Symbol::help:
            {
                juce::Path ring;
                ring.addEllipse (c.x - 7.5f, c.y - 7.5f, 15.0f, 15.0f);
                outlines.addPath (ring);
                auto shape = makeText (cell.text, true, 13.0f, 0.0f);
                // Only the vertical offset is rounded here. The entry is then changed to report
                // the component and the ring's bounds instead of the glyph's ink.
                texts.add (shape, c.x - shape.box.getCentreX(), std::round (c.y + shape.capHeight * 0.5f), {}, cell.text, false);
                texts.placed.back().owner = cell.component;
                texts.placed.back().box = ring.getBounds();
                break;
            }
            case B::Symbol::none: break;
        }
    }
    svg.stroke (outlines, ArtworkLayout::captionColour, 1.2f);
    // Text outlines join the symbols in a single filled path.
    symbols.addPath (texts.path);
    svg.fill (symbols, ArtworkLayout::captionColour);

    drawing.texts = texts.placed;
}

void drawExtras (Drawing& drawing, SvgWriter& svg)
{
    namespace E = ArtworkLayout::Extras;
    juce::Path plate;
    plate.addRectangle (toRect (E::plate));
    svg.fill (plate, ArtworkLayout::background);

    TextLayer texts;
    for (auto& c : E::captions)
    {
        Rect control;
        for (auto& k : E::controls)
            if (juce::String (k.component) == c.component)
                control = k.knob ? Rect ((float) k.bounds.x + 1.25f, (float) k.bounds.y + 2.5f, 12.0f, 12.0f) : toRect (k.bounds);
        auto shape = makeText (c.text, true, E::captionHeight, E::captionKerning, E::captionWidthScale);
        placeCaption (texts, shape, control, c.side, c.gap, c.component, c.text);
    }
    svg.fill (texts.path, ArtworkLayout::captionColour);

    drawing.texts = texts.placed;
}
} // namespace

Drawing makeMainPanel()
{
    // Returns an empty Drawing when the fonts are missing, as do makeMenuBar and makeExtras.
    return makeDrawing (ArtworkLayout::Main::width, ArtworkLayout::Main::height, drawMainPanel);
}

Drawing makeMenuBar()
{
    return makeDrawing (ArtworkLayout::MenuBar::width, ArtworkLayout::MenuBar::height, drawMenuBar);
}

Drawing makeExtras()
{
    return makeDrawing (ArtworkLayout::Extras::width, ArtworkLayout::Extras::height, drawExtras);
}
} // namespace ArtworkGenerator

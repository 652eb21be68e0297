// The editor's background drawings: the committed files are what the generator writes from the
// layout tables today; JUCE parses them and places them without scaling; they hold only paths
// in the panel's greys; and every printed caption sits beside its control, clear of the others.

#include "gui/ArtworkLayout.h"
#include "gui/EditorLayout.h"
#include "tools/artwork/ArtworkGenerator.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <set>

namespace
{
using Rect = juce::Rectangle<float>;
using ArtworkGenerator::Drawing;

// Integer layout bounds as float rectangles, so they compare with text boxes and drawable bounds.
Rect toRect (EditorLayout::Bounds b)
{
    return { (float) b.x, (float) b.y, (float) b.w, (float) b.h };
}

// Distance between two rectangles (0 when they touch or overlap).
float gapBetween (Rect a, Rect b)
{
    // Each axis gap is positive only when one box lies wholly beyond the other. For example, with
    // a at x 0 to 10 and b starting at 13, dx = 3; with dy = 4 the result is 5, the distance
    // between their nearest corners.
    const float dx = juce::jmax (0.0f, juce::jmax (a.getX() - b.getRight(), b.getX() - a.getRight()));
    const float dy = juce::jmax (0.0f, juce::jmax (a.getY() - b.getBottom(), b.getY() - a.getBottom()));
    return std::hypot (dx, dy);
}

bool overlap (Rect a, Rect b)
{
    // The comparisons are strict, so boxes that only share an edge do not overlap and a caption
    // may touch its control.
    return a.getX() < b.getRight() && b.getX() < a.getRight() && a.getY() < b.getBottom() && b.getY() < a.getBottom();
}

// One drawing under test: the generator that makes it, the resources file it must equal, the size
// its SVG must declare, and the area a panel places it in.
struct Case
{
    const char* name;
    std::function<Drawing()> make;
    const char* fileName;
    int width, height;
    EditorLayout::Bounds placementArea;
};

// googletest finds this through argument lookup and prints the case's name in failure messages and
// parameter listings.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Built once, as a function-local static, and read by INSTANTIATE_TEST_SUITE_P when the tests are
// registered.
const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "Main", ArtworkGenerator::makeMainPanel, ArtworkGenerator::mainFileName, 1060, 520,
          ArtworkLayout::Main::placementArea },
        { "MenuBar", ArtworkGenerator::makeMenuBar, ArtworkGenerator::menuBarFileName, 1060, 30,
          ArtworkLayout::MenuBar::placementArea },
        { "Extras", ArtworkGenerator::makeExtras, ArtworkGenerator::extrasFileName, 240, 80,
          ArtworkLayout::Extras::placementArea },
    };
    return all;
}

const Drawing& drawingFor (const Case& c)
{
    // Each drawing is generated at most once per run, keyed by case name, although all four
    // parameterised tests ask for it. References stay valid because std::map does not move its
    // elements when others are inserted.
    static std::map<std::string, Drawing> made;
    auto it = made.find (c.name);
    if (it == made.end())
        it = made.emplace (c.name, c.make()).first;
    return it->second;
}

class ArtworkFile : public ::testing::TestWithParam<Case>
{
};

TEST_P (ArtworkFile, CommittedFileIsWhatTheGeneratorWritesNow)
{
    const auto& drawing = drawingFor (GetParam());
    // An empty svg is reported as missing fonts, and the assertion ends the test before the file
    // comparison.
    ASSERT_TRUE (drawing.svg.isNotEmpty()) << "fonts of fonts-dejavu-core missing";
    auto file = juce::File (GW_SOURCE_DIR).getChildFile ("resources").getChildFile (GetParam().fileName);
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    // Whole-text equality: a difference in any byte, whitespace included, fails, and the message
    // gives the command that regenerates the files.
    EXPECT_TRUE (file.loadFileAsString() == drawing.svg)
        << file.getFileName() << " is stale: run `cmake --build build --target gw_artwork` and commit resources/";
}

TEST_P (ArtworkFile, ParsesAndIsDrawnUnscaledAndUnmoved)
{
    const auto& c = GetParam();
    auto xml = juce::parseXML (drawingFor (c).svg);
    ASSERT_NE (xml, nullptr);
    // width, height and viewBox must all state the case's size, so one SVG unit is one pixel.
    EXPECT_EQ (xml->getStringAttribute ("width"), juce::String (c.width));
    EXPECT_EQ (xml->getStringAttribute ("height"), juce::String (c.height));
    EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 " + juce::String (c.width) + " " + juce::String (c.height));

    auto drawable = juce::Drawable::createFromSVG (*xml);
    ASSERT_NE (drawable, nullptr);
    // The panels draw the drawing within their area, centred and only reduced in size; JUCE fits
    // the bounds of the drawing's content (not its viewBox) into that area.
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid
                                                     | juce::RectanglePlacement::onlyReduceInSize);
    // Scale 1 with no shear means the content is no larger than the area. Zero translation means
    // its centre already matches the area's, so the panel draws it as it is.
    const auto t = placement.getTransformToFit (drawable->getDrawableBounds(), toRect (c.placementArea));
    EXPECT_NEAR (t.mat00, 1.0f, 1e-5f);
    EXPECT_NEAR (t.mat11, 1.0f, 1e-5f);
    EXPECT_NEAR (t.mat01, 0.0f, 1e-5f);
    EXPECT_NEAR (t.mat10, 0.0f, 1e-5f);
    // The translation allows 1e-3 px. On failure the content bounds are printed, showing how far
    // they sit from the placement area.
    EXPECT_NEAR (t.mat02, 0.0f, 1e-3f) << drawable->getDrawableBounds().toString();
    EXPECT_NEAR (t.mat12, 0.0f, 1e-3f) << drawable->getDrawableBounds().toString();
}

TEST_P (ArtworkFile, HoldsOnlyPathsInThePanelGreys)
{
    auto xml = juce::parseXML (drawingFor (GetParam()).svg);
    ASSERT_NE (xml, nullptr);
    // Colours are upper-cased before lookup, so "#8c8c8c" passes as well.
    const std::set<juce::String> palette { "#8C8C8C", "#E5E5E5", "#595959", "#191919" };
    int paths = 0;
    for (auto* e : xml->getChildIterator())
    {
        // Only the root's direct children are iterated. Each must be a path or line with no
        // children of its own.
        EXPECT_TRUE (e->hasTagName ("path") || e->hasTagName ("line")) << e->getTagName();
        for (auto* attribute : { "fill", "stroke" })
        {
            // A missing fill or stroke counts as "none".
            auto colour = e->getStringAttribute (attribute, "none");
            EXPECT_TRUE (colour == "none" || palette.count (colour.toUpperCase()) == 1) << colour;
        }
        // Any of these could change a shape's colour or position outside fill, stroke and its
        // coordinates, so all are refused.
        EXPECT_FALSE (e->hasAttribute ("opacity") || e->hasAttribute ("style") || e->hasAttribute ("transform"));
        EXPECT_EQ (e->getNumChildElements(), 0);
        ++paths;
    }
    EXPECT_GT (paths, 0);
    const auto text = drawingFor (GetParam()).svg;
    // A plain search over the text finds these elements at any depth, including ones nested inside
    // others.
    EXPECT_FALSE (text.contains ("<text") || text.contains ("<image") || text.contains ("<use"));
}

TEST_P (ArtworkFile, CapitalsOfEveryPrintedWordAreAtLeast8PxHigh)
{
    // Boxes of the ink from the capitals' top to the baseline (letters with descenders reach
    // below it): the readable size at 100 %.
    int words = 0;
    // Only entries with at least one capital A to Z are measured. At least one must exist, so the
    // test cannot pass on an empty list.
    for (const auto& t : drawingFor (GetParam()).texts)
        if (t.text.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        {
            EXPECT_GE (t.box.getHeight(), 8.0f) << t.text;
            ++words;
        }
    EXPECT_GT (words, 0);
}

// Parameter names come from Case::name, giving for example
// Artwork/ArtworkFile.ParsesAndIsDrawnUnscaledAndUnmoved/Main.
INSTANTIATE_TEST_SUITE_P (Artwork, ArtworkFile, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

//==============================================================================
// Main panel

const EditorLayout::KnobSpec* knob (const juce::String& name)
{
    // Linear search by displayed name. Null both fails the wire check and marks an area that is
    // not a knob.
    for (auto& k : EditorLayout::knobs)
        if (name == k.name)
            return &k;
    return nullptr;
}

bool isBigKnob (const EditorLayout::KnobSpec& k)
{
    // Big knobs are told apart by width alone: more than 100 px.
    return k.bounds.w > 100;
}

// What a caption may not cover: every control and display except the transparent gauges
// (checked separately) and the knobs' hover value boxes (they cover captions for a moment).
std::vector<std::pair<juce::String, Rect>> mainOccupiedAreas()
{
    std::vector<std::pair<juce::String, Rect>> areas;
    for (auto& k : EditorLayout::knobs)
    {
        // A knob occupies only the square around its disc, not its whole bounds, so a caption may
        // sit in a corner of the bounds outside the disc.
        auto d = ArtworkGenerator::knobDisc (k.bounds.x, k.bounds.y, k.bounds.w, k.bounds.h);
        areas.push_back ({ k.name, Rect (d.centre.x - d.radius, d.centre.y - d.radius, 2 * d.radius, 2 * d.radius) });
    }
    for (auto& b : EditorLayout::buttons)
        areas.push_back ({ b.name, toRect (b.bounds) });
    // Displays named "...gauge" are left out here and checked with touchesGaugeDial instead.
    for (auto& d : EditorLayout::displays)
        if (! juce::String (d.name).endsWith ("gauge"))
            areas.push_back ({ d.name, toRect (d.bounds) });
    return areas;
}

// Whether any point of the box lies where a gauge prints its ticks and labels: radii 62 to 114
// around the dial centre, within the knob's sweep of 135 degrees either side of 12 o'clock.
bool touchesGaugeDial (Rect box, juce::Point<float> centre)
{
    // Samples the box on a 0.5 px grid, starting at its top-left corner, so even a box thinner
    // than the step has points tested.
    for (float x = box.getX(); x <= box.getRight(); x += 0.5f)
        for (float y = box.getY(); y <= box.getBottom(); y += 0.5f)
        {
            auto v = juce::Point<float> (x, y) - centre;
            const float r = v.getDistanceFromOrigin();
            const float angle = std::atan2 (v.x, -v.y); // clockwise from 12 o'clock
            // 0.75 pi is 135 degrees, and 0.05 rad widens the sweep a little at both ends. A point
            // 80 px straight right of the centre has angle pi/2 and counts; one 80 px straight
            // below has angle pi and does not.
            if (r >= 62.0f && r <= 114.0f && std::abs (angle) <= 0.75f * juce::MathConstants<float>::pi + 0.05f)
                return true;
        }
    return false;
}

TEST (ArtworkMain, EverySmallControlHasACaptionBesideIt)
{
    const auto& drawing = ArtworkGenerator::makeMainPanel();
    std::map<juce::String, Rect> captionOf;
    // Titles are skipped. Each owner keeps one box, so the count check below sees 1 for any
    // captioned owner.
    for (auto& t : drawing.texts)
        if (! t.title)
            captionOf[t.owner] = t.box;

    std::vector<juce::String> needCaptions;
    // Captions are required for small knobs visible at start, every button except "More settings",
    // and the two named LED displays.
    for (auto& k : EditorLayout::knobs)
        if (k.visibleAtStart && ! isBigKnob (k))
            needCaptions.push_back (k.name);
    for (auto& b : EditorLayout::buttons)
        if (juce::String (b.name) != "More settings")
            needCaptions.push_back (b.name);
    needCaptions.push_back ("LFO left led");
    needCaptions.push_back ("Output left led");
    for (auto& name : needCaptions)
        EXPECT_EQ (captionOf.count (name), 1u) << name;

    // Beside its own control: within 22 px, and nearer to it than to any other control.
    std::vector<std::pair<juce::String, Rect>> controls;
    // Meters, panels and a few named areas take no part in the nearness check. The rest are
    // measured by mainComponentBounds, not by the disc used for overlaps.
    for (auto& [name, area] : mainOccupiedAreas())
        if (! name.endsWith ("meter") && ! name.endsWith ("panel") && name != "Additional params" && name != "Menu bar"
            && name != "Program description")
            controls.push_back ({ name, ArtworkGenerator::mainComponentBounds (name) });

    for (auto& [owner, box] : captionOf)
    {
        const auto own = ArtworkGenerator::mainComponentBounds (owner);
        ASSERT_FALSE (own.isEmpty()) << owner;
        EXPECT_LE (gapBetween (box, own), 22.0f) << owner;
        for (auto& [name, area] : controls)
            if (gapBetween (area, own) > 0.0f)
            {
                EXPECT_LT (gapBetween (box, own), gapBetween (box, area)) << owner << " is nearer to " << name;
            }
        // A caption wholly below its control must be centred under it. Any other caption must be
        // level with it, within 1.5 px either way.
        if (box.getY() >= own.getBottom())
        {
            EXPECT_NEAR (box.getCentreX(), own.getCentreX(), 1.5f) << owner << " is not centred under its control";
        }
        else
        {
            EXPECT_NEAR (box.getCentreY(), own.getCentreY(), 1.5f) << owner << " is not level with its control";
        }
    }
}

TEST (ArtworkMain, TextsOverlapNeitherEachOtherNorControlsNorGaugeDials)
{
    const auto& drawing = ArtworkGenerator::makeMainPanel();
    const auto areas = mainOccupiedAreas();
    const auto& texts = drawing.texts;
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const auto box = texts[i].box;
        // The band from y 47 to 500 across the full 1060 px width.
        EXPECT_TRUE (Rect (0, 47, 1060, 453).contains (box)) << texts[i].text;
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE (overlap (box.expanded (2.0f), texts[j].box)) << texts[i].text << " / " << texts[j].text;
        for (auto& [name, area] : areas)
            EXPECT_FALSE (overlap (box, area)) << texts[i].text << " covers " << name;
        for (auto* big : ArtworkLayout::Main::bigKnobs)
            EXPECT_FALSE (touchesGaugeDial (box, ArtworkGenerator::gaugeCentre (big)))
                << texts[i].text << " lies in the dial of " << big;
    }
}

TEST (ArtworkMain, WiresConnectExactlyTheLinkedGroups)
{
    // The six linked groups (drivers and followers together), with the knobs that the panel's
    // activation logic ties to them: "Time unit" and "Glide" to the time group, "FX topology",
    // "Saturation type" and "Feedback" to the filter group.
    const std::vector<std::set<juce::String>> groups {
        { "Time (ms)", "Time delta", "Time unit", "Glide" },
        { "Mod amount", "AM amount", "LFO freq.", "Phase delta" },
        { "Mod amount", "LFO shape" },
        { "Ducking amount", "Ducking release", "Ducking threshold" },
        { "LPF freq.", "HPF freq.", "Saturation", "FX topology", "Saturation type", "Feedback" },
        { "Feedback", "X-Talk", "FX topology" },
    };

    std::map<juce::String, juce::String> parent;
    // A small union-find over knob names: a name with no entry, or its own parent, is a root, and
    // join hangs a's root under b's. After wires A-B and B-C, root ("A") is "C".
    std::function<juce::String (const juce::String&)> root = [&] (const juce::String& n) -> juce::String
    { return parent.count (n) == 0 || parent[n] == n ? n : root (parent[n]); };
    auto join = [&] (const juce::String& a, const juce::String& b) { parent[root (a)] = root (b); };

    for (auto& w : ArtworkLayout::Main::wires)
    {
        ASSERT_NE (knob (w.from), nullptr) << w.from;
        ASSERT_NE (knob (w.to), nullptr) << w.to;
        bool sameGroup = false;
        // A wire is accepted when one group holds both its ends. Groups that share a knob, such as
        // "Mod amount", end up in one tree, which the later check allows.
        for (auto& g : groups)
            sameGroup = sameGroup || (g.count (w.from) == 1 && g.count (w.to) == 1);
        EXPECT_TRUE (sameGroup) << w.from << " - " << w.to << " are not linked";
        join (w.from, w.to);
    }
    // Every member must share a root with the group's first member, so the wires connect each
    // whole group.
    for (auto& g : groups)
        for (auto& member : g)
            EXPECT_EQ (root (member), root (*g.begin())) << member << " is not wired to " << *g.begin();

    // Drawn pieces: each pair's wire exists and no piece runs over a text or another control.
    const auto& drawing = ArtworkGenerator::makeMainPanel();
    // A pair's wire may be drawn as several pieces, so there are at least as many pieces as pairs.
    EXPECT_GE (drawing.wires.size(), ArtworkLayout::Main::wires.size());
    for (auto& piece : drawing.wires)
    {
        // Each piece is checked as the box spanned by its two ends, widened by 0.6 px on every
        // side.
        auto box = Rect (piece.getStart(), piece.getEnd()).expanded (0.6f);
        for (auto& t : drawing.texts)
            EXPECT_FALSE (overlap (box, t.box)) << "a wire crosses " << t.text;
        int touchedKnobs = 0;
        for (auto& [name, area] : mainOccupiedAreas())
            if (overlap (box, area) && ! name.endsWith ("meter"))
                touchedKnobs += knob (name) != nullptr && ! knob (name)->visibleAtStart ? 0 : 1;
        EXPECT_LE (touchedKnobs, 2) << "a wire runs over a control";
    }
}

//==============================================================================
// Menu bar and advanced panel

TEST (ArtworkMenuBar, EveryButtonCellHasItsSymbolCentredInside)
{
    const auto& drawing = ArtworkGenerator::makeMenuBar();
    std::map<juce::String, Rect> symbolOf;
    // In the menu bar every text is a symbol, keyed by the cell it belongs to.
    for (auto& t : drawing.texts)
        symbolOf[t.owner] = t.box;
    for (auto& cell : ArtworkLayout::MenuBar::cells)
    {
        const juce::String name (cell.component);
        // The name label's cell must have no printed symbol.
        if (name == "Name label")
        {
            EXPECT_EQ (symbolOf.count (name), 0u);
            continue;
        }
        ASSERT_EQ (symbolOf.count (name), 1u) << name;
        // The symbol's box must fit inside the cell shrunk by 2 px on each side and be centred in
        // it, within 1 px on both axes.
        auto cellBox = toRect (cell.bounds).reduced (2.0f);
        EXPECT_TRUE (cellBox.contains (symbolOf[name])) << name;
        EXPECT_NEAR (symbolOf[name].getCentreX(), cellBox.getCentreX(), 1.0f) << name;
        EXPECT_NEAR (symbolOf[name].getCentreY(), cellBox.getCentreY(), 1.0f) << name;
    }
}

TEST (ArtworkExtras, CaptionsSitRightOfTheirControlsInsideTheDrawing)
{
    namespace E = ArtworkLayout::Extras;
    const auto& drawing = ArtworkGenerator::makeExtras();
    std::vector<std::pair<juce::String, Rect>> drawn; // what the panel's look-and-feel draws
    for (auto& c : E::controls)
        drawn.push_back (
            { c.component, c.knob ? Rect ((float) c.bounds.x + 1.25f, (float) c.bounds.y + 2.5f, 12, 12) : toRect (c.bounds) });
    // One caption per control, no more and no fewer.
    ASSERT_EQ (drawing.texts.size(), E::controls.size());
    for (size_t i = 0; i < drawing.texts.size(); ++i)
    {
        const auto& t = drawing.texts[i];
        EXPECT_TRUE (toRect (E::placementArea).contains (t.box)) << t.text;
        Rect own;
        for (auto& [name, area] : drawn)
        {
            // A caption's own control gives the reference box; every other control's box must stay
            // clear of the caption.
            if (name == t.owner)
                own = area;
            else
                EXPECT_FALSE (overlap (t.box, area)) << t.text << " covers " << name;
        }
        ASSERT_FALSE (own.isEmpty()) << t.owner;
        // The caption's left edge lies 3 to 6 px right of its control, and their vertical centres
        // differ by at most 1 px.
        EXPECT_GE (t.box.getX() - own.getRight(), 3.0f) << t.text;
        EXPECT_LE (t.box.getX() - own.getRight(), 6.0f) << t.text;
        EXPECT_NEAR (t.box.getCentreY(), own.getCentreY(), 1.0f) << t.text;
        for (size_t j = i + 1; j < drawing.texts.size(); ++j)
            EXPECT_FALSE (overlap (t.box.expanded (2.0f), drawing.texts[j].box)) << t.text << " / " << drawing.texts[j].text;
    }

    // A switch's caption lies under the empty label that shows the switch's help text on hover.
    const std::map<juce::String, Rect> hoverLabels { { "Mono input", { 194, 59, 48, 14 } },
                                                     { "Ext ducking side chain", { 194, 39, 48, 14 } },
                                                     { "Rectify side chain", { 104, 59, 56, 14 } },
                                                     { "Log glide", { 24, 39, 62, 14 } } };
    for (auto& t : drawing.texts)
        if (hoverLabels.count (t.owner) == 1)
        {
            // Each listed caption must lie wholly inside its fixed label rectangle.
            EXPECT_TRUE (hoverLabels.at (t.owner).contains (t.box)) << t.text << " sticks out of its label";
        }
}
} // namespace

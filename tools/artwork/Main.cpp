// gw_artwork_gen: writes the editor's background drawings into a resources folder.
//
//   gw_artwork_gen <resources folder>                 write the three SVG files
//   gw_artwork_gen <resources folder> --list          and print the boxes of the printed texts
//   gw_artwork_gen <resources folder> --preview <dir> also render PNG previews of the panels
//                                                     (controls drawn roughly as the editor
//                                                     draws them, optionally with their bounds)

#include "gui/ArtworkLayout.h"
#include "gui/EditorLayout.h"
#include "tools/artwork/ArtworkGenerator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
using juce::Colour;
using Rect = juce::Rectangle<float>;

// Converts the integer layout bounds into the float rectangles that the drawing calls take.
Rect toRect (EditorLayout::Bounds b)
{
    return { (float) b.x, (float) b.y, (float) b.w, (float) b.h };
}

// Gives null when the text is not well-formed XML, and callers then skip that layer instead of
// stopping the preview.
std::unique_ptr<juce::Drawable> parse (const juce::String& svg)
{
    if (auto xml = juce::parseXML (svg))
        return juce::Drawable::createFromSVG (*xml);
    return nullptr;
}

// Pointer angles are measured from straight up, because the pointer is built along negative y
// before rotating. A position from 0 to 1 maps linearly from start to end. For example, a sweep of
// 1.5 gives start 1.25π and end 2.75π, a range centred on the top. 'active' picks the bright
// colour pair.
void drawKnob (juce::Graphics& g, const EditorLayout::KnobSpec& k, float position, bool active)
{
    auto disc = ArtworkGenerator::knobDisc (k.bounds.x, k.bounds.y, k.bounds.w, k.bounds.h);
    auto c = disc.centre;
    const float r = disc.radius;
    g.setColour (active ? (k.blue ? Colour (0xff2f34ff) : Colour (0xffe5e5e5))
                        : (k.blue ? Colour (0xff313159) : Colour (0xff3f3f3f)));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour (juce::Colours::black);
    g.drawEllipse (c.x - r, c.y - r, 2 * r, 2 * r, 2.5f);
    const float start = juce::MathConstants<float>::pi * (2.0f - k.sweep / 2.0f);
    const float end = juce::MathConstants<float>::pi * (2.0f + k.sweep / 2.0f);
    // Knobs whose enlarged width (w + 6) passes 100 get the wider pointer, so this holds only for
    // nominal widths above 94.
    const float h = k.bounds.w + 6 > 100 ? 2.0f : 1.5f;
    juce::Path pointer;
    // The rounded bar runs from radius r in to r/2, so the pointer covers only the outer half of
    // the disc.
    pointer.addRoundedRectangle (-h, -r, 2 * h, r / 2, h);
    pointer.applyTransform (juce::AffineTransform::rotation (start + position * (end - start)).translated (c));
    g.fillPath (pointer);
}

// Tick rings and label boxes where the gauges print theirs (the neutral 0..1 scale).
void drawGauge (juce::Graphics& g, juce::Point<float> c)
{
    g.setColour (Colour (0xffe5e5e5));
    g.setFont (9.0f);
    // This is the same 1.5π arc the knobs use, centred on the top (2π).
    const float a0 = 1.25f * juce::MathConstants<float>::pi, a1 = 2.75f * juce::MathConstants<float>::pi;
    for (int ring = 0; ring < 2; ++ring)
    {
        // The inner ring's ticks run inward from 88 to 83.5 or 79. The outer ring's run outward
        // from 92 to 96.5 or 101. Labels sit just inside or outside each ring.
        const float base = ring == 0 ? 88.0f : 92.0f, major = ring == 0 ? 79.0f : 101.0f, minor = ring == 0 ? 83.5f : 96.5f,
                    label = ring == 0 ? 72.0f : 108.0f;
        // This makes 51 ticks, and every fifth is major, which gives 11 labelled ticks.
        for (int i = 0; i <= 50; ++i)
        {
            const float t = (float) i / 50.0f, a = a0 + (a1 - a0) * t;
            const bool isMajor = i % 5 == 0;
            // Major ticks thicken along the scale but never drop below 0.3. For example, i = 25
            // gives t = 0.5 and width 0.5.
            const float w = isMajor ? juce::jmax (0.3f, t) : 0.3f;
            juce::Path tick;
            // jmax and abs let one expression serve both rings: the bar starts at the larger
            // radius and spans the gap. For an inner major tick that means from 88 down to 79.
            tick.addRectangle (-w / 2, -(isMajor ? juce::jmax (base, major) : juce::jmax (base, minor)), w,
                               std::abs (base - (isMajor ? major : minor)));
            tick.applyTransform (juce::AffineTransform::rotation (a).translated (c));
            g.fillPath (tick);
            if (isMajor)
            {
                // Subtracting halfPi turns the top-based tick angle into the x-axis-based angle
                // that cos and sin expect. The -14 and -5 shifts centre the 28×10 label box on
                // that point.
                const float x = c.x - 14 + label * std::cos (a - juce::MathConstants<float>::halfPi);
                const float y = c.y - 5 + label * std::sin (a - juce::MathConstants<float>::halfPi);
                // The inner ring reads 0 to 1 and the outer ring 0 to 100, so i = 25 prints 0.5
                // and 50.
                g.drawText (juce::String (t * (ring == 0 ? 1.0f : 100.0f)), (int) x, (int) y, 28, 10,
                            juce::Justification::centredTop, false);
            }
        }
    }
}

void drawMeter (juce::Graphics& g, Rect b, float level)
{
    juce::Path arc;
    const float pi = juce::MathConstants<float>::pi;
    // The arc starts at 1.25π and runs level × 1.5π. Its radius is 0.4 of the width, and its
    // centre sits 1.5 below the box centre.
    arc.addCentredArc (b.getCentreX(), b.getCentreY() + 1.5f, 0.4f * b.getWidth(), 0.4f * b.getWidth(), 0.0f, 1.25f * pi,
                       1.25f * pi + level * 1.5f * pi, true);
    g.setColour (Colour (0xffe5e5e5));
    g.strokePath (arc, juce::PathStrokeType (2.0f));
}

// One counter n runs across knobs and toggles alike. The nth control, if a knob, fills 0.15 × n of
// a turn from the bottom, so the third control would show 0.45. If it is a toggle, it is filled
// when n is even.
void drawExtrasControls (juce::Graphics& g)
{
    namespace E = ArtworkLayout::Extras;
    const Colour grey (0xff7f7f7f);
    g.setColour (grey);
    int n = 0;
    for (auto& c : E::controls)
    {
        auto b = toRect (c.bounds);
        if (c.knob)
        {
            // The ring is always 12 px, offset from the bounds' corner whatever the bounds' size.
            Rect circle (b.getX() + 1.25f, b.getY() + 2.5f, 12.0f, 12.0f);
            g.drawEllipse (circle, 1.5f);
            juce::Path pie;
            const float pi = juce::MathConstants<float>::pi;
            pie.addPieSegment (circle, pi, pi + 2.0f * pi * 0.15f * (float) (++n), 0.0f);
            g.fillPath (pie);
        }
        else
        {
            g.drawEllipse (b.reduced (0.75f), 1.5f);
            if ((++n % 2) == 0)
                g.fillEllipse (b.reduced (2.25f));
        }
    }
}

// 'outlines' overlays the bounds of layout items and text boxes. 'extras' draws the advanced panel
// in place of the time readout.
struct PreviewOptions
{
    bool outlines = false;
    bool extras = false;
};

// Layers are painted in order, so later ones cover earlier ones. The menu bar strip comes after
// the panel contents, and the outlines come last so they stay visible.
void drawPanel (juce::Graphics& g, const ArtworkGenerator::Drawing& main, const ArtworkGenerator::Drawing& menu,
                const ArtworkGenerator::Drawing& extras, PreviewOptions options)
{
    namespace M = ArtworkLayout::Main;
    g.fillAll (Colour (0xff191919));
    // The SVGs keep their own size and are centred in their area. They only shrink if they would
    // overflow it.
    auto place = juce::RectanglePlacement (juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid
                                           | juce::RectanglePlacement::onlyReduceInSize);
    if (auto d = parse (main.svg))
        d->drawWithin (g, toRect (M::placementArea), place, 1.0f);

    for (auto* name : M::bigKnobs)
        drawGauge (g, ArtworkGenerator::gaugeCentre (name));

    // i counts only visible knobs. It varies each pointer slightly, and every third knob is
    // dimmed: i = 2 draws at 0.154 and inactive.
    int i = 0;
    for (auto& k : EditorLayout::knobs)
        if (k.visibleAtStart)
        {
            drawKnob (g, k, 0.1f + 0.027f * (float) i, (i % 3) != 2);
            ++i;
        }

    // Two buttons are matched by name. Every other button is a bordered square shaded by its kind.
    for (auto& b : EditorLayout::buttons)
    {
        auto r = toRect (b.bounds);
        const juce::String name (b.name);
        if (name == "DW Lock")
        {
            g.setColour (Colour (0xff3f3f3f));
            g.drawEllipse (r.reduced (0.5f), 1.0f);
            g.setColour (Colour (0xffa3a3a3));
            g.setFont (10.0f);
            g.drawText ("L", r, juce::Justification::centred);
        }
        else if (name == "More settings")
        {
            g.setColour (juce::Colours::grey);
            g.setFont (14.0f);
            g.drawText (">", r, juce::Justification::centred);
        }
        else
        {
            g.setColour (b.kind == EditorLayout::ButtonKind::push ? Colour (0xff7f7f7f) : Colour (0xff3f3f3f));
            g.fillRect (r.reduced (1.25f));
            g.setColour (juce::Colours::black);
            g.drawRect (r, 2.5f);
        }
    }

    for (auto& d : EditorLayout::displays)
    {
        const juce::String name (d.name);
        auto r = toRect (d.bounds);
        // The name suffix picks the display's look. Displays ending in neither suffix draw nothing
        // here.
        if (name.endsWith ("led"))
        {
            g.setColour (Colour::greyLevel (0.35f));
            g.fillEllipse (r.reduced (0.625f));
            g.setColour (Colour (0xff1a1a1a));
            g.drawEllipse (r.reduced (0.625f), 1.25f);
        }
        else if (name.endsWith ("meter"))
            drawMeter (g, r, name.startsWith ("Gain") ? 0.3f : 0.7f);
    }

    if (options.extras)
    {
        // The saved state undoes the origin shift. Extras layout coordinates are therefore
        // relative to (280, 110).
        juce::Graphics::ScopedSaveState s (g);
        g.setOrigin (280, 110);
        if (auto d = parse (extras.svg))
            d->drawWithin (g, toRect (ArtworkLayout::Extras::placementArea), place, 1.0f);
        drawExtrasControls (g);
    }
    else
    {
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 40.0f, juce::Font::plain));
        g.drawText ("500 ms", 288, 116, 224, 40, juce::Justification::centredLeft);
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 18.0f, juce::Font::plain));
        g.drawText ("+000.00 st >", 288, 158, 184, 26, juce::Justification::centredLeft);
    }

    // Menu bar and description line.
    g.setColour (juce::Colours::black);
    // This strip is as wide as the whole 1060 px panel and hides whatever the main drawing put in
    // its top 30 rows.
    g.fillRect (0, 0, 1060, 30);
    if (auto d = parse (menu.svg))
        d->drawWithin (g, toRect (ArtworkLayout::MenuBar::placementArea), place, 1.0f);
    g.setColour (juce::Colours::grey);
    g.setFont (15.0f);
    g.drawText ("Default program", 120, 0, 580, 30, juce::Justification::centred);
    // The alpha 0x90 makes this line translucent.
    g.setColour (Colour (0x90ffffff));
    g.drawText ("Current settings are based on the default program. Click here to enter a description.", 20, 500, 960, 25,
                juce::Justification::centredLeft);

    if (options.outlines)
    {
        g.setColour (juce::Colours::red.withAlpha (0.8f));
        for (auto& k : EditorLayout::knobs)
            if (k.visibleAtStart)
            {
                g.drawRect (toRect (k.bounds), 1.0f);
                // The enlarged knob area is (x - 3, y - 2, w + 6, h + 40), so its bottom is y + h
                // + 38. The 18 px hover strip starts exactly there.
                auto hover = Rect ((float) k.bounds.x - 3, (float) (k.bounds.y + k.bounds.h + 38), (float) k.bounds.w + 6, 18.0f);
                g.drawRect (hover.reduced (0.5f), 0.5f);
            }
        for (auto& b : EditorLayout::buttons)
            g.drawRect (toRect (b.bounds), 1.0f);
        for (auto& d : EditorLayout::displays)
            g.drawRect (toRect (d.bounds), 1.0f);
        g.setColour (juce::Colours::cyan.withAlpha (0.8f));
        for (auto& t : main.texts)
            g.drawRect (t.box, 0.5f);
        g.setColour (juce::Colours::yellow);
        // A dot marks where each wire piece ends.
        for (auto& w : main.wires)
            g.fillEllipse (w.getEnd().x - 1.5f, w.getEnd().y - 1.5f, 3, 3);
    }
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so without the delete an old image would stay
    // in front of the new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::Image render (float scale, int w, int h, std::function<void (juce::Graphics&)> paint)
{
    // The image takes the scaled size while painting keeps panel coordinates. At 0.75, the panel
    // renders as 795 × 394.
    juce::Image image (juce::Image::RGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

void writePreviews (const juce::File& dir, const ArtworkGenerator::Drawing& main, const ArtworkGenerator::Drawing& menu,
                    const ArtworkGenerator::Drawing& extras)
{
    dir.createDirectory();
    // Each painter captures its own copy of the options, while the drawings are shared by
    // reference and must outlive the render calls.
    auto panel = [&] (PreviewOptions o) { return [&, o] (juce::Graphics& g) { drawPanel (g, main, menu, extras, o); }; };
    writePng (render (1.0f, 1060, 525, panel ({})), dir.getChildFile ("main.png"));
    writePng (render (1.0f, 1060, 525, panel ({ true, false })), dir.getChildFile ("main_outlines.png"));
    writePng (render (0.75f, 1060, 525, panel ({})), dir.getChildFile ("main_75.png"));
    writePng (render (1.0f, 1060, 525, panel ({ false, true })), dir.getChildFile ("main_extras.png"));
    writePng (render (2.0f, 1060, 525, panel ({ false, true })), dir.getChildFile ("main_extras_200.png"));
    writePng (render (1.5f, 1060, 525, panel ({})), dir.getChildFile ("main_150.png"));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // A missing resources folder is a usage error and returns 2, apart from failures that return
    // 1.
    if (argc < 2)
    {
        std::cerr << "usage: gw_artwork_gen <resources folder> [--preview <folder>]\n";
        return 2;
    }

    auto main = ArtworkGenerator::makeMainPanel();
    auto menu = ArtworkGenerator::makeMenuBar();
    auto extras = ArtworkGenerator::makeExtras();
    // An empty SVG is taken as a sign that the fonts could not be loaded, so nothing is written.
    if (main.svg.isEmpty() || menu.svg.isEmpty() || extras.svg.isEmpty())
    {
        std::cerr << "gw_artwork_gen: cannot load " << ArtworkLayout::regularFontFile << " or " << ArtworkLayout::boldFontFile
                  << " (package fonts-dejavu-core)\n";
        return 1;
    }

    // A relative argument is resolved against the working directory.
    const juce::File resources (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    resources.createDirectory();
    bool ok = true;
    // Each write runs before ok is tested, so a failed write does not skip the others. Any failure
    // still ends with exit code 1.
    ok = resources.getChildFile (ArtworkGenerator::mainFileName).replaceWithText (main.svg, false, false, "\n") && ok;
    ok = resources.getChildFile (ArtworkGenerator::menuBarFileName).replaceWithText (menu.svg, false, false, "\n") && ok;
    ok = resources.getChildFile (ArtworkGenerator::extrasFileName).replaceWithText (extras.svg, false, false, "\n") && ok;
    if (! ok)
    {
        std::cerr << "gw_artwork_gen: cannot write into " << resources.getFullPathName() << "\n";
        return 1;
    }

    // Both options are read from argv[2], so one run can list or preview but not both.
    if (argc >= 3 && juce::String (argv[2]) == "--list")
        for (auto* d : { &main, &menu, &extras })
            for (auto& t : d->texts)
                std::cout << t.owner << " | " << t.text << " | " << t.box.toString() << "\n";

    // --preview without a folder argument is silently ignored.
    if (argc >= 4 && juce::String (argv[2]) == "--preview")
        writePreviews (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]), main, menu, extras);
    return 0;
}

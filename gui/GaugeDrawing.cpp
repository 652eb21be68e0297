/*
 * Draws the printed scales around a knob as a component that lets mouse clicks pass through.
 * buildScale picks a drawing for the current kind, lays out ticks and labels series by series
 * through drawTicks, and records them in a Scale. A Scale is a list of fill, stroke, tick-run and
 * text operations, with the texts stored apart so they can be moved afterwards. moveCaptionsClear
 * then renders everything except the captions into a mask and slides each caption along its ring
 * until it is clear. The result is cached: the setters drop the cache and repaint, and paint,
 * labelTexts and captionTexts rebuild it on first use.
 */
#include "gui/GaugeDrawing.h"
#include "gui/Infinity.h"

#include <algorithm>

#include "processor/PluginParameters.h"

#include <array>
#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
// Angles are radians measured clockwise from 12 o'clock (boxAt subtracts a quarter turn to match).
// So arcStart is lower left, top is 12 o'clock and arcEnd is lower right, a 1.5 pi sweep over the
// top.
constexpr double arcStart = 1.25 * pi;
constexpr double arcEnd = 2.75 * pi;
constexpr double top = 2.0 * pi;

// Captions sit a little past a quarter turn before the end of their series.
constexpr double captionOffset = 1.4907963;

// Ticks closer than these (radians) to the last drawn one of their kind are skipped.
constexpr double majorSpacing = 0.03;
constexpr double minorSpacing = 0.035;

// Radii from the dial centre. Ticks run from base to majorEnd or minorEnd, so inner ticks point
// inward (88 to 79) and outer ticks outward (92 to 101). Labels sit at 71 and 108, beyond the tick
// ends.
struct RingGeometry
{
    float base, majorEnd, minorEnd, labelRadius, captionRadius;
};

// Captions start in the band of their ring's labels and walk from there to a clear place.
constexpr RingGeometry innerRing { 88.0f, 79.0f, 83.5f, 71.0f, 71.0f };
constexpr RingGeometry outerRing { 92.0f, 101.0f, 96.5f, 108.0f, 108.0f };

const RingGeometry& geometry (GaugeDrawing::Ring ring)
{
    return ring == GaugeDrawing::Ring::inner ? innerRing : outerRing;
}

// Labels and captions: capitals of about 8 px, letters a little narrowed so that the numbers
// of the crowded scales keep apart.
constexpr float textHeight = 13.0f;
constexpr float textWidthScale = 0.85f;
constexpr int textBoxWidth = 34;
constexpr int textBoxHeight = 14;

// Where the printed scale of the panel's artwork lies: the two rings (radii 88 and 92) and
// the rungs between them, over the knob's sweep.
constexpr float printedRingInner = 88.0f;
constexpr float printedRingOuter = 92.0f;

// What else a caption keeps off: the knob's disc (radius 60.5 with its outline) and the edges
// of the gauge's 232 x 208 component, whose dial centre lies at (116, 118.5).
constexpr float knobClearance = 62.0f;
// Relative to the dial centre: translated by a centre of (116, 118.5), it becomes the component's
// own 0, 0, 232, 208.
const juce::Rectangle<float> componentArea { -116.0f, -118.5f, 232.0f, 208.0f };

} // namespace

const juce::Font& GaugeDrawing::scaleFont()
{
    // Built on the first call and shared afterwards.
    static const juce::Font font = juce::Font (textHeight, juce::Font::plain).withHorizontalScale (textWidthScale);
    return font;
}

const juce::Colour GaugeDrawing::scaleColour { 0xFFE5E5E5 };
const juce::Colour GaugeDrawing::backgroundColour { 0xFF191919 };

//==============================================================================
void GaugeDrawing::Scale::addTick (juce::Point<float> centre, double angle, float width, float base, float end)
{
    // Built pointing straight up from radius base to end, then rotated by the angle and moved to
    // the centre.
    juce::Path tick;
    tick.addLineSegment ({ -width / 2.0f, -base, -width / 2.0f, -end }, width);
    tick.applyTransform (juce::AffineTransform::rotation ((float) angle).translated (centre));

    // Consecutive ticks share one path: one fill per run of ticks.
    if (ops.empty() || ops.back().type != Op::Type::ticks)
        ops.push_back ({ Op::Type::ticks, scaleColour, {}, 0.0f, -1 });
    // Ticks added back to back share one path. A text, stroke or fill in between, such as a
    // major's label, starts a new run.
    ops.back().path.addPath (tick);

    ticks.push_back ({ angle, width, base, end });
}

void GaugeDrawing::Scale::addText (const Text& text)
{
    texts.push_back (text);
    // The op stores an index, not a copy. Moving a caption in texts later changes what render
    // draws without touching ops.
    ops.push_back ({ Op::Type::text, scaleColour, {}, 0.0f, (int) texts.size() - 1 });
}

void GaugeDrawing::Scale::stroke (const juce::Path& path, juce::Colour colour, float thickness)
{
    ops.push_back ({ Op::Type::stroke, colour, path, thickness, -1 });
}

void GaugeDrawing::Scale::fill (const juce::Path& path, juce::Colour colour)
{
    ops.push_back ({ Op::Type::fill, colour, path, 0.0f, -1 });
}

void GaugeDrawing::Scale::render (juce::Graphics& g) const
{
    renderExcept (g, std::nullopt);
}

// Replays the ops in recording order, so later ops paint over earlier ones. The skipped kind lets
// moveCaptionsClear leave captions out of its mask.
void GaugeDrawing::Scale::renderExcept (juce::Graphics& g, std::optional<TextKind> skipped) const
{
    g.setFont (scaleFont());

    for (const auto& op : ops)
    {
        if (skipped && op.type == Op::Type::text && texts[(size_t) op.textIndex].kind == *skipped)
            continue;

        g.setColour (op.colour);

        switch (op.type)
        {
            case Op::Type::fill:
            case Op::Type::ticks: g.fillPath (op.path); break;
            case Op::Type::stroke: g.strokePath (op.path, juce::PathStrokeType (op.thickness)); break;
            case Op::Type::text:
            {
                const auto& text = texts[(size_t) op.textIndex];
                g.drawText (text.text, text.box, text.justification, text.ellipsis);
                break;
            }
        }
    }
}

//==============================================================================
GaugeDrawing::GaugeDrawing()
{
    // Clicks and drags pass through to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

void GaugeDrawing::setCentre (float x, float y)
{
    centre = { x, y };
    // Each setter marks the scale stale; the next getScale call rebuilds it once.
    cacheValid = false;
    repaint();
}

void GaugeDrawing::setSampleRate (double newSampleRate)
{
    sampleRate = newSampleRate;
    cacheValid = false;
    repaint();
}

void GaugeDrawing::setKind (Kind newKind)
{
    kind = newKind;
    cacheValid = false;
    repaint();
}

const GaugeDrawing::Scale& GaugeDrawing::getScale()
{
    // Non-const because it may rebuild. The texts it returns already hold the moved caption
    // positions.
    if (! cacheValid)
    {
        cache = buildScale();
        cacheValid = true;
    }
    return cache;
}

void GaugeDrawing::paint (juce::Graphics& g)
{
    getScale().render (g);
}

// Returns labels in the order they were added; for example, the samples kind's inner ring gives
// the 17 values 0 to 16.
juce::StringArray GaugeDrawing::labelTexts (Ring ring)
{
    juce::StringArray result;
    for (const auto& text : getScale().texts)
        if (text.kind == TextKind::label && text.ring == ring)
            result.add (text.text);
    return result;
}

juce::StringArray GaugeDrawing::captionTexts()
{
    juce::StringArray result;
    for (const auto& text : getScale().texts)
        if (text.kind == TextKind::caption)
            result.add (text.text);
    return result;
}

double GaugeDrawing::rnd (double x)
{
    return std::round (x);
}

// rnd rounds halves away from zero and nearest rounds them to even: rnd (2.5) is 3 and nearest
// (2.5) is 2, while both give 3 for 2.6.
double GaugeDrawing::nearest (double x)
{
    return std::nearbyint (x); // the default rounding mode: halves to even
}

//==============================================================================
juce::Rectangle<int> GaugeDrawing::boxAt (float radius, double angle) const
{
    // Centres a 34 x 14 box on the point at radius along angle. For example, angle 2 pi, radius 71
    // and centre (116, 118.5) give x 99 and y lround (40.5) = 41.
    const auto x = (int) std::lround (centre.x - 0.5 * textBoxWidth + radius * std::cos (angle - 0.5 * pi));
    const auto y = (int) std::lround (centre.y - 0.5 * textBoxHeight + radius * std::sin (angle - 0.5 * pi));
    return { x, y, textBoxWidth, textBoxHeight };
}

GaugeDrawing::Text GaugeDrawing::labelAt (Ring ring, double angle, const juce::String& text) const
{
    return {
        text, boxAt (geometry (ring).labelRadius, angle), juce::Justification::centred, false, TextKind::label, ring, angle
    };
}

GaugeDrawing::Text GaugeDrawing::captionAt (Ring ring, double a1, const juce::String& text) const
{
    // Captions sit captionOffset radians before a1, counted back toward a0 when a1 > a0.
    const auto angle = a1 - captionOffset;
    return { text, boxAt (geometry (ring).captionRadius, angle), juce::Justification::centred, false, TextKind::caption, ring,
             angle };
}

void GaugeDrawing::drawTicks (Scale& scale, const Series& s) const
{
    // Majors with subdivisions minor ticks between each pair. For example, 11 majors and 4
    // subdivisions give 11 + 10 * 4 = 51 ticks at t = 0, 0.02 ... 1, with a major at every fifth.
    const int n = s.majors + (s.majors - 1) * s.subdivisions;
    // Zero majors, or a count that goes negative, draws nothing, not even the caption.
    if (n <= 0)
        return;

    const auto& ring = geometry (s.ring);
    // Starting at -1 keeps the first tick from being skipped for any angle of zero or more.
    // Drawing a major resets both values, so the following minors are spaced from it too.
    double lastMajor = -1.0, lastMinor = -1.0;

    for (int i = 0; i < n; ++i)
    {
        // A single tick sits at t = 0.
        const double t = n > 1 ? (double) i / (double) (n - 1) : 0.0;
        // Ticks outside tLow..tHigh are dropped together with their labels; t is tested before
        // mapping.
        if (t < s.tLow || t > s.tHigh)
            continue;

        // mapping bends the even steps in t into positions m along a0..a1; without a mapping the
        // ticks are evenly spaced.
        const double m = s.mapping ? s.mapping (i, t) : t;
        const double angle = s.a0 + (s.a1 - s.a0) * m;

        // With subdivisions 0, every tick is a major.
        if (i % (s.subdivisions + 1) == 0)
        {
            const double width = s.majorWidth ? s.majorWidth (i, t, m) : std::max (0.3, s.k * m);
            // A crowded major is skipped, but its label is still considered below.
            if (std::abs (angle - lastMajor) > majorSpacing)
            {
                scale.addTick (centre, angle, (float) width, ring.base, ring.majorEnd);
                lastMajor = lastMinor = angle;
            }

            // Labels go on every major, drawn or skipped, so a crowded end keeps its numbers.
            if (s.label && s.l0 != s.l1)
            {
                // Equal l0 and l1 turn labels off for the series even when a label function is
                // set.
                const auto text = s.label (i, t, s.l0, s.l1);
                // An empty string is how a label function drops a number, e.g. 10 and 90 on the
                // dry/wet percent scale.
                if (text.isNotEmpty())
                    scale.addText (labelAt (s.ring, angle, text));
            }
        }
        else if (std::abs (angle - lastMinor) > minorSpacing)
        {
            scale.addTick (centre, angle, 0.3f, ring.base, ring.minorEnd);
            lastMinor = angle;
        }
    }

    if (s.unit.isNotEmpty())
        scale.addText (captionAt (s.ring, s.a1, s.unit));
}

// The two 4 px background strokes at radii 88 and 92 together cover radii 86 to 94 over from..to.
// They blot out the printed rings and the rungs between them, and thin 0.8 px rings are then drawn
// on top. These ops are recorded first, so ticks added later paint over them.
void GaugeDrawing::ripassa (Scale& scale, float from, float to) const
{
    juce::Path rings;
    rings.addCentredArc (centre.x, centre.y, innerRing.base, innerRing.base, 0.0f, from, to, true);
    rings.addCentredArc (centre.x, centre.y, outerRing.base, outerRing.base, 0.0f, from, to, true);
    scale.stroke (rings, backgroundColour, 4.0f);
    scale.stroke (rings, scaleColour, 0.8f);
}

//==============================================================================
GaugeDrawing::Scale GaugeDrawing::buildScale() const
{
    Scale scale;

    // Sets only the ring, counts, value ends and caption. The arc, tLow, tHigh and k keep the
    // Series defaults unless set afterwards.
    const auto series = [] (Ring ring, int majors, int subdivisions, double l0, double l1, const juce::String& unit)
    {
        Series s;
        s.ring = ring;
        s.majors = majors;
        s.subdivisions = subdivisions;
        s.l0 = l0;
        s.l1 = l1;
        s.unit = unit;
        return s;
    };
    const auto valueAt = [] (double t, double l0, double l1) { return l0 + (l1 - l0) * t; };

    switch (kind)
    {
        case Kind::dryWet: // dry/wet: percent, and the wet level in decibels
        {
            auto percent = series (Ring::inner, 11, 4, 0.0, 100.0, "%");
            // An S-curve symmetric about the middle: t 0.5 stays 0.5, while t 0.1 maps to 0.01 /
            // 0.82 = 0.012. Ticks therefore crowd toward both ends.
            percent.mapping = [] (int, double t) { return t * t / (2.0 * t * t - 2.0 * t + 1.0); };
            percent.label = [valueAt] (int, double t, double l0, double l1)
            {
                const auto text = plain (valueAt (t, l0, l1));
                return text == "10" || text == "90" ? juce::String() : text;
            };
            drawTicks (scale, percent);

            // 17 majors over -48..0 give a label every 3 dB. The mapping squares the amplitude
            // 10^((48t-48)/20), so -24 dB (t 0.5) lands at m = 0.004 and most of the arc goes to
            // the top few decibels. Labels below -15 are dropped except the bottom one, shown as
            // minus infinity.
            auto decibels = series (Ring::outer, 17, 2, -48.0, 0.0, "dB");
            decibels.mapping = [] (int, double t) { return std::pow (std::pow (10.0, (48.0 * t - 48.0) / 20.0), 2.0); };
            decibels.label = [valueAt] (int, double t, double l0, double l1)
            {
                const auto v = valueAt (t, l0, l1);
                if (v == -48.0)
                    return "-" + infinityText();
                return v >= -15.0 ? plain (v) : juce::String();
            };
            drawTicks (scale, decibels);
            break;
        }

        case Kind::feedback: drawFB (scale); break;

        case Kind::metres: // metres and milliseconds; the knob's skew of 0.25 is undone by t^4
        {
            auto metres = series (Ring::inner, 11, 5, 0.0, 2000.0, "m");
            metres.label = [] (int, double t, double l0, double l1)
            {
                // Ticks are spaced evenly in t but labelled with 2000 t^4. For example, t 0.7
                // gives 480; t 0.8 gives 819.2, shown as ".8k"; t 0.9 gives 1312, shown as "1k".
                const auto u = l0 + (l1 - l0) * std::pow (t, 4.0);
                if (u >= 1000.0)
                    return plain (rnd (u / 1000.0)) + "k";
                if (u >= 800.0)
                    return "." + plain (rnd (u / 100.0)) + "k";
                if (u < 1.0)
                    return plain (u);
                return plain (rnd (u));
            };
            drawTicks (scale, metres);

            auto millis = series (Ring::outer, 11, 4, 0.0, 5.829204082489014, "ms");
            millis.label = [] (int, double t, double l0, double l1)
            {
                // Labels read 5829.2 t^4 ms. For example, t 0.5 gives 364.3, shown as 364, and t
                // 0.9 gives 3824.5, which rnd turns into "4k".
                const auto w = 1000.0 * (l0 + (l1 - l0) * std::pow (t, 4.0));
                return w >= 1000.0 ? plain (rnd (w * 0.001)) + "k" : plain (rnd (w));
            };
            drawTicks (scale, millis);
            break;
        }

        case Kind::samples: // samples (in units of 1024) and milliseconds at the current rate
        {
            auto samples = series (Ring::inner, 17, 4, 0.0, 16384.0, "kS");
            // Dividing by 1024 puts the whole numbers 0 to 16 on the 17 majors.
            samples.label = [valueAt] (int, double t, double l0, double l1)
            { return plain (valueAt (t, l0, l1) * 0.0009765625); };
            drawTicks (scale, samples);

            // The outer ring covers 16384 samples in seconds at the current rate. At 48000 Hz it
            // ends at 0.341 s, and its 9 majors read 0, 43, 85, 128 ... 341 ms.
            auto millis = series (Ring::outer, 9, 5, 0.0, 16384.0 / sampleRate, "ms");
            millis.label = [valueAt] (int, double t, double l0, double l1) { return plain (rnd (valueAt (t, l0, l1) * 1000.0)); };
            drawTicks (scale, millis);
            break;
        }

        case Kind::milliseconds: drawMS (scale); break;

        case Kind::noteValues: drawBPM (scale); break;

        case Kind::hertz: // hertz and the period in milliseconds; the knob's skew of 0.3 is undone by t^(10/3)
        {
            ripassa (scale, (float) arcStart, (float) arcEnd);

            auto hertz = series (Ring::inner, 11, 4, 20.0, 10000.0, "hz");
            hertz.label = [] (int, double t, double l0, double l1)
            {
                // For example, t 0.3 gives about 200 Hz, and t 0.5 gives about 1010 Hz, shown as
                // "1k".
                const auto u = l0 + (l1 - l0) * std::pow (t, 10.0 / 3.0);
                return u < 1000.0 ? plain (nearest (u)) : plain (nearest (u * 0.001)) + "k";
            };
            drawTicks (scale, hertz);

            auto period = series (Ring::outer, 11, 4, 20.0, 10020.0, "ms");
            period.label = [] (int, double t, double l0, double l1)
            {
                // Labels the period 1000 / f. t 0 gives 50 ms; t 1 gives 1000 / 10020 = 0.0998 ms,
                // shown as "." followed by 10.
                const auto x = 1000.0 / (l0 + (l1 - l0) * std::pow (t, 10.0 / 3.0));
                if (x > 9.0)
                    return plain (nearest (rnd (10.0 * x) / 10.0));
                if (x > 0.9)
                    return plain (rnd (10.0 * x) / 10.0);
                return "." + plain (nearest (100.0 * x));
            };
            drawTicks (scale, period);
            break;
        }

        case Kind::noteNumbers: drawNN (scale); break;

        case Kind::semitones: drawTRS (scale); break;

        default: drawPlainKind (scale); break;
    }

    // Runs last so the mask sees every tick, label and ring of the chosen kind.
    moveCaptionsClear (scale);
    return scale;
}

juce::Rectangle<float> GaugeDrawing::inkArea (const Text& text)
{
    // The box is wider than most texts: what collides is the printed glyphs, as drawText
    // places them.
    juce::GlyphArrangement glyphs;
    // Lays the text out as drawText would, within the box width, so the bounds are those of the
    // actual glyphs.
    glyphs.addCurtailedLineOfText (scaleFont(), text.text, 0.0f, 0.0f, (float) text.box.getWidth(), text.ellipsis);
    const auto box = text.box.toFloat();
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), box.getX(), box.getY(), box.getWidth(), box.getHeight(), text.justification);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds();
}

void GaugeDrawing::moveCaptionsClear (Scale& scale) const
{
    // Everything but the captions, with the panel's printed rings, as a mask: a caption that
    // would print over a tick, a label or a ring walks along its band, a little further each
    // time on alternate sides, to the nearest place where it stands clear by a pixel and more.
    const int size = 2 * (int) std::ceil (std::max (centre.x, centre.y) + 130.0f);
    // With centre (116, 118.5), the mask is 2 * ceil (248.5) = 498 px square in component
    // coordinates, which covers componentArea.
    juce::Image mask (juce::Image::SingleChannel, size, size, true);
    {
        juce::Graphics g (mask);
        // Free texts, such as the 1/1 note names, stay in the mask, so captions avoid them too.
        scale.renderExcept (g, TextKind::caption);
        juce::Path rings;
        for (auto radius : { printedRingInner, printedRingOuter })
            rings.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, (float) arcStart, (float) arcEnd, true);
        // Eleven rungs at tenths of the sweep.
        for (int i = 0; i <= 10; ++i)
        {
            const auto a = (float) (arcStart + (arcEnd - arcStart) * i / 10.0);
            rings.addLineSegment (
                { centre.getPointOnCircumference (printedRingInner, a), centre.getPointOnCircumference (printedRingOuter, a) },
                0.8f);
        }
        // Only alpha counts in a single-channel image; white just makes the strokes opaque.
        g.setColour (juce::Colours::white);
        g.strokePath (rings, juce::PathStrokeType (0.8f));

        // The knob's disc with its outline, the wire that leaves it downwards in the panel's
        // artwork, and all that lies outside the gauge's component.
        g.fillEllipse (juce::Rectangle<float> (2.0f * knobClearance, 2.0f * knobClearance).withCentre (centre));
        // The disc has radius 62, and the wire is a strip 4 px wide running 200 px down from the
        // centre.
        g.fillRect (juce::Rectangle<float> (centre.x - 2.0f, centre.y, 4.0f, 200.0f));
        // The whole mask minus the component rectangle, so a caption that would leave the
        // component counts as covered.
        juce::RectangleList<float> outside (mask.getBounds().toFloat());
        outside.subtract (componentArea.translated (centre.x, centre.y));
        g.fillRectList (outside);
    }

    const auto covered = [&mask] (juce::Rectangle<float> area)
    {
        // The area is clipped to the mask first. Pixels with alpha of 24 or less, such as faint
        // antialiased edges, do not count.
        const auto r = area.getSmallestIntegerContainer().getIntersection (mask.getBounds());
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (mask.getPixelAt (x, y).getAlpha() > 24)
                    return true;
        return false;
    };

    // Ink rectangles of captions already settled, in texts order. Each caption avoids the ones
    // before it, not those after.
    std::vector<juce::Rectangle<float>> placed;
    for (auto& caption : scale.texts)
    {
        if (caption.kind != TextKind::caption)
            continue;

        const auto collides = [&] (const Text& candidate)
        {
            const auto ink = inkArea (candidate).expanded (1.5f);
            return covered (ink)
                   || std::any_of (placed.begin(), placed.end(), [&ink] (const auto& other) { return ink.intersects (other); });
        };

        // Along the band of the ring's labels first, then a little further from the rings.
        const auto& ring = geometry (caption.ring);
        // The second radius moves away from the rings: inner captions inward to 68, outer ones
        // outward to 113.
        const float away = caption.ring == Ring::inner ? -3.0f : 5.0f;
        // A caption that is already clear skips both searches.
        bool clear = ! collides (caption);
        for (float radius : { ring.captionRadius, ring.captionRadius + away })
            for (int step = 0; step <= 160 && ! clear; ++step)
            {
                // Steps 0, 1, 2, 3, 4 shift by 0, +0.03, -0.03, +0.06, -0.06 rad and so on, out to
                // 2.4 rad at step 160. If no position at either radius is clear, the caption keeps
                // its first place and is still added to placed.
                const auto shift = 0.03 * ((step + 1) / 2) * (step % 2 == 1 ? 1.0 : -1.0);
                Text moved = caption;
                moved.angle = caption.angle + shift;
                moved.box = boxAt (radius, moved.angle);
                if (! collides (moved))
                {
                    caption = moved;
                    clear = true;
                }
            }
        placed.push_back (inkArea (caption));
    }
}

// Used for any other kind: 0 to 1 on both rings with caption "x"; counts and arc are the Series
// defaults.
void GaugeDrawing::drawPlainKind (Scale& scale) const
{
    for (auto ring : { Ring::inner, Ring::outer })
    {
        Series s;
        s.ring = ring;
        s.l0 = 0.0;
        s.l1 = 1.0;
        s.label = [] (int, double t, double l0, double l1) { return plain (l0 + (l1 - l0) * t); };
        s.unit = "x";
        drawTicks (scale, s);
    }
}

void GaugeDrawing::drawFB (Scale& scale) const
{
    // Feedback -2..2 with its zero at the top: amplitude inside, decay repeats outside.
    Series negative;
    negative.ring = Ring::inner;
    negative.majors = 5;
    negative.subdivisions = 4;
    negative.a0 = arcStart;
    negative.a1 = top;
    negative.l0 = -2.0;
    negative.l1 = 0.0;
    // Majors are thickest at -2 (width 1) and thin to 0.3 toward 0, and the positive half mirrors
    // this. The labels are -2, -1.5, -1, -0.5 and 0.
    negative.majorWidth = [] (int, double t, double) { return std::max (0.3, 1.0 - t); };
    negative.label = [] (int, double t, double, double) { return plain (2.0 * t - 2.0); };
    drawTicks (scale, negative);

    // Copies every setting, then replaces the arc, range, width, label and caption.
    Series positive = negative;
    positive.a0 = top;
    positive.a1 = arcEnd;
    positive.l0 = 0.0;
    positive.l1 = 2.0;
    positive.majorWidth = [] (int, double t, double) { return std::max (0.3, t); };
    positive.label = [] (int, double t, double, double) { return plain (2.0 * t); };
    positive.unit = "amp";
    drawTicks (scale, positive);

    // The feedback magnitude after which n repeats have decayed by 24 dB.
    for (double direction : { -1.0, 1.0 })
    {
        Series decay;
        decay.ring = Ring::outer;
        // 501 majors with one minor between each pair give 1001 ticks; i runs from 0 to 1000, and
        // the majors are the even values of i.
        decay.majors = 501;
        decay.subdivisions = 1;
        decay.a0 = top;
        // The inner scale spends 0.75 pi on feedback 0..2, so magnitude 1 lies 0.375 pi from the
        // top. Here a magnitude m sits at top + direction * 0.375 pi * m, beside the same feedback
        // value on the inner ring.
        decay.a1 = top + direction * 0.375 * pi;
        decay.l0 = 0.0;
        decay.l1 = 1.0;
        // Gives m^n = 1 / 15.849 for tick n. For example, n 2 gives 0.251 and n 1000 gives 0.9972,
        // so ticks pile up toward magnitude 1, where the spacing rules thin them out.
        decay.mapping = [] (int n, double) { return n == 0 ? 0.0 : std::pow (15.849, -1.0 / n); };
        decay.majorWidth = [] (int, double, double m) { return std::max (0.3, 0.5 * m); };
        decay.label = [] (int n, double, double, double)
        {
            // Only even i are majors, so the labels that appear are 1, 3, 5, 7, 11 and 21, plus
            // infinity at i 1000.
            if (n < 7 || n == 10 || n == 20)
                return plain (n + 1);
            return n == 1000 ? infinityText() : juce::String();
        };
        drawTicks (scale, decay);
    }

    // One caption for both decay halves, placed from the right end.
    scale.addText (captionAt (Ring::outer, arcEnd, "RT24"));

    // Magnitudes near and above 1.
    const juce::Rectangle<float> area (centre.x - 97.0f, centre.y - 98.0f, 194.0f, 194.0f);
    juce::Path marks;
    // The two bands are symmetric about the top, each 1.228 rad long. They cover radii 95.06 to
    // 97, which is 0.98 to 1 of the 97 px radius.
    marks.addPieSegment (area, (float) arcStart, 5.055088f, 0.98f);
    marks.addPieSegment (area, 7.5112834f, (float) arcEnd, 0.98f);
    scale.fill (marks, scaleColour);
}

void GaugeDrawing::drawMS (Scale& scale) const
{
    // timeMS: 0..5000 ms with skew 0.5, so s seconds sit at 1.25 pi + 1.5 pi sqrt (s / 5).
    const auto root = [] (int, double t) { return std::sqrt (t); };

    Series seconds;
    seconds.majors = 11;
    seconds.subdivisions = 4;
    seconds.mapping = root;
    // Drops t up to 0.10, the first six ticks; the half and tenth series below cover that range
    // with wider spacing.
    seconds.tLow = 0.11;
    seconds.l0 = 0.0;
    seconds.l1 = 5.0;
    seconds.label = [] (int, double t, double, double)
    {
        const auto v = 5.0 * t;
        // Majors fall every 0.5 s, but only whole seconds get numbers, so 0.5, 1.5 and so on stay
        // blank.
        return std::abs (v - std::round (v)) < 1.0e-9 ? plain (std::round (v)) : juce::String();
    };
    seconds.unit = "S";
    drawTicks (scale, seconds);

    Series half;
    half.majors = 2;
    half.subdivisions = 4;
    half.mapping = root;
    // 1.4901886 equals 1.5 pi * sqrt (0.5 / 5), the angle of 0.5 s on the seconds scale. The 6
    // ticks for 0 to 0.5 s in steps of 0.1 therefore land where that scale would put them, and
    // tLow drops only the tick at 0.
    half.a1 = arcStart + 1.4901886;
    half.tLow = 0.09;
    half.l0 = 0.0;
    half.l1 = 0.5;
    half.label = [] (int, double t, double, double) { return plain (0.5 * t); };
    drawTicks (scale, half);

    Series tenth;
    tenth.majors = 2;
    tenth.subdivisions = 9;
    tenth.mapping = root;
    // Likewise, 0.6664324 equals 1.5 pi * sqrt (0.1 / 5): 11 ticks for 0 to 0.1 s in hundredths.
    tenth.a1 = arcStart + 0.6664324;
    tenth.l0 = 0.0;
    tenth.l1 = 0.1;
    tenth.label = [] (int, double t, double, double) { return plain (0.1 * t); };
    drawTicks (scale, tenth);

    // Tempo scales: the tempo at which a note value lasts as long as the delay.
    static const std::array<int, 17> wholeTempos { 130, 120, 110, 105, 98, 90, 85, 80, 75, 70, 67, 65, 60, 58, 55, 52, 50 };
    static const std::array<int, 9> quarterTempos { 130, 110, 98, 85, 75, 67, 60, 55, 50 };
    static const std::array<int, 5> sixteenthTempos { 130, 98, 75, 60, 50 };

    // The tempo arrays are static, so the references kept by the mapping and label lambdas stay
    // valid.
    const auto tempoSeries = [] (int majors, double beats, const auto& tempos, int steps, const juce::String& unit)
    {
        Series s;
        s.ring = Ring::outer;
        s.majors = majors;
        s.subdivisions = 1;
        s.l0 = 0.0;
        s.l1 = 1.0;
        // A note lasts beats / tempo seconds. For example, 240 / 120 BPM gives 2 s, which lands at
        // sqrt (2 / 5) = 0.632 of the arc, the same spot as 2 s on the seconds scale. Tick i reads
        // tempos[i], since t = i / steps.
        s.mapping = [&tempos, beats, steps] (int, double t)
        { return std::sqrt ((beats / tempos[(size_t) nearest (steps * t)]) / 5.0); };
        s.label = [&tempos, steps] (int, double t, double, double)
        { return juce::String (tempos[(size_t) nearest (steps * t)]); };
        s.unit = unit;
        return s;
    };

    // Majors are every other tick. So the whole-note series labels 130, 110, 98, 85, 75, 67, 60,
    // 55 and 50, and shows the other tempos as minors. The quarter series labels 130, 98, 75, 60
    // and 50, and the sixteenth series labels 130, 75 and 50.
    drawTicks (scale, tempoSeries (9, 240.0, wholeTempos, 16, "BPM"));
    drawTicks (scale, tempoSeries (5, 60.0, quarterTempos, 8, {}));
    drawTicks (scale, tempoSeries (3, 15.0, sixteenthTempos, 4, {}));

    juce::Path spans;
    // Each arc runs between the angles of 130 and 50 BPM on one tempo series. For example, on the
    // sixteenth series 15 / 130 s sits at 3.927 + 4.712 * sqrt (0.0231) = 4.643 rad.
    spans.addCentredArc (centre.x, centre.y, 92.0f, 92.0f, 0.0f, 6.790444374084473f, 8.544170379638672f, true);
    spans.addCentredArc (centre.x, centre.y, 92.0f, 92.0f, 0.0f, 5.358717918395996f, 6.235580921173096f, true);
    spans.addCentredArc (centre.x, centre.y, 92.0f, 92.0f, 0.0f, 4.6428542137146f, 5.0812859535217285f, true);
    scale.stroke (spans, scaleColour, 0.8f);

    const auto noteName = [&scale] (const char* text, juce::Rectangle<int> box) {
        // These are free texts at fixed component coordinates: they do not follow setCentre, and
        // moveCaptionsClear never moves them.
        scale.addText ({ text, box, juce::Justification::centred, true, TextKind::free, Ring::outer, 0.0 });
    };
    noteName ("1/1", { 152, 8, 30, 14 });
    noteName ("1/4", { 13, 37, 30, 14 });
    noteName ("1/16", { 0, 128, 30, 14 });
}

void GaugeDrawing::drawBPM (Scale& scale) const
{
    const int count = MetricTime::timeChoices.size(); // 30 note values

    ripassa (scale, (float) arcStart, (float) arcEnd);

    Series minor;
    minor.majors = 2;
    // With 30 values this gives 9 minors between 2 majors, 11 ticks in all. tLow and tHigh drop
    // the first and last (t 0 and 1), and no label function is set here.
    minor.subdivisions = count / 3 - 1;
    minor.a0 = arcStart - 1.5 * pi / count;
    minor.mapping = [count] (int, double t) { return t + 1.0 / (2.0 * count); };
    minor.tLow = 0.04;
    minor.tHigh = 0.95;
    drawTicks (scale, minor);

    // The inner ring's two end ticks, added directly so no spacing rule can drop them.
    scale.addTick (centre, arcStart, 1.0f, innerRing.base, innerRing.majorEnd);
    scale.addTick (centre, arcEnd, 1.0f, innerRing.base, innerRing.majorEnd);

    Series values;
    values.ring = Ring::outer;
    values.majors = count;
    values.subdivisions = 0;
    values.l0 = 0.0;
    values.l1 = 1.0;
    values.label = [count] (int, double t, double, double)
    {
        // Tick i is labelled with note value i, shortened to "d" or "t" when its name contains
        // either letter.
        const auto name = MetricTime::duration.at ((int) nearest ((count - 1) * t)).name;
        if (name.contains ("d"))
            return juce::String ("d");
        if (name.contains ("t"))
            return juce::String ("t");
        return name;
    };
    values.unit = "T";
    drawTicks (scale, values);

    // The same ticks once more from the other end: each is as thick as the thicker of the two.
    Series reversed;
    reversed.ring = Ring::outer;
    reversed.majors = count;
    reversed.subdivisions = 0;
    reversed.a0 = arcEnd;
    reversed.a1 = arcStart;
    drawTicks (scale, reversed);
}

void GaugeDrawing::drawNN (Scale& scale) const
{
    ripassa (scale, (float) arcStart, (float) arcEnd);

    for (int note = 0; note <= 127; ++note)
    {
        // Note 0 sits at arcStart and note 127 at arcEnd.
        const double angle = arcStart + 1.5 * pi * note / 127.0;
        const bool white = ((0xAB5 >> (note % 12)) & 1) != 0; // C D E F G A B
        // Ticks are added directly, so all 128 are drawn with no spacing rule. White keys get long
        // 1 px ticks and the others short 0.3 px ones.
        scale.addTick (centre, angle, white ? 1.0f : 0.3f, innerRing.base, white ? innerRing.majorEnd : innerRing.minorEnd);

        // Labels 0, 12 ... 120 and 127.
        if (note % 12 == 0 || note == 127)
            scale.addText (labelAt (Ring::inner, angle, plain (note)));
    }
    scale.addText (captionAt (Ring::inner, arcEnd, "NN"));

    Series octaves;
    octaves.ring = Ring::outer;
    octaves.majors = 11;
    octaves.subdivisions = 0;
    octaves.a1 = arcStart + 4.4178653;
    octaves.l0 = -2.0;
    octaves.l1 = 8.0;
    // The label is the tick index minus 2, from -2 at the first tick to 8 at the eleventh.
    octaves.label = [] (int k, double, double, double) { return plain (k - 2); };
    octaves.unit = "oct";
    drawTicks (scale, octaves);
}

void GaugeDrawing::drawTRS (Scale& scale) const
{
    // timeTune: -1..1 semitone with a symmetric skew of 0.75.
    ripassa (scale, (float) arcStart, (float) arcEnd);

    const auto semitones = [] (double v)
    {
        if (v == 0.0)
            return juce::String ("0");
        const juce::String sign = v < 0.0 ? "-" : "+";
        const auto magnitude = std::abs (v);
        // For example, -0.2 gives "-." followed by plain (2), and 1 gives "+" followed by plain
        // (1).
        return magnitude < 1.0 ? sign + "." + plain (10.0 * magnitude) : sign + plain (magnitude);
    };
    const auto ratio = [] (double v)
    {
        // For example, -1 semitone gives 0.944, shown as ".94"; +1 gives 1.0595, shown as "1.06";
        // +0.2 gives "1.01".
        const auto r = std::pow (2.0, v / 12.0);
        if (r < 1.0)
            return "." + plain (rnd (100.0 * r));
        if (r == 1.0)
            return juce::String ("1");
        return juce::String (r, 2);
    };

    for (auto ring : { Ring::inner, Ring::outer })
    {
        for (double direction : { -1.0, 1.0 })
        {
            Series half;
            half.ring = ring;
            // 6 majors and 3 subdivisions give 21 ticks, with majors at t 0, 0.2 ... 1, that is 0,
            // 0.2 ... 1 semitone in the given direction.
            half.majors = 6;
            half.subdivisions = 3;
            half.a0 = top;
            half.a1 = top + direction * 0.75 * pi;
            // t^0.75 exceeds t below 1, so small detunings move away from the top; for example, t
            // 0.2 lands at 0.30.
            half.mapping = [] (int, double t) { return std::pow (t, 0.75); };
            // Only the positive half skips t 0, so the shared top tick and its label are drawn
            // once, by the negative half.
            half.tLow = direction > 0.0 ? 0.01 : 0.0;
            half.l0 = 0.0;
            half.l1 = direction;
            if (ring == Ring::inner)
                half.label = [semitones] (int, double t, double, double l1) { return semitones (l1 * t); };
            else
                half.label = [ratio] (int, double t, double, double l1) { return ratio (l1 * t); };
            // Each ring gets one caption, from its positive half.
            if (direction > 0.0)
                half.unit = ring == Ring::inner ? "st" : "r";
            drawTicks (scale, half);
        }
    }
}

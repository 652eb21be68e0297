#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/PluginParameters.h"

#include <functional>
#include <optional>
#include <vector>

// The printed dial scale around one of the three big knobs: two rings of ticks with labels
// and unit captions, aligned with the knob's rotary arc (1.25 pi to 2.75 pi, clockwise from
// 12 o'clock) and with its parameter's range and skew. The scale is static: it changes only
// with the kind (the delay-time unit for the time gauge) and the sample rate.
//
// The scale is built once as a display list (a Scale) and replayed by paint, so the same
// list can be read back as data: tests check the label texts a kind produces.
class GaugeDrawing : public juce::Component
{
public:
    // What a gauge shows: the dry/wet and feedback scales, and the time gauge's scale of each
    // delay-time unit, in the order of the units (timeScaleOf).
    enum class Kind
    {
        dryWet,
        feedback,
        metres,
        samples,
        milliseconds,
        noteValues,
        hertz,
        noteNumbers,
        semitones
    };

    static constexpr Kind timeScaleOf (UnitsOfMeasure::Unit unit) noexcept
    {
        return static_cast<Kind> (static_cast<int> (Kind::metres) + UnitsOfMeasure::indexOf (unit));
    }

    enum class Ring
    {
        inner,
        outer
    };

    enum class TextKind
    {
        label,   // a tick label on a ring
        caption, // a ring's unit caption
        free     // any other text placed in a fixed box
    };

    struct Text
    {
        juce::String text;
        juce::Rectangle<int> box;
        juce::Justification justification { juce::Justification::centredTop };
        bool ellipsis = false;
        TextKind kind = TextKind::label;
        Ring ring = Ring::inner;
        double angle = 0.0; // radians, clockwise from 12 o'clock (labels and captions)
    };

    struct Tick
    {
        double angle;
        float width, base, end;
    };

    // The drawing of one kind as an ordered list of operations, plus what was drawn as data.
    class Scale
    {
    public:
        void addTick (juce::Point<float> centre, double angle, float width, float base, float end);
        void addText (const Text& text);
        void stroke (const juce::Path& path, juce::Colour colour, float thickness);
        void fill (const juce::Path& path, juce::Colour colour);

        void render (juce::Graphics& g) const;
        void renderExcept (juce::Graphics& g, std::optional<TextKind> skipped) const;

        std::vector<Text> texts;
        std::vector<Tick> ticks;

    private:
        struct Op
        {
            enum class Type
            {
                ticks, // a run of consecutive ticks, filled as one path
                fill,
                stroke,
                text
            };
            Type type;
            juce::Colour colour;
            juce::Path path;
            float thickness = 0.0f;
            int textIndex = -1;
        };
        std::vector<Op> ops;
    };

    // One series of ticks on a ring (see drawTicks). Functions receive the tick index i and
    // t = i / (n - 1).
    struct Series
    {
        Ring ring = Ring::inner;
        int majors = 11;
        int subdivisions = 4;
        std::function<double (int i, double t)> mapping; // f(t); identity when empty
        double a0 = 1.25 * juce::MathConstants<double>::pi;
        double a1 = 2.75 * juce::MathConstants<double>::pi;
        double l0 = 0.0, l1 = 0.0;
        std::function<juce::String (int i, double t, double l0, double l1)> label; // none when empty
        double tLow = 0.0, tHigh = 1.0;
        double k = 1.0;                                               // major thickness scale
        std::function<double (int i, double t, double m)> majorWidth; // max(0.3, k m) when empty
        juce::String unit;
    };

    GaugeDrawing();

    void paint (juce::Graphics& g) override;
    void resized() override {}

    void setCentre (float x, float y);
    void setSampleRate (double newSampleRate);
    void setKind (Kind newKind);
    Kind getKind() const { return kind; }
    double getSampleRate() const { return sampleRate; }
    juce::Point<float> getCentre() const { return centre; }

    // The scale of the current kind, as paint draws it.
    const Scale& getScale();
    Scale buildScale() const;

    // Texts of one kind, in drawing order: tick labels of a ring, and unit captions.
    juce::StringArray labelTexts (Ring ring);
    juce::StringArray captionTexts();

    void drawTicks (Scale& scale, const Series& series) const;
    void ripassa (Scale& scale, float from, float to) const;
    void drawFB (Scale& scale) const;
    void drawMS (Scale& scale) const;
    void drawBPM (Scale& scale) const;
    void drawNN (Scale& scale) const;
    void drawTRS (Scale& scale) const;

    // Number formats of the labels.
    static juce::String plain (double x) { return juce::String (x); }
    static double rnd (double x);     // nearest whole number, halves away from zero
    static double nearest (double x); // nearest whole number, halves to even

    // The font of the labels and captions.
    static const juce::Font& scaleFont();

    static const juce::Colour scaleColour;
    static const juce::Colour backgroundColour;

private:
    juce::Rectangle<int> boxAt (float radius, double angle) const;
    Text labelAt (Ring ring, double angle, const juce::String& text) const;
    Text captionAt (Ring ring, double a1, const juce::String& text) const;
    void moveCaptionsClear (Scale& scale) const;
    // Where a text's characters print, within its box.
    static juce::Rectangle<float> inkArea (const Text& text);
    void drawPlainKind (Scale& scale) const;

    juce::Point<float> centre;
    double sampleRate = 44100.0;
    Kind kind = Kind::dryWet;

    Scale cache;
    bool cacheValid = false;
};

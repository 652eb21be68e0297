/*
 * Constexpr tables with no code: one row per knob, button, display and help text, plus the canvas
 * and credit rectangles. Rows of different tables meet by name: each of the 32 knob names and 8
 * button names has exactly one helpTexts entry, listed in another order, so help is found by
 * matching names, not by position. Several knobs share one rectangle, and in each such group only
 * one has visibleAtStart set: the seven time knobs at 80,131 and the two LFO rate knobs at
 * 380,330. Each std::array's count is fixed by its template argument: extra rows fail to compile,
 * and missing rows become value-initialised entries with null names.
 */
#pragma once

// The main panel's geometry and configuration as data: one table read by the panel (which
// creates its components from it), by the artwork generator (which places captions, frames
// and scales beside the controls) and by the editor tests (which check bounds and names).
// Coordinates are on the 1060 x 525 logical canvas; knob bounds are the nominal ones, before
// the panel enlarges them to make room for the hover value box.

#include <array>

namespace EditorLayout
{
// A rectangle on the canvas in logical pixels: x and y give the top-left corner, w and h the
// extent. For example { 80, 131, 120, 120 } spans x 80 to 200.
struct Bounds
{
    int x, y, w, h;
};

// Rule by which a knob counts as active (drawn light) or inactive (drawn dark).
enum ActivationType : int
{
    // The explicit numbers keep each rule's integer value fixed if the enumerators are reordered
    // or added to.
    byValue = 0,
    always = 1,
    never = 2,
    byLink = 3,
    byLinkAndValue = 4,
    byLinkOrReference = 5
};

// Has no default member initialisers, so a row that leaves out trailing fields gets zero, false or
// null for them instead of a compile error.
struct KnobSpec
{
    const char* name;        // component name, also the knob's identity in tests and artwork
    const char* parameterId; // parameter the knob is attached to
    Bounds bounds;           // nominal bounds
    // A sweep of 1.5 gives a 270 degree arc and 0.8 gives a 144 degree arc. The four rows with 0.8
    // (Time unit, Saturation type, FX topology, Channels polarity) are also the ones whose
    // sensitivity is 4.0.
    float sweep;             // rotary arc in units of pi radians
    const char* suffix;      // text value suffix ("" for none)
    float sensitivity;       // velocity-mode sensitivity
    bool blue;               // blue colour family
    // A value of -1.0 appears only in rows whose activation is byLink or always. Other examples
    // are 20.0 for HPF freq., 20000.0 for LPF freq. and 1.0 for Stereo width.
    float reference;         // value against which a changed value is judged
    ActivationType activation;
    // False only for LFO speed and the six alternate time knobs. Each of these shares its bounds
    // with a knob that is visible at start, either LFO freq. or Time (ms).
    bool visibleAtStart;
    // True for the seven time knobs, Time unit and Ducking amount; every other row has false.
    bool notifiesPanel; // the panel listens to this knob
};

// In creation order.
inline constexpr std::array<KnobSpec, 32> knobs { {
    { "Time (ms)", "timeMS", { 80, 131, 120, 120 }, 1.5f, " ms", 0.8f, false, 0.0f, byValue, true, true },
    { "Feedback", "feedback", { 600, 131, 120, 120 }, 1.5f, "", 0.8f, false, 0.0f, byValue, true, false },
    { "Dry Wet", "drywet", { 860, 131, 120, 120 }, 1.5f, "", 0.8f, false, 0.0f, byValue, true, false },
    { "Glide", "timeSmoothing", { 40, 330, 40, 40 }, 1.5f, " s", 0.8f, false, 0.0f, byLinkAndValue, true, false },
    { "Time unit", "timeUnit", { 120, 330, 40, 40 }, 0.8f, "", 4.0f, false, 6.0f, byLinkOrReference, true, true },
    { "Level delta", "levelDelta", { 40, 420, 40, 40 }, 1.5f, "", 0.8f, true, 0.0f, byValue, true, false },
    { "Time delta", "timeDelta", { 120, 420, 40, 40 }, 1.5f, " ms", 0.8f, true, 0.0f, byValue, true, false },
    { "Mod amount", "timeModAmt", { 300, 330, 40, 40 }, 1.5f, " ms", 0.8f, false, 0.0f, byValue, true, false },
    { "LFO freq.", "speedHz", { 380, 330, 40, 40 }, 1.5f, " Hz", 0.8f, false, -1.0f, byLink, true, false },
    { "Phase delta", "phaseDelta", { 300, 420, 40, 40 }, 1.5f, "", 0.8f, true, 0.0f, byLinkAndValue, true, false },
    { "Input gain", "inputGain", { 480, 210, 40, 40 }, 1.5f, " dB", 0.8f, false, 0.0f, byValue, true, false },
    { "LFO shape", "shape", { 460, 330, 40, 40 }, 1.5f, "", 1.5f, false, -1.0f, byLink, true, false },
    { "AM amount", "amAmount", { 460, 420, 40, 40 }, 1.5f, "", 0.8f, false, 0.0f, byValue, true, false },
    { "HPF freq.", "HPF", { 560, 330, 40, 40 }, 1.5f, " Hz", 0.8f, false, 20.0f, byLinkAndValue, true, false },
    { "Saturation", "Saturation", { 640, 330, 40, 40 }, 1.5f, "", 0.8f, false, 0.0f, byLinkAndValue, true, false },
    { "X-Talk", "xtalk", { 560, 420, 40, 40 }, 1.5f, "", 0.8f, true, 0.0f, byLinkAndValue, true, false },
    { "Saturation type", "FxType", { 640, 420, 40, 40 }, 0.8f, "", 4.0f, false, -1.0f, byLink, true, false },
    { "LPF freq.", "LPF", { 720, 330, 40, 40 }, 1.5f, " Hz", 0.8f, false, 20000.0f, byLinkAndValue, true, false },
    { "FX topology", "FxRouting", { 720, 420, 40, 40 }, 0.8f, "", 4.0f, false, 1.0f, byLink, true, false },
    { "Stereo width", "width", { 820, 420, 40, 40 }, 1.5f, "", 0.8f, true, 1.0f, byValue, true, false },
    { "Channels polarity", "polarity", { 900, 420, 40, 40 }, 0.8f, "", 4.0f, true, 0.0f, byValue, true, false },
    { "Ducking release", "duckRel", { 980, 330, 40, 40 }, 1.5f, " s", 0.8f, false, 0.0f, byLink, true, false },
    { "Output gain", "outputGain", { 980, 420, 40, 40 }, 1.5f, " dB", 0.8f, false, 0.0f, byValue, true, false },
    { "LFO speed", "speedSync", { 380, 330, 40, 40 }, 1.5f, "", 1.5f, false, 0.0f, byLink, false, false },
    { "Time (Hz)", "timeHZ", { 80, 131, 120, 120 }, 1.5f, " Hz", 0.8f, false, -1.0f, always, false, true },
    { "Time (tempo)", "timeBPM", { 80, 131, 120, 120 }, 1.5f, "", 1.5f, false, -1.0f, always, false, true },
    { "Time (NN)", "timeNN", { 80, 131, 120, 120 }, 1.5f, " NN", 0.8f, false, -1.0f, always, false, true },
    { "Fine tune", "timeTune", { 80, 131, 120, 120 }, 1.5f, " St", 0.8f, false, 0.0f, byValue, false, true },
    { "Time (samples)", "timeSmpName", { 80, 131, 120, 120 }, 1.5f, " smp", 0.8f, false, 0.0f, byValue, false, true },
    { "Distance (meters)", "timeMTName", { 80, 131, 120, 120 }, 1.5f, " m", 0.8f, false, 0.0f, byValue, false, true },
    { "Ducking threshold", "threshold", { 900, 330, 40, 40 }, 1.5f, " dB", 0.8f, false, 0.0f, byLink, true, false },
    { "Ducking amount", "duckAmt", { 820, 330, 40, 40 }, 1.5f, "", 0.8f, false, 0.0f, byValue, true, true },
} };

// Three rows are push (Test, Tap tempo, More settings); the other five are toggle.
enum class ButtonKind
{
    toggle,
    push
};

struct ButtonSpec
{
    const char* name;
    ButtonKind kind;
    // Four rows have "": the three push buttons and the DW Lock toggle. Each of them also has
    // panelListens set.
    const char* parameterId; // "" when the button is not attached to a parameter
    Bounds bounds;
    bool panelListens;
};

inline constexpr std::array<ButtonSpec, 8> buttons { {
    { "MIDI to Test", ButtonKind::toggle, "midiImp", { 359, 219, 22, 22 }, false },
    { "MIDI to Tap", ButtonKind::toggle, "midiTap", { 209, 429, 22, 22 }, false },
    { "Mute", ButtonKind::toggle, "mute", { 419, 219, 22, 22 }, false },
    { "LFO sync", ButtonKind::toggle, "lfoSync", { 389, 429, 22, 22 }, true },
    { "Test", ButtonKind::push, "", { 279, 209, 42, 42 }, true },
    { "Tap tempo", ButtonKind::push, "", { 199, 329, 42, 42 }, true },
    { "More settings", ButtonKind::push, "", { 500, 113, 17, 17 }, true },
    { "DW Lock", ButtonKind::toggle, "", { 999, 244, 18, 18 }, true },
} };

struct DisplaySpec
{
    const char* name;
    // Each of the three gauges is 232 x 208, the size GaugeDrawing's componentArea assumes.
    // "Additional params" at 280,110 measures 256 x 80, the size ExtraParametersEditor gives
    // itself, and it overlaps the 240 x 80 "Details panel" at the same origin.
    Bounds bounds;
};

// Gauges, read-out, advanced panel, menu bar, LEDs, meters and the description line.
inline constexpr std::array<DisplaySpec, 13> displays { {
    { "DryWet gauge", { 804, 72, 232, 208 } },
    { "Feedback gauge", { 544, 72, 232, 208 } },
    { "Time gauge", { 24, 72, 232, 208 } },
    { "Details panel", { 280, 110, 240, 80 } },
    { "Additional params", { 280, 110, 256, 80 } },
    { "Menu bar", { 0, 0, 1060, 30 } },
    { "LFO left led", { 485, 295, 10, 10 } },
    { "LFO right led", { 501, 295, 10, 10 } },
    { "Output left led", { 1005, 55, 10, 10 } },
    { "Output right led", { 1021, 55, 10, 10 } },
    { "Gain reduction meter", { 808, 316, 64, 64 } },
    { "Side chain meter", { 888, 316, 64, 64 } },
    { "Program description", { 16, 500, 968, 25 } },
} };

struct HelpText
{
    // Matches a name in knobs or buttons character for character, including punctuation such as
    // the full stop in "LFO freq."; each of the 40 entries does.
    const char* name;
    const char* tooltip;
};

// Help texts shown in the description line while the mouse is over a control.
inline constexpr std::array<HelpText, 40> helpTexts { {
    { "Time (ms)", "Delay Time in milliseconds" },
    { "Time (Hz)", "Delay Time as the period of a chosen frequency (1/Hz)" },
    { "Time (tempo)", "Delay Time in music timescale" },
    { "Time (NN)", "Delay Time as the period of a given note number expressed in semitones (NN 69 = 440Hz)" },
    { "Fine tune", "Modify the Delay Time (as the period of played MIDI notes) by a transposition value in semitones" },
    { "Time (samples)", "Delay Time as audio samples" },
    { "Distance (meters)", "Delay Time as distance (at 20 degrees Celsius)" },
    { "Feedback", "Feedback amount (beware of absolute values > 1, especially when using saturation in the feedback loop!)" },
    { "Dry Wet", "Dry/Wet ratio" },
    { "Glide", "Delay Time change speed in seconds (non-zero values enable legato mode for the MIDI-Test feature)" },
    { "Time unit", "Delay Time Unit of Measure (also affects units of Modulation Amount and Time Delta)" },
    { "Level delta", "Level difference between channels (aka \"pan\"; absolute values > 1 bring back the channel with inverted "
                     "polarity; dry signal is unaffected)" },
    { "Time delta", "Delay Time difference between left and right channels (same unit of the Delay Time)" },
    { "Mod amount", "Modulation Amount (same unit of the Delay Time)" },
    { "LFO freq.", "Modulation Frequency in Hz (controls the frequency of a lowpass filter when using Sidechain Waveform)" },
    { "Phase delta", "Modulation phase difference between channels as % of cycle length (at +/-1 channels are aligned with a 50% "
                     "shift in respect of the 0 position)" },
    { "Input gain", "Input gain in dB (dry signal is unaffected)" },
    { "LFO shape", "Modulation Waveform (internal or external side-chain can be selected in the Advanced Settings)" },
    { "AM amount", "Amplitude modulation (fixed raised cosine shape; applied after the delay; dry signal is unaffected)" },
    { "HPF freq.", "Hipass frequency in Hz (filters are applied in series after saturation; if HPF > LPF filters routing switch "
                   "to parallel)" },
    { "LPF freq.", "Lowpass frequency in Hz (filters are applied in series after saturation; if LPF < HPF filters routing switch "
                   "to parallel)" },
    { "Saturation", "Saturation Amount (beware of high Saturation Amounts when the saturation is in the feedback loop!)" },
    { "X-Talk", "Feedback Crosstalk between channels (mono feedback when = 0.5; swaps channels when = 1)" },
    { "Saturation type",
      "Saturation type. Realistic effects are achieved by setting a Saturation Amount <= 0.5 and Routing = \"fbk+out\"." },
    { "FX topology",
      "Filters and saturation routing (beware of high Saturation Amounts when the saturation is in the feedback loop!)" },
    { "Ducking amount", "Ducking Amount (Knee control accessible in the Advanced Settings)" },
    { "Ducking threshold", "Ducking threshold in dB (internal or external side-chain can be selected in the Advanced Settings)" },
    { "Stereo width", "Stereo width (negative values swap channels; dry signal is unaffected)" },
    { "Channels polarity", "Polarity switch (dry signal is unaffected)" },
    { "Ducking release", "Ducking release time in seconds" },
    { "Output gain", "Output gain in dB (applied after Dry/Wet mix)" },
    { "LFO speed",
      "Modulation Speed in musical time (controls the frequency of a lowpass filter when using Sidechain Waveform)" },
    { "MIDI to Test",
      "Generate an impulse for every MIDI \"note-on\" received (legato or retrigger modes based on Glide parameter)" },
    { "MIDI to Tap", "Tap Tempo via MIDI note-on" },
    { "Mute", "Mute the plugin (more useful than bypass when the plugin is used as a send-fx)" },
    { "LFO sync", "Set Modulation Frequency units to musical time" },
    { "Test", "Generate an impulse to test the current settings" },
    { "Tap tempo", "Tap Tempo (switches to milliseconds Delay Time Unit of Measure)" },
    { "More settings", "Show/Hide Advanced Settings" },
    { "DW Lock", "Dry/Wet Lock (useful when browsing presets)" },
} };

// The Menu bar spans the full 1060 width, and the Program description ends on the bottom edge (500
// + 25 = 525).
inline constexpr Bounds canvas { 0, 0, 1060, 525 };

// The credit line: lower right, in the gap between the artwork's bottom frame and the
// description line, clear of the shell's zoom button below it.
inline constexpr Bounds creditArea { 800, 493, 250, 10 };
} // namespace EditorLayout

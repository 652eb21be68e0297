/*
 * Lists, as plain data, the 47 parameters the processor must expose, one Expected row each, so
 * that a test can walk the processor's parameters and this array with one index. Kind names the
 * parameter class a row must have. The numbers are in each parameter's own units, with choices and
 * switches counted by index. Adding, removing or reordering a parameter means changing this array
 * and the counts the catalogue test asserts.
 */
#pragma once

// The parameter catalogue as the design gives it, in creation order: identifiers, names,
// kinds, ranges, steps and defaults. Tests take expected values from here, not from the
// parameter objects they check.
namespace DesignCatalogue
{
// The test maps each value one-to-one onto a dynamic_cast target: AudioParameterFloat,
// AudioParameterBool, AudioParameterInt or AudioParameterChoice.
enum class Kind
{
    Float,
    Bool,
    Int,
    Choice
};

// One parameter as designed; rows are aggregate-initialised in field order, so a new field must be
// added to every row.
struct Expected
{
    // The key used both to look the parameter up in the tree and to compare with its
    // getParameterID.
    const char* id;
    // Compared in full, because the test asks for up to 100 characters of the name.
    const char* name;
    Kind kind;
    // Denormalised values: for a Choice, max is the last index, so FxType's 8 means nine types and
    // Oversampling's 2 means three factors. The step is compared only for Float rows; Bool, Int
    // and Choice rows give 1 without it being checked.
    float min, max, step, defaultValue;
};

// The catalogue in creation order.
inline const Expected parameters[] = {
    { "drywet", "Mix", Kind::Float, 0, 1, 0.001f, 0.5f },
    { "mute", "Mute", Kind::Bool, 0, 1, 1, 0 },
    { "width", "Stereo width", Kind::Float, -2, 2, 0.01f, 1 },
    { "polarity", "Polarity", Kind::Choice, 0, 3, 1, 0 },
    { "inputGain", "Input level", Kind::Float, -12, 12, 0.1f, 0 },
    { "outputGain", "Output level", Kind::Float, -12, 12, 0.1f, 0 },
    { "monoInput", "Mono input", Kind::Bool, 0, 1, 1, 0 },
    { "feedback", "Feedback", Kind::Float, -2, 2, 0.001f, 0 },
    { "xtalk", "x-talk", Kind::Float, 0, 1, 0.01f, 0 },
    { "levelDelta", "Level delta", Kind::Float, -2, 2, 0.01f, 0 },
    { "timeUnit", "Time unit", Kind::Choice, 0, 6, 1, 2 },
    { "timeMTName", "Time (m)", Kind::Float, 0, 2000, 0.01f, 10 },
    { "timeSmpName", "Time (samples)", Kind::Int, 0, 16384, 1, 1024 },
    { "timeMS", "Time (ms)", Kind::Float, 0, 5000, 0.5f, 500 },
    { "timeHZ", "Time (hz)", Kind::Float, 20, 10000, 1, 50 },
    { "timeBPM", "Time (sync)", Kind::Choice, 0, 29, 1, 11 },
    { "timeNN", "Time (NN)", Kind::Float, 0, 127, 0.1f, 45 },
    { "timeTune", "Fine tuning", Kind::Float, -1, 1, 0.01f, 0 },
    { "timeModAmt", "Mod amount", Kind::Float, 0, 12000, 0.1f, 0 },
    { "timeDelta", "Time delta", Kind::Float, -12000, 12000, 1, 0 },
    { "timeLinSmoothing", "Linear glide", Kind::Bool, 0, 1, 1, 0 },
    { "timeSmoothing", "Time glide", Kind::Float, 0, 2, 0.01f, 0.5f },
    { "timeSmtRatio", "Glide smoothing", Kind::Float, 0, 1, 0.01f, 0.25f },
    { "lfoSync", "LFO Sync", Kind::Bool, 0, 1, 1, 0 },
    { "speedHz", "LFO Frequency", Kind::Float, 0.01f, 50, 0.01f, 1 },
    { "speedSync", "LFO Period", Kind::Choice, 0, 29, 1, 13 },
    { "shape", "LFO Waveform", Kind::Choice, 0, 12, 1, 0 },
    { "phaseDelta", "LFO Stereo phase offset", Kind::Float, -1, 1, 0.01f, 0 },
    { "numSteps", "LFO Stair steps", Kind::Int, 2, 64, 1, 16 },
    { "amAmount", "Windowing amount", Kind::Float, 0, 1, 0.01f, 0 },
    { "amLen", "Windowing ratio", Kind::Float, 0, 1, 0.01f, 1 },
    { "rectSCinLFO", "Rectify SC in LFO", Kind::Bool, 0, 1, 1, 0 },
    { "FxRouting", "Fx routing", Kind::Choice, 0, 3, 1, 0 },
    { "FxType", "Fx type", Kind::Choice, 0, 8, 1, 0 },
    { "HPF", "HPF Frequency", Kind::Float, 20, 20000, 1, 20 },
    { "LPF", "LPF Frequency", Kind::Float, 20, 20000, 1, 20000 },
    { "Saturation", "Saturation", Kind::Float, 0, 1, 0.01f, 0 },
    { "threshold", "Threshold", Kind::Float, -60, 0, 0.1f, 0 },
    { "duckAmt", "Amount", Kind::Float, 0, 2, 0.01f, 0 },
    { "duckRel", "Release", Kind::Float, 0.001f, 5, 0.001f, 0.1f },
    { "duckSide", "Ext Sidechain", Kind::Bool, 0, 1, 1, 0 },
    { "duckKnee", "Knee", Kind::Float, 0.01f, 1, 0.01f, 0.5f },
    { "midiImp", "MIDI test impulse", Kind::Bool, 0, 1, 1, 0 },
    { "midiTap", "MIDI tap (note on)", Kind::Bool, 0, 1, 1, 0 },
    { "interpolation", "Interpolation", Kind::Choice, 0, 2, 1, 1 },
    { "voicesteal", "Note priority", Kind::Choice, 0, 3, 1, 3 },
    { "Oversampling", "Oversampling", Kind::Choice, 0, 2, 1, 0 },
};
} // namespace DesignCatalogue

// Writes the factory presets: one preset file per program, in bank folders, each made by
// setting the parameters of a real processor and saving its state, so that every preset is
// exactly what the program itself would save and always loads.
//
//   gw_make_presets OUTPUT_FOLDER
//
// Values are in each parameter's own units; choice parameters are named by their choice text.

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <iostream>

namespace
{
// One parameter assignment in a preset. applySetting reads value by its var type: a string must be
// the exact text of one of a choice parameter's choices and becomes that choice's index, while
// anything else is taken as a number in the parameter's own units and must lie inside its
// normalisable range. Both checks happen before anything is set, so a bad entry stops the tool
// instead of writing a preset with a default in its place.
struct Setting
{
    // The identifier as registered in the processor's parameter tree; a name not found there makes
    // applySetting fail, and main then exits with code 1, naming the preset and this id.
    const char* id;
    juce::var value; // a number in the parameter's own units, or a choice's text
};

// One output file. bank becomes the subfolder and name becomes the file name with .xml added, so
// two presets with the same bank and name would write the same file and the later one would
// replace the earlier. name and description are also handed to the processor's presets handler
// before its state is taken.
struct FactoryPreset
{
    const char* bank;
    const char* name;
    const char* description;
    // Applied in list order on top of whatever resetParameters leaves, so any parameter not listed
    // keeps that value. If an id appeared twice, the later entry would win; an empty list would
    // save the reset state with only the name and description changed.
    std::initializer_list<Setting> settings;
};

// clang-format off
const FactoryPreset factoryPresets[] = {
    // --- Tape --------------------------------------------------------------------------
    { "Tape", "Slapback Tape",
      "A short, warm single repeat in the rockabilly manner: tape saturation on the echo, a little wow. Play rhythm guitar or vocals straight into it; raise Feedback for a second slap.",
      { { "timeMS", 110.0 }, { "feedback", 0.15 }, { "drywet", 0.35 }, { "FxType", "Tape" }, { "Saturation", 0.35 },
        { "FxRouting", "Fbk+Out" }, { "LPF", 7000.0 }, { "HPF", 120.0 }, { "shape", "Sine" }, { "speedHz", 0.8 }, { "timeModAmt", 0.6 } } },
    { "Tape", "Tape Echo",
      "The classic tape echo: repeats that darken and saturate as they fade, with a slow wow. Raise Feedback for longer trails, but not past about 0.8: there the loop stops fading and builds up a low rumble instead of a tone.",
      { { "timeMS", 350.0 }, { "feedback", 0.6 }, { "drywet", 0.4 }, { "FxType", "Tape" }, { "Saturation", 0.5 },
        { "FxRouting", "Fbk+Out" }, { "LPF", 8000.0 }, { "shape", "Sine" }, { "speedHz", 0.5 }, { "timeModAmt", 5.0 } } },
    { "Tape", "Worn Cassette",
      "A tired cassette loop: dull top end, random flutter and a gritty saturation. Good on keys and pads; lower Mod amount for a better-kept machine.",
      { { "timeMS", 380.0 }, { "feedback", 0.55 }, { "drywet", 0.4 }, { "FxType", "Tape" }, { "Saturation", 0.6 },
        { "FxRouting", "Fbk+Out" }, { "LPF", 4500.0 }, { "HPF", 150.0 }, { "shape", "S&H smth" }, { "speedHz", 1.5 }, { "timeModAmt", 2.5 } } },
    { "Tape", "Tape Loop Drift",
      "Long dotted-quarter repeats at the host's tempo that keep circling for several seconds while their time wanders slowly and differently in each channel, so the loop drifts in pitch and across the stereo field. Leave space between phrases and let the loop answer.",
      { { "timeUnit", "BPM" }, { "timeBPM", "1/4d" }, { "feedback", 0.68 }, { "drywet", 0.35 }, { "FxType", "Tape" },
        { "Saturation", 0.45 }, { "FxRouting", "Fbk+Out" }, { "LPF", 6000.0 }, { "width", 1.4 }, { "xtalk", 0.2 },
        { "shape", "S&H smth" }, { "speedHz", 0.3 }, { "timeModAmt", 6.0 }, { "phaseDelta", 0.5 } } },

    // --- Rhythmic ----------------------------------------------------------------------
    { "Rhythmic", "Dotted Eighth Lead",
      "The dotted-eighth delay of arena guitar: play steady eighth notes and the repeats fill in the sixteenths. Follows the host's tempo (or Tap tempo in the standalone).",
      { { "timeUnit", "BPM" }, { "timeBPM", "1/8d " }, { "feedback", 0.45 }, { "drywet", 0.3 }, { "HPF", 200.0 }, { "LPF", 9000.0 },
        { "FxRouting", "Feedback" } } },
    { "Rhythmic", "Quarter Note Wash",
      "Quarter-note repeats that blur into a soft wash behind the dry sound, the channels bleeding into each other. For pads, vocals and slow melodies.",
      { { "timeUnit", "BPM" }, { "timeBPM", "1/4" }, { "feedback", 0.6 }, { "drywet", 0.4 }, { "LPF", 5000.0 }, { "xtalk", 0.3 },
        { "FxRouting", "Feedback" } } },
    { "Rhythmic", "Ping-Pong Eighths",
      "Eighth-note repeats that bounce from one side to the other: the input is summed to mono and each repeat swaps channels. Pan nothing; let it bounce.",
      { { "timeUnit", "BPM" }, { "timeBPM", "1/8" }, { "feedback", 0.55 }, { "drywet", 0.35 }, { "xtalk", 1.0 }, { "levelDelta", 0.9 },
        { "monoInput", 1.0 } } },
    { "Rhythmic", "Triplet Bounce",
      "Quarter-note triplets against a straight groove: a lilting, swung echo for drums and plucked parts. Raise Feedback for a longer roll.",
      { { "timeUnit", "BPM" }, { "timeBPM", "1/4t" }, { "feedback", 0.4 }, { "drywet", 0.3 }, { "xtalk", 0.5 }, { "HPF", 150.0 } } },

    // --- Modulated ---------------------------------------------------------------------
    { "Modulated", "Chorus Doubler",
      "A very short, modulated delay that thickens a part like a second player: the two channels move in opposite directions for width. Keep Dry Wet near the middle.",
      { { "timeMS", 18.0 }, { "feedback", 0.1 }, { "drywet", 0.5 }, { "shape", "Sine" }, { "speedHz", 0.6 }, { "timeModAmt", 4.0 },
        { "phaseDelta", 0.5 } } },
    { "Modulated", "Seasick Vibrato",
      "Only the delayed sound, its time wobbling fast: a pitch vibrato. Play sustained notes; set LFO freq. slower for a lazy warble.",
      { { "timeMS", 8.0 }, { "feedback", 0.0 }, { "drywet", 1.0 }, { "shape", "Triangle" }, { "speedHz", 5.0 }, { "timeModAmt", 2.0 } } },
    { "Modulated", "Flanger Sweep",
      "A jet sweep from a tiny, slowly swept delay with strong feedback. Feed it drums, pads or a full mix; flip the Feedback sign for a hollower colour.",
      { { "timeMS", 2.0 }, { "feedback", 0.55 }, { "drywet", 0.45 }, { "shape", "Sine" }, { "speedHz", 0.15 }, { "timeModAmt", 1.8 } } },
    { "Modulated", "Tremolo Echo",
      "Quarter-note echoes through an eighth-note tremolo that follows the tempo. Each channel's window closes a thirty-second note off the beat, the left just after it and the right just before, so the echoes of notes played on the beat or on sixteenths come through whole while the repeats pulse across the stereo field in time. For guitars and synth stabs.",
      { { "timeUnit", "BPM" }, { "timeBPM", "1/4" }, { "feedback", 0.4 }, { "drywet", 0.4 }, { "lfoSync", 1.0 }, { "speedSync", "1/8" },
        { "amAmount", 1.0 }, { "amLen", 0.5 }, { "phaseDelta", 0.5 } } },

    // --- Pitch and MIDI ----------------------------------------------------------------
    { "Pitch and MIDI", "Comb Tuned to A",
      "A resonator: the delay time is the period of the note A (note number 57, 220 Hz), and the feedback makes every hit ring briefly at A and its overtones. Feed it noise, drums or speech and hear them sing in A. Raising Feedback lengthens the ring and makes it much louder: lower the output Level as you do.",
      { { "timeUnit", "NN" }, { "timeNN", 57.0 }, { "feedback", 0.6 }, { "drywet", 0.35 }, { "LPF", 9000.0 }, { "outputGain", 0.5 } } },
    { "Pitch and MIDI", "MIDI Played Resonator",
      "Play notes on a MIDI keyboard routed to the plugin: the delay time follows the note you hold, so the input rings briefly at that pitch. Glide slides between notes; feed it a drum loop. The output level is lowered to leave room for the resonance, which is loudest when the input plays the held note.",
      { { "timeUnit", "MIDI" }, { "feedback", 0.5 }, { "drywet", 0.4 }, { "timeSmoothing", 0.05 }, { "LPF", 10000.0 }, { "outputGain", -3.0 } } },
    { "Pitch and MIDI", "MIDI Tap Tempo",
      "Tap quarter notes on any MIDI key: the taps set the delay time. Also try the Tap tempo button. Each new tap switches the time to milliseconds.",
      { { "timeMS", 500.0 }, { "feedback", 0.45 }, { "drywet", 0.35 }, { "midiTap", 1.0 } } },
    { "Pitch and MIDI", "Note-Triggered Pings",
      "Every MIDI note-on fires a click into the delay, whose time follows the played note: each note sounds as a short ping at its own pitch on top of whatever the input plays. Play rhythms on a keyboard; the output level is lowered to leave room for the pings.",
      { { "timeUnit", "MIDI" }, { "feedback", 0.5 }, { "drywet", 0.35 }, { "midiImp", 1.0 }, { "timeSmoothing", 0.0 }, { "LPF", 6000.0 },
        { "outputGain", -3.5 } } },

    // --- Lo-fi -------------------------------------------------------------------------
    { "Lo-fi", "Bucket Brigade Warmth",
      "The dark, softly rounded repeats of an analogue bucket-brigade pedal with a gentle chorus; the circuit's colour without its hiss. For guitar solos and electric piano. Go easy on Drive (Saturation): from about 0.4 up the loop holds itself up as a low drone that never fades.",
      { { "timeMS", 280.0 }, { "feedback", 0.5 }, { "drywet", 0.35 }, { "FxType", "Bucket" }, { "Saturation", 0.3 }, { "FxRouting", "Fbk+Out" },
        { "LPF", 3500.0 }, { "HPF", 100.0 }, { "shape", "Sine" }, { "speedHz", 0.3 }, { "timeModAmt", 1.5 } } },
    { "Lo-fi", "Bitcrushed Repeats",
      "Repeats rounded to a coarse grid of levels, like a converter with few bits: the echoes turn gritty and the quiet end of the tail breaks up and drops out. Good on drums; lower Drive (Saturation) for a subtler crunch. Keep Feedback below 0.5: from there the rounding keeps the last step of the tail circling for good.",
      { { "timeMS", 300.0 }, { "feedback", 0.45 }, { "drywet", 0.35 }, { "FxType", "Quantize" }, { "Saturation", 0.6 }, { "FxRouting", "Fbk+Out" } } },
    { "Lo-fi", "Decimated Radio",
      "A narrow, sample-rate-reduced echo like a voice from a cheap radio. Put it on vocals or snares and keep it low in the mix.",
      { { "timeMS", 220.0 }, { "feedback", 0.35 }, { "drywet", 0.4 }, { "FxType", "Decimate" }, { "Saturation", 0.7 }, { "FxRouting", "Fbk+Out" },
        { "HPF", 400.0 }, { "LPF", 3000.0 } } },
    { "Lo-fi", "Spring Tank Slap",
      "A short echo through a spring reverb tank: the boing of a surf amplifier. Pick hard and let the springs splash.",
      { { "timeMS", 60.0 }, { "feedback", 0.45 }, { "drywet", 0.4 }, { "FxType", "Spring" }, { "Saturation", 0.7 }, { "FxRouting", "Fbk+Out" } } },

    // --- Ducked ------------------------------------------------------------------------
    { "Ducked", "Ducked Vocal Delay",
      "Quarter-note echoes that stay out of the way while the singer sings and bloom in the gaps. Set Ducking threshold so the meters move while the voice is on.",
      { { "timeUnit", "BPM" }, { "timeBPM", "1/4" }, { "feedback", 0.4 }, { "drywet", 0.4 }, { "duckAmt", 1.0 }, { "threshold", -30.0 },
        { "duckRel", 0.4 }, { "HPF", 180.0 } } },
    { "Ducked", "Ducked Eighths for Guitar",
      "Dotted eighths that duck under the playing: clear notes while you play, a full echo when you stop. Raise Ducking amount for a stronger effect.",
      { { "timeUnit", "BPM" }, { "timeBPM", "1/8d " }, { "feedback", 0.5 }, { "drywet", 0.35 }, { "duckAmt", 0.8 }, { "threshold", -24.0 },
        { "duckRel", 0.25 } } },
    { "Ducked", "Side-Chain Pump Echo",
      "Long echoes that pump to an external side-chain, such as a kick drum sent to the plugin's side-chain input. Where the host connects no side-chain input at all, they duck under the input itself; a connected but silent side-chain leaves them open.",
      { { "timeUnit", "BPM" }, { "timeBPM", "1/2" }, { "feedback", 0.6 }, { "drywet", 0.45 }, { "duckAmt", 1.5 }, { "threshold", -24.0 },
        { "duckRel", 0.15 }, { "duckSide", 1.0 } } },
};
// clang-format on

bool applySetting (GloamweaverAudioProcessor& processor, const Setting& setting)
{
    // Looks the id up in the tree and keeps only ranged parameters, which carry both a
    // normalisable range and a conversion to 0..1; an unknown id, or a parameter of another kind,
    // returns false.
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (setting.id));
    if (parameter == nullptr)
        return false;

    float value = 0.0f;
    // A var holding text selects a choice, and only an AudioParameterChoice can match: for any
    // other parameter choice is null, index becomes -1 and the setting fails. indexOf compares
    // whole strings and is case-sensitive, so "tape" would not match "Tape". With choices {"A",
    // "B", "C"}, the text "B" gives index 1, and 1.0f is the plain value passed on.
    if (setting.value.isString())
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        const int index = choice != nullptr ? choice->choices.indexOf (setting.value.toString()) : -1;
        if (index < 0)
            return false;
        value = (float) index;
    }
    else
    {
        // Any non-string var is converted through double, so 110.0 and 1.0 both work. The value is
        // checked against the range's start and end and rejected, not clamped, when outside: 110.0
        // for a parameter running from 0 to 1 fails instead of becoming 1.
        value = (float) (double) setting.value;
        const auto range = parameter->getNormalisableRange();
        if (value < range.start || value > range.end)
            return false;
    }

    // convertTo0to1 maps the plain value through the parameter's own range, skew included, to the
    // 0..1 form that setParameterAsGesture receives, so choices and numbers both reach the
    // processor in the same normalised form.
    processor.setParameterAsGesture (setting.id, parameter->convertTo0to1 (value));
    return true;
}
} // namespace

// Exit status is 2 when the argument count is wrong, 1 at the first bad setting or unwritable
// file, and 0 once every preset has been written. An early exit leaves the presets already written
// on disk and writes none of those after it.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: gw_make_presets OUTPUT_FOLDER\n";
        return 2;
    }

    // Keeps JUCE's GUI-side singletons, the message manager among them, alive for the whole run,
    // since each processor is created and destroyed inside the loop below.
    juce::ScopedJuceInitialiser_GUI juce;
    // getChildFile resolves a relative argument against the working directory and keeps an
    // absolute one as it is, so both "presets" and a full path work.
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    int written = 0;
    for (const auto& preset : factoryPresets)
    {
        // A new processor for every preset, so nothing set for the previous preset (parameters,
        // name or description) can reach the next file; it is destroyed at the end of each pass.
        GloamweaverAudioProcessor processor;
        // Brings the parameters to the processor's reset values before the list is applied, which
        // makes the unlisted parameters the same in every preset.
        processor.resetParameters();
        for (const auto& setting : preset.settings)
        {
            // The first setting that fails ends the run with exit code 1, before this preset's
            // file is written.
            if (! applySetting (processor, setting))
            {
                std::cerr << "gw_make_presets: \"" << preset.name << "\": bad setting " << setting.id << "\n";
                return 1;
            }
        }

        // Set after the parameters and before getStateInformation, so the state taken below sees
        // this preset's name and description in the handler.
        processor.presetsHandler.setProgramName (preset.name);
        processor.presetsHandler.programDescription = preset.description;

        juce::MemoryBlock state;
        // getStateInformation fills the block, and its bytes are written unchanged: this tool adds
        // no header and converts nothing.
        processor.getStateInformation (state);

        // For "Tape" and "Slapback Tape" this gives OUTPUT_FOLDER/Tape/Slapback Tape.xml.
        // createDirectory succeeds when the folder already exists, which every preset after a
        // bank's first relies on. replaceWithData overwrites an older file of the same name, so
        // running the tool again refreshes the set.
        const auto folder = output.getChildFile (preset.bank);
        const auto file = folder.getChildFile (juce::String (preset.name) + ".xml");
        if (! folder.createDirectory() || ! file.replaceWithData (state.getData(), state.getSize()))
        {
            std::cerr << "gw_make_presets: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        // Counts the files actually written, the number reported on success; since any failure
        // returns, it equals the table's size whenever the loop finishes.
        ++written;
    }

    std::cout << written << " factory presets written to " << output.getFullPathName() << "\n";
    return 0;
}

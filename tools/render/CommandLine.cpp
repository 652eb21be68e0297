/*
 * Turns the renderer's argument list into a CommandLine in two passes. normalise first rewrites
 * the getopt-style forms into a flat list where each option stands alone and a value-taking option
 * is followed by its value. parse then walks that list, checks each value and fills the result,
 * stopping at the first error, which comes back as a usage error. After the loop, help, version
 * and the parameter listing skip the checks that a render needs inputs and an output. helpText
 * supplies the text shown for --help.
 */
#include "tools/render/CommandLine.h"

#include <cmath>
#include <cstdlib>

namespace
{
// Every command-line error goes through here: it carries the usage exit code and ends the message
// with a pointer to --help.
RenderError usage (const juce::String& message)
{
    return { ExitCode::usage, message + " (see --help)" };
}

// The whole trimmed text must be a number: strtod must stop at the very end, so "12ms" and ""
// fail, and isfinite rejects "inf" and "nan", which strtod itself accepts.
bool parseDouble (const juce::String& text, double& value)
{
    const auto utf8 = text.trim().toStdString();
    char* end = nullptr;
    value = std::strtod (utf8.c_str(), &end);
    return ! utf8.empty() && end == utf8.c_str() + utf8.size() && std::isfinite (value);
}

// Accepts whole numbers in any form strtod reads: "2", "2.0" and "2e0" give 2, while "2.5" fails.
// The 1e9 limit keeps the cast within int.
bool parseInt (const juce::String& text, int& value)
{
    double number = 0.0;
    if (! parseDouble (text, number) || number != std::floor (number) || std::abs (number) > 1.0e9)
        return false;
    value = (int) number;
    return true;
}

// Splits the forms getopt accepts into one argument per option and value: "-j2" and "-oOUT"
// (a short option's value attached), "-fj 2" (short flags together, the last one may take a
// value) and "--jobs=2" (a long option's value after "="). A value taken from the next
// argument is left as it is, so "-o -odd.wav" still names that file.
RenderError normalise (const juce::StringArray& args, juce::StringArray& result)
{
    // Long options that take a value. Any other long option given with = is refused as taking
    // none, and that also covers unknown names such as "--jobz=2".
    static const juce::StringArray longWithValue { "--output", "--format", "--bits", "--sidechain", "--preset",
                                                   "--midi",   "--plot",   "--set",  "--tempo",     "--rate",
                                                   "--tail",   "--block",  "--jobs", "--seed",      "--plot-size" };
    // The short flags h and f stand alone; o and j take a value, so either of them ends a bundle.
    const juce::String shortFlags ("hf"), shortWithValue ("oj");

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Splits at the first =, so "--set=FxType=Spring" becomes "--set" and "FxType=Spring"; an
        // empty value after = is kept as an empty argument.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            const auto name = arg.upToFirstOccurrenceOf ("=", false, false);
            if (! longWithValue.contains (name))
                return usage (name + " takes no value");
            result.add (name);
            result.add (arg.fromFirstOccurrenceOf ("=", false, false));
        }
        else if (arg.startsWith ("-") && ! arg.startsWith ("--") && arg.length() > 2)
        {
            // A bundle of at least two characters after the dash, handled one letter at a time:
            // "-fj2" gives "-f", "-j", "2"; "-fj 2" takes "2" from the next argument; an unknown
            // letter in "-fx" is reported together with the whole bundle.
            for (int k = 1; k < arg.length(); ++k)
            {
                const auto option = juce::String ("-") + arg[k];
                if (shortWithValue.containsChar (arg[k]))
                {
                    result.add (option);
                    // With nothing after the option and no next argument, the option is added
                    // without a value, and parse then reports that it needs one.
                    if (k + 1 < arg.length())
                        result.add (arg.substring (k + 1));
                    else if (i + 1 < args.size())
                        result.add (args[++i]);
                    break;
                }
                if (! shortFlags.containsChar (arg[k]))
                    return usage ("unknown option \"" + option + "\"" + (k > 1 ? " in \"" + arg + "\"" : juce::String()));
                result.add (option);
            }
        }
        else
        {
            // Everything else passes unchanged, including "-o", "--output", "-" and plain inputs;
            // a value-taking option also takes the next argument along whole, even when that
            // argument begins with -.
            result.add (arg);
            if (longWithValue.contains (arg) || (arg.length() == 2 && arg[0] == '-' && shortWithValue.containsChar (arg[1])))
                if (i + 1 < args.size())
                    result.add (args[++i]);
        }
    }
    return RenderError::none();
}
} // namespace

RenderError CommandLine::parse (const juce::StringArray& givenArgs, CommandLine& result)
{
    // Starts from a default CommandLine, so nothing from an earlier parse into the same object
    // survives, even when this parse fails.
    result = CommandLine();
    juce::StringArray args;
    if (auto error = normalise (givenArgs, args); error.failed())
        return error;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i];
        juce::String value;
        // Moves i past the value it takes, so the outer loop never treats the value as an argument
        // of its own.
        auto needValue = [&]() -> bool
        {
            if (i + 1 >= args.size())
                return false;
            value = args[++i];
            return true;
        };
        // Bounds are inclusive: --tail 0 and --tempo 999 pass, while --rate 7999 fails. The target
        // is set only after both checks.
        auto positiveNumber = [&] (double low, double high, std::optional<double>& target) -> RenderError
        {
            double number = 0.0;
            if (! needValue())
                return usage (arg + " needs a value");
            if (! parseDouble (value, number) || number < low || number > high)
                return usage (arg + " takes a number from " + juce::String (low) + " to " + juce::String (high) + ", not \""
                              + value + "\"");
            target = number;
            return RenderError::none();
        };

        // A single-valued option given twice keeps its last value; only --set and the inputs
        // accumulate.
        if (arg == "-h" || arg == "--help")
            result.help = true;
        else if (arg == "--version")
            result.version = true;
        else if (arg == "--list-parameters")
            result.listParameters = true;
        else if (arg == "--force" || arg == "-f")
            result.force = true;
        else if (arg == "--impulse")
            result.impulse = true;
        else if (arg == "--no-warm-up")
            result.warmUp = false;
        else if (arg == "--echoes")
            result.echoes = true;
        else if (arg == "-o" || arg == "--output")
        {
            if (! needValue())
                return usage (arg + " needs a file or folder");
            result.output = value;
        }
        else if (arg == "--format")
        {
            if (! needValue() || (value != "wav" && value != "flac"))
                return usage ("--format is wav or flac");
            result.format = value;
        }
        else if (arg == "--bits")
        {
            int bits = 0;
            if (! needValue() || ! parseInt (value, bits) || (bits != 16 && bits != 24 && bits != 32))
                return usage ("--bits is 16, 24 or 32 (floating point)");
            result.bits = bits;
        }
        else if (arg == "--sidechain" || arg == "--preset" || arg == "--midi" || arg == "--plot")
        {
            // The conditional picks which member receives the file name, so the four options share
            // one missing-value message.
            if (! needValue())
                return usage (arg + " needs a file");
            (arg == "--sidechain" ? result.sidechain
             : arg == "--preset"  ? result.preset
             : arg == "--midi"    ? result.midi
                                  : result.plot) = value;
        }
        else if (arg == "--set")
        {
            if (! needValue())
                return usage ("--set needs ID=VALUE");
            // Kept as raw ID=VALUE text in the order given; nothing here checks the identifier or
            // the value.
            result.assignments.add (value);
        }
        else if (arg == "--tempo")
        {
            if (auto error = positiveNumber (1.0, 999.0, result.tempo); error.failed())
                return error;
        }
        else if (arg == "--rate")
        {
            if (auto error = positiveNumber (8000.0, 384000.0, result.sampleRate); error.failed())
                return error;
        }
        else if (arg == "--tail")
        {
            if (auto error = positiveNumber (0.0, 60.0, result.tail); error.failed())
                return error;
        }
        else if (arg == "--block")
        {
            // parseInt stores into blockSize before the range is checked; a value out of range
            // still ends the parse with a usage error.
            if (! needValue() || ! parseInt (value, result.blockSize) || result.blockSize < 1 || result.blockSize > 65536)
                return usage ("--block takes a whole number of samples from 1 to 65536");
        }
        else if (arg == "-j" || arg == "--jobs")
        {
            if (! needValue() || ! parseInt (value, result.jobs) || result.jobs < 1 || result.jobs > 256)
                return usage (arg + " takes a whole number from 1 to 256");
        }
        else if (arg == "--seed")
        {
            double number = 0.0;
            // The 9e15 limit keeps the number below 2^53, where every integer is exact in a
            // double, so the conversion to int64 does not round.
            if (! needValue() || ! parseDouble (value, number) || number != std::floor (number) || std::abs (number) > 9.0e15)
                return usage ("--seed takes a whole number");
            result.seed = (juce::int64) number;
        }
        else if (arg == "--plot-size")
        {
            // needValue runs inside the expression, and a missing value leaves an empty string
            // with no parts. "1200x700" splits into 1200 and 700; only a lower-case x separates
            // the two.
            const auto parts = juce::StringArray::fromTokens (needValue() ? value : juce::String(), "x", "");
            if (parts.size() != 2 || ! parseInt (parts[0], result.plotWidth) || ! parseInt (parts[1], result.plotHeight)
                || result.plotWidth < 200 || result.plotHeight < 150 || result.plotWidth > 8000 || result.plotHeight > 8000)
                return usage ("--plot-size is WIDTHxHEIGHT in pixels, from 200x150 to 8000x8000");
        }
        else if (arg.startsWith ("-") && arg != "-")
        {
            return usage ("unknown option \"" + arg + "\"");
        }
        else
        {
            result.inputs.add (arg);
        }
    }

    // Help, version and the parameter list need no input or output, so the render checks below are
    // skipped for them.
    if (result.help || result.version || result.listParameters)
        return RenderError::none();

    // A render needs a source: an input file, the test impulse or MIDI.
    if (result.inputs.isEmpty() && ! result.impulse && result.midi.isEmpty())
        return usage ("no input file (or --impulse, or --midi)");
    if (result.output.isEmpty())
        return usage ("no output: -o FILE, or -o FOLDER for several inputs");
    // The plot and the echo list each describe a single render, so they are refused when there are
    // several inputs.
    if ((! result.plot.isEmpty() || result.echoes) && result.inputs.size() > 1)
        return usage ("--plot and --echoes work with one input at a time");
    return RenderError::none();
}

// Plain text returned as written; the option names, ranges and defaults in it are not taken from
// parse, so the two must be edited together.
juce::String CommandLine::helpText()
{
    return R"(Usage: gloamweaver-render [options] INPUT... -o OUTPUT

Renders audio files through Gloamweaver, block by block, as the plugin processes them.
A value may follow its option as the next argument or be attached: -j 2, -j2, --jobs=2.

Input and output:
  INPUT...             WAV, AIFF, FLAC or Ogg Vorbis files, mono or stereo. None with --impulse
                       or --midi: the render starts from silence.
  -o, --output PATH    output file (.wav or .flac) for one input; a folder for several inputs,
                       where each output is named after its input
  --format wav|flac    format of outputs named after their inputs (default wav)
  --bits 16|24|32      bit depth; 32 is floating point, WAV only (default 32 for WAV, 24 for FLAC)
  -f, --force          replace existing output files
  -j, --jobs N         renders at once for several inputs (default: one per core)

Settings:
  --preset FILE        load a Gloamweaver preset (.xml) first
  --set ID=VALUE       set a parameter in its own units; repeatable, applied after --preset.
                       Choices by their text or index (--set FxType=Spring), booleans on/off.
  --list-parameters    list identifiers, names, ranges, defaults and choices
  --sidechain FILE     audio for the "Sidechain" input (heard while duckSide is on)
  --tempo BPM          host tempo, with the transport playing from the start
  --midi FILE.mid      MIDI notes and controllers at their times
  --rate HZ            resample the input (and side-chain) and render at HZ
  --block N            block size in samples (default 512)
  --tail SECONDS       render this long after the input ends (default: until the output stays
                       below -90 dBFS for longer than the delay time, at most 60 s)
  --impulse            add the test impulse (the editor's impulse button) at the start
  --no-warm-up         start from a freshly prepared processor, whose delay time first glides
                       up from 0; by default it first runs on silence until the delay time
                       has reached its setting (four times "timeSmoothing" plus 0.1 s)
  --seed N             seed of every random source: the Tape effect's flutter and the LFO's
                       sample-and-hold waveforms (default 1), so that renders repeat exactly;
                       the plugin seeds them at random

Echo train:
  --plot FILE.png      draw the level in dB over time, each echo marked with its time and level
  --plot-size WxH      picture size in pixels (default 1200x700)
  --echoes             print every echo's channel, time and level to standard output

  -h, --help           this text
  --version            the program's version

Exit codes: 0 done, 1 render failed, 2 bad command line, 3 unknown parameter,
4 value outside the parameter's range, 5 unreadable or unsupported file, 6 bad MIDI file,
7 output exists (use --force), 8 cannot write the output.
)";
}

// The renderer's parts in-process: --set values, the command line and the streaming reader.

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "tools/render/CommandLine.h"
#include "tools/render/EchoPlot.h"
#include "tools/render/ParameterAssignment.h"
#include "tools/render/AudioFiles.h"
#include "tests/tools/RenderTestSupport.h"

#include <cmath>

namespace
{
// One row of the --set table: when code is ok the parse must yield value in the parameter's own
// units; otherwise the error message must contain message as a fragment.
struct AssignmentCase
{
    const char* name;
    const char* text;
    int code;
    float value;         // expected value in the parameter's units when code is 0
    const char* message; // expected part of the message otherwise
};

// Prints only the assignment text, so a failing case is reported by what was typed rather than by
// its field values.
std::ostream& operator<< (std::ostream& os, const AssignmentCase& c)
{
    return os << c.text;
}

// gtest builds a fresh fixture for each case, so every case parses against a processor still at
// its defaults.
class Assignment : public ::testing::TestWithParam<AssignmentCase>
{
protected:
    GloamweaverAudioProcessor processor;
};
} // namespace

TEST_P (Assignment, ParsesOrNamesTheProblem)
{
    const auto& c = GetParam();
    ParameterAssignment result;
    // parseAssignment reports failure through the returned code and message and fills result only
    // on success; the result fields are read below only when the case expects ok.
    const auto error = parseAssignment (c.text, processor, result);
    EXPECT_EQ (error.code, c.code) << error.message;

    if (c.code == ExitCode::ok)
    {
        // Exact comparison: the parsed number, choice index or bool must come out as the very
        // float the table gives, before anything is normalised.
        EXPECT_EQ (result.value, c.value);
        // Applied, the parameter holds the value in its own units.
        result.applyTo (processor);
        auto* param = processor.parameters.getParameter (result.id);
        // The parameter stores a 0..1 value, so the check converts back into its own units and
        // allows 1e-3 for the round trip through normalisation.
        EXPECT_NEAR (param->convertFrom0to1 (param->getValue()), c.value, 1.0e-3f);
    }
    else
    {
        // The expected fragments show what a refusal names: the allowed range ("-2 to 2"), the
        // choice list entry ("4 \"Spring\""), the accepted words ("on or off") or the nearest real
        // ID ("feedback" for "fedback", "drywet" for the display name "Mix").
        EXPECT_TRUE (error.message.contains (c.message)) << error.message;
    }
}

// Choice cases fix the lookup order: "1/8d" matches the listed text "1/8d " despite its trailing
// blank, "fbk+out" matches regardless of case, and "timeBPM=1" gives 19 because a choice whose
// text is "1" wins over index 1.
INSTANTIATE_TEST_SUITE_P (
    RenderSet, Assignment,
    ::testing::Values (AssignmentCase { "FloatInItsUnits", "timeMS=125.5", 0, 125.5f, "" },
                       AssignmentCase { "NegativeFloat", "feedback=-1.5", 0, -1.5f, "" },
                       AssignmentCase { "ChoiceByText", "FxType=Spring", 0, 4.0f, "" },
                       AssignmentCase { "ChoiceTextIgnoresCase", "FxRouting=fbk+out", 0, 2.0f, "" },
                       AssignmentCase { "ChoiceTextEndingInBlank", "timeBPM=1/8d", 0, 11.0f, "" },
                       AssignmentCase { "ChoiceTextBeforeIndex", "timeBPM=1", 0, 19.0f, "" },
                       AssignmentCase { "ChoiceByIndex", "timeUnit=6", 0, 6.0f, "" },
                       AssignmentCase { "BoolWord", "mute=on", 0, 1.0f, "" },
                       AssignmentCase { "IntAtTop", "timeSmpName=16384", 0, 16384.0f, "" },
                       AssignmentCase { "IntAboveTop", "timeSmpName=16385", ExitCode::badValue, 0.0f, "0 to 16384" },
                       AssignmentCase { "IntNotWhole", "numSteps=2.5", ExitCode::badValue, 0.0f, "whole number" },
                       AssignmentCase { "FloatAboveRange", "feedback=2.01", ExitCode::badValue, 0.0f, "-2 to 2" },
                       AssignmentCase { "FloatBelowRange", "timeHZ=19", ExitCode::badValue, 0.0f, "20 to 10000" },
                       AssignmentCase { "NotANumber", "drywet=half", ExitCode::badValue, 0.0f, "expects a number" },
                       AssignmentCase { "NumberWithUnit", "timeMS=100ms", ExitCode::badValue, 0.0f, "expects a number" },
                       AssignmentCase { "UnknownChoice", "FxType=Chorus", ExitCode::badValue, 0.0f, "4 \"Spring\"" },
                       AssignmentCase { "ChoiceIndexOutside", "polarity=4", ExitCode::badValue, 0.0f, "3 \"Both\"" },
                       AssignmentCase { "BoolNonsense", "mute=maybe", ExitCode::badValue, 0.0f, "on or off" },
                       AssignmentCase { "Misspelt", "fedback=0.5", ExitCode::unknownParameter, 0.0f, "\"feedback\"" },
                       AssignmentCase { "WrongCase", "fxtype=Tape", ExitCode::unknownParameter, 0.0f, "\"FxType\"" },
                       AssignmentCase { "DisplayName", "Mix=0.3", ExitCode::unknownParameter, 0.0f, "\"drywet\"" },
                       AssignmentCase { "NoEquals", "feedback", ExitCode::usage, 0.0f, "ID=VALUE" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (RenderParameterList, ListsEveryParameterWithRangeDefaultAndChoices)
{
    GloamweaverAudioProcessor processor;
    // trimEnd drops the final newline so no empty last line is counted; the listing must have
    // exactly 47 lines, one per parameter.
    const auto lines = juce::StringArray::fromLines (describeParameters (processor).trimEnd());
    ASSERT_EQ (lines.size(), 47);
    EXPECT_TRUE (lines[0].startsWith ("drywet")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("0..1") && lines[0].contains ("default 0.5")) << lines[0];
    EXPECT_TRUE (lines[33].startsWith ("FxType") && lines[33].contains ("4 \"Spring\"")) << lines[33];
    // The expected default text keeps the trailing blank of the choice name, so the listing quotes
    // choice text unaltered.
    EXPECT_TRUE (lines[15].contains ("default 11 \"1/8d \"")) << lines[15];
    EXPECT_TRUE (lines[12].contains ("int   0..16384")) << lines[12];
    EXPECT_TRUE (lines[46].startsWith ("Oversampling") && lines[46].contains ("default 0 \"Off\"")) << lines[46];
}

namespace
{
// One command line with its expected exit code and a fragment its error message must contain.
struct CommandCase
{
    const char* name;
    std::vector<const char*> args;
    int code;
    const char* message;
};

std::ostream& operator<< (std::ostream& os, const CommandCase& c)
{
    return os << c.name;
}

class RenderCommandLine : public ::testing::TestWithParam<CommandCase>
{
};
} // namespace

TEST_P (RenderCommandLine, AcceptsOrExplains)
{
    const auto& c = GetParam();
    juce::StringArray args;
    for (const auto* a : c.args)
        args.add (a);

    CommandLine commandLine;
    // parse fills commandLine and returns only an error value; the test checks just the code and
    // message, not the parsed fields.
    const auto error = CommandLine::parse (args, commandLine);
    EXPECT_EQ (error.code, c.code) << error.message;
    EXPECT_TRUE (error.message.contains (c.message)) << error.message;
}

// Besides missing and malformed options, the cases cover the short and long spellings: a value
// attached to a short option ("-j2", "-odir"), a long option with "=value", flags clustered so the
// last one takes the next argument ("-fo x.wav"), an unknown letter named inside its cluster, and
// "=value" on an option that takes none.
INSTANTIATE_TEST_SUITE_P (
    Render, RenderCommandLine,
    ::testing::Values (
        CommandCase { "OneInput", { "in.wav", "-o", "out.wav" }, ExitCode::ok, "" },
        CommandCase { "ImpulseAlone", { "--impulse", "-o", "ir.wav", "--tail", "2" }, ExitCode::ok, "" },
        CommandCase { "MidiAlone", { "--midi", "a.mid", "-o", "m.wav" }, ExitCode::ok, "" },
        CommandCase { "NoInput", { "-o", "out.wav" }, ExitCode::usage, "no input" },
        CommandCase { "NoOutput", { "in.wav" }, ExitCode::usage, "no output" },
        CommandCase { "UnknownOption", { "in.wav", "-o", "x.wav", "--sidechian", "s.wav" }, ExitCode::usage, "--sidechian" },
        CommandCase { "MissingValue", { "in.wav", "-o", "x.wav", "--tempo" }, ExitCode::usage, "--tempo needs" },
        CommandCase { "BitsOutsideList", { "in.wav", "-o", "x.wav", "--bits", "20" }, ExitCode::usage, "16, 24 or 32" },
        CommandCase { "TailTooLong", { "in.wav", "-o", "x.wav", "--tail", "61" }, ExitCode::usage, "0 to 60" },
        CommandCase { "ZeroBlock", { "in.wav", "-o", "x.wav", "--block", "0" }, ExitCode::usage, "--block" },
        CommandCase { "BadPlotSize", { "--impulse", "-o", "x.wav", "--plot-size", "900by500" }, ExitCode::usage, "WIDTHxHEIGHT" },
        CommandCase { "PlotOfBatch", { "a.wav", "b.wav", "-o", "dir", "--plot", "p.png" }, ExitCode::usage, "one input" },
        CommandCase { "HelpNeedsNothingElse", { "--help" }, ExitCode::ok, "" },
        CommandCase { "ValueAttached", { "a.wav", "b.wav", "-j2", "-odir" }, ExitCode::ok, "" },
        CommandCase { "LongValueAfterEquals", { "in.wav", "--output=x.wav", "--tail=2" }, ExitCode::ok, "" },
        CommandCase { "FlagsTogether", { "in.wav", "-fo", "x.wav" }, ExitCode::ok, "" },
        CommandCase { "UnknownInCluster", { "in.wav", "-fx", "-o", "x.wav" }, ExitCode::usage, "\"-x\" in \"-fx\"" },
        CommandCase { "AttachedValueChecked", { "a.wav", "-o", "d", "-j0" }, ExitCode::usage, "1 to 256" },
        CommandCase { "FlagWithValue", { "--impulse=1", "-o", "x.wav" }, ExitCode::usage, "--impulse takes no value" }),
    [] (const auto& info) { return std::string (info.param.name); });

// Both ends of every float parameter, written as --list-parameters writes them, are taken as
// exactly those ends; a step beyond either is refused.
TEST (RenderSet, EveryFloatParameterTakesBothEnds)
{
    // Float parameters are found by dynamic_cast and their ranges are read back from the same text
    // --list-parameters prints, so the listing and the parser are checked against each other.
    GloamweaverAudioProcessor processor;
    const auto listing = juce::StringArray::fromLines (describeParameters (processor));
    int checked = 0;
    for (auto* p : processor.getParameters())
    {
        // Int, bool and choice parameters fail the cast and are skipped.
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (p);
        if (param == nullptr)
            continue;
        const auto id = param->getParameterID();
        juce::String line;
        for (const auto& l : listing)
            if (l.startsWith (id + " "))
                line = l;
        // Takes the token after "float " up to the next blank, e.g. "-2..2", then splits it at
        // ".." into the printed low and high ends.
        const auto range = line.fromFirstOccurrenceOf ("float ", false, false).upToFirstOccurrenceOf (" ", false, false);
        const auto low = range.upToFirstOccurrenceOf ("..", false, false),
                   high = range.fromFirstOccurrenceOf ("..", false, false);
        ASSERT_TRUE (low.isNotEmpty() && high.isNotEmpty()) << line;

        const auto& r = param->getNormalisableRange();
        // Each printed end, parsed back, must equal the range end exactly, so the listing must
        // print ends with enough digits to round-trip.
        for (const auto& [text, expected] : { std::pair { low, r.start }, std::pair { high, r.end } })
        {
            ParameterAssignment result;
            const auto error = parseAssignment (id + "=" + text, processor, result);
            EXPECT_FALSE (error.failed()) << id << "=" << text << ": " << error.message;
            EXPECT_EQ (result.value, expected) << id << "=" << text;
        }
        // One step past an end: the range's interval if it has one, otherwise 0.1% of the span;
        // with no interval, a -2..2 range gives 0.004, so -2.004 and 2.004 must both be refused.
        const double step = r.interval > 0.0f ? r.interval : 0.001 * (r.end - r.start);
        ParameterAssignment ignored;
        // The out-of-range value is written with six decimals so the step is not rounded away
        // before parsing.
        EXPECT_EQ (parseAssignment (id + "=" + juce::String ((double) r.start - step, 6), processor, ignored).code,
                   ExitCode::badValue)
            << id;
        EXPECT_EQ (parseAssignment (id + "=" + juce::String ((double) r.end + step, 6), processor, ignored).code,
                   ExitCode::badValue)
            << id;
        ++checked;
    }
    // Guards against the loop passing by checking nothing, e.g. if the cast or listing lookup
    // stopped matching.
    EXPECT_GE (checked, 20);
}

using namespace rendertest;

// The streaming reader, resampling on the way, read in odd blocks: time and amplitude kept
// (a sine lands where it should, no delay), frequencies above the new Nyquist removed rather
// than folded, and exactly the file's duration delivered, then silence.
TEST_F (RenderTest, StreamingReaderResamplesInPlaceAndDoesNotAlias)
{
    const auto sine = [] (double frequency, double rate, int length)
    {
        // Channel 0 carries amplitude 0.5 and channel 1 carries -0.25, so a swapped, mixed or
        // inverted channel shows up as a large error.
        juce::AudioBuffer<float> buffer (2, length);
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (
                    ch, i,
                    (float) ((ch == 0 ? 0.5 : -0.25) * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)));
        return buffer;
    };
    const auto readAll = [] (AudioFileStream& stream, int extra)
    {
        // The buffer extends extra samples past the stream's length so the reads after the end can
        // be checked for silence.
        juce::AudioBuffer<float> all (stream.getNumChannels(), (int) stream.getLength() + extra);
        juce::AudioBuffer<float> block (stream.getNumChannels(), 333);
        // Blocks of 333 samples line up with neither sample rate, so the resampler must keep its
        // state across block edges; the final copy is clipped with jmin to the space left in all.
        for (int start = 0; start < all.getNumSamples(); start += 333)
        {
            // read must keep succeeding past the end of the file, delivering silence rather than
            // failing.
            EXPECT_TRUE (stream.read (block, 0, 333));
            for (int ch = 0; ch < all.getNumChannels(); ++ch)
                all.copyFrom (ch, start, block, ch, 0, juce::jmin (333, all.getNumSamples() - start));
        }
        return all;
    };

    writeWav (file ("up.wav"), sine (1000.0, 44100.0, 44100), 44100.0);
    AudioFileStream up;
    ASSERT_FALSE (up.open (file ("up.wav"), "input", 48000.0).failed());
    // One second at 44.1 kHz, 44100 samples, must become exactly 48000 samples at 48 kHz.
    ASSERT_EQ (up.getLength(), 48000);
    const auto upAudio = readAll (up, 1000);
    double worst = 0.0;
    for (int i = 2000; i < 46000; ++i) // away from the ends, where the filter runs out of input
        for (int ch = 0; ch < 2; ++ch)
            worst =
                juce::jmax (worst, std::abs (upAudio.getSample (ch, i)
                                             - (ch == 0 ? 0.5 : -0.25)
                                                   * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / 48000.0)));
    // The comparison uses the same sample index i at 48 kHz, so any delay the resampler added
    // would show up as a large error here as well as any amplitude loss.
    EXPECT_LT (worst, 1.0e-4);
    // The 1000 samples read past the 48000-sample length must be exactly zero, not filter ringing.
    EXPECT_EQ (upAudio.getMagnitude (48000, 1000), 0.0f);

    // 15 kHz is above 11025 Hz: it must be removed, not folded to 7050 Hz.
    writeWav (file ("down.wav"), sine (15000.0, 48000.0, 48000), 48000.0);
    AudioFileStream down;
    ASSERT_FALSE (down.open (file ("down.wav"), "input", 22050.0).failed());
    // 48000 samples at 48 kHz become exactly 22050 at 22.05 kHz.
    ASSERT_EQ (down.getLength(), 22050);
    // A sine of peak 0.5 has RMS of about 0.35; the limit is 1e-5 of the peak, measured over
    // samples 2000 to 20000 of channel 0, away from the ends.
    EXPECT_LT (readAll (down, 0).getRMSLevel (0, 2000, 18000), 0.5 * 1.0e-5); // below -100 dB relative
}

// Echo labels: every marker gets one, none overlaps another or leaves the panel, and one
// that cannot sit right above its marker moves to another row. The cases: the direct sound
// and a first echo 15 px apart, a dense train along a decay, markers at the panel's top.
TEST (RenderPlotLabels, EveryEchoLabelledWithoutOverlap)
{
    // The panel spans x 60..1160 and y 40..340; labels are 76 by 26 px.
    const juce::Rectangle<float> area (60.0f, 40.0f, 1100.0f, 300.0f);
    std::vector<std::vector<juce::Point<float>>> cases;
    // The direct sound sits on the panel's left edge, so its label cannot be centred above it.
    cases.push_back ({ { 60.0f, 60.0f }, { 75.0f, 90.0f }, { 300.0f, 120.0f } });
    std::vector<juce::Point<float>> dense;
    for (int i = 0; i < 100; ++i)
        dense.push_back ({ 60.0f + 11.0f * (float) i, 60.0f + 2.7f * (float) i });
    cases.push_back (dense);
    // Markers at y 41, one pixel below the top, leave no room above, and x 1150 is within 10 px of
    // the right edge.
    cases.push_back ({ { 100.0f, 41.0f }, { 110.0f, 41.0f }, { 1150.0f, 41.0f } });

    for (size_t c = 0; c < cases.size(); ++c)
    {
        const auto boxes = EchoPlot::placeLabels (cases[c], area, 76.0f, 26.0f);
        // placeLabels returns one box per marker, in marker order, which the index-by-index checks
        // below rely on.
        ASSERT_EQ (boxes.size(), cases[c].size()) << "case " << c;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_TRUE (area.contains (boxes[i])) << "case " << c << " label " << i;
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE (boxes[i].intersects (boxes[j])) << "case " << c << " labels " << j << " and " << i;
        }
    }
    // Room to spare: the first label sits right above its marker.
    const auto simple = EchoPlot::placeLabels ({ { 400.0f, 200.0f } }, area, 76.0f, 26.0f);
    // With space around, the box ends above the marker, less than 40 px above it, and is centred
    // on the marker's x.
    EXPECT_LT (simple[0].getBottom(), 200.0f);
    EXPECT_GT (simple[0].getBottom(), 200.0f - 40.0f);
    EXPECT_NEAR (simple[0].getCentreX(), 400.0f, 0.5f);
}

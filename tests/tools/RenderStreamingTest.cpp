// The built gloamweaver-render run as a user would: resampling while streaming, memory that
// does not grow with the file, the progress line on a terminal, the getopt forms of options,
// every documented parameter end, and float WAV files that other readers take without a word.

#include "tests/tools/RenderTestSupport.h"

#include <csignal>
#include <functional>
#include <set>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

using namespace rendertest;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// A stereo sine, the right channel at half the level and inverted.
juce::AudioBuffer<float> stereoSine (double frequency, double rate, int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double v = std::sin (2.0 * pi * frequency * i / rate);
        buffer.setSample (0, i, (float) (0.5 * v));
        buffer.setSample (1, i, (float) (-0.25 * v));
    }
    return buffer;
}

struct TerminalRun
{
    juce::String text; // everything written to the terminal
    int status = 0;    // as from waitpid
};

// Runs the binary on a pseudo-terminal, so that it draws its progress line. Once the text so
// far satisfies interruptWhen, the program gets SIGINT, as from Ctrl-C.
TerminalRun runOnTerminal (const juce::StringArray& args, std::function<bool (const juce::String&)> interruptWhen = {})
{
    std::vector<std::string> strings { GW_RENDER_BINARY };
    for (const auto& a : args)
        strings.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    int master = -1;
    const pid_t pid = forkpty (&master, nullptr, nullptr, nullptr);
    if (pid == 0)
    {
        execv (argv[0], argv.data());
        _exit (127);
    }
    TerminalRun run;
    if (pid < 0)
    {
        ADD_FAILURE() << "forkpty failed";
        return run;
    }

    std::string text;
    bool interrupted = false;
    for (;;)
    {
        pollfd fd { master, POLLIN, 0 };
        if (poll (&fd, 1, 60000) <= 0)
        {
            ADD_FAILURE() << "no output for a minute";
            kill (pid, SIGKILL);
            break;
        }
        char chunk[4096];
        const auto n = read (master, chunk, sizeof (chunk));
        if (n <= 0)
            break; // the program has ended and closed the terminal
        text.append (chunk, (size_t) n);
        if (interruptWhen && ! interrupted && interruptWhen (juce::String (text)))
        {
            kill (pid, SIGINT);
            interrupted = true;
        }
    }
    close (master);
    waitpid (pid, &run.status, 0);
    run.text = juce::String (text);
    return run;
}

// The percentages of the progress line as it was redrawn.
std::vector<int> percentages (const juce::String& text)
{
    std::vector<int> values;
    for (const auto& frame : juce::StringArray::fromTokens (text, "\r", ""))
        if (frame.startsWith ("[") && frame.contains ("%"))
            values.push_back (
                frame.fromFirstOccurrenceOf ("] ", false, false).upToFirstOccurrenceOf ("%", false, false).getIntValue());
    return values;
}
} // namespace

// --rate with a real input: the input is resampled on the way in, block by block, and comes
// out (through the dry path alone) as the same signal at the new rate, in time, for exactly
// its duration; content above the new Nyquist frequency is removed, not folded down.
TEST_F (RenderTest, ResamplesTheInputInTimeWithoutAliasing)
{
    writeWav (file ("in.wav"), stereoSine (1000.0, 44100.0, 3 * 44100), 44100.0);
    auto result = run ({ file ("in.wav").getFullPathName(), "-o", file ("up.wav").getFullPathName(), "--rate", "96000", "--set",
                         "drywet=0", "--tail", "0", "--block", "300" });
    ASSERT_EQ (result.code, 0) << result.err;
    const auto up = readAudio (file ("up.wav"));
    ASSERT_EQ (up.rate, 96000.0);
    ASSERT_EQ (up.samples.getNumSamples(), 3 * 96000);
    const auto expected = stereoSine (1000.0, 96000.0, 3 * 96000);
    double worst = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 5000; i < 3 * 96000 - 5000; ++i) // away from the ends, where the filter runs out of input
            worst = juce::jmax (worst, (double) std::abs (up.samples.getSample (ch, i) - expected.getSample (ch, i)));
    EXPECT_LT (worst, 1.0e-4);

    // 19 kHz, near the top of the passband, keeps its level within 0.05 dB.
    writeWav (file ("top.wav"), stereoSine (19000.0, 44100.0, 44100), 44100.0);
    result = run ({ file ("top.wav").getFullPathName(), "-o", file ("top96.wav").getFullPathName(), "--rate", "96000", "--set",
                    "drywet=0", "--tail", "0" });
    ASSERT_EQ (result.code, 0) << result.err;
    const auto top = readAudio (file ("top96.wav"));
    EXPECT_NEAR (20.0 * std::log10 (top.samples.getRMSLevel (0, 5000, 86000) / (0.5 / std::sqrt (2.0))), 0.0, 0.05);

    // 23 kHz at 96 kHz, taken down to 44.1 kHz: just above the new Nyquist frequency, it
    // would fold to 21.1 kHz.
    writeWav (file ("high.wav"), stereoSine (23000.0, 96000.0, 96000), 96000.0);
    result = run ({ file ("high.wav").getFullPathName(), "-o", file ("down.wav").getFullPathName(), "--rate", "44100", "--set",
                    "drywet=0", "--tail", "0" });
    ASSERT_EQ (result.code, 0) << result.err;
    const auto down = readAudio (file ("down.wav"));
    ASSERT_EQ (down.samples.getNumSamples(), 44100);
    EXPECT_LT (down.samples.getRMSLevel (0, 2000, 40000), 0.35 * 1.0e-6); // more than 120 dB down
}

// Memory does not grow with the input's length: half an hour needs no more than three seconds
// (the whole input and its resampled copy alone would take over 170 MB).
TEST_F (RenderTest, MemoryStaysFlatWhateverTheLength)
{
    const auto peakKb = [this] (int seconds)
    {
        const auto input = file ("in" + juce::String (seconds) + ".wav");
        writeWav (input, stereoSine (440.0, 8000.0, seconds * 8000), 8000.0, 16);
        const auto report = file ("time.txt");
        const auto result = run ({ input.getFullPathName(), "-o", file ("out.wav").getFullPathName(), "--rate", "16000", "--bits",
                                   "16", "--tail", "0", "-f" },
                                 "/usr/bin/time -f %M -o " + quote (report.getFullPathName()) + " ");
        EXPECT_EQ (result.code, 0) << result.err;
        EXPECT_EQ (readAudio (file ("out.wav")).samples.getNumSamples(), seconds * 16000);
        return report.loadFileAsString().trim().getLargeIntValue();
    };
    const auto shortRun = peakKb (3), longRun = peakKb (1800);
    ASSERT_GT (shortRun, 0);
    EXPECT_LT (longRun - shortRun, 16 * 1024) << shortRun << " kB for 3 s, " << longRun << " kB for 30 min";
}

// On a terminal the progress line moves while the frames are rendered, the resampling
// included, and ends at 100 % on a line of its own. Ctrl-C in the middle ends the line too.
TEST_F (RenderTest, ProgressMovesWithTheFramesAndEndsItsLine)
{
    // Three minutes, so that the line is redrawn (every 0.1 s) a good many times.
    juce::AudioBuffer<float> mono (1, 180 * 44100);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        mono.setSample (0, i, (float) (0.5 * std::sin (2.0 * pi * 440.0 * i / 44100.0)));
    writeWav (file ("in.wav"), mono, 44100.0, 16);
    const juce::StringArray args {
        file ("in.wav").getFullPathName(), "-o", file ("out.wav").getFullPathName(), "--rate", "192000", "--bits", "16"
    };

    const auto whole = runOnTerminal (args);
    ASSERT_TRUE (WIFEXITED (whole.status) && WEXITSTATUS (whole.status) == 0) << whole.text;
    const auto shown = percentages (whole.text);
    ASSERT_FALSE (shown.empty()) << whole.text;
    std::set<int> between;
    for (size_t i = 0; i < shown.size(); ++i)
    {
        if (i > 0)
        {
            EXPECT_GE (shown[i], shown[i - 1]) << whole.text;
        }
        if (shown[i] > 0 && shown[i] < 100)
            between.insert (shown[i]);
    }
    EXPECT_GE (between.size(), 4u) << whole.text;
    EXPECT_TRUE (whole.text.trimStart().endsWith ("100%  1/1 files\r\n")) << whole.text;

    file ("out.wav").deleteFile();
    const auto stopped = runOnTerminal (args, [] (const juce::String& text) { return percentages (text).size() >= 3; });
    ASSERT_TRUE (WIFSIGNALED (stopped.status) && WTERMSIG (stopped.status) == SIGINT) << stopped.text;
    const auto lastLine = stopped.text.fromLastOccurrenceOf ("\r[", true, false);
    EXPECT_TRUE (lastLine.endsWith ("\n")) << stopped.text;
    EXPECT_FALSE (file ("out.wav").exists());
}

// Short options take their value attached or apart, and long ones after "=", as with getopt.
// Several inputs need a folder: an output named like an audio file is refused, and nothing
// is created.
TEST_F (RenderTest, OptionValuesAttachedAndBatchNeedsAFolder)
{
    writeWav (file ("a.wav"), bursts (2, 9000, 1), 48000.0);
    writeWav (file ("b.wav"), bursts (1, 7000, 2), 48000.0);
    const auto a = file ("a.wav").getFullPathName(), b = file ("b.wav").getFullPathName();

    auto result = run ({ a, b, "-j2", "-o" + dir.getChildFile ("one").getFullPathName() });
    ASSERT_EQ (result.code, 0) << result.err;
    EXPECT_EQ (filesIn (dir.getChildFile ("one")), juce::StringArray ({ "a.wav", "b.wav" }));

    result = run ({ a, b, "--jobs=2", "--output=" + dir.getChildFile ("two").getFullPathName(), "--set=feedback=0.5" });
    ASSERT_EQ (result.code, 0) << result.err;
    EXPECT_EQ (filesIn (dir.getChildFile ("two")), juce::StringArray ({ "a.wav", "b.wav" }));

    // -f and -o together, the file after it: replaces the existing output.
    result = run ({ a, "-fo", dir.getChildFile ("one").getChildFile ("a.wav").getFullPathName(), "--set", "feedback=0.9" });
    ASSERT_EQ (result.code, 0) << result.err;

    const auto before = filesIn (dir);
    for (const auto* name : { "batch.wav", "batch.FLAC", "batch.aiff" })
    {
        result = run ({ a, b, "-o", file (name).getFullPathName() });
        EXPECT_EQ (result.code, 2) << name;
        EXPECT_TRUE (result.err.contains ("give a folder")) << result.err;
        EXPECT_EQ (filesIn (dir), before) << name;
    }

    result = run ({ a, "-o", file ("x.wav").getFullPathName(), "--force=yes" });
    EXPECT_EQ (result.code, 2);
    EXPECT_TRUE (result.err.contains ("--force takes no value")) << result.err;
}

// Every float parameter takes both ends of its range as --list-parameters documents them.
TEST_F (RenderTest, EveryDocumentedEndOfEveryFloatParameterIsAccepted)
{
    const auto list = run ({ "--list-parameters" });
    ASSERT_EQ (list.code, 0);
    juce::StringArray lowest, highest;
    for (const auto& line : juce::StringArray::fromLines (list.out))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        const int at = fields.indexOf ("float");
        if (at < 0)
            continue;
        const auto range = fields[at + 1]; // "LOW..HIGH"
        lowest.addArray ({ "--set", fields[0] + "=" + range.upToFirstOccurrenceOf ("..", false, false) });
        highest.addArray ({ "--set", fields[0] + "=" + range.fromFirstOccurrenceOf ("..", false, false) });
    }
    ASSERT_GE (lowest.size(), 2 * 20);

    for (auto* ends : { &lowest, &highest })
    {
        juce::StringArray args { "--impulse", "--tail", "0.05", "--no-warm-up", "-f", "-o", file ("ends.wav").getFullPathName() };
        args.addArray (*ends);
        const auto result = run (args);
        EXPECT_EQ (result.code, 0) << result.err << "\n" << ends->joinIntoString (" ");
    }
}

// 32-bit float WAV, mono and stereo: sox and libsndfile read it without a warning, with the
// right length.
TEST_F (RenderTest, FloatWavIsReadWithoutWarnings)
{
    for (int channels : { 1, 2 })
    {
        const auto input = file ("in" + juce::String (channels) + ".wav"),
                   output = file ("out" + juce::String (channels) + ".wav");
        writeWav (input, bursts (channels, 12345, 3), 44100.0, 16);
        ASSERT_EQ (run ({ input.getFullPathName(), "-o", output.getFullPathName(), "--tail", "0.5" }).code, 0);
        const auto frames = juce::String (12345 + 22050);

        const auto path = quote (output.getFullPathName()), err = quote (file ("tool.err").getFullPathName());
        ASSERT_EQ (
            std::system (("soxi -s " + path + " > " + quote (file ("soxi.out").getFullPathName()) + " 2> " + err).toRawUTF8()),
            0);
        EXPECT_EQ (file ("soxi.out").loadFileAsString().trim(), frames);
        EXPECT_EQ (file ("tool.err").loadFileAsString(), "");

        ASSERT_EQ (std::system (
                       ("sndfile-info " + path + " > " + quote (file ("info.out").getFullPathName()) + " 2> " + err).toRawUTF8()),
                   0);
        const auto info = file ("info.out").loadFileAsString();
        EXPECT_FALSE (info.contains ("***")) << info; // libsndfile's warnings start with stars
        EXPECT_TRUE (info.contains ("Frames      : " + frames)) << info;
        EXPECT_TRUE (info.contains ("IEEE_FLOAT")) << info;
        EXPECT_EQ (file ("tool.err").loadFileAsString(), "");

        // JUCE still reads it, every sample.
        EXPECT_EQ (readAudio (output).samples.getNumSamples(), 12345 + 22050);
    }
}

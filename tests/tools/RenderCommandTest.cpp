// The built gloamweaver-render, run as a user would, against the processor run in-process.

#include "tests/tools/RenderTestSupport.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/EchoPlot.h"

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

using namespace rendertest;

namespace
{
struct MatchCase
{
    const char* name;
    int channels;
    double rate;
    int blockSize;
    std::vector<const char*> setArgs;                       // as given on the command line
    std::vector<std::pair<juce::String, float>> parameters; // the same, in the parameters' units
    double tempo = 0.0;                                     // --tempo, when not 0
    bool warmUp = true;
};

std::ostream& operator<< (std::ostream& os, const MatchCase& c)
{
    return os << c.name;
}

class RenderMatchesProcessor : public RenderTest,
                               public ::testing::WithParamInterface<MatchCase>
{
};

// Lines of --echoes as (channel, sample, dB).
struct Listed
{
    juce::String channel;
    int sample;
    double db;
};

std::vector<Listed> parseEchoes (const juce::String& text)
{
    std::vector<Listed> echoes;
    auto lines = juce::StringArray::fromLines (text.trim());
    EXPECT_EQ (lines[0], "channel,time_s,sample,level_db");
    for (int i = 1; i < lines.size(); ++i)
    {
        const auto fields = juce::StringArray::fromTokens (lines[i], ",", "");
        echoes.push_back ({ fields[0], fields[2].getIntValue(), fields[3].getDoubleValue() });
    }
    return echoes;
}
} // namespace

// The file the command writes is, sample for sample, what the processor produces for the
// same input, settings and blocks; and the automatic tail stops only once the processor's
// output has gone quiet for good.
TEST_P (RenderMatchesProcessor, SampleForSample)
{
    const auto& c = GetParam();
    const auto input = bursts (c.channels, (int) (0.6 * c.rate), 7);
    writeWav (file ("in.wav"), input, c.rate);

    juce::StringArray args { file ("in.wav").getFullPathName(), "-o", file ("out.wav").getFullPathName(), "--block",
                             juce::String (c.blockSize) };
    for (const auto* a : c.setArgs)
        args.addArray (juce::StringArray { "--set", a });
    if (c.tempo > 0.0)
        args.addArray ({ "--tempo", juce::String (c.tempo) });
    if (! c.warmUp)
        args.add ("--no-warm-up");
    const auto result = run (args);
    ASSERT_EQ (result.code, 0) << result.err;
    EXPECT_TRUE (result.out.isEmpty());
    EXPECT_TRUE (result.err.isEmpty()) << result.err; // quiet when standard error is not a terminal

    const auto rendered = readAudio (file ("out.wav"));
    ASSERT_EQ (rendered.rate, c.rate);
    ASSERT_EQ (rendered.samples.getNumChannels(), c.channels);
    const int length = rendered.samples.getNumSamples();
    ASSERT_GT (length, input.getNumSamples());

    Reference reference;
    reference.parameters = c.parameters;
    reference.blockSize = c.blockSize;
    reference.tempo = c.tempo;
    reference.warmUp = c.warmUp;
    const int extra = (int) (11.0 * c.rate);
    const auto expected = reference.render (input, c.rate, length + extra);

    for (int ch = 0; ch < c.channels; ++ch)
    {
        int firstDifference = -1;
        for (int i = 0; i < length && firstDifference < 0; ++i)
            if (rendered.samples.getSample (ch, i) != expected.getSample (ch, i))
                firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << "channel " << ch;

        // Nothing at or above -90 dBFS was cut off: the end sample is the last one that loud.
        EXPECT_LT (peakIn (expected, ch, length, length + extra).second, -90.0) << "channel " << ch;
    }
    double lastLevel = -1000.0;
    for (int ch = 0; ch < c.channels; ++ch)
        lastLevel =
            juce::jmax (lastLevel, 20.0 * std::log10 (std::abs ((double) rendered.samples.getSample (ch, length - 1)) + 1.0e-30));
    EXPECT_GE (lastLevel, -90.0);
}

INSTANTIATE_TEST_SUITE_P (
    Render, RenderMatchesProcessor,
    ::testing::Values (
        MatchCase { "StereoDefaults", 2, 48000.0, 512, {}, {} },
        MatchCase {
            "MonoTapeInFeedback",
            1,
            44100.0,
            256,
            { "feedback=0.6", "FxType=Tape", "FxRouting=Feedback", "Saturation=0.5", "timeMS=180" },
            { { "feedback", 0.6f }, { "FxType", 0.0f }, { "FxRouting", 1.0f }, { "Saturation", 0.5f }, { "timeMS", 180.0f } } },
        MatchCase { "StereoSpringAfterOddBlocks",
                    2,
                    48000.0,
                    1000,
                    { "FxType=Spring", "FxRouting=After", "Saturation=0.8", "timeMS=120", "feedback=0.4", "width=-0.5",
                      "shape=Saw +", "timeModAmt=20" },
                    { { "FxType", 4.0f },
                      { "FxRouting", 3.0f },
                      { "Saturation", 0.8f },
                      { "timeMS", 120.0f },
                      { "feedback", 0.4f },
                      { "width", -0.5f },
                      { "shape", 3.0f },
                      { "timeModAmt", 20.0f } } },
        // The transport: tempo-synchronised delay time and LFO, the LFO phase following the play position.
        MatchCase {
            "TempoSyncedLfo",
            2,
            48000.0,
            480,
            { "timeUnit=BPM", "timeBPM=1/16", "lfoSync=on", "speedSync=1/4", "timeModAmt=300", "feedback=0.5", "amAmount=0.7" },
            { { "timeUnit", valueOf (Unit::bpm) },
              { "timeBPM", 7.0f },
              { "lfoSync", 1.0f },
              { "speedSync", 13.0f },
              { "timeModAmt", 300.0f },
              { "feedback", 0.5f },
              { "amAmount", 0.7f } },
            137.0 },
        // A freshly prepared processor, its delay time gliding up from 0 as the input starts.
        MatchCase { "FreshProcessor", 2, 48000.0, 512, { "feedback=0.3" }, { { "feedback", 0.3f } }, 0.0, false }),
    [] (const auto& info) { return std::string (info.param.name); });

namespace
{
struct SpacingCase
{
    const char* name;
    std::vector<const char*> args;
    double rate;
    int spacing; // samples between echoes, from the settings' own numbers
};

std::ostream& operator<< (std::ostream& os, const SpacingCase& c)
{
    return os << c.name;
}

class RenderEchoSpacing : public RenderTest,
                          public ::testing::WithParamInterface<SpacingCase>
{
};
} // namespace

// Test impulse responses whose echo spacing follows from the delay-time settings: the
// processor's units, the host tempo with a playing transport, and the render rate. The
// default glide has settled before the impulse (the warm-up).
TEST_P (RenderEchoSpacing, MeasuredInTheOutput)
{
    const auto& c = GetParam();
    juce::StringArray args { "--impulse", "-o", file ("ir.wav").getFullPathName(), "--tail", "2.5", "--set", "feedback=0.5" };
    for (const auto* a : c.args)
        args.add (a);
    const auto result = run (args);
    ASSERT_EQ (result.code, 0) << result.err;

    const auto ir = readAudio (file ("ir.wav"));
    ASSERT_EQ (ir.rate, c.rate);
    ASSERT_EQ (ir.samples.getNumSamples(), (int) std::llround (2.5 * c.rate));
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (peakIn (ir.samples, ch, 0, c.spacing / 2).first, 0); // the dry impulse
        for (int k = 1; k <= 3; ++k)
        {
            const auto [sample, db] = peakIn (ir.samples, ch, k * c.spacing - c.spacing / 2, k * c.spacing + c.spacing / 2);
            EXPECT_NEAR (sample, k * c.spacing, 1) << "echo " << k << " channel " << ch;
            EXPECT_GT (db, -40.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Render, RenderEchoSpacing,
    ::testing::Values (
        SpacingCase { "Milliseconds", { "--set", "timeMS=100" }, 48000.0, 4800 },
        SpacingCase { "Samples", { "--set", "timeUnit=Samples", "--set", "timeSmpName=3000" }, 48000.0, 3000 },
        // 1/4 at 100 BPM: 0.6 s. 1/8d is 3/16 of a whole note: 0.375 s at the default 120 BPM, 0.5 s at 90.
        SpacingCase { "TempoQuarter", { "--tempo", "100", "--set", "timeUnit=BPM", "--set", "timeBPM=1/4" }, 48000.0, 28800 },
        SpacingCase { "NoTempoIs120", { "--set", "timeUnit=BPM" }, 48000.0, 18000 },
        SpacingCase { "TempoDottedEighth", { "--tempo", "90", "--set", "timeUnit=BPM" }, 48000.0, 24000 },
        SpacingCase { "Rate96k", { "--rate", "96000", "--set", "timeMS=100" }, 96000.0, 9600 }),
    [] (const auto& info) { return std::string (info.param.name); });

// A preset file written by the processor sets the delay; --set after it wins.
TEST_F (RenderTest, PresetThenSetActAsInThePlugin)
{
    GloamweaverAudioProcessor source;
    for (const auto& [id, value] :
         { std::pair<const char*, float> { "timeMS", 125.0f }, { "feedback", 0.5f }, { "timeSmoothing", 0.0f } })
    {
        auto* param = source.parameters.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
    juce::MemoryBlock preset;
    source.getStateInformation (preset);
    ASSERT_TRUE (file ("echo.xml").replaceWithData (preset.getData(), preset.getSize()));

    const auto common = juce::StringArray { "--impulse", "--preset", file ("echo.xml").getFullPathName(), "--tail", "1" };
    auto args = common;
    args.addArray (juce::StringArray { "-o", file ("a.wav").getFullPathName() });
    ASSERT_EQ (run (args).code, 0);
    args = common;
    args.addArray (juce::StringArray { "-o", file ("b.wav").getFullPathName(), "--set", "timeMS=200" });
    ASSERT_EQ (run (args).code, 0);

    const auto a = readAudio (file ("a.wav")), b = readAudio (file ("b.wav"));
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_NEAR (peakIn (a.samples, 0, k * 6000 - 2000, k * 6000 + 2000).first, k * 6000, 1) << k; // 125 ms
        EXPECT_NEAR (peakIn (b.samples, 0, k * 9600 - 3000, k * 9600 + 3000).first, k * 9600, 1) << k; // 200 ms
    }

    // Sample for sample what the processor gives after loading the same preset.
    Reference reference;
    reference.preset = &preset;
    reference.impulse = true;
    const auto expected = reference.render (juce::AudioBuffer<float> (2, 0), 48000.0, a.samples.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.samples.getNumSamples(); ++i)
            ASSERT_EQ (a.samples.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
}

namespace
{
// A type-1 MIDI file at 120 BPM, 960 ticks per quarter note: one second is 1920 ticks.
void writeMidi (const juce::File& target, const std::vector<std::pair<double, juce::MidiMessage>>& events)
{
    juce::MidiMessageSequence tempoTrack, notes;
    tempoTrack.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& [seconds, message] : events)
        notes.addEvent (message, seconds * 1920.0);
    notes.updateMatchedPairs();

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    midi.addTrack (tempoTrack);
    midi.addTrack (notes);
    target.deleteFile();
    juce::FileOutputStream stream (target);
    ASSERT_TRUE (midi.writeTo (stream));
}
} // namespace

// MIDI test impulses land on their notes' samples and echo one delay later; MIDI taps set the
// delay time from the interval between notes, as in the plugin.
TEST_F (RenderTest, MidiFileDrivesImpulsesAndTaps)
{
    writeMidi (file ("imp.mid"), { { 0.25, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 127) },
                                   { 0.30, juce::MidiMessage::noteOff (1, 60) },
                                   { 0.75, juce::MidiMessage::noteOn (1, 64, (juce::uint8) 64) },
                                   { 0.80, juce::MidiMessage::noteOff (1, 64) } });
    auto result = run ({ "--midi", file ("imp.mid").getFullPathName(), "-o", file ("imp.wav").getFullPathName(), "--set",
                         "midiImp=on", "--set", "timeMS=200", "--set", "timeSmoothing=0", "--tail", "0.5" });
    ASSERT_EQ (result.code, 0) << result.err;
    const auto imp = readAudio (file ("imp.wav"));
    ASSERT_EQ (imp.samples.getNumSamples(), (int) (0.80 * 48000) + 1 + 24000); // to the last event, then the tail
    for (const auto& [at, level] :
         { std::pair<int, double> { 12000, 1.0 }, { 21600, 0.0 }, { 36000, 64.0 / 127.0 }, { 45600, 0.0 } })
    {
        const auto [sample, db] = peakIn (imp.samples, 0, at - 2000, at + 2000);
        EXPECT_EQ (sample, at);
        if (level > 0.0) // the dry click: the velocity, at the dry gain of the default mix
        {
            EXPECT_NEAR (std::abs (imp.samples.getSample (0, at)), level * std::abs (imp.samples.getSample (0, 12000)), 1.0e-6);
        }
    }

    // Taps at 0, 0.3 and 0.6 s: the second interval is inside the open window and measured to
    // the sample, 300 ms. An impulse in the input at 2 s then echoes at 2.3 s.
    writeMidi (file ("tap.mid"), { { 0.0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                   { 0.3, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                   { 0.6, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) } });
    juce::AudioBuffer<float> click (1, 48000 * 2 + 1);
    click.clear();
    click.setSample (0, 96000, 0.8f);
    writeWav (file ("click.wav"), click, 48000.0);
    result = run ({ file ("click.wav").getFullPathName(), "--midi", file ("tap.mid").getFullPathName(), "-o",
                    file ("tap.wav").getFullPathName(), "--set", "midiTap=on", "--set", "timeSmoothing=0", "--tail", "0.6" });
    ASSERT_EQ (result.code, 0) << result.err;
    const auto tap = readAudio (file ("tap.wav"));
    EXPECT_EQ (peakIn (tap.samples, 0, 96000 + 100, 96000 + 40000).first, 96000 + 14400);

    // And both renders match the processor fed the same events at the same samples.
    Reference reference;
    reference.parameters = { { "midiTap", 1.0f }, { "timeSmoothing", 0.0f } };
    for (double t : { 0.0, 0.3, 0.6 })
        reference.midi.push_back ({ std::llround (t * 48000.0), juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) });
    const auto expected = reference.render (click, 48000.0, tap.samples.getNumSamples());
    for (int i = 0; i < tap.samples.getNumSamples(); ++i)
        ASSERT_EQ (tap.samples.getSample (0, i), expected.getSample (0, i)) << i;
}

namespace
{
struct ErrorCase
{
    const char* name;
    int code;
    const char* message;
};

std::ostream& operator<< (std::ostream& os, const ErrorCase& c)
{
    return os << c.name;
}

class RenderErrors : public RenderTest,
                     public ::testing::WithParamInterface<ErrorCase>
{
};
} // namespace

// Each kind of bad input stops the command with its message and exit code, before any
// output exists, and leaves the output folder as it was (no partial or temporary file).
TEST_P (RenderErrors, MessageCodeAndNothingLeftBehind)
{
    const auto& c = GetParam();
    const juce::String name (c.name);
    const auto inputs = dir.getChildFile ("in"), outputs = dir.getChildFile ("out");
    ASSERT_TRUE (inputs.createDirectory().wasOk() && outputs.createDirectory().wasOk());

    const auto good = inputs.getChildFile ("good.wav");
    writeWav (good, bursts (2, 4800, 1), 48000.0);
    const auto target = outputs.getChildFile ("out.wav");
    juce::StringArray args { good.getFullPathName(), "-o", target.getFullPathName() };

    if (name == "UnknownParameter")
        args.addArray ({ "--set", "fedback=0.5" });
    else if (name == "ValueOutOfRange")
        args.addArray ({ "--set", "timeMS=6000" });
    else if (name == "UnknownChoice")
        args.addArray ({ "--set", "FxType=Chorus" });
    else if (name == "MissingInput")
        args.set (0, inputs.getChildFile ("absent.wav").getFullPathName());
    else if (name == "UnreadableInput" || name == "BadPreset" || name == "BadMidiFile" || name == "SixChannelInput")
    {
        const auto bad = inputs.getChildFile (name == "BadMidiFile" ? "bad.mid" : name == "BadPreset" ? "bad.xml" : "bad.wav");
        if (name == "SixChannelInput")
            writeWav (bad, bursts (6, 4800, 2), 48000.0);
        else
            ASSERT_TRUE (bad.replaceWithText ("MThd is not what this is; <GloamweaverParameters> neither"));
        if (name == "BadMidiFile")
            args.addArray ({ "--midi", bad.getFullPathName() });
        else if (name == "BadPreset")
            args.addArray ({ "--preset", bad.getFullPathName() });
        else
            args.set (0, bad.getFullPathName());
    }
    else if (name == "OutputExists")
        ASSERT_TRUE (target.replaceWithText ("keep me"));
    else if (name == "FlacTakesNoFloat")
    {
        args.set (2, outputs.getChildFile ("out.flac").getFullPathName());
        args.addArray ({ "--bits", "32" });
    }

    const auto before = filesIn (outputs);
    const auto result = run (args);
    EXPECT_EQ (result.code, c.code) << result.err;
    EXPECT_TRUE (result.err.contains (c.message)) << result.err;
    EXPECT_TRUE (result.err.startsWith ("gloamweaver-render: ")) << result.err;
    EXPECT_EQ (filesIn (outputs), before);
    if (name == "OutputExists")
    {
        EXPECT_EQ (target.loadFileAsString(), "keep me");
    }
}

INSTANTIATE_TEST_SUITE_P (Render, RenderErrors,
                          ::testing::Values (ErrorCase { "UnknownParameter", 3, "did you mean \"feedback\"" },
                                             ErrorCase { "ValueOutOfRange", 4, "outside the range of timeMS, 0 to 5000" },
                                             ErrorCase { "UnknownChoice", 4, "4 \"Spring\"" },
                                             ErrorCase { "MissingInput", 5, "absent.wav\": no such file" },
                                             ErrorCase { "UnreadableInput", 5, "not a WAV, AIFF, FLAC or Ogg Vorbis file" },
                                             ErrorCase { "SixChannelInput", 5, "6 channels" },
                                             ErrorCase { "BadPreset", 5, "not a Gloamweaver preset" },
                                             ErrorCase { "BadMidiFile", 6, "cannot parse MIDI file" },
                                             ErrorCase { "OutputExists", 7, "exists; --force replaces it" },
                                             ErrorCase { "FlacTakesNoFloat", 2, "FLAC output takes --bits 16 or 24" }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A render stopped by a signal half-way leaves no file, partial or temporary.
TEST_F (RenderTest, InterruptedRenderLeavesNothing)
{
    const auto outputs = dir.getChildFile ("out");
    ASSERT_TRUE (outputs.createDirectory().wasOk());
    const auto listing = file ("listing.txt"), status = file ("status.txt");

    // One minute at 384 kHz in blocks of 16 takes several seconds; the signal comes as soon
    // as the temporary file is being written.
    juce::String script;
    script << quote (GW_RENDER_BINARY)
           << " --impulse --rate 384000 --block 16 --tail 60 --set feedback=1 --set timeSmoothing=0 -o "
           << quote (outputs.getChildFile ("long.wav").getFullPathName()) << " & p=$!; for i in $(seq 300); do ls -A "
           << quote (outputs.getFullPathName()) << " | grep -q . && break; sleep 0.1; done; sleep 0.2; ls -A "
           << quote (outputs.getFullPathName()) << " > " << quote (listing.getFullPathName())
           << "; kill -TERM $p; wait $p; echo $? > " << quote (status.getFullPathName());
    ASSERT_EQ (std::system (("bash -c " + quote (script)).toRawUTF8()), 0);

    EXPECT_TRUE (listing.loadFileAsString().trim().startsWith (".long")) << listing.loadFileAsString();
    EXPECT_EQ (status.loadFileAsString().trim(), "143"); // 128 + SIGTERM: ended by the signal
    EXPECT_TRUE (filesIn (outputs).isEmpty()) << filesIn (outputs).joinIntoString (" ");
}

// The picture: a PNG of the requested size whose dots sit where the echoes are, each with its
// polarity. The echoes
// are measured here in the written file; the dots are found by their colour and must be
// spaced in time and level as those echoes are.
TEST_F (RenderTest, PlotMarksTheMeasuredEchoes)
{
    // The spring's chirps after each echo are no echoes of their own.
    const auto result = run ({ "--impulse",
                               "--set",
                               "timeMS=250",
                               "--set",
                               "feedback=-0.5",
                               "--set",
                               "FxType=Spring",
                               "--set",
                               "Saturation=0.8",
                               "--set",
                               "levelDelta=0.5",
                               "--tail",
                               "1.6",
                               "-o",
                               file ("ir.wav").getFullPathName(),
                               "--plot",
                               file ("ir.png").getFullPathName(),
                               "--plot-size",
                               "900x520",
                               "--echoes" });
    ASSERT_EQ (result.code, 0) << result.err;

    const auto ir = readAudio (file ("ir.wav"));
    ASSERT_EQ (ir.samples.getNumSamples(), 48000 * 16 / 10); // 1.6 s of tail after no input

    // Measured: the dry click and the echoes every 250 ms, while they reach -90 dBFS.
    std::vector<Listed> measured;
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k * 12000 < ir.samples.getNumSamples(); ++k)
        {
            const auto [sample, db] = peakIn (ir.samples, ch, juce::jmax (0, k * 12000 - 3000), k * 12000 + 3000);
            if (db >= -90.0)
                measured.push_back ({ ch == 0 ? "L" : "R", sample, db });
        }
    const auto listed = parseEchoes (result.out);
    ASSERT_EQ (listed.size(), measured.size()) << result.out;
    ASSERT_GE (listed.size(), 8u);
    for (size_t i = 0; i < listed.size(); ++i)
    {
        EXPECT_EQ (listed[i].channel, measured[i].channel) << i;
        EXPECT_EQ (listed[i].sample, measured[i].sample) << i;
        EXPECT_NEAR (listed[i].db, measured[i].db, 0.006) << i;
    }

    juce::MemoryBlock png;
    ASSERT_TRUE (file ("ir.png").loadFileAsData (png));
    ASSERT_GT (png.getSize(), 8u);
    EXPECT_EQ (std::memcmp (png.getData(), "\x89PNG\r\n\x1a\n", 8), 0);
    const auto image = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 900);
    EXPECT_EQ (image.getHeight(), 520);

    // Dots: runs of pixels in the marker colour, grouped by column into blobs; left channel
    // in the upper panel, right in the lower.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto colour = ch == 0 ? EchoPlot::leftMarker : EchoPlot::rightMarker;
        struct Blob
        {
            double x = 0, y = 0, n = 0;
            int lastColumn = -10;
        };
        std::vector<Blob> blobs;
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y) == colour)
                {
                    if (blobs.empty() || x > blobs.back().lastColumn + 1)
                        blobs.push_back ({});
                    auto& blob = blobs.back();
                    blob.x += x, blob.y += y, blob.n += 1, blob.lastColumn = x;
                }

        std::vector<Listed> echoes;
        for (const auto& e : measured)
            if (e.channel == (ch == 0 ? "L" : "R"))
                echoes.push_back (e);
        ASSERT_EQ (blobs.size(), echoes.size()) << "channel " << ch;

        // Pixels per second and per dB from the first and last dots; every dot in between on that scale.
        const auto cx = [&] (size_t i) { return blobs[i].x / blobs[i].n; };
        const auto cy = [&] (size_t i) { return blobs[i].y / blobs[i].n; };
        const size_t last = echoes.size() - 1;
        const double xScale = (cx (last) - cx (0)) / (echoes[last].sample - echoes[0].sample);
        const double yScale = (cy (last) - cy (0)) / (echoes[last].db - echoes[0].db);
        EXPECT_GT (xScale * 48000.0 * 1.6, 0.8 * 900.0); // the time axis spans most of the picture
        for (size_t i = 1; i < last; ++i)
        {
            EXPECT_NEAR (cx (i) - cx (0), xScale * (echoes[i].sample - echoes[0].sample), 1.0) << i;
            EXPECT_NEAR (cy (i) - cy (0), yScale * (echoes[i].db - echoes[0].db), 1.0) << i;
        }
        // Each dot has its polarity cut into it: a bar across for both signs, and one down for
        // "+" only. The file's feedback of -0.5 alternates the echoes' signs.
        for (size_t i = 0; i < blobs.size(); ++i)
        {
            const bool negative = ir.samples.getSample (ch, echoes[i].sample) < 0.0f;
            const int x = juce::roundToInt (cx (i)), y = juce::roundToInt (cy (i));
            EXPECT_NE (image.getPixelAt (x, y), colour) << i;
            EXPECT_EQ (image.getPixelAt (x, y - 3) == colour, negative)
                << "echo " << i << (negative ? " is negative" : " is positive");
        }
        if (ch == 0)
            EXPECT_LT (cy (0), 520 / 2);
        else
            EXPECT_GT (cy (0), 520 / 2);
    }
}

// Several inputs into a folder, rendered in parallel, give the same files as one at a time
// (with the Tape effect, whose noise the fixed seed makes repeatable).
TEST_F (RenderTest, BatchEqualsOneAtATime)
{
    const auto inputs = dir.getChildFile ("in"), batch = dir.getChildFile ("batch"), single = dir.getChildFile ("single");
    ASSERT_TRUE (inputs.createDirectory().wasOk() && single.createDirectory().wasOk());
    writeWav (inputs.getChildFile ("a.wav"), bursts (2, 30000, 11), 48000.0);
    writeWav (inputs.getChildFile ("b.wav"), bursts (1, 20000, 12), 44100.0, 24);
    writeWav (inputs.getChildFile ("c.wav"), bursts (2, 25000, 13), 96000.0, 16);
    const juce::StringArray settings { "--set", "feedback=0.7", "--set", "timeMS=75",
                                       "--set", "FxType=Tape",  "--set", "Saturation=0.6" };

    juce::StringArray args { inputs.getChildFile ("a.wav").getFullPathName(),
                             inputs.getChildFile ("b.wav").getFullPathName(),
                             inputs.getChildFile ("c.wav").getFullPathName(),
                             "-o",
                             batch.getFullPathName(),
                             "-j",
                             "3" };
    args.addArray (settings);
    const auto result = run (args);
    ASSERT_EQ (result.code, 0) << result.err;
    EXPECT_EQ (filesIn (batch), juce::StringArray ({ "a.wav", "b.wav", "c.wav" }));

    for (const auto* name : { "a", "b", "c" })
    {
        juce::StringArray one { inputs.getChildFile (juce::String (name) + ".wav").getFullPathName(), "-o",
                                single.getChildFile (juce::String (name) + ".wav").getFullPathName() };
        one.addArray (settings);
        ASSERT_EQ (run (one).code, 0);

        juce::MemoryBlock fromBatch, alone;
        ASSERT_TRUE (batch.getChildFile (juce::String (name) + ".wav").loadFileAsData (fromBatch));
        ASSERT_TRUE (single.getChildFile (juce::String (name) + ".wav").loadFileAsData (alone));
        EXPECT_GT (alone.getSize(), 1000u);
        EXPECT_TRUE (fromBatch == alone) << name;
    }
}

// One --seed fixes every random source of the processor: the sample-and-hold LFO waveforms
// (here moving the delay time) and the Tape effect's flutter. The same seed gives the same
// file; another seed gives another render.
TEST_F (RenderTest, SeedRepeatsEveryRandomSource)
{
    writeWav (file ("in.wav"), bursts (2, 24000, 3), 48000.0);
    const std::vector<juce::StringArray> cases {
        { "--set", "shape=S&H smth", "--set", "speedHz=8", "--set", "timeModAmt=5" },
        { "--set", "shape=S&H shrp", "--set", "speedHz=8", "--set", "timeModAmt=5" },
        { "--set", "shape=S&H", "--set", "speedHz=8", "--set", "timeModAmt=5" },
        { "--set", "FxType=Tape", "--set", "Saturation=0.6", "--set", "FxRouting=Fbk+Out" },
    };
    for (const auto& settings : cases)
    {
        const auto label = settings.joinIntoString (" ");
        auto renderWith = [&] (const char* seed, const char* name)
        {
            juce::StringArray args { file ("in.wav").getFullPathName(),
                                     "-o",
                                     file (name).getFullPathName(),
                                     "--force",
                                     "--set",
                                     "timeMS=40",
                                     "--set",
                                     "feedback=0.6",
                                     "--seed",
                                     seed };
            args.addArray (settings);
            const auto result = run (args);
            EXPECT_EQ (result.code, 0) << label << ": " << result.err;
            return readAudio (file (name)).samples;
        };
        const auto first = renderWith ("7", "a.wav"), again = renderWith ("7", "b.wav"), other = renderWith ("8", "c.wav");
        ASSERT_EQ (first.getNumSamples(), again.getNumSamples()) << label;
        ASSERT_GT (first.getNumSamples(), 24000) << label;

        float sameSeed = 0.0f, otherSeed = 0.0f;
        const int length = juce::jmin (first.getNumSamples(), other.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                sameSeed = juce::jmax (sameSeed, std::abs (first.getSample (ch, i) - again.getSample (ch, i)));
                otherSeed = juce::jmax (otherSeed, std::abs (first.getSample (ch, i) - other.getSample (ch, i)));
            }
        EXPECT_EQ (sameSeed, 0.0f) << label;
        EXPECT_GT (otherSeed, 1.0e-3f) << label;
    }
}

// FLAC, AIFF and Ogg Vorbis in, FLAC out: the same audio gives the same render whatever
// lossless container it came in, and FLAC output holds the float render to 24 bits.
TEST_F (RenderTest, ReadsEveryFormatAndWritesFlac)
{
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    auto input = bursts (2, 24000, 5);
    for (int ch = 0; ch < 2; ++ch) // exactly representable in 16 bits
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, std::round (input.getSample (ch, i) * 32767.0f) / 32768.0f);

    for (const auto* extension : { ".wav", ".aiff", ".flac", ".ogg" })
    {
        auto* format = formats.findFormatForFileExtension (extension);
        ASSERT_NE (format, nullptr) << extension;
        auto stream = std::make_unique<juce::FileOutputStream> (file (juce::String ("in") + extension));
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream.release(), 48000.0, 2, juce::String (extension) == ".ogg" ? 32 : 16, {}, 0));
        ASSERT_NE (writer, nullptr) << extension;
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (input, 0, input.getNumSamples()));
    }

    juce::StringArray settings { "--set", "feedback=0.5", "--tail", "0.5" };
    for (const auto* extension : { ".wav", ".aiff", ".flac", ".ogg" })
    {
        juce::StringArray args {
            file (juce::String ("in") + extension).getFullPathName(), "-o",
            file (juce::String ("out") + juce::String (extension).substring (1) + ".wav").getFullPathName()
        };
        args.addArray (settings);
        const auto result = run (args);
        ASSERT_EQ (result.code, 0) << extension << ": " << result.err;
    }
    auto flacArgs = juce::StringArray { file ("in.wav").getFullPathName(), "-o", file ("out.flac").getFullPathName() };
    flacArgs.addArray (settings);
    ASSERT_EQ (run (flacArgs).code, 0);

    const auto wav = readAudio (file ("outwav.wav"));
    ASSERT_EQ (wav.samples.getNumSamples(), 24000 + 24000);
    for (const auto* name : { "outaiff.wav", "outflac.wav" })
    {
        const auto other = readAudio (file (name));
        ASSERT_EQ (other.samples.getNumSamples(), wav.samples.getNumSamples()) << name;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < wav.samples.getNumSamples(); ++i)
                ASSERT_EQ (other.samples.getSample (ch, i), wav.samples.getSample (ch, i)) << name;
    }
    // Lossy: the same length and level, not the same samples.
    const auto ogg = readAudio (file ("outogg.wav"));
    ASSERT_NEAR (ogg.samples.getNumSamples(), wav.samples.getNumSamples(), 2048);
    EXPECT_NEAR (ogg.samples.getRMSLevel (0, 0, 24000), wav.samples.getRMSLevel (0, 0, 24000),
                 0.3 * wav.samples.getRMSLevel (0, 0, 24000));

    std::unique_ptr<juce::AudioFormatReader> flac (formats.createReaderFor (file ("out.flac")));
    ASSERT_NE (flac, nullptr);
    EXPECT_EQ (flac->bitsPerSample, 24u);
    juce::AudioBuffer<float> decoded (2, (int) flac->lengthInSamples);
    ASSERT_EQ (decoded.getNumSamples(), wav.samples.getNumSamples());
    flac->read (&decoded, 0, decoded.getNumSamples(), 0, true, true);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < decoded.getNumSamples(); ++i)
            ASSERT_NEAR (decoded.getSample (ch, i), wav.samples.getSample (ch, i), 1.0 / 8388608.0) << i;
}

TEST_F (RenderTest, HelpVersionAndParameterList)
{
    auto result = run ({ "--version" });
    EXPECT_EQ (result.code, 0);
    EXPECT_EQ (result.out.trim(), "gloamweaver-render 1.0.0");

    result = run ({ "--help" });
    EXPECT_EQ (result.code, 0);
    EXPECT_TRUE (result.out.contains ("--set ID=VALUE") && result.out.contains ("Exit codes")) << result.out;

    result = run ({ "--list-parameters" });
    EXPECT_EQ (result.code, 0);
    EXPECT_EQ (juce::StringArray::fromLines (result.out.trim()).size(), 47);
    EXPECT_TRUE (result.out.contains ("7 \"Quantize\""));
}

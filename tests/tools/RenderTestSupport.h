/*
 * RenderTest gives each test a fresh temporary folder and runs the binary through the shell,
 * capturing stdout and stderr into files in that folder and deleting them afterwards. writeWav,
 * readAudio and bursts make and read the audio files, and peakIn and filesIn inspect results.
 * Reference repeats a render in-process: it builds the processor, applies the bus layout, preset
 * and parameters, optionally attaches a fake play head, warms up on silence and then feeds the
 * input in whole blocks, placing MIDI events by sample.
 */
#pragma once

// Helpers for tests that run the built gloamweaver-render: a scratch folder, audio and MIDI
// files, the command's exit code and output, and the same render done in-process.

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include "processor/PluginProcessor.h"
#include "tools/render/Render.h"

#include <cmath>
#include <cstdlib>
#include <sys/wait.h>
#include <vector>

namespace rendertest
{
struct CommandResult
{
    // Stays -1 when the command did not exit normally, for example when a signal ended it.
    int code = -1;
    juce::String out, err;
};

struct Audio
{
    juce::AudioBuffer<float> samples;
    double rate = 0.0;
};

// A folder of its own per test, removed afterwards.
class RenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // getNonexistentChildFile adds a suffix when a folder of that name already exists, so a
        // folder left by an earlier run is never reused.
        dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gw-render-test", "", false);
        // A fatal failure here stops the test before its body runs, and TearDown still removes
        // whatever was made.
        ASSERT_TRUE (dir.createDirectory().wasOk());
    }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getChildFile (name); }

    // Runs the binary with args; paths in args are used as given.
    CommandResult run (const juce::StringArray& args, const juce::String& prefix = {}) const
    {
        // The prefix is put in front unquoted so that it can carry a command of its own, e.g.
        // "/usr/bin/time -f %M -o 'report' "; it must end with a space.
        juce::String command = prefix;
        command << quote (GW_RENDER_BINARY);
        for (const auto& a : args)
            command << " " << quote (a);
        const auto out = file ("cmd.stdout"), err = file ("cmd.stderr");
        // std::system returns only a status, so the two streams go through files; each call reuses
        // the same two names and deletes them afterwards.
        command << " >" << quote (out.getFullPathName()) << " 2>" << quote (err.getFullPathName());

        CommandResult result;
        const int status = std::system (command.toRawUTF8());
        // std::system returns a wait status, so the exit code must be unpacked with WIFEXITED and
        // WEXITSTATUS.
        result.code = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        result.out = out.loadFileAsString();
        result.err = err.loadFileAsString();
        out.deleteFile();
        err.deleteFile();
        return result;
    }

    // Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped
    // quote, reopen), e.g. it's becomes 'it'\''s'.
    static juce::String quote (const juce::String& text) { return "'" + text.replace ("'", "'\\''") + "'"; }

    juce::File dir;
};

inline void writeWav (const juce::File& target, const juce::AudioBuffer<float>& samples, double rate, int bits = 32)
{
    // JUCE's FileOutputStream writes at the end of an existing file, so an old file is removed
    // first rather than overwritten.
    target.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (target);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.release(), rate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

inline Audio readAudio (const juce::File& source)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (source));
    Audio audio;
    // A file that cannot be read is a non-fatal failure; the caller gets an empty buffer with rate
    // 0.
    EXPECT_NE (reader, nullptr) << source.getFullPathName();
    if (reader == nullptr)
        return audio;
    audio.rate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Reads every frame from the start; the two trues fill both the left and right channels.
    reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}

// Deterministic noise bursts with silence between them.
inline juce::AudioBuffer<float> bursts (int channels, int length, int seed)
{
    // The same seed always gives the same noise. Channels draw from one sequence in turn, so they
    // differ from each other.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            if ((i / 2000) % 3 == 0)
                buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    return buffer;
}

// The same render, done here with the processor itself: parameters set through their
// normalised values, full blocks, the play head a host with a running transport would give.
struct Reference
{
    // Converted through convertTo0to1, so e.g. a time in seconds is given as seconds.
    std::vector<std::pair<juce::String, float>> parameters; // in the parameters' own units
    int blockSize = 512;
    double tempo = 0.0; // 0: no play head
    bool impulse = false;
    std::vector<std::pair<juce::int64, juce::MidiMessage>> midi; // at output samples
    // Not owned. It is applied before the parameters, so the parameters override it.
    const juce::MemoryBlock* preset = nullptr;
    bool warmUp = true;

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, double rate, int length) const
    {
        struct PlayHead : juce::AudioPlayHead
        {
            juce::Optional<PositionInfo> getPosition() const override
            {
                PositionInfo info;
                info.setBpm (bpm);
                info.setTimeInSamples (sample);
                info.setTimeInSeconds (sample / rate);
                // Quarter notes from elapsed time, e.g. 96000 samples at 48 kHz and 120 bpm give 2
                // s, which is 4.0 quarter notes.
                info.setPpqPosition (sample / rate * bpm / 60.0);
                info.setIsPlaying (playing);
                return info;
            }
            double bpm = 120.0, rate = 48000.0;
            juce::int64 sample = 0;
            bool playing = false;
        } playHead;

        GloamweaverAudioProcessor processor;
        processor.seedRandomSources (1); // the renderer's default --seed
        const int channels = input.getNumChannels();
        // Any channel count other than 1 is set up as stereo. The second input bus is disabled,
        // and setBusesLayout must accept the result.
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.inputBuses.add (juce::AudioChannelSet::disabled());
        layout.outputBuses.add (set);
        EXPECT_TRUE (processor.setBusesLayout (layout));

        if (preset != nullptr)
            processor.setStateInformation (preset->getData(), (int) preset->getSize());
        for (const auto& [id, value] : parameters)
        {
            auto* param = processor.parameters.getParameter (id);
            EXPECT_NE (param, nullptr) << id;
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }
        // With tempo 0 no play head is set at all, so the processor sees none.
        if (tempo > 0.0)
        {
            playHead.bpm = tempo;
            playHead.rate = rate;
            processor.setPlayHead (&playHead);
        }
        processor.prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> output (channels, length);
        juce::AudioBuffer<float> block (channels, blockSize);

        // The renderer's warm-up: silence for 4 x "timeSmoothing" + 0.1 s, in whole blocks,
        // with the transport stopped at its start.
        if (warmUp)
        {
            const double glide = processor.parameters.getRawParameterValue ("timeSmoothing")->load();
            // E.g. timeSmoothing 0.05 s at 48 kHz with 512-sample blocks: (0.2 + 0.1) × 48000 =
            // 14400 samples, and 14400 / 512 = 28.125 rounds up to 29 blocks.
            const int blocks = (int) std::ceil (std::ceil ((4.0 * glide + 0.1) * rate) / blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                block.clear();
                juce::MidiBuffer none;
                processor.processBlock (block, none);
            }
        }
        // Set only after the warm-up, so the warm-up blocks see a stopped transport at sample 0.
        playHead.playing = true;
        if (impulse)
            processor.testImpulseRequested = true;

        // Blocks past the end of the input get silence, which renders the tail. copyFrom keeps
        // only up to length, so a partial last block is cut off.
        for (int start = 0; start < length; start += blockSize)
        {
            block.clear();
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < blockSize && start + i < input.getNumSamples(); ++i)
                    block.setSample (ch, i, input.getSample (ch, start + i));

            juce::MidiBuffer events;
            // Events outside [0, length) never fall into a block and are dropped.
            for (const auto& [sample, message] : midi)
                if (sample >= start && sample < start + blockSize)
                    events.addEvent (message, (int) (sample - start));

            playHead.sample = start;
            processor.processBlock (block, events);
            for (int ch = 0; ch < channels; ++ch)
                output.copyFrom (ch, start, block, ch, 0, juce::jmin (blockSize, length - start));
        }
        return output;
    }
};

// The largest magnitude within [from, to) of one channel, as (sample, dB).
inline std::pair<int, double> peakIn (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
{
    int best = from;
    for (int i = juce::jmax (0, from); i < juce::jmin (to, audio.getNumSamples()); ++i)
        if (std::abs (audio.getSample (channel, i)) > std::abs (audio.getSample (channel, best)))
            best = i;
    // The tiny offset keeps log10 finite on silence, giving about -600 dB instead of minus
    // infinity.
    return { best, 20.0 * std::log10 (std::abs ((double) audio.getSample (channel, best)) + 1.0e-30) };
}

// Every file in the folder, hidden ones included.
inline juce::StringArray filesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        names.add (f.getFileName());
    // A case-sensitive sort, so two listings of the same folder compare equal.
    names.sort (false);
    return names;
}
} // namespace rendertest

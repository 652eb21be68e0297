// gloamweaver-render: the Gloamweaver processor on the command line.

#include <juce_events/juce_events.h>

#include "processor/PluginProcessor.h"
#include "tools/render/CommandLine.h"
#include "tools/render/EchoPlot.h"
#include "tools/render/Render.h"
#include "tools/render/TemporaryOutputs.h"

#include <iostream>
#include <thread>
#include <unistd.h>

namespace
{
// Prints the message with the program's prefix and returns its code, so callers can return the
// result directly.
int report (const RenderError& error)
{
    std::cerr << "gloamweaver-render: " << error.message << std::endl;
    return error.code;
}

juce::File fileFromArgument (const juce::String& path)
{
    // Relative paths are resolved against the current directory; absolute paths stay as given.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Checks an input's header so that a bad file stops the command before anything is written.
RenderError checkInput (const juce::File& file, const juce::String& what)
{
    // Opens without a rate, only to check the header; the stream is discarded right away.
    AudioFileStream stream;
    return stream.open (file, what);
}

// Output files: one file for one render, or one per input in a folder.
RenderError planJobs (const CommandLine& commandLine, OutputFormat& format, std::vector<RenderJob>& jobs)
{
    const auto output = fileFromArgument (commandLine.output);
    // Folder mode applies when there are several inputs or the output is an existing directory, so
    // even a single input into an existing folder gets a name of its own.
    const bool intoFolder = commandLine.inputs.size() > 1 || output.isDirectory();

    if (! intoFolder)
    {
        if (! outputFormatFor (output, format))
            return { ExitCode::usage, "the output \"" + commandLine.output + "\" must end in .wav or .flac" };
        // The extension without its dot must equal --format, so "out.flac" with --format wav is
        // refused.
        if (commandLine.format.has_value() && *commandLine.format != extensionOf (format).substring (1))
            return { ExitCode::usage, "--format " + *commandLine.format + " does not match the output's extension" };
        // Without inputs the job's input is an empty File, which renders silence.
        jobs.push_back ({ commandLine.inputs.isEmpty() ? juce::File() : fileFromArgument (commandLine.inputs[0]), output });
        return RenderError::none();
    }

    // This is reachable only when the output is an existing directory and there are no inputs.
    if (commandLine.inputs.isEmpty())
        return { ExitCode::usage, "name the output file: without an input there is no name to give it in a folder" };

    // A name like "batch.wav" is meant as a file; several renders cannot go into one file.
    if (! output.isDirectory() && output.hasFileExtension ("wav;wave;flac;aif;aiff;aifc;ogg;oga;opus;mp3;m4a;w64;caf"))
        return { ExitCode::usage, "several inputs are rendered into a folder, one file each, but \"" + commandLine.output
                                      + "\" names an audio file; give a folder with -o" };

    // Any --format value other than flac, or none at all, gives WAV.
    format = commandLine.format.value_or ("wav") == "flac" ? OutputFormat::flac : OutputFormat::wav;
    if (! output.isDirectory() && ! output.createDirectory().wasOk())
        return { ExitCode::cannotWrite, "cannot create the output folder \"" + output.getFullPathName() + "\"" };

    for (const auto& path : commandLine.inputs)
    {
        const auto input = fileFromArgument (path);
        // The target is named after the input's stem, so "a.aiff" becomes "a.wav"; inputs with the
        // same stem in different folders collide, which the next check rejects.
        const auto target = output.getChildFile (input.getFileNameWithoutExtension() + extensionOf (format));
        for (const auto& job : jobs)
            if (job.output == target)
                return { ExitCode::usage, "two inputs would both be written to \"" + target.getFullPathName() + "\"" };
        jobs.push_back ({ input, target });
    }
    return RenderError::none();
}

// Shows the mean of the per-job fractions on a 40-character bar; 0.5 draws 20 '#' and 20 '-' with
// "50%". The leading carriage return redraws the same line, and an empty list counts as complete.
void drawProgress (const std::vector<std::atomic<float>>& progress, int done, int total)
{
    float sum = 0.0f;
    for (const auto& p : progress)
        sum += p.load();
    const float fraction = progress.empty() ? 1.0f : sum / (float) progress.size();
    constexpr int width = 40;
    const int filled = juce::roundToInt (fraction * width);
    std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (width - filled), '-') << "] "
              << juce::roundToInt (fraction * 100.0f) << "%  " << done << "/" << total << " files" << std::flush;
}

// Every check runs before any render starts, so a bad argument or file ends the command before
// anything is written.
int run (const juce::StringArray& args)
{
    CommandLine commandLine;
    if (auto error = CommandLine::parse (args, commandLine); error.failed())
        return report (error);

    if (commandLine.help)
    {
        std::cout << CommandLine::helpText();
        return ExitCode::ok;
    }
    if (commandLine.version)
    {
        std::cout << "gloamweaver-render " << JucePlugin_VersionString << std::endl;
        return ExitCode::ok;
    }

    // A processor to check the settings against before anything is rendered.
    GloamweaverAudioProcessor probe;
    if (commandLine.listParameters)
    {
        std::cout << describeParameters (probe);
        return ExitCode::ok;
    }

    RenderSettings settings;
    for (const auto& text : commandLine.assignments)
    {
        ParameterAssignment assignment;
        // Values are checked against the probe's parameters; the first bad assignment ends the
        // command.
        if (auto error = parseAssignment (text, probe, assignment); error.failed())
            return report (error);
        settings.assignments.push_back (assignment);
    }

    std::vector<RenderJob> jobs;
    if (auto error = planJobs (commandLine, settings.format, jobs); error.failed())
        return report (error);

    // This must follow planJobs, which chooses the format; the default is 32 bits for WAV and 24
    // for FLAC.
    settings.bits = commandLine.bits.value_or (settings.format == OutputFormat::wav ? 32 : 24);
    if (auto error = checkBitDepth (settings.format, settings.bits); error.failed())
        return report (error);

    // The preset is loaded into the probe only to validate it; its bytes are kept so that each
    // render loads them into its own processor.
    if (commandLine.preset.isNotEmpty())
    {
        const auto file = fileFromArgument (commandLine.preset);
        juce::MemoryBlock bytes;
        if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
            return report ({ ExitCode::unreadableFile, "cannot read preset \"" + file.getFullPathName() + "\"" });
        if (auto error = loadPreset (probe, bytes, file.getFullPathName()); error.failed())
            return report (error);
        settings.preset = bytes;
    }
    // The probe gets the same state as the renders, so the duckSide check below sees the final
    // value.
    for (const auto& assignment : settings.assignments)
        assignment.applyTo (probe);

    MidiSchedule midi;
    if (commandLine.midi.isNotEmpty())
    {
        if (auto error = midi.load (fileFromArgument (commandLine.midi)); error.failed())
            return report (error);
        // midi outlives every render, because the worker threads are joined before run returns.
        settings.midi = &midi;
    }

    if (commandLine.sidechain.isNotEmpty())
    {
        settings.sidechain = fileFromArgument (commandLine.sidechain);
        if (auto error = checkInput (settings.sidechain, "side-chain"); error.failed())
            return report (error);
        // Only a note: the render goes on with the side-chain bus enabled.
        if (probe.parameters.getRawParameterValue (PluginParameters::duckSidechainName)->load() <= 0.5f)
            std::cerr << "gloamweaver-render: note: the side-chain is heard only while duckSide is on (--set duckSide=on)"
                      << std::endl;
    }

    // All jobs are checked before any starts, so one bad input or existing output stops the whole
    // batch.
    for (const auto& job : jobs)
    {
        if (job.input != juce::File())
        {
            if (auto error = checkInput (job.input, "input"); error.failed())
                return report (error);
            if (job.input == job.output)
                return report ({ ExitCode::usage, "the output \"" + job.output.getFullPathName() + "\" is its own input" });
        }
        if (job.output.exists() && ! commandLine.force)
            return report ({ ExitCode::outputExists, "\"" + job.output.getFullPathName() + "\" exists; --force replaces it" });
    }

    const auto plotFile = commandLine.plot.isNotEmpty() ? fileFromArgument (commandLine.plot) : juce::File();
    if (plotFile != juce::File() && plotFile.exists() && ! commandLine.force)
        return report ({ ExitCode::outputExists, "\"" + plotFile.getFullPathName() + "\" exists; --force replaces it" });

    settings.tempo = commandLine.tempo;
    settings.sampleRate = commandLine.sampleRate.value_or (0.0);
    settings.blockSize = commandLine.blockSize;
    settings.tail = commandLine.tail;
    settings.impulse = commandLine.impulse;
    settings.seed = commandLine.seed;
    settings.warmUp = commandLine.warmUp;
    // The rendered audio is needed only for the echo listing or the plot.
    settings.keepOutput = commandLine.echoes || plotFile != juce::File();

    // Renders in parallel, each with its own processor.
    std::vector<std::atomic<float>> progress (jobs.size());
    std::vector<RenderResult> results (jobs.size());
    std::atomic<int> next { 0 }, finished { 0 };
    // The thread count is at most the number of jobs, and comes from --jobs when positive or else
    // from the CPU count; planJobs always yields at least one job.
    const int threads =
        juce::jmin ((int) jobs.size(), commandLine.jobs > 0 ? commandLine.jobs : juce::jmax (1, juce::SystemStats::getNumCpus()));

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [&]
            {
                // A shared atomic counter hands out job indices, so each job is rendered once and
                // each result slot is written by exactly one thread.
                for (int i = next++; i < (int) jobs.size(); i = next++)
                {
                    results[(size_t) i] = render (settings, jobs[(size_t) i], &progress[(size_t) i]);
                    ++finished;
                }
            });

    // Progress is drawn only when standard error is a terminal; otherwise the main thread goes
    // straight to the joins.
    if (isatty (STDERR_FILENO))
    {
        TemporaryOutputs::setProgressLineOpen (true);
        while (finished.load() < (int) jobs.size())
        {
            drawProgress (progress, finished.load(), (int) jobs.size());
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        // One last draw once every job has finished shows the final state.
        drawProgress (progress, finished.load(), (int) jobs.size());
        TemporaryOutputs::setProgressLineOpen (false);
        std::cerr << std::endl;
    }
    for (auto& worker : workers)
        worker.join();

    // Every failure is reported, and the exit code is that of the first failed job in job order.
    int exitCode = ExitCode::ok;
    for (const auto& result : results)
        if (result.error.failed())
        {
            report (result.error);
            if (exitCode == ExitCode::ok)
                exitCode = result.error.code;
        }
    // The echo listing and plot need every render to have succeeded.
    if (exitCode != ExitCode::ok || ! settings.keepOutput)
        return exitCode;

    // The echo train of the one render.
    const auto& result = results.front();
    const auto echoes = EchoTrain::findAll (result.audio, result.sampleRate);
    if (commandLine.echoes)
        std::cout << EchoTrain::toText (echoes, result.audio.getNumChannels());

    if (plotFile != juce::File())
    {
        juce::String title ("Gloamweaver  ");
        title << (jobs.front().input != juce::File() ? jobs.front().input.getFileName() : juce::String ("test impulse")) << "  "
              << juce::String (result.sampleRate, 0) << " Hz";
        if (commandLine.preset.isNotEmpty())
            title << "  preset " << fileFromArgument (commandLine.preset).getFileName();
        if (! commandLine.assignments.isEmpty())
            title << "  " << commandLine.assignments.joinIntoString (" ");

        const auto image =
            EchoPlot::draw (result.audio, result.sampleRate, echoes, commandLine.plotWidth, commandLine.plotHeight, title);
        // The plot goes through a temporary file beside its target, like the audio; the stream is
        // closed in the inner scope before the move.
        juce::TemporaryFile temporary (plotFile, juce::TemporaryFile::useHiddenFile);
        const int slot = TemporaryOutputs::remember (temporary.getFile());
        bool written = false;
        {
            juce::FileOutputStream stream (temporary.getFile());
            written = stream.openedOk() && EchoPlot::writePng (image, stream);
        }
        // The move happens only if the PNG was written completely.
        written = written && temporary.overwriteTargetFileWithTemporary();
        TemporaryOutputs::forget (slot);
        if (! written)
            return report ({ ExitCode::cannotWrite, "cannot write \"" + plotFile.getFullPathName() + "\"" });
    }
    return ExitCode::ok;
}
} // namespace

int main (int argc, char* argv[])
{
    // Parameter trees and timers want a message manager; graphics for the plot need no display.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // The handlers are installed before any render creates a temporary file.
    TemporaryOutputs::installSignalHandlers();

    juce::StringArray args;
    // argv[0], the program path, is skipped.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}

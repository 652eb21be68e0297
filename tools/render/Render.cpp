/*
 * Renders one job offline through a fresh Gloamweaver processor. It opens the input and side-chain
 * streams, builds a processor whose buses match them, and applies the seed, preset, parameter
 * assignments and an optional fixed-tempo transport. It can then run the processor on silence to
 * warm up, and processes block by block into an audio writer backed by a temporary file. Output
 * passes through a pending store so that, with an automatic tail, quiet samples after the last
 * loud one wait until a later loud sample proves they belong. The finished temporary file then
 * replaces the target.
 */
#include "tools/render/Render.h"
#include "tools/render/TemporaryOutputs.h"

#include <cmath>

namespace
{
// A host transport that plays from sample 0 at a fixed tempo in 4/4.
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    // rate must not be zero, since getPosition divides the sample position by it.
    TransportPlayHead (double bpmToUse, double rate)
        : bpm (bpmToUse),
          sampleRate (rate)
    {
    }

    void moveTo (juce::int64 sample) { position = sample; }
    void setPlaying (bool shouldPlay) { playing = shouldPlay; }

    // Every field is derived from the sample position. For example, at 48000 Hz and 120 bpm,
    // sample 96000 is 2 s and ppq 4, and the last bar starts at ppq 4.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double seconds = (double) position / sampleRate;
        const double ppq = seconds * bpm / 60.0;
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (ppq);
        // Bars are four quarter notes long, so ppq 6.5 gives a bar start of 4.
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setIsPlaying (playing);
        return info;
    }

private:
    double bpm, sampleRate;
    juce::int64 position = 0;
    // Starts out playing, so without a warm-up the transport runs from the first block.
    bool playing = true;
};

// Only a count of 1 gives mono; every other count gives stereo.
juce::AudioChannelSet channelSet (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// Samples per channel held back or kept for the caller.
struct SampleStore
{
    // One vector per channel; the channel count is fixed here, and all channels grow and shrink
    // together.
    explicit SampleStore (int channels)
        : data ((size_t) channels)
    {
    }

    // block must have at least as many channels as the store, each with at least numSamples
    // samples.
    void append (const juce::AudioBuffer<float>& block, int numSamples)
    {
        for (size_t ch = 0; ch < data.size(); ++ch)
            data[ch].insert (data[ch].end(), block.getReadPointer ((int) ch), block.getReadPointer ((int) ch) + numSamples);
    }

    // Writes the first numSamples and drops them.
    bool writeAndDrop (juce::AudioFormatWriter& writer, int numSamples)
    {
        // Zero or a negative count writes nothing and counts as success.
        if (numSamples <= 0)
            return true;
        // The writer takes an array of channel pointers; every channel must already hold
        // numSamples samples.
        std::vector<const float*> channels;
        for (const auto& channel : data)
            channels.push_back (channel.data());
        if (! writer.writeFromFloatArrays (channels.data(), (int) channels.size(), numSamples))
            return false;
        // Samples are dropped only after the writer has accepted them.
        for (auto& channel : data)
            channel.erase (channel.begin(), channel.begin() + numSamples);
        return true;
    }

    // All channels have the same length, so channel 0 gives the count; a store with no channels
    // has size 0.
    juce::int64 size() const { return data.empty() ? 0 : (juce::int64) data[0].size(); }

    std::vector<std::vector<float>> data;
};

RenderError cannotWrite (const juce::File& file, const juce::String& why)
{
    return { ExitCode::cannotWrite, "cannot write \"" + file.getFullPathName() + "\": " + why };
}
} // namespace

// The glide is read from the processor's current state, after any preset and assignments. For
// example, a glide of 0.5 s at 48000 Hz gives ceil (2.1 * 48000) = 100800 samples.
juce::int64 warmUpSamples (GloamweaverAudioProcessor& processor, double sampleRate)
{
    const double glide = processor.parameters.getRawParameterValue (PluginParameters::TimeSmoothName)->load();
    return (juce::int64) std::ceil ((4.0 * glide + 0.1) * sampleRate);
}

RenderError loadPreset (GloamweaverAudioProcessor& processor, const juce::MemoryBlock& preset, const juce::String& name)
{
    if (! processor.restoreState (preset.getData(), (int) preset.getSize()))
        return { ExitCode::unreadableFile, "cannot use preset \"" + name + "\": not a Gloamweaver preset, or damaged" };
    return RenderError::none();
}

// Every failure goes through fail, which clears the audio so that a failed result never carries
// partial output.
RenderResult render (const RenderSettings& settings, const RenderJob& job, std::atomic<float>* progress)
{
    RenderResult result;
    auto fail = [&result] (RenderError error)
    {
        result.error = std::move (error);
        result.audio.setSize (0, 0);
        return std::move (result);
    };

    // Input and side-chain, read block by block at the render's rate.
    AudioFileStream input;
    // This is replaced by the input's rate once an input is open; the input is opened asking for
    // settings.sampleRate.
    double rate = settings.sampleRate > 0.0 ? settings.sampleRate : RenderSettings::defaultSampleRate;
    // Without an input the render is stereo with an empty input part, which only MIDI can
    // lengthen.
    int channels = 2;
    juce::int64 inputLength = 0;
    if (job.input != juce::File())
    {
        if (auto error = input.open (job.input, "input", settings.sampleRate); error.failed())
            return fail (error);
        rate = input.getSampleRate();
        channels = input.getNumChannels();
        inputLength = input.getLength();
    }

    AudioFileStream sidechain;
    int sidechainChannels = 0;
    if (settings.sidechain != juce::File())
    {
        // The side-chain is opened at the render's rate so that its blocks line up with the
        // input's.
        if (auto error = sidechain.open (settings.sidechain, "side-chain", rate); error.failed())
            return fail (error);
        sidechainChannels = sidechain.getNumChannels();
    }

    // The processor as a host would set it up: buses, state, parameters, transport.
    auto processor = std::make_unique<GloamweaverAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet (channels));
    // The second input bus always exists and stays disabled without a side-chain.
    layout.inputBuses.add (sidechainChannels > 0 ? channelSet (sidechainChannels) : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (channelSet (channels));
    if (! processor->setBusesLayout (layout))
        return fail ({ ExitCode::failed, "the processor refused a " + channelSet (channels).getDescription() + " layout" });

    // Seeded before the preset and assignments are applied, so equal settings repeat the same
    // random sequence.
    processor->seedRandomSources (settings.seed);

    if (settings.preset.has_value())
        if (auto error = loadPreset (*processor, *settings.preset, "preset"); error.failed())
            return fail (error);

    // Applied after the preset so that they override it, in command-line order.
    for (const auto& assignment : settings.assignments)
        assignment.applyTo (*processor);

    std::optional<TransportPlayHead> playHead;
    if (settings.tempo.has_value())
    {
        // The play head lives in this function's scope, so the pointer the processor holds stays
        // valid for every processBlock call below.
        playHead.emplace (*settings.tempo, rate);
        processor->setPlayHead (&*playHead);
    }

    const int blockSize = settings.blockSize;
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    // This is where side-chain channels start in the shared buffer, taken from the first channel
    // of input bus 1; it is unused without a side-chain.
    const int sidechainIndex = sidechainChannels > 0 ? processor->getChannelIndexInProcessBlockBuffer (true, 1, 0) : 0;
    // Main channels come first, then side-chain channels; for example, a stereo input with a mono
    // side-chain needs 3 channels.
    juce::AudioBuffer<float> buffer (juce::jmax (channels + sidechainChannels, channels), blockSize);
    juce::MidiBuffer midi;

    // The input part: the file, or as far as the last MIDI event when that comes later.
    if (settings.midi != nullptr)
        inputLength = juce::jmax (inputLength, settings.midi->lastEventSample (rate) + 1);

    // 60 s at 48000 Hz is 2880000 samples; this caps an automatic tail.
    const auto maximumTail = (juce::int64) std::llround (RenderSettings::maximumTailSeconds * rate);
    // -1 marks an automatic tail; a tail of 0 is a fixed, empty tail.
    const auto fixedTail = settings.tail.has_value() ? (juce::int64) std::llround (*settings.tail * rate) : (juce::int64) -1;
    const auto tailLimit = fixedTail >= 0 ? fixedTail : maximumTail;
    // -90 dB is a gain of about 3.16e-5; any sample at or above it counts as loud.
    const float silence = juce::Decibels::decibelsToGain ((float) RenderSettings::silenceDb, -1000.0f);
    const auto warmUpLength = settings.warmUp ? warmUpSamples (*processor, rate) : (juce::int64) 0;

    // Progress counts the samples processed against those still expected: the warm-up, the
    // input and the tail, which, when automatic, lasts at least until the output has been
    // quiet for the quiet window.
    float shown = 0.0f;
    // The fraction never goes down and stays at or below 0.99 here, because the expected total of
    // an automatic tail can grow as loud output keeps arriving; 1.0 is stored only after success.
    auto showProgress = [&] (juce::int64 processed, juce::int64 expectedTotal)
    {
        if (progress == nullptr || expectedTotal <= 0)
            return;
        shown = juce::jmax (shown, (float) juce::jmin (0.99, (double) processed / (double) expectedTotal));
        progress->store (shown);
    };

    // A fresh processor glides its delay time up from 0. A plugin that has been running has
    // long reached its setting, so the render starts from there: silence first, the transport
    // standing at the start with the tempo already known.
    if (settings.warmUp)
    {
        // During the warm-up the transport stands still at sample 0.
        if (playHead.has_value())
            playHead->setPlaying (false);
        // Before rendering, an automatic tail is guessed at 0.1 s.
        const auto roughTotal = warmUpLength + inputLength + (fixedTail >= 0 ? fixedTail : (juce::int64) (0.1 * rate));
        // The warm-up runs in whole blocks, so 100800 samples with 512-sample blocks become 197
        // blocks, or 100864 samples.
        for (juce::int64 done = 0; done < warmUpLength; done += blockSize)
        {
            buffer.clear();
            midi.clear();
            processor->processBlock (buffer, midi);
            showProgress (done, roughTotal);
        }
        if (playHead.has_value())
            playHead->setPlaying (true);
    }

    // Requested after the warm-up so that the impulse falls into the first rendered block.
    if (settings.impulse)
        processor->testImpulseRequested.store (true);

    // The output: written through a temporary file beside the target.
    juce::TemporaryFile temporary (job.output, juce::TemporaryFile::useHiddenFile);
    // The temporary file stays registered while this render runs; Forget unregisters it on every
    // return path, failures included.
    const int cleanupSlot = TemporaryOutputs::remember (temporary.getFile());
    struct Forget
    {
        int slot;
        ~Forget() { TemporaryOutputs::forget (slot); }
    } forget { cleanupSlot };

    // The writer created next takes ownership of this stream.
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (! stream->openedOk())
        return fail (cannotWrite (job.output, stream->getStatus().getErrorMessage()));

    auto writer = createWriter (settings.format, std::move (stream), rate, channels, settings.bits);
    if (writer == nullptr)
        return fail (cannotWrite (job.output, "the audio format refused the settings"));

    // Samples not yet known to belong to the output wait in pending: with the automatic tail,
    // the quiet ones after the last loud sample. Everything else is written as it comes.
    SampleStore pending (channels), kept (channels);
    // position counts processed samples and written counts samples handed to the writer. lastLoud
    // is the index of the latest sample at or above silence, or -1 before any.
    juce::int64 position = 0, written = 0, lastLoud = -1;
    // The largest delay time seen so far, used as seconds in the quiet window.
    double longestDelay = 0.0;

    for (;;)
    {
        // Negative while still inside the input part.
        const juce::int64 tailDone = position - inputLength;
        // The first sample of the current quiet run, never earlier than the end of the input.
        const auto quietSince = juce::jmax (inputLength, lastLoud + 1);
        // For example, a longest delay of 0.5 s at 48000 Hz gives ceil (0.6 * 48000) = 28800
        // samples.
        const auto quietWindow = (juce::int64) std::ceil ((longestDelay + 0.1) * rate);
        // tailLimit ends fixed tails, and also ends automatic tails at the 60 s cap.
        if (tailDone >= tailLimit)
            break;
        // Automatic tail: done once the output has been silent for longer than any echo takes.
        if (fixedTail < 0 && tailDone >= 0 && position - quietSince > quietWindow)
            break;

        // For an automatic tail, this is the tail done so far plus the quiet samples still needed.
        // For example, tailDone 10000, a window of 28800 and 5000 quiet samples give 10000 + 23800
        // = 33800, capped at maximumTail.
        const auto expectedTail =
            fixedTail >= 0
                ? fixedTail
                : juce::jmin (maximumTail, juce::jmax ((juce::int64) 0, tailDone)
                                               + juce::jmax ((juce::int64) 0,
                                                             quietWindow - juce::jmax ((juce::int64) 0, position - quietSince)));
        showProgress (warmUpLength + position, warmUpLength + inputLength + expectedTail);

        buffer.clear();
        // The input fills the buffer's channels from 0; a failed read ends the render.
        if (job.input != juce::File() && ! input.read (buffer, 0, blockSize))
            return fail ({ ExitCode::unreadableFile,
                           "cannot read input \"" + job.input.getFullPathName() + "\": the audio data is damaged" });
        // Side-chain samples go into the channels after the main ones.
        if (sidechainChannels > 0 && ! sidechain.read (buffer, sidechainIndex, blockSize))
            return fail ({ ExitCode::unreadableFile, "cannot read side-chain \"" + settings.sidechain.getFullPathName()
                                                         + "\": the audio data is damaged" });

        midi.clear();
        if (settings.midi != nullptr)
            settings.midi->addEventsForBlock (midi, position, blockSize, rate);
        // The transport follows the render position, so warm-up blocks are not counted in it.
        if (playHead.has_value())
            playHead->moveTo (position);

        processor->processBlock (buffer, midi);

        // Delay times are read for two channels and the whole block.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                longestDelay = juce::jmax (longestDelay, processor->getDelayTimes().getSample (ch, i));

        // Each channel is scanned backwards for its last loud sample, and lastLoud keeps the
        // latest across all channels.
        for (int ch = 0; ch < channels; ++ch)
        {
            const float* data = buffer.getReadPointer (ch);
            for (int i = blockSize - 1; i >= 0; --i)
                if (std::abs (data[i]) >= silence)
                {
                    lastLoud = juce::jmax (lastLoud, position + i);
                    break;
                }
        }

        // Whole blocks go into pending and kept, including samples past the final end; only the
        // first written samples are ever written or handed back.
        pending.append (buffer, blockSize);
        if (settings.keepOutput)
            kept.append (buffer, blockSize);
        position += blockSize;

        // The input part is final; so is a fixed tail, and an automatic one up to its last loud sample.
        const auto end = fixedTail >= 0 ? juce::jmin (position, inputLength + fixedTail)
                                        : juce::jmax (juce::jmin (position, inputLength),
                                                      juce::jmin (lastLoud + 1, inputLength + maximumTail));
        // The input part is final at once; a fixed tail ends at inputLength + fixedTail, and an
        // automatic tail is final up to lastLoud + 1. For example, with an input of 1000, a fixed
        // tail of 500 and position 1536, end is 1500. Because end never exceeds position, pending
        // always holds enough samples.
        if (end > written)
        {
            if (! pending.writeAndDrop (*writer, (int) (end - written)))
                return fail (cannotWrite (job.output, "writing failed (disk full?)"));
            written = end;
        }
    }

    // This must happen before the header is patched or the file is moved.
    writer.reset(); // completes the header
    // The extra header step is taken only for 32-bit WAV.
    if (settings.format == OutputFormat::wav && settings.bits == 32 && ! completeFloatWavHeader (temporary.getFile()))
        return fail (cannotWrite (job.output, "cannot complete the WAV header"));
    // On every earlier return, the TemporaryFile's destructor deletes the temporary file, so the
    // target stays untouched.
    if (! temporary.overwriteTargetFileWithTemporary())
        return fail (cannotWrite (job.output, "cannot move the finished file into place"));

    result.sampleRate = rate;
    if (settings.keepOutput)
    {
        // kept may hold part of a final block beyond written; only written samples are copied.
        result.audio.setSize (channels, (int) written);
        for (int ch = 0; ch < channels; ++ch)
            result.audio.copyFrom (ch, 0, kept.data[(size_t) ch].data(), (int) written);
    }
    if (progress != nullptr)
        progress->store (1.0f);
    return result;
}

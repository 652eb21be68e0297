#include "tools/render/Render.h"
#include "tools/render/Resampler.h"
#include "tools/render/TemporaryOutputs.h"

#include <cmath>

namespace
{
// A host transport that plays from sample 0 at a fixed tempo in 4/4.
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    TransportPlayHead (double bpmToUse, double rate) : bpm (bpmToUse), sampleRate (rate) {}

    void moveTo (juce::int64 sample) { position = sample; }
    void setPlaying (bool shouldPlay) { playing = shouldPlay; }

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
        info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
        info.setIsPlaying (playing);
        return info;
    }

private:
    double bpm, sampleRate;
    juce::int64 position = 0;
    bool playing = true;
};

juce::AudioChannelSet channelSet (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// Samples kept per channel while their final number is not known.
struct SampleStore
{
    explicit SampleStore (int channels) : data ((size_t) channels) {}

    void append (const juce::AudioBuffer<float>& block, int numSamples)
    {
        for (size_t ch = 0; ch < data.size(); ++ch)
            data[ch].insert (data[ch].end(), block.getReadPointer ((int) ch), block.getReadPointer ((int) ch) + numSamples);
    }

    juce::int64 size() const { return data.empty() ? 0 : (juce::int64) data[0].size(); }

    std::vector<std::vector<float>> data;
};

bool writeSamples (juce::AudioFormatWriter& writer, const SampleStore& store, int numSamples)
{
    std::vector<const float*> channels;
    for (const auto& channel : store.data)
        channels.push_back (channel.data());
    return numSamples == 0 || writer.writeFromFloatArrays (channels.data(), (int) channels.size(), numSamples);
}

RenderError cannotWrite (const juce::File& file, const juce::String& why)
{
    return { ExitCode::cannotWrite, "cannot write \"" + file.getFullPathName() + "\": " + why };
}
} // namespace

juce::int64 warmUpSamples (GloamweaverAudioProcessor& processor, double sampleRate)
{
    const double glide = processor.parameters.getRawParameterValue (PluginParameters::TimeSmoothName)->load();
    return (juce::int64) std::ceil ((4.0 * glide + 0.1) * sampleRate);
}

RenderError loadPreset (GloamweaverAudioProcessor& processor, const juce::MemoryBlock& preset, const juce::String& name)
{
    // The processor schedules a clearing of its audio state exactly when it takes a state.
    processor.pendingReset.store (ResetType::none);
    processor.setStateInformation (preset.getData(), (int) preset.getSize());
    if (processor.pendingReset.load() != ResetType::clearState)
        return { ExitCode::unreadableFile, "cannot use preset \"" + name + "\": not a Gloamweaver preset, or damaged" };
    return RenderError::none();
}

RenderResult render (const RenderSettings& settings, const RenderJob& job, std::atomic<float>* progress)
{
    RenderResult result;
    auto fail = [&result] (RenderError error)
    {
        result.error = std::move (error);
        result.audio.setSize (0, 0);
        return std::move (result);
    };

    // Input, at the render's rate.
    AudioFileData input;
    if (job.input != juce::File())
    {
        if (auto error = readAudioFile (job.input, "input", input); error.failed())
            return fail (error);
    }
    else
    {
        input.samples.setSize (2, 0);
        input.sampleRate = settings.sampleRate > 0.0 ? settings.sampleRate : RenderSettings::defaultSampleRate;
    }

    const double rate = settings.sampleRate > 0.0 ? settings.sampleRate : input.sampleRate;
    if (input.sampleRate != rate)
        input.samples = Resampler::resample (input.samples, input.sampleRate, rate);

    juce::AudioBuffer<float> sidechain;
    if (settings.sidechain != nullptr)
        sidechain = settings.sidechain->sampleRate == rate
                        ? settings.sidechain->samples
                        : Resampler::resample (settings.sidechain->samples, settings.sidechain->sampleRate, rate);

    const int channels = input.samples.getNumChannels();
    const int sidechainChannels = sidechain.getNumChannels();

    // The processor as a host would set it up: buses, state, parameters, transport.
    auto processor = std::make_unique<GloamweaverAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet (channels));
    layout.inputBuses.add (sidechainChannels > 0 ? channelSet (sidechainChannels) : juce::AudioChannelSet::disabled());
    layout.outputBuses.add (channelSet (channels));
    if (! processor->setBusesLayout (layout))
        return fail ({ ExitCode::failed, "the processor refused a " + channelSet (channels).getDescription() + " layout" });

    processor->seedRandomSources (settings.seed);

    if (settings.preset.has_value())
        if (auto error = loadPreset (*processor, *settings.preset, "preset"); error.failed())
            return fail (error);

    for (const auto& assignment : settings.assignments)
        assignment.applyTo (*processor);

    std::optional<TransportPlayHead> playHead;
    if (settings.tempo.has_value())
    {
        playHead.emplace (*settings.tempo, rate);
        processor->setPlayHead (&*playHead);
    }

    const int blockSize = settings.blockSize;
    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);
    const int sidechainIndex = sidechainChannels > 0 ? processor->getChannelIndexInProcessBlockBuffer (true, 1, 0) : 0;
    juce::AudioBuffer<float> buffer (juce::jmax (channels + sidechainChannels, channels), blockSize);
    juce::MidiBuffer midi;

    // A fresh processor glides its delay time up from 0. A plugin that has been running has
    // long reached its setting, so the render starts from there: silence first, the transport
    // standing at the start with the tempo already known.
    if (settings.warmUp)
    {
        if (playHead.has_value())
            playHead->setPlaying (false);
        const auto length = warmUpSamples (*processor, rate);
        for (juce::int64 done = 0; done < length; done += blockSize)
        {
            buffer.clear();
            midi.clear();
            processor->processBlock (buffer, midi);
        }
        if (playHead.has_value())
            playHead->setPlaying (true);
    }

    if (settings.impulse)
        processor->testImpulseRequested.store (true);

    // The input part: the file, or as far as the last MIDI event when that comes later.
    juce::int64 inputLength = input.samples.getNumSamples();
    if (settings.midi != nullptr)
        inputLength = juce::jmax (inputLength, settings.midi->lastEventSample (rate) + 1);

    const auto maximumTail = (juce::int64) std::llround (RenderSettings::maximumTailSeconds * rate);
    const auto fixedTail = settings.tail.has_value() ? (juce::int64) std::llround (*settings.tail * rate) : (juce::int64) -1;
    const auto tailLimit = fixedTail >= 0 ? fixedTail : maximumTail;
    const float silence = juce::Decibels::decibelsToGain ((float) RenderSettings::silenceDb, -1000.0f);

    // The output: written through a temporary file beside the target.
    juce::TemporaryFile temporary (job.output, juce::TemporaryFile::useHiddenFile);
    const int cleanupSlot = TemporaryOutputs::remember (temporary.getFile());
    struct Forget
    {
        int slot;
        ~Forget() { TemporaryOutputs::forget (slot); }
    } forget { cleanupSlot };

    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (! stream->openedOk())
        return fail (cannotWrite (job.output, stream->getStatus().getErrorMessage()));

    auto writer = createWriter (settings.format, std::move (stream), rate, channels, settings.bits);
    if (writer == nullptr)
        return fail (cannotWrite (job.output, "the audio format refused the settings"));

    SampleStore tail (channels), kept (channels);

    juce::int64 position = 0, lastLoud = -1;
    double longestDelay = 0.0;

    for (;;)
    {
        const juce::int64 tailDone = position - inputLength;
        if (tailDone >= tailLimit)
            break;
        if (fixedTail < 0 && tailDone >= 0)
        {
            // Automatic tail: done once the output has been silent for longer than any echo takes.
            const auto quietSince = juce::jmax (inputLength, lastLoud + 1);
            if (position - quietSince > (juce::int64) std::ceil ((longestDelay + 0.1) * rate))
                break;
        }

        buffer.clear();
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, (juce::int64) input.samples.getNumSamples() - position);
            if (available > 0)
                buffer.copyFrom (ch, 0, input.samples, ch, (int) position, (int) available);
        }
        for (int ch = 0; ch < sidechainChannels; ++ch)
        {
            const auto available = juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, (juce::int64) sidechain.getNumSamples() - position);
            if (available > 0)
                buffer.copyFrom (sidechainIndex + ch, 0, sidechain, ch, (int) position, (int) available);
        }

        midi.clear();
        if (settings.midi != nullptr)
            settings.midi->addEventsForBlock (midi, position, blockSize, rate);
        if (playHead.has_value())
            playHead->moveTo (position);

        processor->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                longestDelay = juce::jmax (longestDelay, processor->delayTimeBuffer.getSample (ch, i));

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

        // Samples of the input part are final; the tail is kept until its length is known.
        const int inInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize, inputLength - position);
        if (inInput > 0)
        {
            if (! writer->writeFromAudioSampleBuffer (buffer, 0, inInput))
                return fail (cannotWrite (job.output, "writing failed (disk full?)"));
        }
        if (inInput < blockSize)
        {
            juce::AudioBuffer<float> rest (buffer.getArrayOfWritePointers(), channels, inInput, blockSize - inInput);
            tail.append (rest, blockSize - inInput);
        }
        if (settings.keepOutput)
            kept.append (buffer, blockSize);

        position += blockSize;
        if (progress != nullptr)
            progress->store (inputLength > 0 ? (float) juce::jmin (0.99, (double) position / (double) inputLength) : 0.5f);
    }

    const auto tailLength = fixedTail >= 0 ? fixedTail : juce::jlimit ((juce::int64) 0, maximumTail, lastLoud + 1 - inputLength);
    if (! writeSamples (*writer, tail, (int) juce::jmin (tailLength, tail.size())))
        return fail (cannotWrite (job.output, "writing failed (disk full?)"));

    writer.reset(); // completes the header
    if (! temporary.overwriteTargetFileWithTemporary())
        return fail (cannotWrite (job.output, "cannot move the finished file into place"));

    result.sampleRate = rate;
    if (settings.keepOutput)
    {
        const auto length = (int) (inputLength + tailLength);
        result.audio.setSize (channels, length);
        for (int ch = 0; ch < channels; ++ch)
            result.audio.copyFrom (ch, 0, kept.data[(size_t) ch].data(), length);
    }
    if (progress != nullptr)
        progress->store (1.0f);
    return result;
}

#include "tools/render/AudioFiles.h"

void registerAudioFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
    registerExtraCodecs (manager);
}

RenderError readAudioFile (const juce::File& file, const juce::String& what, AudioFileData& result)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        return { ExitCode::unreadableFile, "cannot read " + what + " \"" + name + "\": no such file" };

    juce::AudioFormatManager manager;
    registerAudioFormats (manager);

    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
    if (reader == nullptr)
        return { ExitCode::unreadableFile,
                 "cannot read " + what + " \"" + name + "\": not a WAV, AIFF, FLAC or Ogg Vorbis file, or damaged" };

    const auto channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
        return { ExitCode::unreadableFile,
                 "cannot use " + what + " \"" + name + "\": it has " + juce::String (channels) + " channels; mono or stereo only" };

    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0 || reader->lengthInSamples > std::numeric_limits<int>::max())
        return { ExitCode::unreadableFile, "cannot use " + what + " \"" + name + "\": unsupported length or sample rate" };

    const auto length = (int) reader->lengthInSamples;
    result.samples.setSize (channels, length);
    result.sampleRate = reader->sampleRate;
    if (length > 0 && ! reader->read (&result.samples, 0, length, 0, true, channels > 1))
        return { ExitCode::unreadableFile, "cannot read " + what + " \"" + name + "\": the audio data is damaged" };

    return RenderError::none();
}

bool outputFormatFor (const juce::File& file, OutputFormat& format)
{
    if (file.hasFileExtension ("wav"))
        format = OutputFormat::wav;
    else if (file.hasFileExtension ("flac"))
        format = OutputFormat::flac;
    else
        return false;
    return true;
}

juce::String extensionOf (OutputFormat format)
{
    return format == OutputFormat::wav ? ".wav" : ".flac";
}

RenderError checkBitDepth (OutputFormat format, int bits)
{
    if (format == OutputFormat::wav && (bits == 16 || bits == 24 || bits == 32))
        return RenderError::none();
    if (format == OutputFormat::flac && (bits == 16 || bits == 24))
        return RenderError::none();

    return { ExitCode::usage, format == OutputFormat::wav ? "WAV output takes --bits 16, 24 or 32 (floating point)"
                                                          : "FLAC output takes --bits 16 or 24" };
}

std::unique_ptr<juce::AudioFormatWriter> createWriter (OutputFormat format, std::unique_ptr<juce::OutputStream> stream,
                                                       double sampleRate, int numChannels, int bits)
{
    std::unique_ptr<juce::AudioFormat> audioFormat;
    if (format == OutputFormat::wav)
        audioFormat = std::make_unique<juce::WavAudioFormat>();
    else
        audioFormat = makeFlacFormat();

    // The writer owns the stream only once it exists; on failure the stream is ours to delete.
    auto* writer = audioFormat->createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bits, {}, 0);
    if (writer != nullptr)
        stream.release();
    return std::unique_ptr<juce::AudioFormatWriter> (writer);
}

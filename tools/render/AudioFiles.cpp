/*
 * Reads mono or stereo audio files through JUCE's format readers one chunk at a time, optionally
 * converting their rate with Resampler, and chooses, creates and finishes the WAV or FLAC writers
 * for the output. AudioFileStream::open must succeed before read is called: it sets channels, rate
 * and length and sizes two chunk-sized buffers. read hands out samples from the ready buffer and
 * calls refill when that buffer runs dry. refill reads the next chunk from the file and, when
 * there is a resampler, feeds chunks in until output appears or the input is used up. On the
 * output side, outputFormatFor and checkBitDepth validate the request, createWriter builds the
 * writer, and completeFloatWavHeader rewrites the header of a finished 32-bit float WAV in place.
 */
#include "tools/render/AudioFiles.h"

#include <cstring>

void registerAudioFormats (juce::AudioFormatManager& manager)
{
    // Registers the basic formats first and then the extra codecs on the same manager, so one
    // manager can open every input kind named in open's error message.
    manager.registerBasicFormats();
    registerExtraCodecs (manager);
}

RenderError AudioFileStream::open (const juce::File& file, const juce::String& what, double targetRate)
{
    const auto name = file.getFullPathName();
    if (! file.existsAsFile())
        return { ExitCode::unreadableFile, "cannot read " + what + " \"" + name + "\": no such file" };

    juce::AudioFormatManager manager;
    registerAudioFormats (manager);

    // Null means no registered format recognised the file or it could not be parsed; both cases
    // give the same exit code.
    reader.reset (manager.createReaderFor (file));
    if (reader == nullptr)
        return { ExitCode::unreadableFile,
                 "cannot read " + what + " \"" + name + "\": not a WAV, AIFF, FLAC or Ogg Vorbis file, or damaged" };

    // Only mono and stereo are accepted: refill points its second input and output slots at
    // channel channels - 1, which for mono is channel 0 again.
    channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
        return { ExitCode::unreadableFile, "cannot use " + what + " \"" + name + "\": it has " + juce::String (channels)
                                               + " channels; mono or stereo only" };

    if (reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        return { ExitCode::unreadableFile, "cannot use " + what + " \"" + name + "\": unsupported length or sample rate" };

    // A targetRate of 0 keeps the file's own rate. Otherwise length is the resampled count from
    // Resampler::outputLength, and read never delivers more than length samples, whatever the
    // resampler produces.
    rate = targetRate > 0.0 ? targetRate : reader->sampleRate;
    length = reader->lengthInSamples;
    if (rate != reader->sampleRate)
    {
        resampler = std::make_unique<Resampler> (channels, reader->sampleRate, rate);
        if (! resampler->isValid())
            return { ExitCode::failed, "cannot resample " + what + " \"" + name + "\" to " + juce::String (rate) + " Hz" };
        length = Resampler::outputLength (reader->lengthInSamples, reader->sampleRate, rate);
    }

    // Each buffer holds one chunk per channel: readFile never asks the reader for more than chunk
    // samples, and the resampler is never offered more than chunk output slots.
    fileBlock.setSize (channels, chunk);
    ready.setSize (channels, chunk);
    return RenderError::none();
}

// Makes more samples ready: read straight from the file, or through the resampler.
bool AudioFileStream::refill()
{
    readyStart = readyEnd = 0;
    const auto readFile = [this]
    {
        // count is the smaller of chunk and what is left, so a 20000-sample file gives 8192, 8192,
        // 3616 and then 0. The last two arguments always take the reader's left channel, and take
        // its right channel only for stereo.
        const auto count = (int) juce::jmin ((juce::int64) chunk, reader->lengthInSamples - fileRead);
        if (count > 0 && ! reader->read (&fileBlock, 0, count, fileRead, true, channels > 1))
            return -1;
        fileRead += juce::jmax (0, count);
        return juce::jmax (0, count);
    };

    if (resampler == nullptr)
    {
        const int count = readFile();
        if (count < 0)
            return false;
        // Without resampling, the file's samples are the ready samples, copied one channel at a
        // time.
        ready.copyFrom (0, 0, fileBlock, 0, 0, count);
        if (channels > 1)
            ready.copyFrom (1, 0, fileBlock, 1, 0, count);
        readyEnd = count;
        return true;
    }

    // The resampler may take input without giving output yet (its filter fills first).
    while (readyEnd == 0 && ! flushed)
    {
        // The file is read again only once the resampler has used the whole previous block; a
        // block that is only partly used is fed again from fileBlockUsed.
        if (fileBlockUsed == fileBlockSize)
        {
            const int count = readFile();
            if (count < 0)
                return false;
            fileBlockUsed = 0;
            fileBlockSize = (size_t) count;
        }

        // A zero-sized block means the file is used up, and from then on the input pointer is
        // null. The loop ends when a call writes output, or when the input has ended and a call
        // writes nothing; that sets flushed, so later refills return at once with nothing ready.
        const bool inputEnded = fileBlockSize == 0;
        const float* in[2] = { fileBlock.getReadPointer (0) + fileBlockUsed,
                               fileBlock.getReadPointer (channels - 1) + fileBlockUsed };
        float* out[2] = { ready.getWritePointer (0), ready.getWritePointer (channels - 1) };
        size_t used = 0, written = 0;
        if (! resampler->process (inputEnded ? nullptr : in, fileBlockSize - fileBlockUsed, used, out, (size_t) chunk, written))
            return false;
        fileBlockUsed += used;
        readyEnd = (int) written;
        flushed = inputEnded && written == 0;
    }
    return true;
}

// delivered counts the samples handed out. Once it reaches length, the rest of the request is
// filled with silence, so every call fills numSamples of every channel, even past the end.
bool AudioFileStream::read (juce::AudioBuffer<float>& destination, int destinationChannel, int numSamples)
{
    for (int done = 0; done < numSamples;)
    {
        const int wanted = (int) juce::jmin ((juce::int64) (numSamples - done), length - delivered);
        if (wanted <= 0)
        {
            for (int ch = 0; ch < channels; ++ch)
                destination.clear (destinationChannel + ch, done, numSamples - done);
            return true;
        }

        if (readyStart == readyEnd)
        {
            if (! refill())
                return false;
            if (readyStart == readyEnd) // the resampler gave a sample less than the rounded length
            {
                for (int ch = 0; ch < channels; ++ch)
                    destination.clear (destinationChannel + ch, done, numSamples - done);
                delivered = length;
                return true;
            }
        }

        // Copies what is both wanted and ready; a request larger than the ready window loops round
        // and refills.
        const int count = juce::jmin (wanted, readyEnd - readyStart);
        for (int ch = 0; ch < channels; ++ch)
            destination.copyFrom (destinationChannel + ch, done, ready, ch, readyStart, count);
        readyStart += count;
        done += count;
        delivered += count;
    }
    return true;
}

bool outputFormatFor (const juce::File& file, OutputFormat& format)
{
    // hasFileExtension ignores case, so OUT.WAV also selects WAV.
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

bool completeFloatWavHeader (const juce::File& file)
{
    // RIFF size WAVE, JUNK (52 bytes), "fmt " (16) at 72, "data" at 96.
    constexpr int headerSize = 104;
    juce::MemoryBlock header;
    {
        // The input stream is scoped so that it closes before the same file is opened for writing.
        juce::FileInputStream in (file);
        if (! in.openedOk() || in.readIntoMemoryBlock (header, headerSize) != (size_t) headerSize)
            return false;
    }
    const auto* bytes = static_cast<const char*> (header.getData());
    const auto u16 = [bytes] (int at) { return (int) juce::ByteOrder::littleEndianShort (bytes + at); };
    const auto u32 = [bytes] (int at) { return (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + at); };
    const auto is = [bytes] (int at, const char* id) { return std::memcmp (bytes + at, id, 4) == 0; };

    if (! (is (0, "RIFF") && is (8, "WAVE") && is (12, "JUNK") && u32 (16) == 52 && is (72, "fmt ") && u32 (76) == 16
           && u16 (80) == 3 /* WAVE_FORMAT_IEEE_FLOAT */ && u16 (94) == 32 && is (96, "data") && u16 (92) > 0))
        return false;

    // Bytes 100 to 103 hold the data size and bytes 92 to 93 the block align, so a stereo float
    // file with 800000 data bytes has 800000 / 8 = 100000 frames.
    const auto frames = u32 (100) / (juce::uint32) u16 (92);

    // The same 84 bytes: JUNK (38), "fmt " (18, with an empty extension), "fact" (4).
    juce::MemoryOutputStream patch;
    patch.write ("JUNK", 4);
    patch.writeInt (38);
    patch.writeRepeatedByte (0, 38);
    patch.write ("fmt ", 4);
    patch.writeInt (18);
    patch.write (bytes + 80, 16); // format, channels, rate, bytes per second, block align, bits
    patch.writeShort (0);         // size of the extension: none
    patch.write ("fact", 4);
    patch.writeInt (4);
    patch.writeInt ((int) frames);
    // The three chunks take 46 + 26 + 12 = 84 bytes, exactly the span from offset 12 up to the
    // data chunk at 96, so the data chunk and the samples after it stay where they are.
    if (patch.getDataSize() != (size_t) 96 - 12)
        return false;

    juce::FileOutputStream out (file);
    // A FileOutputStream on an existing file starts at its end and does not truncate it, so the
    // position must be moved to 12 before the patch overwrites the header.
    if (! out.openedOk() || ! out.setPosition (12))
        return false;
    out.write (patch.getData(), patch.getDataSize());
    out.flush();
    return ! out.getStatus().failed();
}

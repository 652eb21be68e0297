#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "tools/render/RenderError.h"
#include "tools/render/Resampler.h"

#include <memory>
#include <vector>

// Reading and writing the renderer's audio files: WAV, AIFF, FLAC and Ogg Vorbis in,
// WAV or FLAC out.

// WAV and AIFF from the library, FLAC and Ogg Vorbis from ExtraCodecs.cpp.
void registerAudioFormats (juce::AudioFormatManager& manager);
void registerExtraCodecs (juce::AudioFormatManager& manager);
std::unique_ptr<juce::AudioFormat> makeFlacFormat();

// A mono or stereo file read block by block, at its own rate or resampled to another, so
// that memory stays the same whatever the file's length.
class AudioFileStream
{
public:
    // Opens the file and checks its header. what names the file in messages ("input",
    // "side-chain"). rate 0 keeps the file's own rate.
    RenderError open (const juce::File& file, const juce::String& what, double rate = 0.0);

    int getNumChannels() const { return channels; }
    double getSampleRate() const { return rate; }
    double getFileSampleRate() const { return reader != nullptr ? reader->sampleRate : 0.0; }
    juce::int64 getLength() const { return length; } // in samples at getSampleRate()

    // Writes the next numSamples of every channel into destination from destinationChannel on;
    // past the end, silence. False when the file cannot be read.
    bool read (juce::AudioBuffer<float>& destination, int destinationChannel, int numSamples);

private:
    bool refill();

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<Resampler> resampler;
    int channels = 0;
    double rate = 0.0;
    juce::int64 length = 0, delivered = 0, fileRead = 0;
    bool flushed = false;

    static constexpr int chunk = 8192;
    juce::AudioBuffer<float> fileBlock; // straight from the file
    size_t fileBlockUsed = 0, fileBlockSize = 0;
    juce::AudioBuffer<float> ready; // at the stream's rate, not yet delivered
    int readyStart = 0, readyEnd = 0;
};

enum class OutputFormat
{
    wav,
    flac
};

// The format a file name asks for; false for extensions other than .wav and .flac.
bool outputFormatFor (const juce::File& file, OutputFormat& format);
juce::String extensionOf (OutputFormat format);

// Checks that the format can store this bit depth (32 means floating point, WAV only).
RenderError checkBitDepth (OutputFormat format, int bits);

// Completes the header of a finished 32-bit float WAV file from JUCE's writer as readers of
// non-PCM WAV expect it: a format chunk with its (empty) extension size and a "fact" chunk
// with the number of frames. The writer pads its header, so the chunks fit in the padding;
// only those bytes change. False for anything but the writer's plain float header.
bool completeFloatWavHeader (const juce::File& file);

// A writer on stream (which it takes over), or null.
std::unique_ptr<juce::AudioFormatWriter> createWriter (OutputFormat format, std::unique_ptr<juce::OutputStream> stream,
                                                       double sampleRate, int numChannels, int bits);

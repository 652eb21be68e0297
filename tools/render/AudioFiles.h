#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "tools/render/RenderError.h"

#include <memory>

// Reading and writing the renderer's audio files: WAV, AIFF, FLAC and Ogg Vorbis in,
// WAV or FLAC out.

// WAV and AIFF from the library, FLAC and Ogg Vorbis from ExtraCodecs.cpp.
void registerAudioFormats (juce::AudioFormatManager& manager);
void registerExtraCodecs (juce::AudioFormatManager& manager);
std::unique_ptr<juce::AudioFormat> makeFlacFormat();

struct AudioFileData
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

// Reads a whole mono or stereo file. what names the file in messages ("input", "side-chain").
RenderError readAudioFile (const juce::File& file, const juce::String& what, AudioFileData& result);

enum class OutputFormat { wav, flac };

// The format a file name asks for; false for extensions other than .wav and .flac.
bool outputFormatFor (const juce::File& file, OutputFormat& format);
juce::String extensionOf (OutputFormat format);

// Checks that the format can store this bit depth (32 means floating point, WAV only).
RenderError checkBitDepth (OutputFormat format, int bits);

// A writer on stream (which it takes over), or null.
std::unique_ptr<juce::AudioFormatWriter> createWriter (OutputFormat format, std::unique_ptr<juce::OutputStream> stream,
                                                       double sampleRate, int numChannels, int bits);

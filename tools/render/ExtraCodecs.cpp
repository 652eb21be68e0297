// FLAC and Ogg Vorbis for the renderer alone.
//
// The plugin library compiles juce_audio_formats with JUCE_USE_FLAC=0 and
// JUCE_USE_OGGVORBIS=0, so it holds WAV and AIFF but no FLAC or Ogg classes. This file
// compiles only the two codec sources of that module, with both switches on; Debian's JUCE
// builds them against the system's libFLAC and libvorbis (JUCE_INCLUDE_FLAC_CODE and
// JUCE_INCLUDE_OGGVORBIS_CODE are 0 there), which the target links. Nothing else of the
// module is compiled a second time, so every other juce_audio_formats symbol still comes
// from the library. The switches only add declarations; no class layout depends on them.

#undef JUCE_USE_FLAC
#undef JUCE_USE_OGGVORBIS
#define JUCE_USE_FLAC 1
#define JUCE_USE_OGGVORBIS 1

#include <juce_audio_formats/juce_audio_formats.h>

#include <juce_audio_formats/codecs/juce_FlacAudioFormat.cpp>
#include <juce_audio_formats/codecs/juce_OggVorbisAudioFormat.cpp>

#include "tools/render/AudioFiles.h"

void registerExtraCodecs (juce::AudioFormatManager& manager)
{
    manager.registerFormat (new juce::FlacAudioFormat(), false);
    manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
}

std::unique_ptr<juce::AudioFormat> makeFlacFormat()
{
    return std::make_unique<juce::FlacAudioFormat>();
}

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The echoes of a rendered response: every peak of one channel that reaches -90 dBFS, is
// the loudest sample within 2 ms on either side and stands 10 dB above everything else
// within 10 ms. Meant for impulse responses, where each such peak is the direct sound or
// one echo; echoes closer than 10 ms, or smeared by an effect, may go unmarked.
struct Echo
{
    int channel = 0;
    juce::int64 sample = 0;
    double seconds = 0.0;
    double levelDb = 0.0;  // of the peak sample, dBFS
    bool negative = false; // the peak sample's sign: the echo's polarity
};

namespace EchoTrain
{
constexpr double floorDb = -90.0;
constexpr int maxEchoesPerChannel = 100;

std::vector<Echo> find (const float* samples, int numSamples, double sampleRate, int channel);

// Echoes of every channel, channel by channel.
std::vector<Echo> findAll (const juce::AudioBuffer<float>& audio, double sampleRate);

// "channel,time_s,sample,level_db" lines for standard output, with a header line; the
// channel is L or R, or M for a mono render.
juce::String toText (const std::vector<Echo>& echoes, int numChannels);
} // namespace EchoTrain

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Sample-rate conversion of a whole buffer with a Kaiser-windowed sinc. Output sample k sits
// exactly at input time k × fromRate / toRate (no latency), and the cut-off follows the
// lower of the two rates, so going down does not alias.
namespace Resampler
{
juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate);

// Number of output samples for numInputSamples: the same duration, rounded.
int outputLength (int numInputSamples, double fromRate, double toRate);
} // namespace Resampler

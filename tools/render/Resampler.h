#pragma once

#include <cstddef>

struct soxr;

// Sample-rate conversion of a stream, block by block, with libsoxr in its high-quality
// setting (20-bit precision, linear phase). The output is aligned with the input: output
// sample k sits at input time k × fromRate / toRate, the filter's delay already taken out.
class Resampler
{
public:
    Resampler (int numChannels, double fromRate, double toRate);
    ~Resampler();
    Resampler (const Resampler&) = delete;
    Resampler& operator= (const Resampler&) = delete;

    bool isValid() const { return state != nullptr; }

    // Takes up to numInput samples per channel (input == nullptr: the input has ended, the
    // rest is flushed out) and writes up to maxOutput samples per channel. Returns false on
    // an error of the library.
    bool process (const float* const* input, size_t numInput, size_t& inputUsed, float* const* output, size_t maxOutput,
                  size_t& outputWritten);

    // Number of output samples for numInputSamples: the same duration, rounded.
    static long long outputLength (long long numInputSamples, double fromRate, double toRate);

private:
    soxr* state = nullptr;
};

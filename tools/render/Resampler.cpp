/*
 * Wraps a libsoxr resampler for non-interleaved float channels, using high-quality linear-phase
 * filtering on a single thread. If creation fails, state stays null and process returns false with
 * nothing used or written. Passing null input asks soxr to flush its remaining output.
 */
#include "tools/render/Resampler.h"

#include <soxr.h>

#include <cmath>

Resampler::Resampler (int numChannels, double fromRate, double toRate)
{
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_HQ, SOXR_LINEAR_PHASE);
    const auto runtime = soxr_runtime_spec (1); // one thread: renders already run in parallel
    soxr_error_t error = nullptr;
    state = soxr_create (fromRate, toRate, (unsigned) numChannels, &error, &io, &quality, &runtime);
    // The state is freed if soxr reports an error, so a failed resampler never holds one.
    if (error != nullptr && state != nullptr)
    {
        soxr_delete (state);
        state = nullptr;
    }
}

Resampler::~Resampler()
{
    if (state != nullptr)
        soxr_delete (state);
}

bool Resampler::process (const float* const* input, size_t numInput, size_t& inputUsed, float* const* output, size_t maxOutput,
                         size_t& outputWritten)
{
    inputUsed = outputWritten = 0;
    if (state == nullptr)
        return false;
    const soxr_error_t error =
        soxr_process (state, input, input != nullptr ? numInput : 0, input != nullptr ? &inputUsed : nullptr,
                      const_cast<float**> (output), maxOutput, &outputWritten);
    return error == nullptr;
}

long long Resampler::outputLength (long long numInputSamples, double fromRate, double toRate)
{
    // Rounded to the nearest sample, so 44100 samples from 44100 Hz to 48000 Hz give 48000.
    return std::llround ((double) numInputSamples * toRate / fromRate);
}

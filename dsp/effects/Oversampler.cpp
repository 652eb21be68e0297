#include "dsp/effects/Oversampler.h"

#include <cmath>

Oversampler::Oversampler()
{
    for (size_t i = 0; i < chains.size(); ++i)
    {
        // Maximum quality, and a whole-sample latency so that a delay line can take it off exactly.
        chains[i] = std::make_unique<juce::dsp::Oversampling<float>> (
            2, i + 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
        latency[i + 1] = (int) std::lround (chains[i]->getLatencyInSamples());
    }
}

void Oversampler::prepare (int maximumBlockSize)
{
    maximumBlock = juce::jmax (1, maximumBlockSize);

    for (auto& chain : chains)
        chain->initProcessing ((size_t) maximumBlock);

    // The integer latency is known only once the fractional delay is set up.
    for (size_t i = 0; i < chains.size(); ++i)
        latency[i + 1] = (int) std::lround (chains[i]->getLatencyInSamples());
}

void Oversampler::reset() noexcept
{
    for (auto& chain : chains)
        chain->reset();
}

void Oversampler::setFactor (int factorIndex) noexcept
{
    const auto newFactor = juce::jlimit (0, numFactors - 1, factorIndex);

    if (newFactor == factor)
        return;

    factor = newFactor;

    if (isActive())
        chains[(size_t) factor - 1]->reset();
}

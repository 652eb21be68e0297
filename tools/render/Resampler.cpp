#include "tools/render/Resampler.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int zeroCrossings = 32;   // sinc lobes on each side, counted at the cut-off frequency
constexpr int tableResolution = 512; // kernel values per lobe
constexpr double kaiserBeta = 9.0;  // stop-band attenuation of about 90 dB

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1.0e-12 * sum)
            break;
    }
    return sum;
}

// sinc(x) × Kaiser window for x in lobes, 0 to zeroCrossings, with one guard entry.
std::vector<float> makeKernelTable()
{
    const int size = zeroCrossings * tableResolution + 2;
    std::vector<float> table ((size_t) size, 0.0f);
    const double norm = besselI0 (kaiserBeta);
    for (int i = 0; i < size - 1; ++i)
    {
        const double x = (double) i / tableResolution;
        const double sinc = x == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
        const double r = x / zeroCrossings;
        const double window = r >= 1.0 ? 0.0 : besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / norm;
        table[(size_t) i] = (float) (sinc * window);
    }
    return table;
}
} // namespace

int Resampler::outputLength (int numInputSamples, double fromRate, double toRate)
{
    return (int) std::llround ((double) numInputSamples * toRate / fromRate);
}

juce::AudioBuffer<float> Resampler::resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate)
{
    const int inLength = input.getNumSamples();
    const int outLength = outputLength (inLength, fromRate, toRate);
    juce::AudioBuffer<float> output (input.getNumChannels(), outLength);
    output.clear();

    static const std::vector<float> table = makeKernelTable();

    const double step = fromRate / toRate;                  // input samples per output sample
    const double cutoff = juce::jmin (1.0, toRate / fromRate) * 0.97; // of the input's Nyquist frequency
    const double halfWidth = zeroCrossings / cutoff;         // kernel half-width in input samples
    const double lobesPerSample = cutoff * tableResolution;

    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        const float* in = input.getReadPointer (ch);
        float* out = output.getWritePointer (ch);

        for (int k = 0; k < outLength; ++k)
        {
            const double centre = k * step;
            const int first = juce::jmax (0, (int) std::ceil (centre - halfWidth));
            const int last = juce::jmin (inLength - 1, (int) std::floor (centre + halfWidth));

            double sum = 0.0;
            for (int j = first; j <= last; ++j)
            {
                const double position = std::abs (centre - j) * lobesPerSample;
                const int index = (int) position;
                if (index >= (int) table.size() - 1)
                    continue;
                const double frac = position - index;
                const double h = table[(size_t) index] + frac * (table[(size_t) index + 1] - table[(size_t) index]);
                sum += h * in[j];
            }
            out[k] = (float) (sum * cutoff);
        }
    }
    return output;
}

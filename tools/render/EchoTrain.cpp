/*
 * Finds the echoes of a rendered response, one channel at a time, by scanning each sample that
 * reaches the floor level and testing it as a local peak, and formats them as comma-separated
 * text. findAll runs find on every channel and appends the results, so its output is grouped by
 * channel and in time order within each channel; toText then writes one line per echo in that
 * order.
 */
#include "tools/render/EchoTrain.h"

#include <cmath>

std::vector<Echo> EchoTrain::find (const float* samples, int numSamples, double sampleRate, int channel)
{
    std::vector<Echo> echoes;
    // The second argument is the dB level treated as silence, far below floorDb.
    const float threshold = juce::Decibels::decibelsToGain ((float) floorDb, -1000.0f);
    // At 48 kHz the window is 96 samples and the surround 480; the surround is kept at least one
    // sample wider than the window.
    const int window = juce::jmax (1, juce::roundToInt (0.002 * sampleRate));
    const int surround = juce::jmax (window + 1, juce::roundToInt (0.010 * sampleRate));
    const float sharpness = juce::Decibels::decibelsToGain (-10.0f);

    // Scanning stops once maxEchoesPerChannel echoes have been found, even if later peaks would
    // qualify.
    for (int i = 0; i < numSamples && (int) echoes.size() < maxEchoesPerChannel; ++i)
    {
        const float magnitude = std::abs (samples[i]);
        if (magnitude < threshold)
            continue;

        // The loudest within the window; of equal neighbours the first counts.
        bool isPeak = true;
        // Earlier samples must be strictly quieter but later ones may equal it, so of a run of
        // equal samples only the first is a peak.
        for (int j = juce::jmax (0, i - window); j < i && isPeak; ++j)
            isPeak = std::abs (samples[j]) < magnitude;
        for (int j = i + 1; j <= juce::jmin (numSamples - 1, i + window) && isPeak; ++j)
            isPeak = std::abs (samples[j]) <= magnitude;

        // And 10 dB above everything from the window out to 10 ms: an echo is a click, not the
        // slow swell a filter leaves after one.
        for (int j = juce::jmax (0, i - surround); j < i - window && isPeak; ++j)
            isPeak = std::abs (samples[j]) < magnitude * sharpness;
        // The sharpness test leaves the window itself out; magnitude × 0.316 is the 10 dB limit.
        for (int j = i + window + 1; j <= juce::jmin (numSamples - 1, i + surround) && isPeak; ++j)
            isPeak = std::abs (samples[j]) < magnitude * sharpness;

        if (isPeak)
        {
            // The polarity comes from the sign of the peak sample itself.
            echoes.push_back ({ channel, i, i / sampleRate, 20.0 * std::log10 ((double) magnitude), samples[i] < 0.0f });
            // With the loop's own ++i this skips window + 1 samples past the peak.
            i += window; // nothing within the window can be the next peak
        }
    }
    return echoes;
}

std::vector<Echo> EchoTrain::findAll (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    std::vector<Echo> all;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto echoes = find (audio.getReadPointer (ch), audio.getNumSamples(), sampleRate, ch);
        all.insert (all.end(), echoes.begin(), echoes.end());
    }
    return all;
}

juce::String EchoTrain::toText (const std::vector<Echo>& echoes, int numChannels)
{
    // Times get six decimals and levels two; the sample column is written before the level,
    // matching this header.
    juce::String text ("channel,time_s,sample,level_db\n");
    for (const auto& echo : echoes)
        text << (numChannels == 1    ? "M"
                 : echo.channel == 0 ? "L"
                                     : "R")
             << "," << juce::String (echo.seconds, 6) << "," << juce::String (echo.sample) << ","
             << juce::String (echo.levelDb, 2) << "\n";
    return text;
}

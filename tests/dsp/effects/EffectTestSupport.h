#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

// Helpers shared by the effect tests.

// A number as a piece of a test case name: 0.598 -> "0p598", -0.375 -> "minus0p375".
inline std::string nameOf (double value)
{
    std::ostringstream text;
    text << value;
    std::string name;
    for (const char c : text.str())
        name += c == '.' ? std::string ("p") : c == '-' ? std::string ("minus") : std::string (1, c);
    return name;
}

// Uniform noise in [-amplitude, amplitude), reproducible from its seed.
inline juce::AudioBuffer<float> noise (int channels, int length, float amplitude, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

    return buffer;
}

// Every sample exactly 0 (a NaN is not).
inline bool isSilent (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            if (buffer.getSample (c, i) != 0.0f)
                return false;

    return true;
}

// Runs three instances of an effect over the same input: one in 64-sample blocks (stereo),
// one pair by pair, and one in blocks on a mono buffer. The amount changes to the next
// value of schedule at block changeBlock, changeBlock + 10, ... so ramps cross block
// boundaries. All three must agree to the bit. Call inside ASSERT_NO_FATAL_FAILURE.
template <typename Effect, typename Setup>
void expectBlockMatchesPerSample (Setup&& setup, const juce::AudioBuffer<float>& input, std::initializer_list<float> schedule,
                                  int changeBlock)
{
    constexpr int blockSize = 64;
    const int blocks = input.getNumSamples() / blockSize;
    const std::vector<float> amounts (schedule);

    Effect byBlock, bySample, mono;
    for (auto* fx : { &byBlock, &bySample, &mono })
        setup (*fx, blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        if (b % 10 == changeBlock && (size_t) (b / 10) < amounts.size())
            for (auto* fx : { &byBlock, &bySample, &mono })
                fx->setParameter (amounts[(size_t) (b / 10)]);

        juce::AudioBuffer<float> block (2, blockSize), monoBlock (1, blockSize);
        block.copyFrom (0, 0, input, 0, b * blockSize, blockSize);
        block.copyFrom (1, 0, input, 1, b * blockSize, blockSize);
        monoBlock.copyFrom (0, 0, input, 0, b * blockSize, blockSize);

        byBlock.processBlock (block, blockSize);
        mono.processBlock (monoBlock, blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            float left = input.getSample (0, b * blockSize + i), right = input.getSample (1, b * blockSize + i);
            bySample.processSample (left, right);

            // Block and per-sample forms run the same filter step, so they agree to the bit.
            ASSERT_EQ (block.getSample (0, i), left) << b << " " << i;
            ASSERT_EQ (block.getSample (1, i), right) << b << " " << i;
            ASSERT_EQ (monoBlock.getSample (0, i), left) << b << " " << i;
        }
    }
}

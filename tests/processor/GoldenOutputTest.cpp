// The processor's output for every benchmark configuration and every effect in every
// routing, compared with reference renderings stored under tests/golden/. Work on speed
// must leave the output as it was: bit for bit, or within 1e-6 (-120 dBFS) where a
// transcendental function is computed another way (the sine LFO and the window's cosine).
//
// The references come from the code before such work; tools/regenerate_golden.sh renders
// them again (GoldenOutput.WriteReferences, run only when GW_GOLDEN_WRITE names a folder).

#include <gtest/gtest.h>

#include "bench/BenchConfigurations.h"
#include "dsp/effects/Tape.h"
#include "tests/support/ProcessorInternals.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#ifndef GW_GOLDEN_DIR
 #define GW_GOLDEN_DIR ""
#endif

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int totalFrames = 96000;          // 2 s; the last block is a partial one
constexpr int changeFrame = 48000;          // the case's change applies from the first block at or after 1 s
constexpr std::uint32_t magic = 0x4f475747; // "GWGO"

struct GoldenCase
{
    BenchConfigurations::Configuration configuration;
    bool fullOutput;  // every sample stored, else every 16th plus per-block sums
    double tolerance; // 0: identical
};

void PrintTo (const GoldenCase& golden, std::ostream* os)
{
    *os << golden.configuration.name;
}

std::vector<GoldenCase> goldenCases()
{
    std::vector<GoldenCase> cases;
    // Only "feedback05" runs no sine or cosine (its LFO is a saw once it is read).
    for (auto& c : BenchConfigurations::programs())
        cases.push_back ({ c, true, c.name == "feedback05" ? 0.0 : 1.0e-6 });
    for (auto& c : BenchConfigurations::effects())
        cases.push_back ({ c, false, 0.0 });
    return cases;
}

// What is stored of one rendering.
struct Rendering
{
    std::uint32_t decimation = 1;
    std::vector<float> samples[2]; // every decimation-th sample
    std::vector<double> sums[2];   // per block

    bool operator== (const Rendering&) const = delete;
};

Rendering render (const GoldenCase& golden)
{
    GloamweaverAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    BenchConfigurations::set (processor, golden.configuration.settings);

    // The sample-and-hold LFO and the tape flutter draw random numbers.
    internals (processor).lfo.setSeed (1);
    static_cast<Tape&> (internals (processor).stereoDelay.getMultieffect().getEffect (0)).setSeed (2);

    juce::AudioBuffer<float> signal (2, totalFrames);
    BenchConfigurations::fillBursts (signal, sampleRate);

    Rendering result;
    result.decimation = golden.fullOutput ? 1u : 16u;
    juce::AudioBuffer<float> buffer (4, blockSize); // main and side-chain buses
    juce::MidiBuffer midi;
    bool changed = false;

    for (int start = 0; start < totalFrames; start += blockSize)
    {
        if (! changed && start >= changeFrame)
        {
            BenchConfigurations::set (processor, golden.configuration.change);
            changed = true;
        }

        const int n = juce::jmin (blockSize, totalFrames - start);
        buffer.setSize (4, n, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, signal, ch, start, n);

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* out = buffer.getReadPointer (ch);
            double sum = 0.0;

            for (int i = 0; i < n; ++i)
            {
                sum += out[i];
                if ((std::uint32_t) (start + i) % result.decimation == 0)
                    result.samples[ch].push_back (out[i]);
            }

            result.sums[ch].push_back (sum);
        }
    }

    return result;
}

juce::File goldenFile (const juce::File& folder, const GoldenCase& golden)
{
    return folder.getChildFile (juce::String (golden.configuration.name) + ".bin");
}

void write (const juce::File& file, const Rendering& r)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary);
    const std::uint32_t header[] = {
        magic, 1u, (std::uint32_t) totalFrames, (std::uint32_t) blockSize, r.decimation, (std::uint32_t) r.sums[0].size()
    };
    out.write (reinterpret_cast<const char*> (header), sizeof (header));
    for (int ch = 0; ch < 2; ++ch)
        out.write (reinterpret_cast<const char*> (r.samples[ch].data()),
                   (std::streamsize) (r.samples[ch].size() * sizeof (float)));
    for (int ch = 0; ch < 2; ++ch)
        out.write (reinterpret_cast<const char*> (r.sums[ch].data()), (std::streamsize) (r.sums[ch].size() * sizeof (double)));
}

bool read (const juce::File& file, Rendering& r)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    std::uint32_t header[6] {};
    if (! in.read (reinterpret_cast<char*> (header), sizeof (header)))
        return false;
    if (header[0] != magic || header[1] != 1u || header[2] != (std::uint32_t) totalFrames
        || header[3] != (std::uint32_t) blockSize || header[4] == 0)
        return false;

    r.decimation = header[4];
    const auto numSamples = ((std::size_t) totalFrames + r.decimation - 1) / r.decimation;
    for (int ch = 0; ch < 2; ++ch)
    {
        r.samples[ch].resize (numSamples);
        in.read (reinterpret_cast<char*> (r.samples[ch].data()), (std::streamsize) (numSamples * sizeof (float)));
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        r.sums[ch].resize (header[5]);
        in.read (reinterpret_cast<char*> (r.sums[ch].data()), (std::streamsize) (header[5] * sizeof (double)));
    }
    return (bool) in;
}

class GoldenOutput : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P (GoldenOutput, MatchesTheReference)
{
    const auto& golden = GetParam();
    Rendering reference;
    ASSERT_TRUE (read (goldenFile (juce::File (GW_GOLDEN_DIR), golden), reference))
        << "no reference for " << golden.configuration.name << " (tools/regenerate_golden.sh)";

    const auto actual = render (golden);
    ASSERT_EQ (actual.decimation, reference.decimation);

    for (int ch = 0; ch < 2; ++ch)
    {
        ASSERT_EQ (actual.samples[ch].size(), reference.samples[ch].size());
        ASSERT_EQ (actual.sums[ch].size(), reference.sums[ch].size());

        double worst = 0.0;
        std::size_t worstIndex = 0;
        for (std::size_t i = 0; i < actual.samples[ch].size(); ++i)
        {
            const double d = std::abs ((double) actual.samples[ch][i] - (double) reference.samples[ch][i]);
            if (! (d <= worst)) // NaN counts as worst
            {
                worst = d;
                worstIndex = i;
            }
        }
        EXPECT_LE (worst, golden.tolerance) << "channel " << ch << ", frame " << worstIndex * actual.decimation;

        for (std::size_t b = 0; b < actual.sums[ch].size(); ++b)
        {
            EXPECT_LE (std::abs (actual.sums[ch][b] - reference.sums[ch][b]), golden.tolerance * blockSize)
                << "channel " << ch << ", block " << b;
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Configurations, GoldenOutput, ::testing::ValuesIn (goldenCases()),
                          [] (const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.configuration.name; });

// Renders the references into the folder named by GW_GOLDEN_WRITE.
TEST (GoldenOutputReferences, WriteReferences)
{
    const char* folderName = std::getenv ("GW_GOLDEN_WRITE");
    if (folderName == nullptr || *folderName == 0)
        GTEST_SKIP() << "set GW_GOLDEN_WRITE to a folder to render the references";

    const juce::File folder (folderName);
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& golden : goldenCases())
        write (goldenFile (folder, golden), render (golden));
}
} // namespace

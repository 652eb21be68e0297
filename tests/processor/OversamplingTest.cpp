// The "Oversampling" choice: less aliasing from the saturating effects, echoes on time,
// nothing allocated when the factor changes while audio runs.

#include "tests/processor/ProcessorFixture.h"
#include "tests/support/AllocationCounter.h"

#include "processor/PluginParameters.h"
#include "tests/support/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
namespace P = PluginParameters;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

// The slot alone on the input ("Before"), no feedback, the wet signal only.
void setUpSinglePass (ProcessorRig& rig, int type, float saturation, int factor)
{
    rig.processor.seedRandomSources (7);
    rig.set (P::dryWetName, 1.0f);
    rig.set (P::TimeMSName, 1.0f);
    rig.set (P::TimeSmoothName, 0.0f); // no glide from the default 500 ms: no Doppler shift
    rig.set (P::FxRoutingyName, 0.0f);
    rig.set (P::FxTypeName, (float) type);
    rig.set (P::FxSaturationName, saturation);
    rig.set (P::oversamplingName, (float) factor);
}

// A sine of 0.5 through the slot at one setting: the alias figure of 0.1 s after 0.2 s.
double aliasFigure (int type, float saturation, double f, int factor)
{
    ProcessorRig rig (rate, blockSize);
    setUpSinglePass (rig, type, saturation, factor);

    const int warmUp = (int) (0.2 * rate), length = 4800; // 10 Hz bins: f and its harmonics on bins
    std::vector<float> out;
    int sample = 0;

    while (sample < warmUp + length)
    {
        auto& b = rig.run (
            blockSize,
            [&] (juce::AudioBuffer<float>& in)
            {
                for (int i = 0; i < blockSize; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        in.setSample (ch, i,
                                      0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * f * (sample + i) / rate));
            });

        for (int i = 0; i < blockSize; ++i, ++sample)
            if (sample >= warmUp && sample < warmUp + length)
                out.push_back (b.getSample (0, i));
    }

    return Spectrum::aliasToFundamentalDb (out, f, rate);
}
} // namespace

// For each saturating effect at "Saturation" 0.5 and 1 and sines of 5 and 10 kHz, the alias
// energy (aliases folded back from above half the rate) against "Off": at least 12 dB lower
// with 2x and 24 dB lower with 4x, or below -80 dB, where "Off" is already near the floor of
// this measurement (the tape's flutter skirts). Rows marked as near hard clipping fall short:
// their harmonics decay so slowly that those folding back from above 2x or 4x the rate stay
// strong, so a doubling of the rate gains about 6 to 10 dB there, not 12.
TEST (Oversampling, LowersAliasesOfEverySaturatingEffect)
{
    struct Row
    {
        int type;
        const char* name;
        float saturation;
        double hz;
        double gain2x, gain4x;
    };
    constexpr double full2x = 12.0, full4x = 24.0, clip2x = 6.0, clip4x = 12.0;
    const Row rows[] = {
        { 0, "Tape", 0.5f, 5000.0, full2x, full4x },     { 0, "Tape", 0.5f, 10000.0, full2x, full4x },
        { 0, "Tape", 1.0f, 5000.0, full2x, full4x },     { 0, "Tape", 1.0f, 10000.0, clip2x, clip4x }, // near hard clipping
        { 2, "Tube", 0.5f, 5000.0, full2x, full4x },     { 2, "Tube", 0.5f, 10000.0, full2x, full4x },
        { 2, "Tube", 1.0f, 5000.0, full2x, full4x },     { 2, "Tube", 1.0f, 10000.0, full2x, full4x },
        { 3, "Diode", 0.5f, 5000.0, full2x, full4x },    { 3, "Diode", 0.5f, 10000.0, full2x, full4x },
        { 3, "Diode", 1.0f, 5000.0, clip2x, clip4x },    { 3, "Diode", 1.0f, 10000.0, clip2x, clip4x },    // near hard clipping
        { 5, "Softclip", 0.5f, 5000.0, full2x, clip4x }, { 5, "Softclip", 0.5f, 10000.0, full2x, full4x }, // fold-back
        { 5, "Softclip", 1.0f, 5000.0, full2x, clip4x }, { 5, "Softclip", 1.0f, 10000.0, full2x, full4x },
    };
    constexpr double floorDb = -80.0;

    for (const auto& row : rows)
    {
        const auto off = aliasFigure (row.type, row.saturation, row.hz, 0);
        const auto twice = aliasFigure (row.type, row.saturation, row.hz, 1);
        const auto fourTimes = aliasFigure (row.type, row.saturation, row.hz, 2);

        std::printf ("alias %-8s sat %.1f %5.0f Hz: off %6.1f dB  2x %6.1f dB  4x %6.1f dB\n", row.name, (double) row.saturation,
                     row.hz, off, twice, fourTimes);

        EXPECT_LE (twice, std::max (off - row.gain2x, floorDb))
            << row.name << " at " << row.saturation << ", " << row.hz << " Hz";
        EXPECT_LE (fourTimes, std::max (off - row.gain4x, floorDb))
            << row.name << " at " << row.saturation << ", " << row.hz << " Hz";
    }
}

namespace
{
// Positions of the largest magnitude (left channel) near each of the first three echoes of a
// short pulse (a 49-sample raised cosine peaking at sample 24: an impulse without the content
// near half the rate, where the half-band filters' delay is not yet their low-frequency one),
// 4800 samples (100 ms) apart, with the slot in the loop.
std::vector<int> echoPeaks (int type, int routing, int factor)
{
    constexpr int delay = 4800;
    ProcessorRig rig (rate, blockSize);
    rig.processor.seedRandomSources (3);
    rig.set (P::dryWetName, 1.0f);
    rig.set (P::TimeMSName, 100.0f);
    rig.set (P::TimeSmoothName, 0.0f);
    rig.set (P::feedbackName, 0.7f);
    rig.set (P::FxRoutingyName, (float) routing);
    rig.set (P::FxTypeName, (float) type);
    rig.set (P::FxSaturationName, 0.3f);
    rig.set (P::oversamplingName, (float) factor);
    rig.warmUp();

    std::vector<float> out;

    for (int b = 0; b * blockSize < 3 * delay + 400; ++b)
    {
        auto& buffer = rig.run (
            blockSize,
            [b] (juce::AudioBuffer<float>& in)
            {
                for (int i = 0; b == 0 && i < 49; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        in.setSample (ch, i,
                                      0.125f - 0.125f * (float) std::cos (2.0 * juce::MathConstants<double>::pi * i / 48.0));
            });

        for (int i = 0; i < blockSize; ++i)
            out.push_back (buffer.getSample (0, i));
    }

    std::vector<int> peaks;

    for (int echo = 1; echo <= 3; ++echo)
    {
        int best = echo * delay - 200;

        for (int i = best; i <= echo * delay + 248; ++i)
            if (std::abs (out[(size_t) i]) > std::abs (out[(size_t) best]))
                best = i;

        peaks.push_back (best);
    }

    return peaks;
}
} // namespace

// The oversampler delays what the effect returns by a few samples; in the loop that delay
// would add up from echo to echo. It is taken off: with 2x and 4x the echoes peak at the very
// samples they peak at with "Off" (for the memoryless fold-back, exactly every 4800 samples
// after the pulse's own peak).
TEST (Oversampling, EchoesInTheLoopKeepTheirTime)
{
    for (const int type : { 0, 2, 3, 5 })
        for (const int routing : { 1, 2 })
        {
            const auto reference = echoPeaks (type, routing, 0);

            if (type == 5)
            {
                EXPECT_EQ (reference, (std::vector<int> { 4824, 9624, 14424 }));
            }

            for (const int factor : { 1, 2 })
                EXPECT_EQ (echoPeaks (type, routing, factor), reference)
                    << "type " << type << ", routing " << routing << ", factor " << factor;
        }
}

// Every factor is allocated when the processor is prepared: moving "Oversampling" while
// audio runs, in every routing, allocates nothing.
TEST (Oversampling, ChangingTheFactorWhileAudioRunsAllocatesNothing)
{
    if (! allocation_counter::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";

    for (const int type : { 0, 2, 3, 5 })
        for (int routing = 0; routing < 4; ++routing)
        {
            SCOPED_TRACE (FxTopology::FxTypeChoices[type] + " / " + juce::String (routing));
            ProcessorRig rig (rate, blockSize);
            rig.set (P::FxTypeName, (float) type);
            rig.set (P::FxRoutingyName, (float) routing);
            rig.set (P::FxSaturationName, 1.0f);
            rig.set (P::feedbackName, 0.8f);
            rig.set (P::TimeMSName, 3.0f); // shorter than a block: the per-sample loop
            rig.warmUp();

            auto* factor = rig.processor.parameters.getParameter (P::oversamplingName);
            juce::Random random (5);
            juce::MidiBuffer midi;
            rig.buffer.setSize (rig.numChannels(), blockSize);
            ScopedAllocationCounter counter;

            for (int b = 0; b < 48; ++b)
            {
                if (b % 8 == 0)
                    factor->setValueNotifyingHost (factor->convertTo0to1 ((float) ((b / 8) % 3)));
                if (b == 24) // and with a delay longer than a block: the block loop
                    rig.processor.parameters.getParameter (P::TimeMSName)->setValueNotifyingHost (0.5f);

                for (int ch = 0; ch < rig.buffer.getNumChannels(); ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        rig.buffer.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

                rig.processor.processBlock (rig.buffer, midi);
            }

            EXPECT_EQ (counter.allocations(), 0u);
        }
}

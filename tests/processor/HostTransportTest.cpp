// The host's transport as hosts report it: every block, once when the transport starts, or
// never. The delay in the "BPM" unit at "1/8d " (0.75 beats) shows which tempo arrived:
// 450 ms at 100 bpm, 375 ms at the 120 bpm used when no host tempo is known.

#include <gtest/gtest.h>

#include "tests/processor/ProcessorFixture.h"

#include <cmath>

using UnitsOfMeasure::Unit;
using UnitsOfMeasure::valueOf;

namespace
{
// Reports 100 bpm, rolling from the start, in the first `reportedBlocks` blocks only.
struct SometimesReportingPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (calls++ >= reportedBlocks)
            return {};
        PositionInfo info;
        info.setBpm (100.0);
        info.setIsPlaying (true);
        info.setPpqPosition (0.0);
        info.setTimeInSamples (0);
        return info;
    }

    int reportedBlocks = 0;
    mutable int calls = 0;
};

struct TransportCase
{
    const char* name;
    int reportedBlocks;
    int expectedEchoSamples;
};

class HostTransport : public ::testing::TestWithParam<TransportCase>
{
};
} // namespace

TEST_P (HostTransport, TempoReachesTheDelayTime)
{
    ProcessorRig rig (48000.0, 512);
    SometimesReportingPlayHead playHead;
    playHead.reportedBlocks = GetParam().reportedBlocks;
    rig.processor.setPlayHead (&playHead);
    rig.set ("timeUnit", valueOf (Unit::bpm));
    rig.set ("timeBPM", 11.0f); // "1/8d "
    rig.set ("timeSmoothing", 0.0f);
    rig.set ("drywet", 1.0f);

    std::vector<float> left;
    for (int block = 0; block < 60; ++block)
    {
        // Each block asks the play head once; the impulse comes after the glide has settled.
        auto& out = rig.run (512,
                             [&] (juce::AudioBuffer<float>& b)
                             {
                                 if (block == 4)
                                     b.setSample (0, 0, 1.0f);
                             });
        if (block >= 4)
            left.insert (left.end(), out.getReadPointer (0), out.getReadPointer (0) + 512);
    }

    size_t peak = 0;
    for (size_t i = 0; i < left.size(); ++i)
        if (std::abs (left[i]) > std::abs (left[peak]))
            peak = i;
    EXPECT_EQ ((int) peak, GetParam().expectedEchoSamples);
    rig.processor.setPlayHead (nullptr);
}

// 0.75 beats at 100 bpm = 0.45 s = 21600 samples; at 120 bpm 0.375 s = 18000 samples.
INSTANTIATE_TEST_SUITE_P (Hosts, HostTransport,
                          ::testing::Values (TransportCase { "EveryBlock", 1000, 21600 },
                                             TransportCase { "OnlyWhenTheTransportStarts", 1, 21600 },
                                             TransportCase { "Never", 0, 18000 }),
                          [] (const auto& info) { return std::string (info.param.name); });

// A remembered position moves on while playing, so a tempo-synchronised LFO keeps its phase.
TEST (HostTransportMemory, AdvancesTheRememberedPositionWhilePlaying)
{
    HostTransportMemory memory;
    juce::AudioPlayHead::CurrentPositionInfo reported;
    reported.resetToDefault();
    reported.bpm = 100.0;
    reported.isPlaying = true;
    reported.ppqPosition = 2.0;
    reported.timeInSamples = 1000;

    juce::AudioPlayHead::CurrentPositionInfo fallback;
    fallback.resetToDefault();
    fallback.bpm = 120.0;

    EXPECT_EQ (memory.resolve (reported, true, 480, 48000.0).ppqPosition, 2.0);
    const auto second = memory.resolve (fallback, false, 480, 48000.0);
    // 480 samples at 48 kHz = 0.01 s = 100/60 * 0.01 quarter notes.
    EXPECT_DOUBLE_EQ (second.ppqPosition, 2.0 + 0.01 * 100.0 / 60.0);
    EXPECT_EQ (second.timeInSamples, 1480);
    EXPECT_EQ (second.bpm, 100.0);
    EXPECT_TRUE (second.isPlaying);

    reported.isPlaying = false;
    memory.resolve (reported, true, 480, 48000.0);
    EXPECT_EQ (memory.resolve (fallback, false, 480, 48000.0).ppqPosition, 2.0) << "a stopped transport stands still";

    memory.forget();
    EXPECT_EQ (memory.resolve (fallback, false, 480, 48000.0).bpm, 120.0);
}

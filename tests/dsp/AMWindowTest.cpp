#include <gtest/gtest.h>

#include "dsp/AMWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Runs the window over the given phases (the same on both channels unless
// rightPhases is given) with a wet signal of 1, returning the gains per channel.
std::vector<std::vector<float>> windowGains (AMWindow& window, const std::vector<double>& leftPhases,
                                             std::vector<double> rightPhases = {})
{
    if (rightPhases.empty())
        rightPhases = leftPhases;

    const int n = (int) leftPhases.size();
    window.prepareToPlay (n, 48000.0);
    juce::AudioBuffer<double> phases (2, n);
    juce::AudioBuffer<float> wet (2, n);
    for (int i = 0; i < n; ++i)
    {
        phases.setSample (0, i, leftPhases[(size_t) i]);
        phases.setSample (1, i, rightPhases[(size_t) i]);
        wet.setSample (0, i, 1.0f);
        wet.setSample (1, i, 1.0f);
    }

    window.processBlock (phases, wet, n);

    return { { wet.getReadPointer (0), wet.getReadPointer (0) + n }, { wet.getReadPointer (1), wet.getReadPointer (1) + n } };
}

std::vector<double> phaseSweep (int n)
{
    std::vector<double> p;
    for (int i = 0; i < n; ++i)
        p.push_back ((double) i / n);
    return p;
}
} // namespace

TEST (AMWindow, AmountBackToZeroLeavesAudioUnchanged)
{
    AMWindow window;
    window.parameterChanged ("amLen", 0.5f); // flanks of a quarter cycle
    const auto phases = phaseSweep (100);

    // Running with a depth first, so that a stale window or depth would show afterwards.
    window.parameterChanged ("amAmount", 0.6f);
    const auto dipped = windowGains (window, phases);
    EXPECT_NEAR (dipped[0][0], 0.4f, 1e-6);

    window.parameterChanged ("amAmount", 0.0f);
    for (const auto& channel : windowGains (window, phases))
        for (float g : channel)
            ASSERT_EQ (g, 1.0f);

    // Any depth above 0 still dips: only a depth of exactly 0 may leave the audio alone.
    // g = 1 - amount cos^2 (pi x / 2), x = min (d / 0.25, 1), d the distance to the boundary.
    window.parameterChanged ("amAmount", 0.001f);
    const auto shallow = windowGains (window, phases);
    for (size_t i = 0; i < phases.size(); ++i)
    {
        const double d = 0.5 - std::abs (phases[i] - 0.5);
        const double x = std::min (d / 0.25, 1.0);
        const double expected = 1.0 - 0.001 * std::pow (std::cos (juce::MathConstants<double>::pi * x / 2.0), 2.0);
        ASSERT_NEAR (shallow[1][i], expected, 2e-7) << "phase " << phases[i];
    }
}

TEST (AMWindow, LengthZeroSkipsStage)
{
    AMWindow window;
    window.parameterChanged ("amAmount", 1.0f);
    window.parameterChanged ("amLen", 0.0f);
    const auto gains = windowGains (window, phaseSweep (100));
    for (float g : gains[1])
        EXPECT_EQ (g, 1.0f);
}

TEST (AMWindow, FullLengthIsRaisedCosineOverCycle)
{
    AMWindow window;
    window.parameterChanged ("amAmount", 1.0f); // "amLen" default 1
    const auto phases = phaseSweep (200);
    const auto gains = windowGains (window, phases);

    for (size_t i = 0; i < phases.size(); ++i)
    {
        const double expected = (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * phases[i])) / 2.0;
        EXPECT_NEAR (gains[0][i], expected, 2e-6) << "phase " << phases[i];
        EXPECT_EQ (gains[1][i], gains[0][i]);
    }
    EXPECT_NEAR (gains[0][0], 0.0f, 1e-7);
    EXPECT_NEAR (gains[0][100], 1.0f, 1e-7);
}

TEST (AMWindow, ShortWindowDipsOnlyNearBoundary)
{
    AMWindow window;
    window.parameterChanged ("amAmount", 1.0f);
    window.parameterChanged ("amLen", 0.2f); // flanks of 0.1 cycle

    struct Case
    {
        double phase;
        float gain;
    };
    const Case cases[] = {
        { 0.0, 0.0f }, { 0.05, 0.5f }, { 0.95, 0.5f }, { 0.1, 1.0f },
        { 0.9, 1.0f }, { 0.3, 1.0f },  { 0.5, 1.0f },  { 0.025, 1.0f - 0.85355339f }, // 1 - cos^2 (pi / 8)
    };
    std::vector<double> phases;
    for (const auto& c : cases)
        phases.push_back (c.phase);

    const auto gains = windowGains (window, phases);
    for (size_t i = 0; i < phases.size(); ++i)
        EXPECT_NEAR (gains[0][i], cases[i].gain, 2e-6) << "phase " << phases[i];
}

TEST (AMWindow, PartialAmountAndPerChannelPhase)
{
    AMWindow window;
    window.parameterChanged ("amAmount", 0.4f);
    // Right channel half a cycle ahead: its dip falls in the left's mid-cycle.
    const auto gains = windowGains (window, { 0.0, 0.5, 0.25 }, { 0.5, 0.0, 0.75 });

    EXPECT_NEAR (gains[0][0], 0.6f, 1e-6);
    EXPECT_NEAR (gains[1][0], 1.0f, 1e-6);
    EXPECT_NEAR (gains[0][1], 1.0f, 1e-6);
    EXPECT_NEAR (gains[1][1], 0.6f, 1e-6);
    EXPECT_NEAR (gains[0][2], 0.8f, 1e-6); // 1 - 0.4 * cos^2 (pi / 4)
    EXPECT_NEAR (gains[1][2], 0.8f, 1e-6);
}

// Once audio has run, the amount and the width move over 5 ms (the single-precision 0.005 s
// gives 239 steps at 48 kHz) instead
// of jumping; before that they are taken at once. At a cycle boundary the gain is 1 - amount.
TEST (AMWindow, AmountAndWidthRampOnceAudioRuns)
{
    constexpr int n = 480;
    AMWindow window;
    window.parameterChanged ("amLen", 1.0f);
    window.parameterChanged ("amAmount", 0.5f);
    window.prepareToPlay (n, 48000.0);

    juce::AudioBuffer<double> phases (2, n);
    juce::AudioBuffer<float> wet (2, n);
    const auto run = [&] (double phase)
    {
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                phases.setSample (ch, i, phase);
                wet.setSample (ch, i, 1.0f);
            }
        window.processBlock (phases, wet, n);
    };

    run (0.0);
    EXPECT_NEAR (wet.getSample (0, 0), 0.5f, 1e-6) << "set before audio: taken at once";

    window.parameterChanged ("amAmount", 1.0f);
    run (0.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (wet.getSample (ch, 0), 0.5f - 0.5f / 239.0f, 1e-5);
        EXPECT_NEAR (wet.getSample (ch, 119), 0.5f - 0.5f * 120.0f / 239.0f, 1e-5);
        EXPECT_NEAR (wet.getSample (ch, 238), 0.0f, 1e-5);
        EXPECT_NEAR (wet.getSample (ch, 400), 0.0f, 1e-6);
    }

    // Half a cycle from the boundary the full-length window is 1 whatever the width; a
    // quarter cycle away it is 1 - cos^2 (pi/4) = 0.5 at width 1 and 1 at width 0.5 (amLen 0.5).
    window.parameterChanged ("amLen", 0.5f);
    run (0.25);
    EXPECT_NEAR (wet.getSample (0, 0), 0.5f, 0.01f);
    EXPECT_NEAR (wet.getSample (0, 400), 1.0f, 1e-6);
}

#pragma once

// The configurations the CPU figures are quoted for (the same settings as the rows of the
// LV2 benchmark table), the effect cases, and the generated input signal they all run on.
// Shared by the instruction-count driver and the golden-output test.

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace BenchConfigurations
{
using Settings = std::vector<std::pair<const char*, float>>;

struct Configuration
{
    std::string name;
    Settings settings; // set before the first block
    Settings change;   // set halfway through a rendering (golden test)
};

inline const char* const effectNames[] = {
    "Tape", "Bucket", "Tube", "Diode", "Spring", "Softclip", "Gate", "Quantize", "Decimate"
};
inline const char* const routingNames[] = { "Before", "Feedback", "FbkOut", "After" };

// The four configurations of the CPU targets.
inline std::vector<Configuration> programs()
{
    return {
        { "default", {}, { { "timeModAmt", 3.0f }, { "amAmount", 0.5f }, { "timeMS", 300.0f } } },
        { "feedback05", { { "feedback", 0.5f } }, { { "timeModAmt", 2.0f }, { "shape", 3.0f }, { "feedback", 0.8f } } },
        { "tapeEcho",
          { { "FxType", 0.0f },
            { "Saturation", 0.5f },
            { "FxRouting", 2.0f },
            { "LPF", 8000.0f },
            { "shape", 0.0f },
            { "speedHz", 0.5f },
            { "timeModAmt", 5.0f },
            { "feedback", 0.6f } },
          { { "speedHz", 3.0f }, { "LPF", 3000.0f }, { "timeModAmt", 0.0f } } },
        { "worstCase",
          { { "FxType", 4.0f },
            { "Saturation", 1.0f },
            { "FxRouting", 2.0f },
            { "interpolation", 2.0f },
            { "shape", 9.0f },
            { "timeModAmt", 20.0f },
            { "duckAmt", 1.0f },
            { "threshold", -30.0f },
            { "amAmount", 1.0f },
            { "feedback", 0.7f } },
          { { "interpolation", 1.0f }, { "duckAmt", 0.3f }, { "amAmount", 0.0f }, { "HPF", 200.0f } } },
    };
}

// Every effect at full amount in every routing, feedback 0.7.
inline std::vector<Configuration> effects()
{
    std::vector<Configuration> result;

    for (int effect = 0; effect < 9; ++effect)
        for (int routing = 0; routing < 4; ++routing)
            result.push_back ({ std::string (effectNames[effect]) + "_" + routingNames[routing],
                                { { "FxType", (float) effect },
                                  { "Saturation", 1.0f },
                                  { "FxRouting", (float) routing },
                                  { "feedback", 0.7f } },
                                { { "Saturation", 0.4f }, { "timeMS", 120.0f }, { "LPF", 5000.0f } } });

    return result;
}

inline void set (GloamweaverAudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
    {
        auto* param = processor.parameters.getParameter (id);
        jassert (param != nullptr);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
}

// Decaying noise bursts every 0.5 s (30 ms decay, silence after 250 ms), independent noise
// per channel: the benchmark host's default signal.
inline void fillBursts (juce::AudioBuffer<float>& signal, double sampleRate)
{
    const auto period = (std::int64_t) std::llround (sampleRate * 0.5);
    const auto burst = (std::int64_t) std::llround (sampleRate * 0.25);
    const double tau = 0.030 * sampleRate;

    for (int c = 0; c < signal.getNumChannels(); ++c)
    {
        std::uint32_t s = 1u + (std::uint32_t) c;
        auto* data = signal.getWritePointer (c);

        for (int i = 0; i < signal.getNumSamples(); ++i)
        {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            const auto r = (float) ((double) s / 4294967296.0 * 2.0 - 1.0);
            const auto t = i % period;
            data[i] = t < burst ? (float) (0.5 * std::exp (-(double) t / tau)) * r : 0.0f;
        }
    }
}
} // namespace BenchConfigurations

// Real-time factors of the whole processor: seconds of stereo audio processed per CPU
// second, for each effect at amount 1 in the per-sample routing ("Fbk+Out") and in the
// block routing ("After"), plus the default program.
//
//   build/bench/gloamweaver_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include "processor/PluginProcessor.h"

#include <ctime>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Converts the value in the parameter's own units to its normalised 0 to 1 form before setting it.
void setParameter (GloamweaverAudioProcessor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Process CPU time rather than wall-clock time, so time spent waiting on other processes is not
// counted.
double cpuSeconds()
{
    timespec ts {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + ts.tv_nsec * 1e-9;
}

void runProcessor (benchmark::State& state, int effect, int routing)
{
    GloamweaverAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    // An effect of -1 leaves every parameter at its default, which is the default program.
    if (effect >= 0)
    {
        setParameter (processor, "FxType", (float) effect);
        setParameter (processor, "Saturation", 1.0f);
        setParameter (processor, "FxRouting", (float) routing);
        setParameter (processor, "feedback", 0.7f);
    }

    // Four channels: the main stereo pair and the side-chain pair. The noise is seeded, so every
    // run sees the same input, within plus or minus 0.25.
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    juce::AudioBuffer<float> noise (4, blockSize);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < blockSize; ++i)
            noise.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));

    // 50 blocks of 256 samples, about 267 ms at 48 kHz, come before timing, so the ramps and fades
    // started by the settings above have ended.
    for (int i = 0; i < 50; ++i)
    {
        // processBlock overwrites the buffer, so it is refilled each time; without this each block
        // would take the last output as its input.
        buffer.makeCopyOf (noise, true);
        processor.processBlock (buffer, midi);
    }

    std::int64_t frames = 0;
    const double start = cpuSeconds();
    for (auto _ : state)
    {
        buffer.makeCopyOf (noise, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        frames += blockSize;
    }
    const double cpu = cpuSeconds() - start;
    // For example, 2,560,000 frames are 53.3 s of audio; at 0.5 CPU seconds the factor is about
    // 107.
    state.counters["realtime_factor"] = cpu > 0.0 ? (frames / sampleRate) / cpu : 0.0;
    state.SetItemsProcessed (frames);
}

const char* effectNames[] = { "Tape", "Bucket", "Tube", "Diode", "Spring", "Softclip", "Gate", "Quantize", "Decimate" };
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    benchmark::RegisterBenchmark ("Processor/Default", [] (benchmark::State& s) { runProcessor (s, -1, 0); })
        ->Unit (benchmark::kMicrosecond);
    // Only routings 2 and 3 are run, which gives 18 effect cases plus the default.
    for (int effect = 0; effect < 9; ++effect)
        for (int routing : { 2, 3 })
        {
            const auto name = juce::String ("Processor/") + effectNames[effect] + (routing == 2 ? "/Fbk+Out" : "/After");
            benchmark::RegisterBenchmark (name.toRawUTF8(),
                                          [effect, routing] (benchmark::State& s) { runProcessor (s, effect, routing); })
                ->Unit (benchmark::kMicrosecond);
        }

    // Called after registration, this reads flags such as --benchmark_counters_tabular.
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

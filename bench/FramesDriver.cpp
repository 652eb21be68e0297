// Runs the processor over the benchmark signal for one configuration, for counting the
// instructions of processBlock under callgrind (see bench/callgrind_frames.sh):
//
//   gloamweaver_frames CONFIGURATION [--probes] [--seconds S] [--block N]
//
// CONFIGURATION is one of the names of BenchConfigurations::programs() or an effect case
// such as "Spring_FbkOut". --probes enables the probes an open editor enables: both output,
// both LFO and both ducker probes and the pitch probe. Prints "frames=N" for the script.

#include "bench/BenchConfigurations.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const BenchConfigurations::Configuration* findConfiguration (const std::string& name)
{
    static const auto programs = BenchConfigurations::programs();
    static const auto effects = BenchConfigurations::effects();

    for (const auto* list : { &programs, &effects })
        for (const auto& configuration : *list)
            if (configuration.name == name)
                return &configuration;

    return nullptr;
}

void enableEditorProbes (GloamweaverAudioProcessor& p)
{
    for (Probe* probe :
         std::initializer_list<Probe*> { &p.outputProbeLeft, &p.outputProbeRight, &p.lfoProbeLeft, &p.lfoProbeRight,
                                         &p.ducker.levelProbe, &p.ducker.gainProbe, &p.pitchProbe })
        probe->enabled.store (true);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s CONFIGURATION [--probes] [--seconds S] [--block N]\n", argv[0]);
        return 2;
    }

    const std::string name = argv[1];
    bool probes = false;
    double seconds = 5.0;
    int blockSize = 512;

    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--probes") == 0)
            probes = true;
        else if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof (argv[++i]);
        else if (std::strcmp (argv[i], "--block") == 0 && i + 1 < argc)
            blockSize = std::atoi (argv[++i]);
    }

    const auto* configuration = findConfiguration (name);
    if (configuration == nullptr || blockSize <= 0)
    {
        std::fprintf (stderr, "unknown configuration '%s'\n", name.c_str());
        return 2;
    }

    constexpr double sampleRate = 48000.0;
    const int totalFrames = (int) (seconds * sampleRate);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    GloamweaverAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    BenchConfigurations::set (processor, configuration->settings);

    if (probes)
        enableEditorProbes (processor);

    juce::AudioBuffer<float> signal (2, totalFrames);
    BenchConfigurations::fillBursts (signal, sampleRate);

    // Main and side-chain buses, as a host hands them over.
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    int frames = 0;

    for (int start = 0; start + blockSize <= totalFrames; start += blockSize)
    {
        buffer.clear();
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, signal, ch, start, blockSize);

        processor.processBlock (buffer, midi);
        frames += blockSize;
    }

    std::printf ("frames=%d\n", frames);
    return 0;
}

#pragma once

#include "processor/FactoryPresets.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Many processors in one process, as a host's session holds them: each instance plays its own
// factory program on its own input and notes, with its random sources seeded, so that a render
// repeats exactly whichever thread processes it and whatever the other instances do.
namespace InstanceSession
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 256;

// A host's block sizes vary from call to call; every instance sees the same sequence.
inline int blockSize (int block)
{
    static constexpr int sizes[] = { 256, 100, 256, 17, 256, 256, 1, 200 };
    return sizes[block % 8];
}

// Distinct factory programs, spread over the banks.
inline int programFor (int instance, int numInstances)
{
    return instance * (FactoryPresets::count() - 1) / numInstances;
}

struct Instance
{
    Instance (int instanceIndex, int program)
        : index (instanceIndex)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo()); // side-chain
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor->setBusesLayout (layout);
        processor->prepareToPlay (sampleRate, maxBlock);
        processor->setCurrentProgram (program);
        processor->seedRandomSources (1000 + instanceIndex);
        buffer.setSize (4, maxBlock);
        midi.ensureSize (256);
    }

    // Processes the next block: clicks, a tone and notes of this instance's own, a pulsing
    // side-chain. Keeps the output when record is set.
    void processNext (bool record)
    {
        const int n = blockSize (block++);
        buffer.setSize (4, n, false, false, true);
        midi.clear();

        const int clickEvery = 9000 + 500 * index;
        const double toneStep = 2.0 * juce::MathConstants<double>::pi * (110.0 + 37.0 * index) / sampleRate;
        for (int i = 0; i < n; ++i)
        {
            const auto t = position + i;
            const float click = t % clickEvery == 0 ? 0.8f : 0.0f;
            const float tone = 0.1f * (float) std::sin (toneStep * (double) t);
            buffer.setSample (0, i, click + tone);
            buffer.setSample (1, i, click - tone);
            const float pulse = (t / 4800) % 2 == 0 ? 0.5f : 0.0f;
            buffer.setSample (2, i, pulse * (float) std::sin (0.03 * (double) t));
            buffer.setSample (3, i, pulse);

            if (t % 7000 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 48 + (int) ((t / 7000 + index) % 24), (juce::uint8) 100), i);
            if (t % 7000 == 3000)
                midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (int) ((t / 7000 + index) % 24)), i);
        }

        processor->processBlock (buffer, midi);
        position += n;

        if (record)
            for (int ch = 0; ch < 2; ++ch)
                output.insert (output.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
    }

    int index;
    std::unique_ptr<GloamweaverAudioProcessor> processor = std::make_unique<GloamweaverAudioProcessor>();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int block = 0;
    juce::int64 position = 0;
    std::vector<float> output; // both channels of every block, block after block
};

// The first sample where two renders part, or -1 when they are equal bit for bit.
inline long long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    const size_t n = std::min (a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long long) i;
    return a.size() == b.size() ? -1 : (long long) n;
}

// A host's pool of worker threads: run() hands out jobs 0..numJobs-1 to whichever worker is
// free and returns when all are done, so that one instance meets a different thread from one
// block to the next.
class WorkerPool
{
public:
    explicit WorkerPool (int numThreads)
    {
        for (int i = 0; i < numThreads; ++i)
            threads.emplace_back ([this] { work(); });
    }

    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            quitting = true;
        }
        wake.notify_all();
        for (auto& t : threads)
            t.join();
    }

    void run (int numJobs, std::function<void (int)> job)
    {
        std::unique_lock<std::mutex> lock (mutex);
        current = std::move (job);
        nextJob = 0;
        jobs = numJobs;
        unfinished = numJobs;
        wake.notify_all();
        done.wait (lock, [this] { return unfinished == 0; });
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return quitting || nextJob < jobs; });
            if (quitting)
                return;

            const int job = nextJob++;

            lock.unlock();
            current (job);
            lock.lock();

            if (--unfinished == 0)
                done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, done;
    std::function<void (int)> current;
    int nextJob = 0, jobs = 0, unfinished = 0;
    bool quitting = false;
    std::vector<std::thread> threads;
};
} // namespace InstanceSession

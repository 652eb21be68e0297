#include <gtest/gtest.h>

#include "tests/support/InstanceSession.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace InstanceSession;

namespace
{
constexpr int numInstances = 16;
constexpr int numBlocks = 400; // about 1.4 s of audio per instance

// Lets the program-name timers of every instance fire before a state is saved.
void letTimersRun()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
}

juce::MemoryBlock stateOf (GloamweaverAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}
} // namespace

// Sixteen instances with sixteen factory programs, processed side by side by a pool of four
// worker threads, must render what each renders alone, bit for bit, and save the same state.
// Beside them a seventeenth instance is disturbed all the while: state loads, resets, panics,
// taps, test impulses and parameter writes from a host thread, default and random programs
// from the message thread. Nothing of it may reach the others' output. Under ThreadSanitizer
// (the test command's TSan run) any race between the instances ends the run.
TEST (ProcessorInstances, SixteenOnFourThreadsRenderAsEachAloneWhileAnotherIsDisturbed)
{
    ASSERT_GE (FactoryPresets::count(), numInstances + 1);

    // Each instance alone: built, run and saved before the next exists.
    std::vector<std::vector<float>> alone;
    std::vector<juce::MemoryBlock> aloneStates;
    for (int k = 0; k < numInstances; ++k)
    {
        Instance instance (k, programFor (k, numInstances));
        for (int b = 0; b < numBlocks; ++b)
            instance.processNext (true);
        letTimersRun();
        aloneStates.push_back (stateOf (*instance.processor));
        alone.push_back (std::move (instance.output));
    }

    std::vector<std::unique_ptr<Instance>> session;
    for (int k = 0; k < numInstances; ++k)
        session.push_back (std::make_unique<Instance> (k, programFor (k, numInstances)));
    Instance disturbed (numInstances, FactoryPresets::count() - 1);
    auto& target = *disturbed.processor;

    std::atomic<bool> running { true };
    std::atomic<int> disturbances { 0 };
    std::thread host (
        [&]
        {
            juce::Random random (11);
            const auto& params = target.getParameters();
            for (int i = 0; running.load(); ++i)
            {
                switch (i % 6)
                {
                    case 0:
                    {
                        const auto* preset = FactoryPresets::get (i % FactoryPresets::count());
                        target.setStateInformation (preset->data, (int) preset->size);
                        break;
                    }
                    case 1: target.scheduleReset (ResetType::clearState); break;
                    case 2: target.scheduleReset (ResetType::panic); break;
                    case 3: target.tapRequested = true; break;
                    case 4: target.testImpulseRequested = true; break;
                    default:
                        for (int j = 0; j < 8; ++j)
                            params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
                        break;
                }
                ++disturbances;

                // A host saves its session while audio runs.
                juce::ignoreUnused (stateOf (*session[(size_t) (i % numInstances)]->processor));
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    {
        WorkerPool pool (4);
        for (int b = 0; b < numBlocks; ++b)
        {
            pool.run (numInstances + 1,
                      [&] (int job)
                      {
                          if (job < numInstances)
                              session[(size_t) job]->processNext (true);
                          else
                              disturbed.processNext (true);
                      });

            if (b % 40 == 10)
                target.randomizeParameters();
            else if (b % 40 == 30)
                target.resetParameters();
            if (b % 20 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    }

    running = false;
    host.join();
    EXPECT_GT (disturbances.load(), 20);

    letTimersRun();
    for (int k = 0; k < numInstances; ++k)
    {
        const auto name = FactoryPresets::get (programFor (k, numInstances))->getHostName();
        EXPECT_EQ (firstDifference (session[(size_t) k]->output, alone[(size_t) k]), -1)
            << "instance " << k << " (" << name << "): first differing sample (both channels, block after block)";
        EXPECT_TRUE (stateOf (*session[(size_t) k]->processor) == aloneStates[(size_t) k])
            << "instance " << k << " (" << name << ")";
    }

    EXPECT_TRUE (std::all_of (disturbed.output.begin(), disturbed.output.end(),
                              [] (float x) { return std::isfinite (x) && std::abs (x) <= 2.0f; }));
}

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// Every thread that touches a processor at once, for 10^5 blocks of 32 samples:
//  - the audio thread, with notes (MIDI taps and test impulses while "midiTap" and "midiImp" are on);
//  - two writers that change random parameters (choices and switches among them) through the
//    parameter objects, one in gestures as an editor does, one without as a host's automation;
//  - a host thread that saves and loads the state, and asks for taps, test impulses and panics;
//  - the message thread (this one), which runs its timers and does what the editor and the menu
//    bar do with the program's name and description, and resets and randomises the program.
// The test command runs this under ThreadSanitizer, where any race ends the run; in every build
// the output must stay finite and within the final clip.
TEST (ProcessorThreads, StormOfWritersStateAndAudio)
{
    constexpr int blockSize = 32;
    constexpr int blocksToRun = 100000;

    GloamweaverAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    std::vector<juce::RangedAudioParameter*> params;
    for (auto* p : processor.getParameters())
        params.push_back (static_cast<juce::RangedAudioParameter*> (p));

    std::atomic<bool> audioDone { false };
    std::atomic<int> blocks { 0 };
    bool bounded = true;

    std::thread audio (
        [&]
        {
            const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
            juce::AudioBuffer<float> buffer (channels, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (256);

            for (int b = 0; b < blocksToRun; ++b)
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, (i + b) % 97 == 0 ? 0.5f : 0.01f * (float) ((i * 7 + ch) % 5));

                midi.clear();
                if (b % 50 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 40 + b % 40, (juce::uint8) 100), b % blockSize);
                if (b % 50 == 25)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (b - 25) % 40), 3);

                processor.processBlock (buffer, midi);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float x = buffer.getSample (ch, i);
                        bounded = bounded && std::isfinite (x) && std::abs (x) <= 2.0f;
                    }

                blocks.store (b + 1);
            }

            audioDone = true;
        });

    auto writer = [&] (unsigned seed, bool inGestures)
    {
        juce::Random random ((juce::int64) seed);
        for (int i = 0; ! audioDone.load(); ++i)
        {
            auto* param = params[(size_t) random.nextInt ((int) params.size())];
            if (inGestures)
                param->beginChangeGesture();
            param->setValueNotifyingHost (random.nextFloat());
            if (inGestures)
                param->endChangeGesture();

            if (i % 4 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    };

    std::thread editorWriter (writer, 1u, true);
    std::thread automationWriter (writer, 2u, false);

    std::atomic<int> loads { 0 };
    std::thread host (
        [&]
        {
            juce::MemoryBlock first;
            processor.getStateInformation (first);

            for (int i = 0; ! audioDone.load(); ++i)
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                const auto& toLoad = i % 3 == 0 ? first : saved;
                processor.setStateInformation (toLoad.getData(), (int) toLoad.getSize());
                ++loads;

                if (i % 5 == 0)
                    processor.tapRequested = true;
                if (i % 7 == 0)
                    processor.testImpulseRequested = true;
                if (i % 11 == 0)
                    processor.scheduleReset (ResetType::panic);

                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    auto* messageManager = juce::MessageManager::getInstance();
    for (int i = 0; ! audioDone.load(); ++i)
    {
        auto& presets = processor.presetsHandler;
        const juce::String name = presets.programName;
        const juce::String description = presets.programDescription;
        presets.programDescription = "Typed while the host loads " + juce::String (i) + " (" + name.substring (0, 8) + ")";
        presets.updateNameInEditor();
        processor.lockParameter ("drywet", i % 2 == 0);

        if (i % 20 == 0)
            processor.resetParameters();
        else if (i % 20 == 10)
            processor.randomizeParameters();

        juce::ignoreUnused (description);
        messageManager->runDispatchLoopUntil (2); // the program-name marker's and the tree's timers
    }

    audio.join();
    editorWriter.join();
    automationWriter.join();
    host.join();

    EXPECT_EQ (blocks.load(), blocksToRun);
    EXPECT_GT (loads.load(), 10);
    EXPECT_TRUE (bounded);

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    EXPECT_TRUE (processor.restoreState (state.getData(), (int) state.getSize()));
}

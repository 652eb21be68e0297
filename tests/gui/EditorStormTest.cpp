#include "tests/gui/GuiTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace gwtest;

// The host's editor opened and closed 100 times while the audio thread processes blocks, a
// host's automation thread changes parameters and a host thread saves and loads the state.
// Each editor lives 40 ms, long enough for its meters, LEDs, pitch read-out, description line
// and the program-name marker to poll what the other threads write. The test command also runs
// this under ThreadSanitizer, where any race ends the run.
TEST (EditorStorm, OpenedAndClosedWhileAudioAutomationAndStateLoadsRun)
{
    GloamweaverAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, loads { 0 };
    bool bounded = true;

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (channels, 64);
            juce::MidiBuffer midi;
            midi.ensureSize (256);

            for (int b = 0; running.load(); ++b)
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 64; ++i)
                        buffer.setSample (ch, i, 0.3f * (float) std::sin (0.05 * (b * 64 + i)));

                midi.clear();
                if (b % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 40 + b % 30, (juce::uint8) 100), 5);

                processor.processBlock (buffer, midi);

                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < 64; ++i)
                        bounded = bounded && std::abs (buffer.getSample (ch, i)) <= 2.0f;

                ++blocks;
                std::this_thread::yield();
            }
        });

    std::thread automation (
        [&]
        {
            juce::Random random (3);
            const auto& params = processor.getParameters();
            while (running.load())
            {
                params[random.nextInt (params.size())]->setValueNotifyingHost (random.nextFloat());
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    std::thread host (
        [&]
        {
            while (running.load())
            {
                juce::MemoryBlock state;
                processor.getStateInformation (state);
                processor.setStateInformation (state.getData(), (int) state.getSize());
                processor.tapRequested = true;
                ++loads;
                std::this_thread::sleep_for (std::chrono::milliseconds (7));
            }
        });

    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        pump (40);

        if (auto* test = dynamic_cast<juce::Button*> (find (*editor, "Test")))
            test->triggerClick();
        processor.presetsHandler.programDescription = "Opened " + juce::String (i + 1) + " times";
        pump (5);

        editor.reset();
    }

    running = false;
    audio.join();
    automation.join();
    host.join();

    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (loads.load(), 100);
    EXPECT_TRUE (bounded);

    for (auto* probe : std::initializer_list<Probe*> {
             &processor.outputProbeLeft, &processor.outputProbeRight, &processor.lfoProbeLeft, &processor.lfoProbeRight,
             &processor.ducker.levelProbe, &processor.ducker.gainProbe, &processor.pitchProbe })
        EXPECT_FALSE (probe->enabled.load()) << "a closed editor leaves no probe enabled";
}

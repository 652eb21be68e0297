#include "tests/gui/GuiTestSupport.h"
#include "tests/support/InstanceSession.h"

#include <atomic>
#include <thread>

using namespace gwtest;
using namespace InstanceSession;

// Sixteen instances in one session: a pool of four worker threads processes them while the
// message thread opens the editors of all sixteen, closes every other one and opens them again.
// Each editor shows its own instance's program, and no editor changes any instance's sound:
// every output equals the instance's render alone, without an editor, bit for bit. The test
// command also runs this under ThreadSanitizer.
TEST (EditorInstances, SixteenEditorsOpenAndCloseWhileAPoolProcessesTheirInstances)
{
    constexpr int numInstances = 16;
    constexpr int numBlocks = 300;
    ASSERT_GE (FactoryPresets::count(), numInstances);

    std::vector<std::vector<float>> alone;
    for (int k = 0; k < numInstances; ++k)
    {
        Instance instance (k, programFor (k, numInstances));
        for (int b = 0; b < numBlocks; ++b)
            instance.processNext (true);
        alone.push_back (std::move (instance.output));
    }

    std::vector<std::unique_ptr<Instance>> session;
    for (int k = 0; k < numInstances; ++k)
        session.push_back (std::make_unique<Instance> (k, programFor (k, numInstances)));

    std::atomic<bool> audioDone { false };
    std::thread host (
        [&]
        {
            WorkerPool pool (4);
            for (int b = 0; b < numBlocks; ++b)
            {
                pool.run (numInstances, [&] (int job) { session[(size_t) job]->processNext (true); });
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            audioDone = true;
        });

    std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors (numInstances);
    int cycles = 0;
    for (; cycles < 2 || ! audioDone.load(); ++cycles)
    {
        for (int k = 0; k < numInstances; ++k)
            if (editors[(size_t) k] == nullptr)
                editors[(size_t) k].reset (session[(size_t) k]->processor->createEditor());
        pump (40);

        for (int k = 0; k < numInstances; ++k)
        {
            const juce::String expected = FactoryPresets::get (programFor (k, numInstances))->name;
            const auto shown = get<juce::Label> (*editors[(size_t) k], "Name label").getText();
            EXPECT_EQ (shown.trimCharactersAtEnd ("*"), expected) << "editor of instance " << k;
        }

        for (int k = cycles % 2; k < numInstances; k += 2)
            editors[(size_t) k].reset();
        pump (5);
    }

    host.join();
    editors.clear();
    EXPECT_GE (cycles, 2);

    for (int k = 0; k < numInstances; ++k)
    {
        EXPECT_EQ (firstDifference (session[(size_t) k]->output, alone[(size_t) k]), -1)
            << "instance " << k << ": first differing sample (both channels, block after block)";

        auto& p = *session[(size_t) k]->processor;
        for (auto* probe :
             std::initializer_list<Probe*> { &p.outputProbeLeft, &p.outputProbeRight, &p.lfoProbeLeft, &p.lfoProbeRight,
                                             &p.ducker.levelProbe, &p.ducker.gainProbe, &p.pitchProbe })
            EXPECT_FALSE (probe->enabled.load()) << "instance " << k << ": a closed editor leaves no probe enabled";
    }
}

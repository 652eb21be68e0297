/*
 * Tests the resizable editor shell over a real processor. Each test points the shell's settings
 * file into a fresh temporary folder, may store a "sizeRatio" value there, opens the editor and
 * acts on it, then checks the window size, the reset button, the panel's scaling and the ratio
 * written back once the editor is destroyed. One test opens and closes editors over and over while
 * another thread processes audio, then expects every listed probe to end disabled.
 */
#include "tests/gui/GuiTestSupport.h"
#include "gui/ResizableEditorWrapper.h"

#include <atomic>
#include <optional>
#include <thread>

using namespace gwtest;

// The shell with its settings file in a fresh temporary folder instead of the user's.
class EditorShell : public ::testing::Test
{
protected:
    // getNonexistentChildFile picks a name not yet on disk, so each test starts with no settings
    // file.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    // Removes the settings file and any copy set aside next to it.
    void TearDown() override { folder.deleteRecursively(); }

    // Only folderName is replaced, so the file name and format stay those of the production
    // options; the first test checks that the default file becomes folder/Gloamweaver.settings.
    juce::PropertiesFile::Options options() const
    {
        auto o = ResizableEditorWrapper::settingsOptions();
        o.folderName = folder.getFullPathName();
        return o;
    }

    // Writes the text unparsed, so non-numeric ratios such as "wide" can be stored.
    void storeRatio (const juce::String& text) const
    {
        juce::PropertiesFile file (options());
        file.setValue ("sizeRatio", text);
        ASSERT_TRUE (file.save());
    }

    // An empty optional means the key was never written, which a numeric default could not show.
    std::optional<double> storedRatio() const
    {
        juce::PropertiesFile file (options());
        if (! file.containsKey ("sizeRatio"))
            return {};
        return file.getDoubleValue ("sizeRatio");
    }

    // Every shell shares one processor and its parameters, so processor state outlives each
    // editor.
    std::unique_ptr<ResizableEditorWrapper> open()
    {
        return std::make_unique<ResizableEditorWrapper> (processor, processor.parameters, options());
    }

    juce::File folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("gloamweaver-settings", "", false);
    GloamweaverAudioProcessor processor;
};

TEST_F (EditorShell, ZoomIsKeptInTheUsersSettingsFile)
{
    // Common to all users when that file can be written, else the user's own (getCommonSettings (true)).
    const auto production = ResizableEditorWrapper::settingsOptions();
    EXPECT_EQ (production.getDefaultFile().getFullPathName(), "/var/.Gloamweaver/Gloamweaver.settings");
    auto user = production;
    user.commonToAllUsers = false;
    EXPECT_EQ (user.getDefaultFile(), juce::File ("~/.Gloamweaver/Gloamweaver.settings"));
    EXPECT_EQ (options().getDefaultFile(), folder.getChildFile ("Gloamweaver.settings"));
}

struct ZoomCase
{
    const char* name;
    const char* stored; // "sizeRatio" before the editor opens; null: no settings file
    enum Action
    {
        none,
        dragSmall,
        dragLarge,
        clickReset
    } action;
    int width, height;
    const char* buttonText;
    // The ratio expected in the settings file after the editor is destroyed.
    double storedAfter;
    juce::Rectangle<int> buttonBounds; // checked when not empty
};

void PrintTo (const ZoomCase& c, std::ostream* os)
{
    *os << c.name;
}

class Zoom : public EditorShell,
             public ::testing::WithParamInterface<ZoomCase>
{
};

TEST_P (Zoom, WindowSizeButtonAndStoredRatio)
{
    const auto& c = GetParam();

    if (c.stored != nullptr)
        storeRatio (c.stored);

    auto editor = open();
    auto& button = editor->getResetButton();

    switch (c.action)
    {
        case ZoomCase::none: break;
        // 300 x 100 is below the minimum; the constrainer clamps to 75 %, 795 wide, and keeps the
        // 1060:525 aspect.
        case ZoomCase::dragSmall: editor->setBoundsConstrained ({ 0, 0, 300, 100 }); break;
        // 4000 x 1800 is clamped to 200 %, which is 2120 x 1050.
        case ZoomCase::dragLarge: editor->setBoundsConstrained ({ 0, 0, 4000, 1800 }); break;
        case ZoomCase::clickReset:
            button.triggerClick();
            // Lets the click's queued work run before sizes are read.
            pump();
            break;
    }

    EXPECT_EQ (editor->getWidth(), c.width);
    EXPECT_EQ (editor->getHeight(), c.height);
    EXPECT_EQ (button.getButtonText(), c.buttonText);
    EXPECT_EQ (button.getTooltip(), "Reset plugin window size to 100%");

    if (! c.buttonBounds.isEmpty())
    {
        EXPECT_EQ (button.getBounds(), c.buttonBounds);
    }

    // The panel keeps its logical canvas and is drawn scaled.
    auto& panel = editor->getMainPanel();
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1060, 525));
    // Width alone sets the scale, e.g. 1590 / 1060 = 1.5 for the stored 1.5 case.
    const auto scale = (float) c.width / 1060.0f;
    EXPECT_EQ (panel.getTransform(), juce::AffineTransform::scale (scale));

    // The ratio is read only after destruction, so the test expects it to be written by then.
    editor.reset();
    EXPECT_EQ (storedRatio(), std::optional<double> (c.storedAfter));
}

INSTANTIATE_TEST_SUITE_P (
    EditorShell, Zoom,
    ::testing::Values (ZoomCase { "FirstStart", nullptr, ZoomCase::none, 1060, 525, "100%", 1.0, { 995, 502, 45, 22 } },
                       ZoomCase { "StoredOneAndAHalf", "1.5", ZoomCase::none, 1590, 787, "150%", 1.5, {} },
                       // The framework's constrainer rounds 795 / (1060 / 525) = 393.75 to 394.
                       ZoomCase { "DraggedToTheMinimum", nullptr, ZoomCase::dragSmall, 795, 394, "75%", 0.75, {} },
                       ZoomCase {
                           "DraggedToTheMaximum", nullptr, ZoomCase::dragLarge, 2120, 1050, "200%", 2.0, { 2010, 1004, 90, 44 } },
                       ZoomCase { "ResetButton", "1.5", ZoomCase::clickReset, 1060, 525, "100%", 1.0, {} },
                       ZoomCase { "NonNumericRatio", "wide", ZoomCase::none, 1060, 525, "100%", 1.0, {} }),
    [] (const ::testing::TestParamInfo<ZoomCase>& info) { return std::string (info.param.name); });

// A settings file that stops the framework's XML parser for ever (found by fuzzing) would
// freeze the host as the editor opens; it is set aside and the editor opens at 100 %.
TEST_F (EditorShell, DamagedSettingsFileIsSetAsideAndTheEditorOpens)
{
    const juce::String damaged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                 "  <VALUE name=\"sizeRatio\" val=\"1.5\"/<?xml version=\"0.0\" encoding=\"UTF-7\"?>"
                                 "V^TC2e=\"0.0><VALUE name=\"b\"/>\n</PROPERTIES>\n";
    // Same path the editor will read, inside the temporary folder.
    const auto file = options().getDefaultFile();
    ASSERT_TRUE (file.replaceWithText (damaged, false, false, "\n"));

    auto editor = open();
    EXPECT_EQ (editor->getWidth(), 1060);
    // The damaged text must survive byte for byte in the .unreadable sibling.
    EXPECT_EQ (file.getSiblingFile ("Gloamweaver.settings.unreadable").loadFileAsString(), damaged);

    editor.reset();
    // After closing, the ordinary file holds 1.0 again.
    EXPECT_EQ (storedRatio(), std::optional<double> (1.0));
}

// Run on its own under valgrind by `make test-gui-leaks`: editors come and go while the audio
// thread processes blocks and feeds the probes that the editors switch on and off.
TEST_F (EditorShell, OpeningAndClosingWhileAudioRunsLeavesNoProbeEnabled)
{
    processor.prepareToPlay (48000.0, 256);
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    // Calls processBlock continually until running is cleared, racing the editors opened on this
    // thread.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (channels, 256);
            juce::MidiBuffer midi;
            juce::Random random (1);

            while (running)
            {
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

                processor.processBlock (buffer, midi);
                // Counted so the final check proves audio really ran alongside the editors.
                ++blocks;
                // Sleeping between blocks leaves time for the main thread's editors and timers to
                // interleave.
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

    for (int i = 0; i < 50; ++i)
    {
        auto editor = open();
        // Each editor's timers run for 20 pump rounds before it is destroyed.
        pump (20); // let the meters' and the description line's timers run
        editor.reset();
    }

    running = false;
    // Joining before releaseResources keeps processBlock from overlapping the release.
    audio.join();
    processor.releaseResources();

    EXPECT_GT (blocks.load(), 0);

    // Each probe an editor may switch on must be off once all editors are gone.
    for (auto* probe : std::initializer_list<Probe*> {
             &processor.outputProbeLeft, &processor.outputProbeRight, &processor.lfoProbeLeft, &processor.lfoProbeRight,
             &processor.ducker.levelProbe, &processor.ducker.gainProbe, &processor.pitchProbe })
        EXPECT_FALSE (probe->enabled.load());
}

/*
 * Tests the menu bar against a preset tree that each test's fixture writes into a temporary
 * folder. The areas covered are the pop-up listing, loading by menu id, the next and previous
 * buttons and file choice, saving and its failures, finding the manual, undo and redo, panic,
 * layout, and the listener link. The presets are written through the processor's own state blob,
 * so a test can tell which one loaded by its program name and its feedback value. The tests call
 * the bar's hooks directly instead of opening dialogs, and they pump the message loop wherever the
 * bar reacts on a timer.
 */
#include "gui/MenuBar.h"

#include "processor/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "tests/support/ProcessorInternals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace
{
// A processor, its menu bar and a preset folder of its own:
//   Ambient/a.xml, Ambient/b.xml, Empty/, User/c.xml, loose.xml, Ambient/Deep/d.xml
// Each preset stores its own name and its own "feedback" value, so a test can tell which loaded.
class MenuBarTest : public ::testing::Test
{
protected:
    // The temporary file's unique path is made into a directory and becomes the preset root. The
    // preset folder starts at User, which later tests compare against after loads and saves.
    void SetUp() override
    {
        root = folder.getFile();
        ASSERT_TRUE (root.createDirectory());
        processor.presetsHandler.presetRoot = root;
        processor.presetFolder = root.getChildFile ("User");

        // Each call sets the live processor's feedback and name before saving it. Order does not
        // matter for listing, because the menu sorts what it finds.
        writePreset (root.getChildFile ("Ambient/a.xml"), "a", 0.1f);
        writePreset (root.getChildFile ("Ambient/b.xml"), "b", 0.2f);
        writePreset (root.getChildFile ("User/c.xml"), "c", 0.3f);
        writePreset (root.getChildFile ("loose.xml"), "loose", 0.4f);
        writePreset (root.getChildFile ("Ambient/Deep/d.xml"), "d", 0.5f);
        ASSERT_TRUE (root.getChildFile ("Empty").createDirectory());

        // The writes left the processor with d's name and feedback and with undo steps. Resetting
        // makes every test start from the default program with an empty history, which is why the
        // help test expects "Default program" once its notice ends.
        resetState();
        // The bar is built after the tree is complete, so its first listing already holds every
        // preset. The closing test expects it registered as the handler's listener.
        menuBar = std::make_unique<MenuBar> (processor, processor.parameters);
    }

    // Drops the bar while the processor and the temporary folder it lists still exist.
    void TearDown() override { menuBar.reset(); }

    // Takes a value in the parameter's own range and converts it to the 0 to 1 form the setter
    // needs. Going through the host-notifying setter is what later gives the name its modified
    // mark.
    void setFeedback (float value)
    {
        auto* param = processor.parameters.getParameter ("feedback");
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // Reads the raw value, so results compare in the same units that setFeedback takes.
    float feedback() const { return processor.parameters.getRawParameterValue ("feedback")->load(); }

    void resetState()
    {
        processor.resetParameters();
        // Clearing afterwards keeps the reset itself from becoming an undo step.
        processor.parameters.undoManager->clearUndoHistory();
    }

    // A preset as the save button writes it: the processor's state blob.
    void writePreset (const juce::File& file, const juce::String& name, float feedbackValue)
    {
        // Creating the parent first allows nested paths such as Ambient/Deep to be written.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        setFeedback (feedbackValue);
        processor.presetsHandler.setProgramName (name);
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        ASSERT_TRUE (file.replaceWithData (blob.getData(), blob.getSize()));
    }

    // A byte-for-byte snapshot of the whole processor state, used to prove that a failed load
    // changed nothing.
    juce::MemoryBlock state()
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    juce::String label() { return menuBar->getNameLabel().getText(); }

    // Finds a child by its component name and calls buttonClicked on it, without any mouse events.
    // The first match returns; if there is no match, the test fails with that name instead of
    // crashing.
    void click (const juce::String& buttonName)
    {
        for (auto* child : menuBar->getChildren())
            if (child->getName() == buttonName)
                return menuBar->buttonClicked (dynamic_cast<juce::Button*> (child));
        FAIL() << "no " << buttonName;
    }

    static void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

    juce::TemporaryFile folder;
    juce::File root;
    GloamweaverAudioProcessor processor;
    std::unique_ptr<MenuBar> menuBar;
};

// A flat copy of one pop-up item. subItems keeps only one level of text and id pairs.
struct Entry
{
    juce::String text;
    int id;
    bool enabled;
    bool separator;
    std::vector<std::pair<juce::String, int>> subItems;
};

// Iterates the top level and each direct sub-menu only, so deeper sub-menus never reach subItems.
std::vector<Entry> entries (const juce::PopupMenu& menu)
{
    std::vector<Entry> result;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        Entry entry { item.text, item.itemID, item.isEnabled, item.isSeparator, {} };
        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
                entry.subItems.push_back ({ sub.getItem().text, sub.getItem().itemID });
        result.push_back (entry);
    }
    return result;
}

// Ids run on across the sorted folders: 1 and 2 in Ambient, 3 in User. Only files directly inside
// a first-level folder count.
TEST_F (MenuBarTest, PresetListShowsFirstLevelFoldersSortedWithRunningIds)
{
    const auto items = entries (menuBar->getPresetsMenu());
    // Three folders, a separator, Randomize and Default make six entries.
    ASSERT_EQ (items.size(), 6u);

    EXPECT_EQ (items[0].text, "Ambient");
    EXPECT_TRUE (items[0].enabled);
    EXPECT_EQ (items[0].subItems, (std::vector<std::pair<juce::String, int>> { { "a", 1 }, { "b", 2 } }));

    EXPECT_EQ (items[1].text, "Empty");
    EXPECT_FALSE (items[1].enabled) << "an empty folder is greyed out";
    EXPECT_TRUE (items[1].subItems.empty());

    EXPECT_EQ (items[2].text, "User");
    EXPECT_EQ (items[2].subItems, (std::vector<std::pair<juce::String, int>> { { "c", 3 } }));

    EXPECT_TRUE (items[3].separator);
    EXPECT_EQ (items[4].text, "Randomize");
    EXPECT_EQ (items[4].id, -1);
    EXPECT_EQ (items[5].text, "Default");
    EXPECT_EQ (items[5].id, -2);

    // loose.xml and Ambient/Deep/d.xml are not listed.
    const juce::Array<juce::File> expected { root.getChildFile ("Ambient/a.xml"), root.getChildFile ("Ambient/b.xml"),
                                             root.getChildFile ("User/c.xml") };
    // presetFiles keeps the same order as the ids, so id n is presetFiles[n - 1]. That is why
    // choosing id 2 later makes currentPreset 1.
    EXPECT_EQ (processor.presetsHandler.presetFiles, expected);
}

TEST_F (MenuBarTest, WithoutPresetFilesTheBuiltInPresetsAreListedAndLoad)
{
    // Nothing installed: the folder is missing, or holds folders without a preset file.
    for (const auto& presetRoot : { root.getChildFile ("nowhere"), root.getChildFile ("Empty") })
    {
        SCOPED_TRACE (presetRoot.getFullPathName());
        processor.presetsHandler.presetRoot = presetRoot;
        menuBar->populateMenu();
        ASSERT_GT (FactoryPresets::count(), 1);

        // The banks in the order of the table, each with its presets, numbered from 1.
        std::vector<std::pair<juce::String, std::vector<std::pair<juce::String, int>>>> expected;
        // Groups consecutive table entries that share a bank, so a table whose banks run X, X, Y
        // gives X with ids 1 and 2, then Y with id 3. The ids are assigned afterwards in one pass
        // across all banks.
        for (int i = 0; i < FactoryPresets::count(); ++i)
        {
            const auto* preset = FactoryPresets::get (i);
            if (expected.empty() || expected.back().first != preset->bank)
                expected.push_back ({ preset->bank, {} });
            expected.back().second.push_back ({ preset->name, 0 });
        }
        int id = 1;
        for (auto& bank : expected)
            for (auto& item : bank.second)
                item.second = id++;

        const auto items = entries (menuBar->getPresetsMenu());
        // A table with three banks would give seven entries.
        ASSERT_EQ (items.size(), expected.size() + 4) << "heading, banks, separator, Randomize, Default";
        EXPECT_TRUE (items[0].text.contains ("Built-in presets")) << items[0].text;
        EXPECT_EQ (items[0].id, 0) << "a heading, not an item";
        for (size_t b = 0; b < expected.size(); ++b)
        {
            EXPECT_EQ (items[b + 1].text, expected[b].first);
            EXPECT_EQ (items[b + 1].subItems, expected[b].second);
        }
        EXPECT_EQ (items[items.size() - 2].id, -1);
        EXPECT_EQ (items.back().id, -2);
    }

    // Choosing one loads it; next and previous walk the built-in list and wrap around.
    const auto* first = FactoryPresets::get (0);
    // Menu id 1 is table index 0: ids count from one, currentPreset from zero.
    menuBar->menuItemChosen (1);
    EXPECT_EQ (label(), first->name);
    EXPECT_EQ (processor.presetsHandler.currentPreset, 0);
    // Previous from index 0 wraps to the last built-in preset. Two nexts from there wrap through 0
    // and stop at 1.
    click ("Previous button");
    EXPECT_EQ (label(), FactoryPresets::get (FactoryPresets::count() - 1)->name);
    click ("Next button");
    click ("Next button");
    EXPECT_EQ (label(), FactoryPresets::get (1)->name);

    // Once a preset file exists, only the files are listed.
    processor.presetsHandler.presetRoot = root;
    menuBar->populateMenu();
    // As soon as files exist the built-in list is emptied, so the first entry is a folder again.
    EXPECT_TRUE (processor.presetsHandler.builtInPresets.isEmpty());
    EXPECT_EQ (entries (menuBar->getPresetsMenu())[0].text, "Ambient");
}

TEST_F (MenuBarTest, ChoosingAPresetLoadsItAndNextAndPreviousWrapAround)
{
    auto& presets = processor.presetsHandler;

    click ("Next button"); // from preset 0
    EXPECT_EQ (label(), "b");
    EXPECT_NEAR (feedback(), 0.2f, 1.0e-5f);

    // The buttons step from whatever currentPreset holds, so setting it directly is enough here.
    presets.currentPreset = 0;
    click ("Previous button"); // wraps to the last
    EXPECT_EQ (label(), "c");
    EXPECT_EQ (presets.currentPreset, 2);

    menuBar->menuItemChosen (2); // b in the pop-up menu
    EXPECT_EQ (presets.currentPreset, 1);
    click ("Next button");
    EXPECT_EQ (label(), "c");
    click ("Next button");
    EXPECT_EQ (label(), "a");
    EXPECT_NEAR (feedback(), 0.1f, 1.0e-5f);
    EXPECT_EQ (presets.currentPreset, 0);
}

// With Ambient and Empty deleted, only User/c.xml remains, and either button must reload that same
// file.
TEST_F (MenuBarTest, WithOnePresetPreviousAndNextReloadIt)
{
    root.getChildFile ("Ambient").deleteRecursively();
    root.getChildFile ("Empty").deleteRecursively();
    menuBar->populateMenu();
    ASSERT_EQ (processor.presetsHandler.presetFiles.size(), 1);

    for (auto* button : { "Next button", "Previous button" })
    {
        // A feedback of -0.7 is far from c's 0.3, so only an actual reload passes the check.
        setFeedback (-0.7f);
        click (button);
        EXPECT_NEAR (feedback(), 0.3f, 1.0e-5f) << button;
        EXPECT_EQ (label(), "c") << button;
    }
}

TEST_F (MenuBarTest, NameLabelFollowsTheProgramNameAndItsModifiedMark)
{
    menuBar->menuItemChosen (1);
    EXPECT_EQ (label(), "a");

    setFeedback (0.6f);
    pump (300); // the modified mark reaches the editor from the message thread's timer
    EXPECT_EQ (label(), "a*");

    // Id -2 is Default and -1 is Randomize, as the listing test shows. Each one replaces the shown
    // name.
    menuBar->menuItemChosen (-2);
    EXPECT_EQ (label(), "Default program");
    menuBar->menuItemChosen (-1);
    EXPECT_EQ (label(), "Randomized program");
}

// Describes one way to break b.xml, the text its notice must show, and whether choosing b from the
// menu still leaves the index on c.
struct BrokenFileCase
{
    const char* name;
    std::function<void (const juce::File&)> breakFile;
    const char* noticeContains;
    bool keepsCurrentPreset; // a failed read from the pop-up menu keeps the current preset
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo (const BrokenFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class BrokenPresetFile : public MenuBarTest,
                         public ::testing::WithParamInterface<BrokenFileCase>
{
};

// Choosing c and then changing it means a stray reload of any preset would alter the state blob or
// the name.
TEST_P (BrokenPresetFile, ChangesNothingAndTellsTheUserWhy)
{
    menuBar->menuItemChosen (3); // c
    setFeedback (0.9f);          // a modified program, so a reload would show
    const auto before = state();
    const juce::String nameBefore = processor.presetsHandler.programName;
    ASSERT_EQ (processor.presetsHandler.currentPreset, 2);

    GetParam().breakFile (root.getChildFile ("Ambient/b.xml"));
    menuBar->menuItemChosen (2);

    // Only the label changes, with a notice that names the file and the reason; the program stays
    // byte for byte the same.
    EXPECT_EQ (state(), before);
    EXPECT_EQ (processor.presetsHandler.programName, nameBefore);
    EXPECT_TRUE (label().contains ("b.xml")) << label();
    EXPECT_TRUE (label().contains (GetParam().noticeContains)) << label();
    // Of the three cases, only the bare XML one moves the index to b.
    EXPECT_EQ (processor.presetsHandler.currentPreset, GetParam().keepsCurrentPreset ? 2 : 1);

    // The same through the next button, which moves on in any case.
    processor.presetsHandler.currentPreset = 0;
    // Next from index 0 lands on the broken b at 1 and advances the index even though nothing
    // loads.
    click ("Next button");
    EXPECT_EQ (state(), before);
    EXPECT_EQ (processor.presetsHandler.currentPreset, 1);
}

const BrokenFileCase brokenFileCases[] {
    { "Missing", [] (const juce::File& f) { ASSERT_TRUE (f.deleteFile()); }, "not found", true },
    // The state's XML text without the blob header around it.
    { "BareXml",
      [] (const juce::File& f)
      {
          // The slice skips the blob's leading header bytes and its one trailing byte. The
          // startsWith check below confirms the result is the XML text itself.
          juce::MemoryBlock blob;
          ASSERT_TRUE (f.loadFileAsData (blob));
          ASSERT_TRUE (f.replaceWithText (
              juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9)));
          ASSERT_TRUE (f.loadFileAsString().startsWith ("<?xml"));
      },
      "not a Gloamweaver preset", false },
    // Something that exists under the file's name but cannot be read as a file (also when
    // running as root, where permissions do not stop reading).
    { "Unreadable",
      [] (const juce::File& f)
      {
          // A directory under the preset's name exists but cannot be read as a file, whatever the
          // permissions.
          ASSERT_TRUE (f.deleteFile());
          ASSERT_TRUE (f.createDirectory());
      },
      "Could not read", true },
};

// The name generator turns each case into a readable suffix such as
// BrokenPresetFile.ChangesNothingAndTellsTheUserWhy/Missing.
INSTANTIATE_TEST_SUITE_P (Files, BrokenPresetFile, ::testing::ValuesIn (brokenFileCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MenuBarTest, LoadingAChosenFileMovesThePresetFolder)
{
    // loose.xml sits in the root, which is not in the listing, so loading it moves the preset
    // folder up to the root.
    menuBar->loadChosenFile (root.getChildFile ("loose.xml"));
    EXPECT_EQ (label(), "loose");
    EXPECT_EQ (processor.presetFolder, root);
    EXPECT_EQ (processor.presetsHandler.currentPreset, 0);
}

TEST_F (MenuBarTest, SavingNamesTheProgramAfterTheFileAndListsIt)
{
    processor.presetsHandler.programDescription = "Slow wobble";
    setFeedback (-0.25f);
    const auto target = root.getChildFile ("User/Warm tape.xml");

    // The file name without its extension becomes the program name, replacing the current one.
    menuBar->saveChosenFile (target);

    EXPECT_EQ (label(), "Warm tape");
    EXPECT_EQ (processor.presetsHandler.programName, "Warm tape");
    EXPECT_EQ (processor.presetFolder, root.getChildFile ("User"));

    juce::MemoryBlock blob;
    ASSERT_TRUE (target.loadFileAsData (blob));
    // The saved file holds the same binary-wrapped XML the processor gives the host, so
    // getXmlFromBinary reads it back.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("ProgramName"), "Warm tape");
    EXPECT_EQ (xml->getStringAttribute ("ProgramDescription"), "Slow wobble");

    const auto items = entries (menuBar->getPresetsMenu());
    EXPECT_EQ (items[2].text, "User");
    // "Warm tape" sorts before "c", so it takes id 3 and c moves on to 4: ids follow the sorted
    // listing.
    EXPECT_EQ (items[2].subItems, (std::vector<std::pair<juce::String, int>> { { "Warm tape", 3 }, { "c", 4 } }));
    EXPECT_EQ (root.getChildFile ("User").getNumberOfChildFiles (
                   juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
               2)
        << "no temporary file left behind";

    // Saved over: the new content replaces the old one.
    setFeedback (0.75f);
    menuBar->saveChosenFile (target);
    // Setting 0 before the load means 0.75 can only come from the file.
    setFeedback (0.0f);
    menuBar->loadChosenFile (target);
    EXPECT_NEAR (feedback(), 0.75f, 1.0e-5f);

    // A name typed without the extension still becomes a listed ".xml" preset.
    menuBar->saveChosenFile (root.getChildFile ("User/Dark"));
    EXPECT_EQ (label(), "Dark");
    EXPECT_TRUE (root.getChildFile ("User/Dark.xml").existsAsFile());
}

TEST_F (MenuBarTest, SaveDialogOpensInAUserFolderItCreatesWithTheProgramName)
{
    // Nothing installed yet: not even the documents folder's preset tree exists.
    const auto fresh = root.getChildFile ("Documents/Orvendale/Gloamweaver");
    // The root points into a tree that does not exist yet, not even its parent folders.
    processor.presetsHandler.presetRoot = fresh;
    processor.presetFolder = fresh.getChildFile ("User");
    menuBar->menuItemChosen (1);
    setFeedback (0.6f); // the name is now "a*"

    // The user folder is created, and the proposed file is named after the program without its
    // modified mark, so "a*" becomes a.xml.
    const auto start = menuBar->prepareSaveTarget();

    EXPECT_EQ (start, fresh.getChildFile ("User/a.xml")) << "inside the user folder, named after the program";
    EXPECT_TRUE (fresh.getChildFile ("User").isDirectory());
    // Saving removes the modified mark, which is why the label shows "a" again.
    menuBar->saveChosenFile (start);
    EXPECT_EQ (label(), "a");
    const auto items = entries (menuBar->getPresetsMenu());
    ASSERT_FALSE (items.empty());
    EXPECT_EQ (items[0].text, "User");
    EXPECT_EQ (items[0].subItems, (std::vector<std::pair<juce::String, int>> { { "a", 1 } }));

    // A preset folder used earlier and deleted since: the dialog goes back to the user folder.
    processor.presetFolder = root.getChildFile ("gone");
    EXPECT_EQ (menuBar->prepareSaveTarget().getParentDirectory(), fresh.getChildFile ("User"));
    EXPECT_EQ (processor.presetFolder, fresh.getChildFile ("User"));
}

TEST_F (MenuBarTest, SaveIntoAMissingFolderSaysSo)
{
    // The notice names both the file and the missing folder's full path.
    menuBar->saveChosenFile (root.getChildFile ("gone/Warm tape.xml"));
    EXPECT_TRUE (label().contains ("Could not save Warm tape.xml: the folder " + root.getChildFile ("gone").getFullPathName()
                                   + " does not exist"))
        << label();
    EXPECT_FALSE (root.getChildFile ("gone").exists()) << "a folder the user chose is never made behind their back";
}

TEST_F (MenuBarTest, HelpOpensThePdfOrTheHtmlManualOrSaysThereIsNone)
{
    // With no manual beside the preset root, manualToOpen returns the default File.
    EXPECT_EQ (menuBar->manualToOpen(), juce::File());
    click ("Help button");
    EXPECT_TRUE (label().startsWith ("No user manual in " + root.getFullPathName())) << label();
    // The extra 300 ms gives the notice timer room to fire.
    pump (MenuBar::noticeMilliseconds + 300);
    EXPECT_EQ (label(), "Default program") << "the notice goes after 4 s";

    const auto html = root.getChildFile ("Gloamweaver User Manual.html");
    ASSERT_TRUE (html.replaceWithText ("<html></html>"));
    // With only the HTML manual present it is chosen; once a PDF is added, the PDF takes
    // precedence.
    EXPECT_EQ (menuBar->manualToOpen(), html);
    const auto pdf = root.getChildFile ("Gloamweaver User Manual.pdf");
    ASSERT_TRUE (pdf.replaceWithText ("%PDF-1.4"));
    EXPECT_EQ (menuBar->manualToOpen(), pdf) << "the PDF first";
}

// Keeps writes of this process below a few bytes, as a full disk would (works as root too).
struct FileSizeLimit
{
    // Lowers only the soft RLIMIT_FSIZE, so any write past the given size fails. Exceeding the
    // limit raises SIGXFSZ, which is ignored here so that the write returns an error instead of
    // ending the process.
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }
    // Restores the limit and the signal handler in the reverse order of setting them.
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};

TEST_F (MenuBarTest, SaveThatCannotBeWrittenCompletelyKeepsThePreviousFile)
{
    const auto target = root.getChildFile ("User/c.xml");
    juce::MemoryBlock previousContent;
    ASSERT_TRUE (target.loadFileAsData (previousContent));
    // Default plus a change gives "Default program*", the state the save tries to write.
    menuBar->menuItemChosen (-2);
    setFeedback (-1.5f);

    {
        // A 64-byte limit is expected to be too small for the state blob, so the save cannot
        // complete. The limit ends with this block, before the checks read any files.
        FileSizeLimit diskFull (64);
        menuBar->saveChosenFile (target);
    }

    juce::MemoryBlock afterwards;
    ASSERT_TRUE (target.loadFileAsData (afterwards));
    EXPECT_EQ (afterwards, previousContent);
    EXPECT_TRUE (label().contains ("Could not save c.xml")) << label();
    // The notice outlasts 300 ms of pumping even though the modified name changes beneath it.
    pump (300);
    EXPECT_TRUE (label().contains ("Could not save c.xml")) << "the notice stays while the name changes beneath it";
    EXPECT_EQ (processor.presetsHandler.programName, "Default program*") << "still modified: nothing was saved";
    // endNotice drops the notice at once and shows the unchanged modified name.
    menuBar->endNotice();
    EXPECT_EQ (label(), "Default program*");
    EXPECT_EQ (root.getChildFile ("User").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "the partial temporary file is removed";
}

TEST_F (MenuBarTest, SaveIntoAFolderThatCannotExistChangesNothing)
{
    // The parent "folder" is a regular file: nothing can be created below it.
    const auto target = root.getChildFile ("loose.xml").getChildFile ("Warm tape.xml");
    menuBar->menuItemChosen (1);

    menuBar->saveChosenFile (target);

    EXPECT_EQ (processor.presetsHandler.programName, "a");
    EXPECT_TRUE (label().contains ("Could not save")) << label();
    EXPECT_TRUE (root.getChildFile ("loose.xml").existsAsFile());
}

TEST (MenuBarFileWriting, WritesAllBytesAndReplacesThePreviousContent)
{
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto target = folder.getFile().getChildFile ("p.xml");
    ASSERT_TRUE (target.replaceWithText ("an older and much longer content than the new one"));

    // Overwriting a much longer file with three bytes must leave exactly those three, so nothing
    // of the old tail may remain.
    juce::MemoryBlock data ("new", 3);
    EXPECT_TRUE (MenuBar::writeFileSafely (target, data));
    EXPECT_EQ (target.loadFileAsString(), "new");
    // Writing to a path that is a directory must return false instead of replacing it.
    EXPECT_FALSE (MenuBar::writeFileSafely (folder.getFile(), data)) << "a folder is never replaced";
}

TEST_F (MenuBarTest, UndoAndRedoActOnKnobGesturesAndLoadingClearsTheHistory)
{
    // A knob attached to "feedback", dragged with the mouse as the user would.
    juce::Slider knob;
    // The attachment routes the knob's gestures into the parameter tree, and with them into its
    // undo history.
    juce::AudioProcessorValueTreeState::SliderAttachment attachment (processor.parameters, "feedback", knob);
    knob.setBounds (0, 0, 100, 100);
    knob.setSliderStyle (juce::Slider::LinearVertical);
    // Simulates a press at y 50, a drag and a release on a vertical slider. A larger y means a
    // lower value, so dragging to 80 lowers feedback and dragging to 20 raises it. The press and
    // the release bracket one gesture, so one undo reverts the whole drag.
    const auto drag = [&knob] (float toY)
    {
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto event = [&] (float y)
        {
            return juce::MouseEvent (source, { 50.0f, y }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &knob, &knob, juce::Time::getCurrentTime(), { 50.0f, 50.0f }, juce::Time::getCurrentTime(),
                                     1, true);
        };
        knob.mouseDown (event (50.0f));
        knob.mouseDrag (event (toY));
        knob.mouseUp (event (toY));
        pump (250); // the tree, and with it the undo history, takes parameter values on a timer
    };

    drag (80.0f);
    ASSERT_LT (feedback(), -0.5f);

    menuBar->menuItemChosen (1); // a, feedback 0.1
    // The drag made before the load is no longer in the history, so undo has nothing to revert and
    // a's value stays.
    click ("Undo button");
    EXPECT_NEAR (feedback(), 0.1f, 1.0e-5f) << "the load cleared the history";
    EXPECT_EQ (label(), "a");

    drag (20.0f);
    const auto dragged = feedback();
    ASSERT_GT (dragged, 0.5f);

    // A single undo returns to a's 0.1, and redo restores the exact dragged value.
    click ("Undo button");
    EXPECT_NEAR (feedback(), 0.1f, 1.0e-5f);
    click ("Redo button");
    EXPECT_NEAR (feedback(), dragged, 1.0e-5f);
}

TEST_F (MenuBarTest, PanicRequestsTheDeferredReset)
{
    click ("Panic button");
    // The button only posts a request; the processor's internals show the pending value before any
    // audio block runs.
    EXPECT_EQ (internals (processor).pendingReset.load(), ResetType::panic);
}

TEST_F (MenuBarTest, ComponentsAndPressedCell)
{
    EXPECT_EQ (menuBar->getName(), "Menu bar");
    // The bar is 1060 by 30. Child order differs from the layout: Presets and Panic come last as
    // children but sit in the middle, leaving a 20-pixel gap between the label's end at 680 and
    // Panic at 700.
    EXPECT_EQ (menuBar->getBounds(), juce::Rectangle<int> (0, 0, 1060, 30));

    const std::pair<const char*, juce::Rectangle<int>> expected[] {
        { "Undo button", { 0, 0, 60, 30 } },      { "Redo button", { 60, 0, 60, 30 } },
        { "Name label", { 120, 0, 560, 30 } },    { "Previous button", { 820, 0, 40, 30 } },
        { "Next button", { 860, 0, 40, 30 } },    { "Load button", { 900, 0, 60, 30 } },
        { "Save button", { 960, 0, 60, 30 } },    { "Help button", { 1020, 0, 40, 30 } },
        { "Presets button", { 740, 0, 80, 30 } }, { "Panic button", { 700, 0, 40, 30 } },
    };
    ASSERT_EQ (menuBar->getNumChildComponents(), 10);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (menuBar->getChildComponent (i)->getName(), expected[i].first);
        EXPECT_EQ (menuBar->getChildComponent (i)->getBounds(), expected[i].second) << expected[i].first;
    }

    // A pressed button lights its cell only: #3FFFFFFF over the black bar.
    auto* save = dynamic_cast<juce::Button*> (menuBar->getChildComponent (6));
    // Save's cell spans x 960 to 1020, so x 990 is inside it and x 958 and 1022 lie just outside
    // on either side.
    save->setState (juce::Button::buttonDown);
    const auto image = menuBar->createComponentSnapshot (menuBar->getLocalBounds());
    const auto inside = image.getPixelAt (990, 3);
    EXPECT_NEAR (inside.getRed(), 0x3F, 2);
    EXPECT_NEAR (inside.getGreen(), 0x3F, 2);
    const auto left = image.getPixelAt (958, 3), right = image.getPixelAt (1022, 3);
    EXPECT_LT (left.getRed(), 0x20);
    EXPECT_LT (right.getRed(), 0x20);
}

TEST_F (MenuBarTest, ClosingTheMenuBarUnregistersIt)
{
    // The bar links itself to the presets handler. Destroying it must clear that link, so that
    // later notifications from the handler go nowhere.
    EXPECT_EQ (processor.presetsHandler.listener, menuBar.get());
    menuBar.reset();
    EXPECT_EQ (processor.presetsHandler.listener, nullptr);
    processor.resetParameters(); // would call into the destroyed menu bar otherwise
}
} // namespace

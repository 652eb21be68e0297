/*
 * Builds the top strip's invisible buttons and name label, and routes each click through
 * buttonClicked to undo, preset stepping, loading, saving, the manual or a panic reset. Loads go
 * through loadPresetFile into the processor's restoreState, and saves go through writeState and
 * writeFileSafely. The name label has two writers, presetNameChanged from the presets handler and
 * showNotice, and noticeTimer decides which one wins. Each user action calls endNotice first, so a
 * stale notice gives way to the program name before anything new is shown.
 */
#include "gui/MenuBar.h"

#include "gui/EmbeddedArtwork.h"
#include "processor/PluginProcessor.h"

namespace
{
const juce::Colour transparentButtonColour { 0x00A45C94 };

// Each button keeps its name as its component name but shows no text of its own, so the artwork
// drawn under it supplies the caption.
std::unique_ptr<juce::TextButton> makeButton (const juce::String& name, juce::Button::Listener& listener,
                                              juce::Rectangle<int> bounds)
{
    auto button = std::make_unique<juce::TextButton> (name);
    button->setButtonText ({});
    button->addListener (&listener);
    button->setColour (juce::TextButton::buttonColourId, transparentButtonColour);
    button->setBounds (bounds);
    return button;
}

// Buffer size, in bytes, for the stream that writes a preset file.
constexpr int presetBufferSize = 16384;
} // namespace

MenuBar::MenuBar (GloamweaverAudioProcessor& p, juce::AudioProcessorValueTreeState& apvts)
    : processor (p),
      parameters (apvts)
{
    setName ("Menu bar");

    // Fixed pixel cells across the 1060 by 30 strip; the creation order is not the left-to-right
    // order, since panic at 700 and presets at 740 are made last.
    undoButton = makeButton ("Undo button", *this, { 0, 0, 60, 30 });
    addAndMakeVisible (*undoButton);
    redoButton = makeButton ("Redo button", *this, { 60, 0, 60, 30 });
    addAndMakeVisible (*redoButton);

    nameLabel = std::make_unique<juce::Label> ("Name label", juce::translate ("Default program"));
    addAndMakeVisible (*nameLabel);
    nameLabel->setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::plain));
    nameLabel->setJustificationType (juce::Justification::centred);
    nameLabel->setEditable (false, false);
    nameLabel->setColour (juce::Label::textColourId, juce::Colours::grey);
    nameLabel->setBounds (120, 0, 560, 30);

    previousButton = makeButton ("Previous button", *this, { 820, 0, 40, 30 });
    addAndMakeVisible (*previousButton);
    nextButton = makeButton ("Next button", *this, { 860, 0, 40, 30 });
    addAndMakeVisible (*nextButton);
    loadButton = makeButton ("Load button", *this, { 900, 0, 60, 30 });
    addAndMakeVisible (*loadButton);
    saveButton = makeButton ("Save button", *this, { 960, 0, 60, 30 });
    addAndMakeVisible (*saveButton);
    helpButton = makeButton ("Help button", *this, { 1020, 0, 40, 30 });
    addAndMakeVisible (*helpButton);
    presetsButton = makeButton ("Presets button", *this, { 740, 0, 80, 30 });
    addAndMakeVisible (*presetsButton);
    panicButton = makeButton ("Panic button", *this, { 700, 0, 40, 30 });
    addAndMakeVisible (*panicButton);

    // paint checks artwork for null before drawing, so a missing drawable only leaves the strip
    // black.
    artwork = loadEmbeddedDrawable ("menuBarGui_svg");

    undoButton->setTooltip ("Undo last action");
    redoButton->setTooltip ("Redo last undone action");
    panicButton->setTooltip ("Panic button: reset internal state to a stable configuration");
    loadButton->setTooltip ("Load preset from XML file");
    saveButton->setTooltip ("Save preset to XML file (the file name will be copied to the preset metadata as preset name)");
    helpButton->setTooltip ("Open user guide (if present in the user documents folder)");
    presetsButton->setTooltip ("Show presets list (if present in the user documents folder)");

    // The handler calls back through this raw pointer, which the destructor clears; registering
    // before the update call lets a name the handler pushes to its listener reach this label.
    processor.presetsHandler.listener = this;
    processor.presetsHandler.updateNameInEditor();

    populateMenu();

    // The pop-up menu is not a child component, so it needs the look set separately, and both are
    // cleared in the destructor before lookAndFeel is destroyed.
    setLookAndFeel (&lookAndFeel);
    presetsMenu.setLookAndFeel (&lookAndFeel);
    setSize (1060, 30);
}

MenuBar::~MenuBar()
{
    // The processor outlives every editor: it must never call into a destroyed menu bar.
    processor.presetsHandler.listener = nullptr;
    // Stopped before the label goes, so a pending tick cannot run endNotice on a destroyed label.
    noticeTimer.stopTimer();

    setLookAndFeel (nullptr);
    presetsMenu.setLookAndFeel (nullptr);

    // Children are released in this body, before any member is destroyed.
    undoButton.reset();
    redoButton.reset();
    nameLabel.reset();
    previousButton.reset();
    nextButton.reset();
    loadButton.reset();
    saveButton.reset();
    helpButton.reset();
    presetsButton.reset();
    panicButton.reset();
    artwork.reset();
}

void MenuBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::black);

    // Drawn one pixel past each edge of the strip; onlyReduceInSize keeps the artwork from being
    // scaled up to fill that box.
    if (artwork != nullptr)
        artwork->drawWithin (
            g, { -1.0f, -1.0f, 1062.0f, 32.0f },
            juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

// While a notice runs the new name is dropped here, but endNotice reads programName from the
// handler afresh, so the latest name still appears.
void MenuBar::presetNameChanged (const juce::String& name)
{
    // A notice stays readable; the name it covers comes back when it ends.
    if (! noticeTimer.isTimerRunning())
        nameLabel->setText (name, juce::sendNotification);
}

void MenuBar::showNotice (const juce::String& text)
{
    nameLabel->setText (text, juce::sendNotification);
    // Restarting the timer on each notice gives the newest one the full noticeMilliseconds.
    noticeTimer.startTimer (noticeMilliseconds);
}

void MenuBar::endNotice()
{
    // Without a running notice the label already shows the name, so nothing is rewritten.
    if (! noticeTimer.isTimerRunning())
        return;

    noticeTimer.stopTimer();
    // Reads the current name from the handler rather than a kept copy, so a rename during the
    // notice is not lost.
    nameLabel->setText (processor.presetsHandler.programName.get(), juce::sendNotification);
}

void MenuBar::NoticeTimer::timerCallback()
{
    menuBar.endNotice();
}

//==============================================================================
void MenuBar::populateMenu()
{
    // The two fixed items take negative ids so they cannot collide with the presets' positive ids,
    // and 0 stays free for a dismissed menu.
    processor.presetsHandler.populatePresetList (&presetsMenu);
    presetsMenu.addSeparator();
    presetsMenu.addItem (-1, "Randomize", true, false);
    presetsMenu.addItem (-2, "Default", true, false);
}

void MenuBar::spawnMenu()
{
    // showAt blocks until the menu closes and returns the chosen id, or 0 when it was dismissed.
    menuItemChosen (presetsMenu.showAt (presetsButton.get()));
}

void MenuBar::menuItemChosen (int result)
{
    endNotice();
    auto& presets = processor.presetsHandler;

    // -1 and -2 are the fixed items populateMenu adds; 0, a dismissed menu, falls through every
    // branch.
    if (result == -1)
        processor.randomizeParameters();
    else if (result == -2)
        processor.resetParameters();
    else if (result > 0)
    {
        // Positive ids are one-based positions, so result 3 means index 2; with no preset files
        // the list holds the built-in programs, and an id past their count is ignored.
        if (presets.presetFiles.isEmpty())
        {
            if (result <= presets.builtInPresets.size())
            {
                loadAtIndex (result - 1);
                presets.currentPreset = result - 1;
            }
            return;
        }

        const auto outcome = loadPresetFile (presets.presetFiles[result - 1]);
        // currentPreset moves on a successful load and also when the file turned out not to be a
        // preset, but stays put when the file was missing or unreadable.
        if (outcome == LoadResult::loaded || outcome == LoadResult::notAPreset)
            presets.currentPreset = result - 1;
    }
}

void MenuBar::loadAtIndex (int index)
{
    auto& presets = processor.presetsHandler;
    if (presets.presetFiles.isEmpty())
    {
        // Out-of-range indices are ignored for built-in programs.
        if (juce::isPositiveAndBelow (index, presets.builtInPresets.size()))
            processor.setCurrentProgram (presets.builtInPresets[index]);
        return;
    }

    loadPresetFile (presets.presetFiles[index]);
}

void MenuBar::moveBy (int step)
{
    auto& presets = processor.presetsHandler;
    // numListed is the length of whichever list is in use; an empty list leaves both currentPreset
    // and the processor alone.
    const int n = presets.numListed();
    if (n == 0)
        return;

    // Wraps both ways: with n = 5, currentPreset 0 and step -1 give -1 % 5 = -1 (C++ keeps the
    // sign), then (-1 + 5) % 5 = 4; from 4 with step 1 the result is 0.
    presets.currentPreset = ((presets.currentPreset + step) % n + n) % n;
    loadAtIndex (presets.currentPreset);
}

MenuBar::LoadResult MenuBar::loadPresetFile (const juce::File& file)
{
    // A default-constructed File stands for no file; it counts as missing, like a file that has
    // vanished.
    if (file == juce::File() || ! file.exists())
    {
        showNotice ("Preset not found: " + file.getFileName() + " (moved or deleted?)");
        return LoadResult::missing;
    }

    // The whole file is read into memory before the processor sees any of it.
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data))
    {
        showNotice ("Could not read the preset file " + file.getFileName());
        return LoadResult::unreadable;
    }

    // A false result from restoreState is reported as not a preset, and the notice tells the user
    // that nothing was changed.
    if (! processor.restoreState (data.getData(), (int) data.getSize()))
    {
        showNotice (file.getFileName() + " is not a Gloamweaver preset: nothing was changed");
        return LoadResult::notAPreset;
    }

    return LoadResult::loaded;
}

void MenuBar::loadChosenFile (const juce::File& file)
{
    endNotice();
    if (file.exists())
        loadPresetFile (file);

    // The chosen file's folder becomes presetFolder and the menu is rebuilt whether or not the
    // file was loaded.
    processor.presetFolder = file.getParentDirectory();
    populateMenu();
}

bool MenuBar::writeFileSafely (const juce::File& target, const juce::MemoryBlock& data)
{
    // A directory at target cannot be replaced by a file, so the save stops before any temporary
    // file is made.
    if (target.isDirectory())
        return false;

    // A leftover of an interrupted save ends in ".part", so the preset list never shows it.
    juce::TemporaryFile temporary (
        target, target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName(), ".part", false));

    {
        // The stream lives in its own block so it is flushed and closed before the size check and
        // the move; on any early return TemporaryFile deletes its file as it goes out of scope,
        // leaving target untouched.
        juce::FileOutputStream out (temporary.getFile(), presetBufferSize);
        if (! out.openedOk() || ! out.write (data.getData(), data.getSize()))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // A full disk can cut the write short without the stream noticing.
    if (temporary.getFile().getSize() != (juce::int64) data.getSize())
        return false;

    // Replaces target with the temporary file; the result of that replacement is the result of the
    // save.
    return temporary.overwriteTargetFileWithTemporary();
}

juce::File MenuBar::prepareSaveTarget()
{
    auto folder = processor.presetFolder;
    if (! folder.isDirectory())
    {
        // The folder last used is gone, or nothing was ever installed: presets go to the
        // user folder of the preset tree, made here with every missing parent.
        folder = processor.presetsHandler.presetRoot.getChildFile (FS::userPresets);
        if (! folder.isDirectory())
        {
            // createDirectory also makes missing parents; a failure is only reported, and the
            // isDirectory test below then leaves presetFolder as it was.
            const auto made = folder.createDirectory();
            if (made.failed())
                showNotice ("Could not create the preset folder " + folder.getFullPathName() + ": " + made.getErrorMessage());
        }
        if (folder.isDirectory())
            processor.presetFolder = folder;
    }

    // Strips the modified mark along with the spaces around it: "Warm Pad *" becomes "Warm Pad",
    // and "Pad **" loses both stars.
    auto name = processor.presetsHandler.programName.get().trim();
    while (name.endsWithChar ('*'))
        name = name.dropLastCharacters (1).trimEnd();
    // Characters that are illegal in file names are replaced; a name that ends up empty, such as
    // "*", falls back to "Preset".
    name = juce::File::createLegalFileName (name);
    if (name.isEmpty())
        name = "Preset";

    // The file need not exist; it only seeds the save dialog.
    return folder.getChildFile (name + ".xml");
}

juce::String MenuBar::whySaveFailed (const juce::File& file)
{
    // The checks run from the folder down to the file, and the first that fails names the cause;
    // the last line is the fallback when none of them does.
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return "the folder " + folder.getFullPathName() + " does not exist";
    if (! folder.hasWriteAccess())
        return "the folder " + folder.getFullPathName() + " is read-only";
    if (file.isDirectory())
        return "a folder of that name is in the way";
    return "the file could not be written completely (is the disk full?)";
}

void MenuBar::saveChosenFile (juce::File file)
{
    // The preset list shows only ".xml" files, and the program takes the name before it.
    if (! file.hasFileExtension ("xml"))
        file = file.withFileExtension ("xml");

    endNotice();
    processor.presetFolder = file.getParentDirectory();

    // The file carries its own name as the program name; the program takes it only once the
    // file is safely written, and is then no longer modified.
    auto& presets = processor.presetsHandler;
    // The extension forced above makes the four dropped characters ".xml", so a chosen "Song" is
    // saved as "Song.xml" and named "Song".
    const auto newName = file.getFileName().dropLastCharacters (4);
    juce::MemoryBlock state;
    // The new name goes into the written state at once, although the program itself only takes it
    // after a successful write.
    processor.writeState (state, newName);

    // On failure the program keeps its old name and modified mark; either way the menu is rebuilt,
    // so a newly written file appears in it.
    if (writeFileSafely (file, state))
    {
        presets.setProgramName (newName);
        presets.updateNameInEditor();
    }
    else
    {
        showNotice ("Could not save " + file.getFileName() + ": " + whySaveFailed (file));
    }

    populateMenu();
}

juce::File MenuBar::manualToOpen() const
{
    // The PDF that `make install` puts beside the presets, else the HTML built with it.
    const auto folder = processor.presetsHandler.presetRoot;
    // Tries FS::userManualName first, then the same name with its last extension replaced by
    // ".html"; the first one that exists as a file is returned.
    for (const auto& name : { FS::userManualName, FS::userManualName.upToLastOccurrenceOf (".", false, false) + ".html" })
        if (const auto file = folder.getChildFile (name); file.existsAsFile())
            return file;
    // An empty File means neither was found, which openManual tests against File().
    return {};
}

void MenuBar::openManual()
{
    const auto manual = manualToOpen();
    if (manual == juce::File())
    {
        showNotice ("No user manual in " + processor.presetsHandler.presetRoot.getFullPathName()
                    + ": 'make install' puts it there (its source is docs/manual.md)");
        return;
    }

    // openDocument hands the path to the system and returns false when that failed.
    if (! juce::Process::openDocument (manual.getFullPathName(), ""))
        showNotice ("Could not open " + manual.getFullPathName());
}

//==============================================================================
void MenuBar::buttonClicked (juce::Button* button)
{
    endNotice();

    // undoManager is dereferenced directly, so the parameter tree must have been built with an
    // undo manager.
    if (button == undoButton.get())
        parameters.undoManager->undo();
    else if (button == redoButton.get())
        parameters.undoManager->redo();
    else if (button == previousButton.get())
        moveBy (-1);
    else if (button == nextButton.get())
        moveBy (1);
    else if (button == loadButton.get())
    {
        // The chooser runs modally here; cancelling only rebuilds the menu.
        juce::FileChooser chooser ("Select preset to load...", processor.presetFolder, "*.xml", true, false, nullptr);
        if (chooser.browseForFileToOpen())
            loadChosenFile (chooser.getResult());
        else
            populateMenu();
    }
    else if (button == saveButton.get())
    {
        juce::FileChooser chooser ("Select save position...", prepareSaveTarget(), "*.xml", true, false, nullptr);
        // prepareSaveTarget supplies the folder and name; true makes the chooser ask before it
        // overwrites an existing file.
        if (chooser.browseForFileToSave (true))
            saveChosenFile (chooser.getResult());
        else
            populateMenu();
    }
    else if (button == helpButton.get())
        openManual();
    else if (button == presetsButton.get())
        spawnMenu();
    else if (button == panicButton.get())
        processor.scheduleReset (ResetType::panic);
}

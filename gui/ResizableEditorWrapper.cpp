/*
 * Scales the fixed-size main panel to the window's width, keeps that zoom in the common settings
 * file and shows it on a reset button. The constructor sets aside unreadable settings files before
 * pointing the ApplicationProperties at its storage, then reads the stored ratio and sizes the
 * window from it. Each later resized() writes the current ratio back, rescales the panel and moves
 * the button.
 */
#include "gui/ResizableEditorWrapper.h"
#include "gui/Palette.h"
#include "gui/EditorLayout.h"
#include "processor/PluginProcessor.h"
#include "processor/SettingsFile.h"

namespace
{
constexpr double aspectRatio = 2.019047619047619; // 1060 / 525
const juce::Identifier sizeRatioKey { "sizeRatio" };

// The stored zoom; a missing or non-numeric entry reads as 1.
double readRatio (const juce::PropertiesFile& file)
{
    const auto text = file.getValue (sizeRatioKey).trim();
    // The text needs at least one digit and nothing but digits, signs, points and exponent
    // letters, so text such as "big" reads as 1.
    const bool numeric = text.containsAnyOf ("0123456789") && text.containsOnly ("0123456789+-.eE");
    return numeric ? text.getDoubleValue() : 1.0;
}
} // namespace

juce::PropertiesFile::Options ResizableEditorWrapper::settingsOptions()
{
    // On Linux: /var/.Gloamweaver/Gloamweaver.settings, or ~/.Gloamweaver/Gloamweaver.settings
    // when the common file cannot be written.
    juce::PropertiesFile::Options options;
    options.applicationName = "Gloamweaver";
    options.filenameSuffix = "settings";
    options.folderName = "";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    return options;
}

ResizableEditorWrapper::ResizableEditorWrapper (GloamweaverAudioProcessor& processor,
                                                juce::AudioProcessorValueTreeState& parameters,
                                                const juce::PropertiesFile::Options& storage)
    : juce::AudioProcessorEditor (processor),
      mainPanel (processor, parameters)
{
    addAndMakeVisible (mainPanel);
    addAndMakeVisible (resetButton);

    resetButton.setColour (juce::TextButton::textColourOffId, Palette::quietText);
    resetButton.addListener (this);
    resetButton.setTooltip ("Reset plugin window size to 100%");

    setLookAndFeel (&resizerLookAndFeel);
    // Both files are opened, and read by a parser that a damaged file can stop for ever.
    for (const bool common : { false, true })
    {
        // Each pass checks one default file, per-user or common, from a copy of the given storage
        // that differs only in that flag.
        auto o = storage;
        o.commonToAllUsers = common;
        SettingsFile::setAsideIfUnreadable (o.getDefaultFile());
    }

    settings.setStorageParameters (storage);

    if (auto* constrainer = getConstrainer())
    {
        constrainer->setFixedAspectRatio (aspectRatio);
        constrainer->setSizeLimits (795, 393, 2120, 1050);
    }

    auto ratio = 1.0;

    if (auto* file = settings.getCommonSettings (true))
        ratio = readRatio (*file);

    setResizable (true, true);
    // A stored 1.5 opens at 1590 x 787 with the 1060 x 525 canvas; the cast truncates 787.5.
    setSize ((int) (EditorLayout::canvas.w * ratio), (int) (EditorLayout::canvas.h * ratio));
}

ResizableEditorWrapper::~ResizableEditorWrapper()
{
    setLookAndFeel (nullptr);
}

void ResizableEditorWrapper::resized()
{
    const auto r = (float) getWidth() / (float) EditorLayout::canvas.w;

    if (auto* file = settings.getCommonSettings (true))
        file->setValue (sizeRatioKey, (double) r);

    // The panel's own bounds stay canvas-sized and only the transform scales it, so its layout
    // does not depend on the zoom.
    mainPanel.setTransform (juce::AffineTransform::scale (r));
    mainPanel.setBounds (0, 0, EditorLayout::canvas.w, EditorLayout::canvas.h);

    resetButton.setButtonText (juce::String (juce::roundToInt (r * 100.0f)) + "%");
    const auto w = juce::roundToInt (45.0f * r);
    const auto h = juce::roundToInt (22.0f * r);
    // The button's top sits h + r above the window's bottom, so at 100 % a 45 x 22 button ends 1
    // pixel above the bottom edge and 20 pixels from the right.
    resetButton.setBounds (getWidth() - w - 20, juce::roundToInt ((float) getHeight() - ((float) h - 3.0f * r) - 4.0f * r), w, h);
}

void ResizableEditorWrapper::buttonClicked (juce::Button* b)
{
    if (b == &resetButton)
        setSize (EditorLayout::canvas.w, EditorLayout::canvas.h);
}

#include <gtest/gtest.h>

#include "processor/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
// A settings file in a fresh temporary folder.
class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file() const { return folder.getChildFile ("Gloamweaver.settings"); }
    juce::File aside() const { return folder.getChildFile ("Gloamweaver.settings.unreadable"); }

    void write (const std::string& bytes) const { ASSERT_TRUE (file().replaceWithData (bytes.data(), bytes.size())); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("gloamweaver-settingsfile", "", false);
};

// Read with the framework's own parser, this document never finishes: a processing
// instruction inside an unterminated empty-element tag, found by fuzzing the state reader.
const std::string hangsTheFrameworksParser =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
    "  <VALUE name=\"a\" val=\"1\"/<?xml version=\"0.0\" encoding=\"UTF-7\"?>V^TC2e=\"0.0><VALUE name=\"b\"/>\n"
    "</PROPERTIES>\n";
} // namespace

TEST_F (SettingsFileTest, KeepsWhatTheFrameworkWrites)
{
    for (const auto format :
         { juce::PropertiesFile::storeAsXML, juce::PropertiesFile::storeAsBinary, juce::PropertiesFile::storeAsCompressedBinary })
    {
        SCOPED_TRACE ((int) format);
        juce::PropertiesFile::Options options;
        options.applicationName = "Gloamweaver";
        options.filenameSuffix = ".settings";
        options.folderName = folder.getFullPathName();
        options.storageFormat = format;

        juce::XmlElement device ("DEVICESETUP");
        device.setAttribute ("deviceType", "JACK");
        {
            juce::PropertiesFile props (options);
            props.setValue ("audioSetup", &device);
            props.setValue ("filterState", juce::String ("1863.VMjLg3yA...O+fWarAhckI2bo8la8HRLt"));
            props.setValue ("text", juce::String::fromUTF8 ("quotes \" & <angles> \xc3\xa9t\xc3\xa9\nand a line"));
            props.setValue ("windowX", 425);
            ASSERT_TRUE (props.save());
        }

        EXPECT_FALSE (SettingsFile::setAsideIfUnreadable (file()));
        EXPECT_TRUE (file().existsAsFile());
        EXPECT_EQ (juce::PropertiesFile (options).getIntValue ("windowX"), 425);
        file().deleteFile();
    }
}

TEST_F (SettingsFileTest, SetsAsideWhatTheFrameworkCannotReadSafely)
{
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "hangs the framework's parser", hangsTheFrameworksParser },
        { "not XML", "this is not a settings file {\n" },
        { "cut short", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"windowX\" va" },
        { "invalid UTF-8", "<PROPERTIES><VALUE name=\"a\" val=\"\xc3\"/></PROPERTIES>" },
        { "binary noise", std::string ("\x01\xff\x00\x7fPRO\x00", 9) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        write (c.bytes);

        EXPECT_TRUE (SettingsFile::setAsideIfUnreadable (file()));
        EXPECT_FALSE (file().exists());

        juce::MemoryBlock kept;
        ASSERT_TRUE (aside().loadFileAsData (kept));
        EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), c.bytes) << "the user's file is kept";
    }
}

TEST_F (SettingsFileTest, LeavesMissingAndEmptyFilesAlone)
{
    EXPECT_FALSE (SettingsFile::setAsideIfUnreadable (file()));
    ASSERT_TRUE (file().create());
    EXPECT_FALSE (SettingsFile::setAsideIfUnreadable (file()));
    EXPECT_TRUE (file().existsAsFile());
    EXPECT_FALSE (aside().exists());
}

TEST (SettingsFile, StoredBlobWithAnImpossibleSize)
{
    juce::MemoryBlock blob (300);
    for (size_t i = 0; i < blob.getSize(); ++i)
        blob[i] = (char) (i * 37);
    const auto written = blob.toBase64Encoding(); // "300.<400 characters>"

    struct Case
    {
        const char* name;
        juce::String text;
        bool impossible;
    };
    const Case cases[] = {
        { "as the framework writes it", written, false },
        { "empty blob", "0.", false },
        { "no size layout at all", "bm90IGEgSlVDRSBibG9i", false },
        { "more characters than the size needs", "2." + written.fromFirstOccurrenceOf (".", false, false), false },
        { "one byte more than the characters hold", "301." + written.fromFirstOccurrenceOf (".", false, false), true },
        { "negative size", "-1.AAAA", true },
        { "size beyond int", "99999999999.AAAA", true },
        { "huge size, few characters", "2000000000.AAAA", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SettingsFile::isImpossibleStoredBlob (c.text), c.impossible) << c.name;
}

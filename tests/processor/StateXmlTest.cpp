#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/StateXml.h"

namespace
{
std::unique_ptr<juce::XmlElement> parse (const std::string& text) { return StateXml::parse (text.data(), text.size()); }
} // namespace

TEST (StateXml, ReadsWhatTheProcessorWrites)
{
    GloamweaverAudioProcessor processor;
    processor.presetsHandler.setProgramName ("Quotes \" & <angles> 'and' \xc3\xa9t\xc3\xa9");
    processor.presetsHandler.programDescription = "Two\nlines\twith a tab";

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto* text = static_cast<const char*> (blob.getData()) + 8;
    const auto ours = StateXml::parse (text, blob.getSize() - 9);
    const auto theirs = juce::parseXML (juce::String::fromUTF8 (text, (int) blob.getSize() - 9));

    ASSERT_NE (ours, nullptr);
    ASSERT_NE (theirs, nullptr);
    EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false));
    EXPECT_EQ (ours->getStringAttribute ("ProgramName"), processor.presetsHandler.programName);
    EXPECT_EQ (ours->getStringAttribute ("ProgramDescription"), "Two\nlines\twith a tab");
}

TEST (StateXml, AcceptsWellFormedVariants)
{
    struct Case { const char* name; std::string text; };
    const Case cases[] = {
        { "no declaration", "<R a=\"1\"/>" },
        { "single quotes and spaces", "<?xml version='1.0'?>\n<R  a = '1' >\n  <C b='2'/>\n</R >\n" },
        { "comments around and inside", "<!-- c --><R><!-- inside --><C/></R><!-- after -->" },
        { "numeric references", "<R a=\"&#65;&#x42;&#x1F600;\"/>" },
        { "text content", "<R>some &amp; text<C/>more</R>" },
    };
    for (const auto& c : cases)
        EXPECT_NE (parse (c.text), nullptr) << c.name;

    EXPECT_EQ (parse ("<R a=\"&#65;&#x42;&#x1F600;\"/>")->getStringAttribute ("a"), juce::String::fromUTF8 ("AB\xf0\x9f\x98\x80"));
    EXPECT_EQ (parse ("<R><C/><D/></R>")->getNumChildElements(), 2);
}

TEST (StateXml, RefusesMalformedText)
{
    struct Case { const char* name; std::string text; };
    const Case cases[] = {
        { "empty", "" },
        { "unclosed root", "<R><C/>" },
        { "mismatched end tag", "<R></S>" },
        { "two roots", "<R/><S/>" },
        { "declaration inside an element (hung the framework's parser)", "<R><C a=\"1\"/<?xml version=\"0.0\"?><D/></R>" },
        { "unquoted value", "<R a=1/>" },
        { "missing space between attributes", "<R a=\"1\"b=\"2\"/>" },
        { "duplicate attribute", "<R a=\"1\" a=\"2\"/>" },
        { "unknown entity", "<R a=\"&nbsp;\"/>" },
        { "unterminated entity", "<R a=\"&amp\"/>" },
        { "character reference to zero", "<R a=\"&#0;\"/>" },
        { "surrogate reference", "<R a=\"&#xD800;\"/>" },
        { "reference out of range", "<R a=\"&#x110000;\"/>" },
        { "angle bracket in a value", "<R a=\"<\"/>" },
        { "unterminated comment", "<R><!-- </R>" },
        { "invalid UTF-8", "<R a=\"\xff\"/>" },
        { "cut UTF-8 sequence", "<R a=\"x\"/>\xe2\x82" },
        { "stray text after the root", "<R/>junk" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.text), nullptr) << c.name;
}

TEST (StateXml, DeepNestingIsRefusedNotRecursedInto)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    EXPECT_EQ (parse (deep), nullptr);

    std::string fine;
    for (int i = 0; i < 20; ++i)
        fine += "<a>";
    for (int i = 0; i < 20; ++i)
        fine += "</a>";
    EXPECT_NE (parse (fine), nullptr);
}

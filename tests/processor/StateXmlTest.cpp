/*
 * Checks StateXml, a parser for saved state text, against the framework: it must read the
 * processor's own saved state into a tree equal to what the framework's parser builds, accept
 * well-formed variants, return null for malformed or too deeply nested text, and read numbers only
 * in the forms the framework writes. Every text goes in with an explicit length, not as a
 * terminated string.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/StateXml.h"

#include <optional>

namespace
{
// Passes the string's size, so the parser must stop at that length; the empty case passes length
// zero.
std::unique_ptr<juce::XmlElement> parse (const std::string& text)
{
    return StateXml::parse (text.data(), text.size());
}
} // namespace

TEST (StateXml, ReadsWhatTheProcessorWrites)
{
    GloamweaverAudioProcessor processor;
    // Holds every character that must be escaped inside an attribute, plus two-byte UTF-8 letters,
    // so the round trip tests both escaping and decoding.
    processor.presetsHandler.setProgramName ("Quotes \" & <angles> 'and' \xc3\xa9t\xc3\xa9");
    // A newline and a tab in an attribute must come back as they are, not turned into spaces.
    processor.presetsHandler.programDescription = "Two\nlines\twith a tab";

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    // copyXmlToBinary puts an 8-byte header before the text and a zero byte after it, so the text
    // starts at offset 8 and runs for the blob's size minus 9.
    const auto* text = static_cast<const char*> (blob.getData()) + 8;
    const auto ours = StateXml::parse (text, blob.getSize() - 9);
    const auto theirs = juce::parseXML (juce::String::fromUTF8 (text, (int) blob.getSize() - 9));

    ASSERT_NE (ours, nullptr);
    ASSERT_NE (theirs, nullptr);
    // With false as the second argument, attributes must also appear in the same order in both
    // trees.
    EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false));
    EXPECT_EQ (ours->getStringAttribute ("ProgramName"), processor.presetsHandler.programName);
    EXPECT_EQ (ours->getStringAttribute ("ProgramDescription"), "Two\nlines\twith a tab");
}

TEST (StateXml, AcceptsWellFormedVariants)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        { "no declaration", "<R a=\"1\"/>" },
        { "single quotes and spaces", "<?xml version='1.0'?>\n<R  a = '1' >\n  <C b='2'/>\n</R >\n" },
        { "comments around and inside", "<!-- c --><R><!-- inside --><C/></R><!-- after -->" },
        { "numeric references", "<R a=\"&#65;&#x42;&#x1F600;\"/>" },
        { "text content", "<R>some &amp; text<C/>more</R>" },
    };
    for (const auto& c : cases)
        EXPECT_NE (parse (c.text), nullptr) << c.name;

    // Decimal and hexadecimal references both decode, and one code point outside the basic plane
    // must become a single four-byte UTF-8 sequence.
    EXPECT_EQ (parse ("<R a=\"&#65;&#x42;&#x1F600;\"/>")->getStringAttribute ("a"),
               juce::String::fromUTF8 ("AB\xf0\x9f\x98\x80"));
    EXPECT_EQ (parse ("<R><C/><D/></R>")->getNumChildElements(), 2);
}

TEST (StateXml, RefusesMalformedText)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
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
    // Each case must give null, with no partly built tree.
    for (const auto& c : cases)
        EXPECT_EQ (parse (c.text), nullptr) << c.name;
}

TEST (StateXml, DeepNestingIsRefusedNotRecursedInto)
{
    std::string deep;
    // 100000 opening tags and no closing ones must give null without overflowing the stack, while
    // 20 matched levels below still parse.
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

TEST (StateXml, NumbersReadAsTheFrameworkWritesThemOrNotAtAll)
{
    struct Case
    {
        const char* text;
        std::optional<double> value;
    };
    // Accepted forms include a leading sign, ASCII whitespace around the number, a point with
    // digits on only one side, and exponents. Hexadecimal, non-finite values, overflow to
    // infinity, trailing text, a comma and a non-breaking space all give no value.
    const Case cases[] = {
        { "0.5", 0.5 },
        { "-1.25", -1.25 },
        { "+2", 2.0 },
        { " 3 ", 3.0 },
        { "\t7\n", 7.0 },
        { ".5", 0.5 },
        { "5.", 5.0 },
        { "1e-06", 1.0e-6 },
        { "2.5E3", 2500.0 },
        { "16384", 16384.0 },
        { "-0", 0.0 },
        { "0.1000000014901161", 0.1000000014901161 },
        { "", std::nullopt },
        { "  ", std::nullopt },
        { "0x10", std::nullopt },
        { "0X1p3", std::nullopt },
        { "nan", std::nullopt },
        { "-nan", std::nullopt },
        { "inf", std::nullopt },
        { "-Infinity", std::nullopt },
        { "1e999", std::nullopt },
        { "1.5x", std::nullopt },
        { "0,5", std::nullopt },
        { "1e", std::nullopt },
        { "--1", std::nullopt },
        { "+-1", std::nullopt },
        { "- 1", std::nullopt },
        { ".", std::nullopt },
        { "1 2", std::nullopt },
        { "loud", std::nullopt },
        { "\xc2\xa0"
          "1",
          std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + juce::String::fromUTF8 (c.text) + "\"");
        const auto read = StateXml::parseNumber (juce::String::fromUTF8 (c.text));
        ASSERT_EQ (read.has_value(), c.value.has_value());
        if (c.value.has_value())
        {
            // Equality is exact, so each text must round to the same double as the literal beside
            // it.
            EXPECT_EQ (*read, *c.value);
        }
    }
}

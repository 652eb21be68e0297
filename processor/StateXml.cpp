/*
 * Parses saved-state XML with a hand-written recursive reader, and reads stored numbers without
 * depending on the locale. parse rejects text that is not valid UTF-8, cuts it at the first zero
 * byte and gives the rest to a Reader. The Reader's document method walks an optional declaration,
 * surrounding comments and a single root element, and element recurses into children. All of them
 * share one forward-moving cursor and one element count. Any helper that returns false or null
 * makes the whole parse return null, so a partly read tree is never handed out.
 */
#include "processor/StateXml.h"

#include <charconv>
#include <cstring>
#include <cmath>

namespace
{
// The root is depth 0, so 33 levels are accepted and a child at depth 33 is refused; this also
// bounds the recursion of element.
constexpr int maxDepth = 32;
// Counted as each start tag begins: the 100001st element fails the whole document, however well
// formed the earlier ones were.
constexpr int maxElements = 100000;

// One Reader reads one document: elements is never reset and pos only moves towards end.
class Reader
{
public:
    Reader (const char* text, size_t length)
        : pos (text),
          end (text + length)
    {
    }

    // The declaration is skipped unread up to its '?>' and is recognised only first in the text. A
    // DOCTYPE, CDATA section or processing instruction is not recognised by skipMisc, so it
    // reaches element, where '!' or '?' is no name start and the parse fails.
    std::unique_ptr<juce::XmlElement> document()
    {
        skipWhitespace();
        if (startsWith ("<?xml") && ! skipPast ("?>"))
            return nullptr;

        if (! skipMisc())
            return nullptr;

        auto root = element (0);
        if (root == nullptr || ! skipMisc() || pos != end)
            return nullptr;

        return root;
    }

private:
    // Only these four count: a form feed inside a tag is neither a separator nor a name, so the
    // tag fails.
    static bool isWhitespace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    static bool isNameStart (char c)
    {
        // Every byte from 0x80 up counts, so a multi-byte UTF-8 character is taken whole into a
        // name and a name never ends in the middle of one.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (unsigned char) c >= 0x80;
    }

    // Digits, '-' and '.' may follow a name's first character but not start it, so "<1a>" fails.
    static bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

    bool atEnd() const { return pos >= end; }

    bool startsWith (const char* literal) const
    {
        const auto length = std::strlen (literal);
        // The length check comes first, so memcmp never reads past end.
        return (size_t) (end - pos) >= length && std::memcmp (pos, literal, length) == 0;
    }

    void skipWhitespace()
    {
        while (! atEnd() && isWhitespace (*pos))
            ++pos;
    }

    // Moves past the next occurrence of literal; false when there is none.
    bool skipPast (const char* literal)
    {
        // On failure pos is left within the last few bytes before end, and every caller then
        // abandons the parse.
        const auto length = std::strlen (literal);
        for (; (size_t) (end - pos) >= length; ++pos)
            if (std::memcmp (pos, literal, length) == 0)
            {
                pos += length;
                return true;
            }
        return false;
    }

    // Whitespace and comments between the declaration, the root and the end.
    bool skipMisc()
    {
        // Fails only on an unterminated comment: "  <!-- a --> <!--b-->" is consumed whole and
        // returns true.
        for (;;)
        {
            skipWhitespace();
            if (! startsWith ("<!--"))
                return true;
            pos += 4;
            if (! skipPast ("-->"))
                return false;
        }
    }

    bool name (juce::String& out)
    {
        const auto* start = pos;
        // On failure neither pos nor out changes, and every caller treats it as malformed text.
        if (atEnd() || ! isNameStart (*pos))
            return false;
        while (! atEnd() && isNameChar (*pos))
            ++pos;
        out = juce::String::fromUTF8 (start, (int) (pos - start));
        return true;
    }

    static void appendCodePoint (juce::MemoryOutputStream& out, juce::uint32 c)
    {
        // Zeroed room for the at most four bytes of one code point. Only getBytesRequiredFor of
        // them are copied to out.
        juce::CharPointer_UTF8::CharType bytes[8] {};
        juce::CharPointer_UTF8 writer (bytes);
        writer.write ((juce::juce_wchar) c);
        out.write (bytes, juce::CharPointer_UTF8::getBytesRequiredFor ((juce::juce_wchar) c));
    }

    // Reads "&...;" at pos into out; false for anything but the five named entities and
    // numeric references to a valid, non-zero code point.
    bool entity (juce::MemoryOutputStream& out)
    {
        ++pos; // '&'
        const auto* start = pos;
        // The scan gives up after 12 body bytes without a ';'. The longest accepted body, "#x" and
        // 8 hex digits, is 10 bytes, so a longer run can only fail, and it fails without scanning
        // the rest of the text.
        while (! atEnd() && *pos != ';' && pos - start < 12)
            ++pos;
        if (atEnd() || *pos != ';')
            return false;

        const std::string body (start, (size_t) (pos - start));
        ++pos; // ';'

        if (body == "amp")
        {
            out << '&';
            return true;
        }
        if (body == "lt")
        {
            out << '<';
            return true;
        }
        if (body == "gt")
        {
            out << '>';
            return true;
        }
        if (body == "quot")
        {
            out << '"';
            return true;
        }
        if (body == "apos")
        {
            out << '\'';
            return true;
        }

        // What remains must be numeric: '#' with decimal digits, or "#x" or "#X" with hexadecimal
        // ones.
        if (body.size() < 2 || body[0] != '#')
            return false;

        const bool hex = body[1] == 'x' || body[1] == 'X';
        const auto digits = body.substr (hex ? 2 : 1);
        // Eight digits at most: 99999999 and 0xFFFFFFFF both fit in uint32, so the value cannot
        // wrap and the range check below sees its true size.
        if (digits.empty() || digits.size() > 8)
            return false;

        juce::uint32 value = 0;
        for (char d : digits)
        {
            int digit = -1;
            if (d >= '0' && d <= '9')
                digit = d - '0';
            else if (hex && d >= 'a' && d <= 'f')
                digit = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F')
                digit = d - 'A' + 10;
            if (digit < 0)
                return false;
            // For "&#x41;", 4 gives 4, then 4 * 16 + 1 = 65, which is 'A'.
            value = value * (hex ? 16u : 10u) + (juce::uint32) digit;
        }

        // Zero, anything past 0x10FFFF and the UTF-16 surrogates 0xD800 to 0xDFFF are not
        // characters.
        if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
            return false;

        appendCodePoint (out, value);
        return true;
    }

    // A quoted attribute value with its entities decoded.
    bool attributeValue (juce::String& out)
    {
        // Either quote kind may open the value, and the other kind may then appear inside it. A
        // raw '<' fails, '&' must start a valid entity, and every other byte, newlines included,
        // is copied as it is.
        if (atEnd() || (*pos != '"' && *pos != '\''))
            return false;
        const char quote = *pos++;

        juce::MemoryOutputStream text;
        while (! atEnd() && *pos != quote)
        {
            if (*pos == '<')
                return false;
            if (*pos == '&')
            {
                if (! entity (text))
                    return false;
                continue;
            }
            text.writeByte (*pos++);
        }
        if (atEnd())
            return false;
        ++pos; // closing quote

        out = text.toUTF8();
        return true;
    }

    // Expects pos at the '<' of a start tag. On success it leaves pos just past "/>" or past the
    // matching end tag's '>'.
    std::unique_ptr<juce::XmlElement> element (int depth)
    {
        if (depth > maxDepth || ++elements > maxElements || atEnd() || *pos != '<')
            return nullptr;
        ++pos;

        juce::String tag;
        if (! name (tag))
            return nullptr;

        auto node = std::make_unique<juce::XmlElement> (tag);

        for (;;)
        {
            // Shows whether whitespace was skipped: in '<a b="1"c="2">' nothing separates c from
            // the previous value, so the tag fails, as does "<ab=...>" at the '='.
            const auto* beforeSpace = pos;
            skipWhitespace();
            if (atEnd())
                return nullptr;

            if (startsWith ("/>"))
            {
                pos += 2;
                return node;
            }
            if (*pos == '>')
            {
                ++pos;
                break;
            }

            // Attributes are separated from the tag name and from each other by whitespace.
            juce::String attribute, value;
            if (pos == beforeSpace || ! name (attribute))
                return nullptr;
            skipWhitespace();
            if (atEnd() || *pos != '=')
                return nullptr;
            ++pos;
            skipWhitespace();
            // A repeated name, as in '<a x="1" x="2">', fails instead of letting the second value
            // replace the first.
            if (! attributeValue (value) || node->hasAttribute (attribute))
                return nullptr;
            node->setAttribute (juce::Identifier (attribute), value);
        }

        // Content: character data, comments and child elements, up to the matching end tag.
        for (;;)
        {
            if (atEnd())
                return nullptr;

            if (startsWith ("</"))
            {
                pos += 2;
                juce::String closing;
                // Only the same name closes: "<a></b>" fails. Whitespace is allowed before the
                // '>', but "</ a>" fails because ' ' starts no name.
                if (! name (closing) || closing != tag)
                    return nullptr;
                skipWhitespace();
                if (atEnd() || *pos != '>')
                    return nullptr;
                ++pos;
                return node;
            }

            if (startsWith ("<!--"))
            {
                pos += 4;
                if (! skipPast ("-->"))
                    return nullptr;
                continue;
            }

            if (*pos == '<')
            {
                auto child = element (depth + 1);
                if (child == nullptr)
                    return nullptr;
                // addChildElement takes ownership, so the child is deleted together with node.
                node->addChildElement (child.release());
                continue;
            }

            // Character data carries nothing in a state, but must itself be well formed.
            if (*pos == '&')
            {
                // Entities in text are checked and then dropped: the returned elements never hold
                // character data.
                juce::MemoryOutputStream ignored;
                if (! entity (ignored))
                    return nullptr;
                continue;
            }
            if (*pos == '>')
                return nullptr;
            // Any other byte, non-ASCII ones included, is passed over one at a time.
            ++pos;
        }
    }

    const char* pos;
    const char* const end;
    // Shared by every level of element's recursion, so maxElements limits the whole document, not
    // one parent's children.
    int elements = 0;
};
} // namespace

namespace StateXml
{
std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes)
{
    // isValidString takes an int length, so the checked length is clamped to int's range.
    if (utf8 == nullptr
        || ! juce::CharPointer_UTF8::isValidString (utf8, (int) juce::jmin (numBytes, (size_t) std::numeric_limits<int>::max())))
        return nullptr;

    // A zero byte ends the text, as in the framework's own reader.
    numBytes = (size_t) (std::find (utf8, utf8 + numBytes, '\0') - utf8);
    // Names and values were copied into juce::Strings, so the returned tree does not point into
    // utf8.
    return Reader (utf8, numBytes).document();
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.toRawUTF8();
    const char* begin = utf8;
    const char* end = utf8 + std::strlen (utf8);

    const auto isBlank = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    // Blanks are trimmed at both ends and the sign is taken here. The following check then refuses
    // anything but a digit or '.', so "--1", "+-1" and "-inf" all fail.
    while (begin < end && isBlank (*begin))
        ++begin;
    while (end > begin && isBlank (end[-1]))
        --end;

    bool negative = false;
    if (begin < end && (*begin == '+' || *begin == '-'))
        negative = *begin++ == '-';

    // std::from_chars ignores the locale, but also reads "inf", "nan" and a second sign:
    // a number starts with a digit or a point.
    if (begin == end || ! ((*begin >= '0' && *begin <= '9') || *begin == '.'))
        return std::nullopt;

    double value = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, value, std::chars_format::general);
    // stop != end refuses trailing text such as "1.5x". A magnitude such as "1e400" comes back
    // from std::from_chars as errc::result_out_of_range and gives nothing.
    if (error != std::errc() || stop != end || ! std::isfinite (value))
        return std::nullopt;

    // Example: " -1.5e2 " becomes "1.5e2", that is 150, and the result is -150. "-0" gives -0.0.
    return negative ? -value : value;
}
} // namespace StateXml

#include "processor/SafeXml.h"

#include <cstring>
#include <limits>

namespace
{
constexpr uint32_t xmlBlockMagic = 0x21324356;   // "VC2!" read little-endian

/** Where the text after a leading XML declaration starts (0 when it has none). */
int endOfXmlDeclaration (const juce::String& text)
{
    const int start = text.indexOfChar ('<');
    if (start < 0 || ! text.substring (start, start + 5).equalsIgnoreCase ("<?xml"))
        return 0;

    const int close = text.indexOf (start, "?>");
    return close < 0 ? text.length() : close + 2;
}

bool holdsRefusedConstruct (const juce::String& text)
{
    return text.indexOf (endOfXmlDeclaration (text), "<?") >= 0
        || text.containsIgnoreCase ("<!DOCTYPE")
        || text.containsIgnoreCase ("<!ENTITY");
}

/** The framework's reader and ValueTree::fromXml recurse once per level (and the latter slows down
    with the square of the depth), so a damaged or hostile file nested thousands deep overflows the
    stack of whatever thread loads it. This counts the depth in one pass without recursing, over
    the raw bytes: only '<', '/', '>' and quotes matter, and none of them occurs inside a UTF-8
    sequence. Comments and CDATA sections are skipped, quoted attribute values are passed over. */
bool nestsDeeperThan (const char* text, size_t numBytes, int limit)
{
    const auto startsWith = [&] (size_t i, const char* what)
    {
        const auto length = std::strlen (what);
        return numBytes - i >= length && std::memcmp (text + i, what, length) == 0;
    };

    const auto skipPast = [&] (size_t i, const char* what) -> size_t
    {
        const auto length = std::strlen (what);
        for (; i + length <= numBytes; ++i)
            if (std::memcmp (text + i, what, length) == 0)
                return i + length;
        return numBytes;
    };

    int depth = 0;

    for (size_t i = 0; i < numBytes; ++i)
    {
        if (text[i] != '<')
            continue;

        if (startsWith (i, "<!--"))      { i = skipPast (i + 4, "-->") - 1; continue; }
        if (startsWith (i, "<![CDATA[")) { i = skipPast (i + 9, "]]>") - 1; continue; }
        if (startsWith (i, "<?") || startsWith (i, "<!")) { i = skipPast (i + 2, ">") - 1; continue; }

        const bool closing = i + 1 < numBytes && text[i + 1] == '/';
        bool selfClosing = false;
        char quote = 0;
        size_t j = i + 1;

        for (; j < numBytes; ++j)
        {
            const char c = text[j];
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                selfClosing = text[j - 1] == '/';
                break;
            }
        }

        if (closing)
            depth = juce::jmax (0, depth - 1);
        else if (! selfClosing && ++depth > limit)
            return true;

        i = j;
    }

    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseStoredXml (const void* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto* bytes = static_cast<const char*> (utf8);
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes) || nestsDeeperThan (bytes, numBytes, maxStoredXmlDepth))
        return {};

    auto text = juce::String::fromUTF8 (bytes, (int) numBytes);
    if (text[0] == 0xfeff)   // a byte order mark left by a text editor
        text = text.substring (1);

    if (text.isEmpty() || holdsRefusedConstruct (text))
        return {};

    // Parsed from text, so there is no file that external references could be resolved against.
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseStoredXmlFile (const juce::File& file)
{
    juce::MemoryBlock contents;
    if (! file.existsAsFile() || ! file.loadFileAsData (contents))
        return {};

    return parseStoredXml (contents.getData(), contents.getSize());
}

std::unique_ptr<juce::XmlElement> readStoredXmlBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    return parseStoredXml (static_cast<const char*> (data) + 8, (size_t) juce::jmin (sizeInBytes - 8, length));
}

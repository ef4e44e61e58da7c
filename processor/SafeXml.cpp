#include "processor/SafeXml.h"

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
} // namespace

std::unique_ptr<juce::XmlElement> parseStoredXml (const void* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto* bytes = static_cast<const char*> (utf8);
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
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

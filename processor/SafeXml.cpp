#include "processor/SafeXml.h"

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

std::unique_ptr<juce::XmlElement> parseStoredXml (const juce::String& text)
{
    if (text.isEmpty() || holdsRefusedConstruct (text))
        return {};

    // Parsed from text, so there is no file that external references could be resolved against.
    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> readStoredXmlBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlBlockMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    return parseStoredXml (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length)));
}

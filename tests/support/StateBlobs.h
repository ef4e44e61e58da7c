#pragma once

// State blobs as a host hands them over (the framework's binary XML block), for the state tests.

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <utility>

namespace ferrin::testing
{

/** Text in the binary block as the framework writes it, whatever the text is. */
inline juce::MemoryBlock rawStateBlob (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out << text;
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** An XML text in the binary block, written by the framework. */
inline juce::MemoryBlock stateBlob (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

/** "PARAM" children, one per (id, value) pair; the values as juce::String writes them. */
template <typename Pairs>
juce::String paramsXml (const Pairs& params)
{
    juce::String text;
    for (const auto& [id, value] : params)
        text << "<PARAM id=\"" << juce::String (id) << "\" value=\"" << juce::String (value) << "\"/>";
    return text;
}

inline juce::String paramsXml (std::initializer_list<std::pair<const char*, const char*>> params)
{
    return paramsXml<std::initializer_list<std::pair<const char*, const char*>>> (params);
}

} // namespace ferrin::testing

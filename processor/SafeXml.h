#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading XML that comes from outside (host project states, preset files). The framework's
// reader hangs or recurses without limit on two constructs that none of our own files ever
// contain, so documents holding them are refused before it sees them:
// - a processing instruction after the XML declaration (followed by text inside an element,
//   the reader loops forever);
// - a document type declaration (its entities expand recursively, and may name other files);
// - elements nested deeper than maxStoredXmlDepth (the reader recurses once per level, so a deep
//   enough file overflows the loading thread's stack).

/** Far above anything we write (a state or preset nests two levels), far below what overflows a
    small stack in the framework's reader. */
inline constexpr int maxStoredXmlDepth = 64;

/** The document element of UTF-8 text, or null when the bytes are no valid UTF-8 (the
    framework's strings misbehave on broken sequences), no XML, or hold a refused construct. */
std::unique_ptr<juce::XmlElement> parseStoredXml (const void* utf8, size_t numBytes);

/** The same for a file's contents; null for a missing or unreadable file. */
std::unique_ptr<juce::XmlElement> parseStoredXmlFile (const juce::File& file);

/** The XML inside the framework's binary state block ("VC2!", 32-bit length, text): the same
    checks as juce::AudioProcessor::getXmlFromBinary, with the text read by parseStoredXml. */
std::unique_ptr<juce::XmlElement> readStoredXmlBlock (const void* data, int sizeInBytes);

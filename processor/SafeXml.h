#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading XML that comes from outside (host project states, preset files). The framework's
// reader hangs or recurses without limit on two constructs that none of our own files ever
// contain, so documents holding them are refused before it sees them:
// - a processing instruction after the XML declaration (followed by text inside an element,
//   the reader loops forever);
// - a document type declaration (its entities expand recursively, and may name other files).

/** The document element of text, or null when the text is no XML or holds a refused construct. */
std::unique_ptr<juce::XmlElement> parseStoredXml (const juce::String& text);

/** The XML inside the framework's binary state block ("VC2!", 32-bit length, text): the same
    checks as juce::AudioProcessor::getXmlFromBinary, with the text read by parseStoredXml. */
std::unique_ptr<juce::XmlElement> readStoredXmlBlock (const void* data, int sizeInBytes);

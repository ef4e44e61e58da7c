#include "processor/UserPresetFiles.h"

namespace
{
const char* const presetFileExtension = ".vekp";

float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue())));
}

bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || c == 0x7f;
}
} // namespace

juce::String legalPresetName (const juce::String& typedName)
{
    juce::String withoutControls;
    for (auto p = typedName.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! isControlCharacter (c))
            withoutControls += juce::String::charToString (c);
    }

    // Trimmed again after the removal: "Lead :" must not become a name that ends in a space,
    // which Windows strips from file names and the preset box would then never match.
    return juce::File::createLegalFileName (withoutControls.trim()).trim();
}

std::unique_ptr<juce::XmlElement> createPresetElement (const PresetManager& manager)
{
    auto element = std::make_unique<juce::XmlElement> (presetFileRootTag);
    element->setAttribute ("product", presetFileProductName);

    if (manager.parameters != nullptr)
        for (auto* p : manager.parameters->processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (! manager.isKept (ranged->getParameterID()))
                {
                    auto* child = element->createNewChildElement ("P");
                    child->setAttribute ("id", ranged->getParameterID());
                    child->setAttribute ("v", (double) plainValueOf (*ranged));
                }

    if (manager.onSave)
        manager.onSave (*element);

    return element;
}

bool saveUserPreset (PresetManager& manager, const juce::String& typedName)
{
    const auto name = legalPresetName (typedName);
    if (name.isEmpty())
        return false;

    // Joined by hand: getChildFile would take a name that starts with "~" as a home folder
    // and write outside the presets folder.
    const auto folder = presetsFolder();
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + name + presetFileExtension);
    if (file.getParentDirectory() != folder)
        return false;

    const auto element = createPresetElement (manager);

    // writeTo goes through a temporary file, so a failed write leaves an older preset intact.
    if (! element->writeTo (file))
        return false;

    manager.setCurrentPresetName (name);
    return true;
}

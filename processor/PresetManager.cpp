#include "processor/PresetManager.h"

#include "common/UserFolders.h"
#include "processor/ParameterLayout.h"
#include "processor/SafeXml.h"
#include "processor/StateConversion.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace
{
const char* const presetRootTag = "VEKPRESET";
const char* const presetValueTag = "P";
const char* const presetFileExtension = ".vekp";

/** The normalised value a plain value is set as: snapped to the range, and inside it. */
float normalisedForPlain (const juce::RangedAudioParameter& parameter, float plainValue)
{
    const auto& range = parameter.getNormalisableRange();
    return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (range.snapToLegalValue (plainValue)));
}
} // namespace

void setParameterNotifyingHost (juce::RangedAudioParameter& parameter, float plainValue)
{
    // A preset file can carry any text; NaN would reach the audio path through the parameter.
    if (std::isnan (plainValue))
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedForPlain (parameter, plainValue));
    parameter.endChangeGesture();
}

// The path is returned even when a folder could not be created, so a caller that needs it on disk
// has to check, as openWithSystemHandler does.
juce::File presetsFolder()
{
    const auto productFolder = vek::userDocumentsFolder().getChildFile ("KORVAL").getChildFile ("VEK-FERRIN");
    productFolder.createDirectory();

    const auto presets = productFolder.getChildFile ("Presets");
    presets.createDirectory();
    return presets;
}

juce::Array<juce::File> listUserPresets()
{
    // The extension is matched ignoring case on every platform, as users expect from Windows.
    juce::Array<juce::File> files;
    for (const auto& file : presetsFolder().findChildFiles (juce::File::findFiles, false, "*"))
        if (file.hasFileExtension (presetFileExtension))
            files.add (file);

    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        // Names that differ only in case tie in the first comparison. The case-sensitive one then
        // gives them a fixed order, which std::sort does not promise for equal elements.
        const auto order = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return order != 0 ? order < 0 : a.getFullPathName() < b.getFullPathName();
    });

    return files;
}

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree,
                              std::vector<FactoryPreset> factoryList)
    : parameters (&parameterTree), factoryPresets (std::move (factoryList))
{
}

PresetManager::~PresetManager() = default;

juce::String PresetManager::getFactoryPresetName (int index) const
{
    if (index < 0 || index >= getNumFactoryPresets())
        return {};

    return factoryPresets[(size_t) index].name;
}

bool PresetManager::isKept (const juce::String& parameterId) const
{
    for (const auto& kept : keptIds)
        if (kept == parameterId)
            return true;

    return false;
}

namespace
{
/** What a factory preset gives every parameter it touches: its own value where it names the
    parameter (the last pair wins), else the default, except on the keep-list. */
struct PresetTargets
{
    PresetTargets (const PresetManager& manager, const FactoryPreset& preset)
        : owner (manager)
    {
        for (const auto& [id, value] : preset.values)
            values[id] = value;
    }

    /** False when the preset leaves the parameter alone. */
    bool find (const juce::RangedAudioParameter& parameter, float& plain) const
    {
        const auto& id = parameter.getParameterID();

        if (const auto found = values.find (id); found != values.end())
        {
            plain = found->second;
            return true;
        }

        if (owner.isKept (id))
            return false;

        plain = defaultPlainValue (parameter);
        return true;
    }

    const PresetManager& owner;
    std::unordered_map<juce::String, float> values;
};
} // namespace

void PresetManager::applyFactoryPreset (int index)
{
    if (index < 0 || index >= getNumFactoryPresets() || parameters == nullptr)
        return;

    const auto& preset = factoryPresets[(size_t) index];
    const PresetTargets targets (*this, preset);

    {
        // Each parameter is set once, straight to its final value, and every parameter outside
        // the keep-list is set, changed or not, so the host records the whole preset. Going
        // through the defaults first would hand the host (and any block that starts meanwhile)
        // a setting that belongs to no preset.
        const ParameterBatch::Scope batch (parameterBatch);

        for (auto* p : parameters->processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (float plain = 0.0f; targets.find (*ranged, plain))
                    setParameterNotifyingHost (*ranged, plain);

        setCurrentPresetName (preset.name);
    }

    if (onPresetApplied)
        onPresetApplied();
}

bool PresetManager::isFactoryPresetInPlace (int index) const
{
    if (index < 0 || index >= getNumFactoryPresets() || parameters == nullptr)
        return false;

    const PresetTargets targets (*this, factoryPresets[(size_t) index]);

    for (auto* p : parameters->processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (float plain = 0.0f; targets.find (*ranged, plain))
            {
                // The value the parameter ends up with when set to the preset's.
                const auto held = ranged->convertTo0to1 (ranged->convertFrom0to1 (normalisedForPlain (*ranged, plain)));

                if (! (std::abs (ranged->getValue() - held) <= 1.0e-6f))
                    return false;
            }

    return true;
}

// Names must match exactly and the first match wins, so a user file named like a factory preset
// resolves to the factory entry. With 10 factory presets the second user file has index 11.
int PresetManager::findCurrentPresetIndex (const juce::Array<juce::File>& userFiles) const
{
    const int numFactory = getNumFactoryPresets();
    const auto currentName = getCurrentPresetName();

    for (int i = 0; i < numFactory; ++i)
        if (factoryPresets[(size_t) i].name == currentName)
            return i;

    for (int j = 0; j < userFiles.size(); ++j)
        if (userFiles.getReference (j).getFileNameWithoutExtension() == currentName)
            return numFactory + j;

    return -1;
}

void PresetManager::stepPreset (int delta)
{
    const auto userFiles = listUserPresets();
    const int numFactory = getNumFactoryPresets();
    const int total = numFactory + userFiles.size();

    if (total == 0)
        return;

    const int current = findCurrentPresetIndex (userFiles);

    // An unknown current name starts over at "Default" in either direction.
    const int s = current < 0 ? 0 : current + delta;
    // In C++ the remainder keeps the sign of s, hence the added total: with 12 entries, stepping
    // back from 0 gives s = -1 and (12 - 1) % 12 = 11, the last entry, and stepping on from 11
    // gives 0.
    const int target = (total + s % total) % total;

    if (target < numFactory)
        applyFactoryPreset (target);
    else
        loadPresetFile (userFiles.getReference (target - numFactory));
}

bool PresetManager::loadPresetFile (const juce::File& file)
{
    if (parameters == nullptr)
        return false;

    auto root = parseStoredXmlFile (file);

    // Tags are accepted in any letter case, as older versions wrote them.
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (presetRootTag))
        return false;

    {
        // The audio thread plays the file's setting once it is whole (converted included).
        const ParameterBatch::Scope batch (parameterBatch);

        for (auto* child : root->getChildIterator())
        {
            if (! child->getTagName().equalsIgnoreCase (presetValueTag))
                continue;

            const auto id = child->getStringAttribute ("id");
            auto* parameter = parameters->getParameter (id);

            if (parameter == nullptr || isKept (parameter->getParameterID()))
                continue;

            // A stored NaN leaves the parameter as it is; infinities clamp to the range.
            setParameterNotifyingHost (*parameter, toFloatSaturating (parseStoredNumber (child->getStringAttribute ("v"))));
        }

        if (onLoad)
            onLoad (*root);

        setCurrentPresetName (file.getFileNameWithoutExtension());
    }

    if (onPresetApplied)
        onPresetApplied();

    return true;
}

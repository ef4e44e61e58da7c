#include "processor/FerrinProcessor.h"

#include "processor/SafeXml.h"
#include "processor/StateConversion.h"

#include <cmath>
#include <limits>
#include <unordered_set>

// The state a host keeps in its project: the parameter tree as XML in the framework's binary
// block, with the preset name, the version, the layout format and the user's instance name.

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier presetProperty ("preset");
const juce::Identifier versionProperty ("version");
const juce::Identifier formatProperty ("format");
const juce::Identifier instanceNameProperty ("iname");
/** The plain value a parameter ends up with when it is given this one: snapped, in its range, and
    one that its normalised value maps back to exactly. */
float heldPlainValue (const juce::RangedAudioParameter& parameter, float plain)
{
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (plain));
}
} // namespace

void FerrinProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The tree is copied under its own lock; the preset name and the instance name are read
    // under theirs (a host may save from another thread while the editor changes them).
    auto state = parameters.copyState();

    state.setProperty (presetProperty, presetManager.getCurrentPresetName(), nullptr);
    state.setProperty (versionProperty, ferrinVersionString, nullptr);
    state.setProperty (formatProperty, ferrinStateFormat, nullptr);
    state.setProperty (instanceNameProperty, getInstanceName(), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

juce::ValueTree FerrinProcessor::readStateBlob (const void* data, int sizeInBytes) const
{
    const auto xml = readStoredXmlBlock (data, sizeInBytes);

    // Compared ignoring case; hasTagName would also accept that but asserts on it.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (ferrinStateType))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);

    // The live tree keeps its own spelling of the type whatever the blob had.
    if (tree.isValid() && tree.getType() != parameters.state.getType())
    {
        juce::ValueTree renamed (parameters.state.getType());
        renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
        tree = renamed;
    }

    return tree;
}

void FerrinProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = readStateBlob (data, sizeInBytes);

    if (! tree.isValid())
        return;

    // The tree is still our own here: convert and complete it before anyone sees it.
    if (isLegacyState (tree))
        migrateLegacyState (tree);

    completeStateWithDefaults (tree);

    presetManager.setCurrentPresetName (tree.getProperty (presetProperty, "Default").toString());

    {
        const juce::ScopedLock lock (nameLock);
        instanceName = tree.getProperty (instanceNameProperty, juce::String()).toString();
    }

    {
        const ScopedSnapshotWrite ownWrites (*this);
        const ParameterBatch::Scope batch (&parameterBatch);
        parameters.replaceState (tree);
    }

    clearHistory();

    // A VST3 host asks for the program next, to set its display from the state.
    const int named = presetManager.findCurrentPresetIndex ({});
    const juce::ScopedLock lock (historyLock);
    settingsAtStateLoad = captureParameterSnapshot();
    programOfStateLoad = juce::isPositiveAndBelow (named, presetManager.getNumFactoryPresets()) ? named : 0;
}

void FerrinProcessor::completeStateWithDefaults (juce::ValueTree& tree) const
{
    std::unordered_set<juce::String> present;

    for (auto child : tree)
    {
        const auto id = child.getProperty (idProperty).toString();

        if (child.hasType (paramType))
            present.insert (id);

        // The parameter tree takes a value from any child whose id names a parameter, not only
        // from "PARAM" ones, so each such value is read here, by our own rules, and handed on as
        // a number: a stored "nan" would reach the audio path as it is, a number beyond the float
        // range cannot even be converted, and a very long exponent overflows the framework's
        // reader. Each value is stored as the plain value the parameter will hold (a switch's
        // "0.48" as 0), so that the live tree says what the instance uses.
        if (auto* parameter = parameters.getParameter (id))
            if (const auto* value = child.getPropertyPointer (valueProperty))
            {
                constexpr double largest = std::numeric_limits<float>::max();
                auto number = value->isString() ? parseStoredNumber (value->toString()) : (double) *value;

                if (std::isnan (number))
                    number = defaultPlainValue (*parameter);
                else
                    number = juce::jlimit (-largest, largest, number);

                child.setProperty (valueProperty, heldPlainValue (*parameter, (float) number), nullptr);
            }
    }

    // A state that lists only some parameters brings the others back at their defaults, not at
    // whatever this instance held before.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || present.count (ranged->getParameterID()) != 0)
            continue;

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, ranged->getParameterID(), nullptr);
        child.setProperty (valueProperty, defaultPlainValue (*ranged), nullptr);
        tree.appendChild (child, nullptr);
    }
}

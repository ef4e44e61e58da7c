#pragma once

#include "processor/FactoryPresets.h"
#include "processor/ParameterBatch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Sets one parameter from a plain value as one change gesture: begin, set the normalised value
    of the snapped plain value, end. The host and the undo grouping see it as a user edit. */
void setParameterNotifyingHost (juce::RangedAudioParameter& parameter, float plainValue);

/** The user's preset folder, Documents/KORVAL/VEK-FERRIN/Presets; created when missing. */
juce::File presetsFolder();

/** The "*.vekp" files directly inside the presets folder, sorted by name ignoring case. */
juce::Array<juce::File> listUserPresets();

/** The processor's presets: factory list, keep-list, current preset name and the preset-file
    hooks. Fields are public because the processor fills the keep-list and hooks in its
    constructor and the state code restores the current name. */
class PresetManager
{
public:
    PresetManager (juce::AudioProcessorValueTreeState& parameterTree,
                   std::vector<FactoryPreset> factoryList);
    ~PresetManager();

    /** Resets every parameter outside the keep-list to its default, then sets the preset's
        pairs; the name becomes the preset's. An index out of range changes nothing. */
    void applyFactoryPreset (int index);

    /** True when every parameter holds what applying factory preset index would give it. */
    bool isFactoryPresetInPlace (int index) const;

    /** True when no preset may change this parameter. */
    bool isKept (const juce::String& parameterId) const;

    /** Loads the previous (-1) or next (+1) entry of factory presets followed by user files. */
    void stepPreset (int delta);

    /** Index of the current name in factory presets followed by userFiles; -1 when absent. */
    int findCurrentPresetIndex (const juce::Array<juce::File>& userFiles) const;

    juce::String getCurrentPresetName() const
    {
        const juce::ScopedLock lock (nameGuard());
        return currentPresetName;
    }

    /** Replaces the current preset name under the name lock. */
    void setCurrentPresetName (const juce::String& name)
    {
        const juce::ScopedLock lock (nameGuard());
        currentPresetName = name;
    }

    /** Applies a preset file; false (and nothing changed) when it is no preset file. Parameters
        the file does not list keep their values. */
    bool loadPresetFile (const juce::File& file);

    /** Shows a menu and later calls the last argument with the chosen id (0 when dismissed). */
    using MenuShower = std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&,
                                           std::function<void (int)>)>;

    /** Opens the preset menu attached to target through `show` (the editor's own menu opener, which
        draws it in target's look); onChanged runs after a preset was applied, loaded or saved from it. */
    void showPresetMenu (juce::Component* target, std::function<void()> onChanged, const MenuShower& show);

    int getNumFactoryPresets() const { return (int) factoryPresets.size(); }

    /** Name of factory preset index; empty out of range. */
    juce::String getFactoryPresetName (int index) const;

    juce::StringArray keptIds;
    std::function<void (juce::XmlElement&)> onSave;
    std::function<void (const juce::XmlElement&)> onLoad;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::vector<FactoryPreset> factoryPresets;
    juce::String currentPresetName { "Default" };

    /** Guards currentPresetName. The processor points it at the lock of its history, because a
        host may save or restore the state off the message thread while the editor reads it. */
    const juce::CriticalSection* currentNameLock = nullptr;

    /** Held while a preset is written, so that the audio thread plays it only once it is whole. */
    ParameterBatch* parameterBatch = nullptr;

    /** Runs after a factory preset was applied or a preset file loaded. */
    std::function<void()> onPresetApplied;

private:
    const juce::CriticalSection& nameGuard() const { return currentNameLock != nullptr ? *currentNameLock : ownNameLock; }
    juce::CriticalSection ownNameLock;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

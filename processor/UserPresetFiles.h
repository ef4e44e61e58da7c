#pragma once

#include "processor/PresetManager.h"

#include <memory>

// Writing the user's preset files. Reading, listing and the folder itself live with the preset
// manager; a file's preset name is its file name without the extension.

inline constexpr const char* presetFileRootTag = "VEKPRESET";
inline constexpr const char* presetFileProductName = "VEK-FERRIN";

/** The name a typed preset name is saved under: white space trimmed, characters that file
    systems refuse removed. Empty when nothing usable is left. */
juce::String legalPresetName (const juce::String& typedName);

/** The current settings as a preset element: every parameter outside the keep-list as a "P"
    child with its plain value, in parameter order, stamped by the save hook. */
std::unique_ptr<juce::XmlElement> createPresetElement (const PresetManager& manager);

/** Saves the current settings as the user preset typedName, replacing a file of that name.
    On success the saved name becomes the current preset name. False, with nothing changed,
    when no legal name is left or the file could not be written. */
bool saveUserPreset (PresetManager& manager, const juce::String& typedName);

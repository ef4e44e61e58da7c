#pragma once

#include "processor/PresetManager.h"

#include <functional>
#include <memory>

// The preset box's popup menu: factory presets, the user's files, "Save preset..." with its
// name dialog, and "Open presets folder". Menu and dialog are asynchronous; each result
// carries a copy of what it needs.

namespace presetmenu
{
inline constexpr int firstFactoryItem = 1;
inline constexpr int firstUserItem = 1000;
inline constexpr int lastUserItem = 4999;
inline constexpr int saveItem = 5000;
inline constexpr int openFolderItem = 5001;
} // namespace presetmenu

/** What the menu's result callback holds. The file list is the one the menu showed: ids from
    1000 refer to it, not to a new listing. */
struct PresetMenuState
{
    PresetManager& manager;
    juce::Array<juce::File> userFiles;
    juce::Component::SafePointer<juce::Component> target;
    bool hadTarget = false;
    std::function<void()> onChanged;

    /** How item 5000 opens the name dialog and item 5001 the folder; the defaults show the
        dialog and open the folder with the system's handler. */
    std::function<void (PresetManager&, juce::Component*, std::function<void()>)> openSaveDialog;
    std::function<void (const juce::File&)> openFolder;

    PresetMenuState (PresetManager& presetManager, juce::Array<juce::File> files,
                     juce::Component* targetComponent, std::function<void()> changed);
    ~PresetMenuState();

    /** The menu's result: applies, loads, saves or opens; 0 (dismissed) and unknown ids do
        nothing, and so does any result once the component the menu was attached to is gone. */
    void handlePresetMenuResult (int itemId);
};

/** The menu as the preset box shows it for these user files. */
juce::PopupMenu buildPresetMenu (const PresetManager& manager, const juce::Array<juce::File>& userFiles);

/** What the Save dialog's completion holds. */
struct PresetSaveDialog
{
    PresetManager& manager;
    juce::AlertWindow* window = nullptr;
    juce::Component::SafePointer<juce::Component> target;
    bool hadTarget = false;
    std::function<void()> onChanged;

    /** Result 1 (SAVE) writes the file under the name typed into the window; anything else
        does nothing. */
    void savePresetFile (int dialogResult);

    /** The same with the typed text given. */
    void savePresetFile (int dialogResult, const juce::String& typedName);
};

/** The text the name field starts with: the current name, "My preset" instead of "Default". */
juce::String initialPresetSaveName (const juce::String& currentPresetName);

/** The "Save preset" window, not yet shown: a "name" text field with the initial name and the
    SAVE and CANCEL buttons. Needs a display. */
std::unique_ptr<juce::AlertWindow> createSavePresetWindow (const juce::String& currentPresetName,
                                                           juce::Component* associatedComponent);

/** Shows the Save dialog modally; its result goes to PresetSaveDialog::savePresetFile. */
void showSavePresetDialog (PresetManager& manager, juce::Component* target, std::function<void()> onChanged);

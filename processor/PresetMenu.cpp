/*
 * Builds the preset box's popup menu and carries out what was picked from it, in two asynchronous
 * stages. PresetManager::showPresetMenu lists the user's files once, builds the menu from that
 * list and moves the list into a PresetMenuState that the result callback keeps alive.
 * handlePresetMenuResult maps the item id back to a factory index, a file or a command. Saving
 * opens an AlertWindow whose result goes to a PresetSaveDialog. Both stages hold the manager by
 * reference and check that a given target component still exists before they touch it.
 */
#include "processor/PresetMenu.h"

#include "processor/UserPresetFiles.h"

namespace
{
const char* const defaultPresetName = "Default";
const char* const suggestedNewPresetName = "My preset";

void openWithSystemHandler (const juce::File& folder)
{
    if (folder.getFullPathName().isNotEmpty() && folder.exists())
        folder.startAsProcess();
}
} // namespace

//==============================================================================
PresetMenuState::PresetMenuState (PresetManager& presetManager, juce::Array<juce::File> files,
                                  juce::Component* targetComponent, std::function<void()> changed)
    : manager (presetManager),
      userFiles (std::move (files)),
      target (targetComponent),
      hadTarget (targetComponent != nullptr),
      onChanged (std::move (changed)),
      openSaveDialog (showSavePresetDialog),
      openFolder (openWithSystemHandler)
{
}

PresetMenuState::~PresetMenuState()
{
    onChanged = nullptr;
    userFiles.clear();
}

// hadTarget tells a deleted target from one that was never given, since both leave the SafePointer
// null. A menu opened without a target therefore still acts on its result.
void PresetMenuState::handlePresetMenuResult (int itemId)
{
    using namespace presetmenu;

    // The editor that opened the menu is gone, and with it possibly the processor.
    if (hadTarget && target == nullptr)
        return;

    if (itemId >= firstFactoryItem && itemId < firstUserItem)
    {
        manager.applyFactoryPreset (itemId - firstFactoryItem);
        // onChanged is optional, and calling an empty std::function would throw.
        if (onChanged)
            onChanged();
    }
    else if (itemId >= firstUserItem && itemId <= lastUserItem)
    {
        // Id 1002 is index 2. If the list holds just two files, the manager gets an empty File
        // instead of a read past the end.
        const int index = itemId - firstUserItem;
        manager.loadPresetFile (juce::isPositiveAndBelow (index, userFiles.size()) ? userFiles.getReference (index) : juce::File());

        // Also after a failed load: the box then shows the unchanged name.
        if (onChanged)
            onChanged();
    }
    else if (itemId == saveItem)
    {
        // onChanged is passed on, not called here: nothing is saved until the dialog is answered.
        if (openSaveDialog)
            openSaveDialog (manager, target.getComponent(), onChanged);
    }
    else if (itemId == openFolderItem)
    {
        if (openFolder)
            openFolder (presetsFolder());
    }
}

//==============================================================================
juce::PopupMenu buildPresetMenu (const PresetManager& manager, const juce::Array<juce::File>& userFiles)
{
    using namespace presetmenu;

    // Ticks go by name alone, so a factory preset and a user file of the same name are both
    // ticked.
    const auto current = manager.getCurrentPresetName();
    juce::PopupMenu menu;

    menu.addSectionHeader ("FACTORY");
    for (int i = 0; i < manager.getNumFactoryPresets(); ++i)
    {
        const auto name = manager.getFactoryPresetName (i);
        // Ids from 1000 are read back as user files, so this numbering has room for 999 factory
        // presets.
        menu.addItem (firstFactoryItem + i, name, true, name == current);
    }

    if (! userFiles.isEmpty())
    {
        menu.addSectionHeader ("MY PRESETS");
        for (int j = 0; j < userFiles.size(); ++j)
        {
            const auto name = userFiles.getReference (j).getFileNameWithoutExtension();
            // The 4001st file would get id 5000, which is saveItem, so files past id 4999 are
            // listed but disabled.
            menu.addItem (firstUserItem + j, name, firstUserItem + j <= lastUserItem, name == current);
        }
    }

    menu.addSeparator();
    menu.addItem (saveItem, "Save preset...", true, false);
    menu.addItem (openFolderItem, "Open presets folder", true, false);
    return menu;
}

void PresetManager::showPresetMenu (juce::Component* target, std::function<void()> onChanged, const MenuShower& show)
{
    auto userFiles = listUserPresets();
    // Must come before the next line, which moves userFiles away. Menu and state then share one
    // order, so an id still finds its file if the folder changes meanwhile.
    auto menu = buildPresetMenu (*this, userFiles);
    auto state = std::make_shared<PresetMenuState> (*this, std::move (userFiles), target, std::move (onChanged));

    if (show)
        show (menu, juce::PopupMenu::Options().withTargetComponent (target),
              [state] (int result) { state->handlePresetMenuResult (result); });
}

//==============================================================================
void PresetSaveDialog::savePresetFile (int dialogResult)
{
    if (window == nullptr)
        return;

    // The field name must match the one createSavePresetWindow gives its text editor.
    if (auto* editor = window->getTextEditor ("name"))
        savePresetFile (dialogResult, editor->getText());
}

void PresetSaveDialog::savePresetFile (int dialogResult, const juce::String& typedName)
{
    // A result after the editor is gone may find the processor gone with it.
    if (dialogResult != 1 || (hadTarget && target == nullptr))
        return;

    // A failed save skips onChanged, as the && stops there.
    if (saveUserPreset (manager, typedName) && onChanged)
        onChanged();
}

juce::String initialPresetSaveName (const juce::String& currentPresetName)
{
    // The comparison is case-sensitive: "default" is kept as it is.
    return currentPresetName == defaultPresetName ? juce::String (suggestedNewPresetName) : currentPresetName;
}

std::unique_ptr<juce::AlertWindow> createSavePresetWindow (const juce::String& currentPresetName,
                                                           juce::Component* associatedComponent)
{
    auto window = std::make_unique<juce::AlertWindow> ("Save preset", "Name for your preset:",
                                                       juce::MessageBoxIconType::NoIcon, associatedComponent);

    window->addTextEditor ("name", initialPresetSaveName (currentPresetName), {}, false);
    // savePresetFile tests for this 1; CANCEL's 0 falls through it.
    window->addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

void showSavePresetDialog (PresetManager& manager, juce::Component* target, std::function<void()> onChanged)
{
    // Ownership passes to the modal state through the final true of enterModalState. A unique_ptr
    // kept here would delete the window on return, while it is still showing.
    auto* window = createSavePresetWindow (manager.getCurrentPresetName(), target).release();

    PresetSaveDialog completion { manager, window, target, target != nullptr, std::move (onChanged) };

    // The window deletes itself once dismissed, after this callback has read its text.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([completion] (int result) mutable
                                                                         { completion.savePresetFile (result); }),
                             true);
}

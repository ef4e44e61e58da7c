#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Shows a popup menu and later calls `done` with the chosen item id (0 when dismissed). Every
    menu of the editor goes through one of these, so tests can answer a menu without a window. */
using MenuOpener = std::function<void (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                       std::function<void (int)> done)>;

/** The look a menu is drawn in: that of the component it is attached to (for the editor's menus the
    editor frame's kit look in the current theme), or null for the framework's default. A top-level
    menu window never asks its target for a look of its own, so the menu has to be given it. */
inline juce::LookAndFeel* menuLookAndFeel (const juce::PopupMenu::Options& options)
{
    auto* target = options.getTargetComponent();
    return target != nullptr ? &target->getLookAndFeel() : nullptr;
}

/** The real thing: `showMenuAsync`, in the look of the menu's target (submenus take it from there). */
inline MenuOpener asyncMenuOpener()
{
    return [] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
    {
        // JUCE 7's showMenuAsync is not const; the menu is shown from a copy.
        juce::PopupMenu shown (menu);
        shown.setLookAndFeel (menuLookAndFeel (options));
        shown.showMenuAsync (options, std::move (done));
    };
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Shows a popup menu and later calls `done` with the chosen item id (0 when dismissed). Every
    menu of the editor goes through one of these, so tests can answer a menu without a window. */
using MenuOpener = std::function<void (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                       std::function<void (int)> done)>;

/** The real thing: `showMenuAsync`. */
inline MenuOpener asyncMenuOpener()
{
    return [] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
    {
        // JUCE 7's showMenuAsync is not const; the menu is shown from a copy.
        juce::PopupMenu shown (menu);
        shown.showMenuAsync (options, std::move (done));
    };
}

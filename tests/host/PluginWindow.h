#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace hosttest
{

/** A host's plug-in window: a top-level window with a native title bar whose content is the
    plug-in's editor view (not owned), shown at the given place.

    The window goes onto the desktop only once it holds the view at the view's size. Put there at a
    default size and resized just before it is shown, the window reaches openbox at the old size,
    which openbox replaces only some milliseconds after mapping it; JUCE reads the old size in
    between, takes it for a size the window manager imposed and shrinks the view, and a resizable
    plug-in asked to fit into that goes to its minimum size, which the window then keeps. */
class PluginWindow : public juce::DocumentWindow
{
public:
    PluginWindow (juce::Component& view, const juce::String& title, juce::Point<int> topLeft);
    ~PluginWindow() override;
};

/** The sizes of every X window below a top-level window, as "WxH" (the plug-in's own view among them). */
juce::StringArray childWindowSizes (juce::Component& window);

/** True when the view and an X window below the top-level window both have this size. */
bool viewIsAtSize (juce::Component& view, juce::Component& window, int width, int height);

/** Runs the message loop until viewIsAtSize holds or the time is up; returns viewIsAtSize. */
bool waitForViewSize (juce::Component& view, juce::Component& window, int width, int height,
                      int timeoutMilliseconds = 5000);

/** The view's size and the X windows' sizes, for failure messages. */
juce::String describeViewSize (juce::Component& view, juce::Component& window);

} // namespace hosttest

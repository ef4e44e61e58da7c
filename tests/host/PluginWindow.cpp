/*
 * Shows an editor view in a desktop window and checks its size on two sides: the JUCE component's
 * bounds and the X windows that xwininfo lists below the window. The waiting function repeats that
 * check while messages run, and the describing function reports both sides when a test fails.
 */
#include "host/PluginWindow.h"

#include "host/ProcessRunner.h"
#include "host/TestHost.h"

namespace hosttest
{

PluginWindow::PluginWindow (juce::Component& view, const juce::String& title, juce::Point<int> topLeft)
    : juce::DocumentWindow (title, juce::Colours::black, 0, false)
{
    setUsingNativeTitleBar (true);
    setContentNonOwned (&view, true);
    setTopLeftPosition (topLeft);
    addToDesktop();
    setVisible (true);
}

// Detaches the view without deleting it, since it was set as content that the window does not own.
PluginWindow::~PluginWindow() { clearContentComponent(); }

juce::StringArray childWindowSizes (juce::Component& window)
{
    juce::StringArray sizes;
    // A window that is not on the desktop has no peer and so no X window to ask about.
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return sizes;

    const auto id = "0x" + juce::String::toHexString ((juce::pointer_sized_int) peer->getNativeHandle());
    const auto result = runProcess ({ "xwininfo", "-tree", "-id", id }, 20,
                                    juce::File::getSpecialLocation (juce::File::tempDirectory));
    for (const auto& line : juce::StringArray::fromLines (result.output))
    {
        // child lines end in "  WxH+x+y  +X+Y"
        auto tokens = juce::StringArray::fromTokens (line.trim(), " ", "\"");
        tokens.removeEmptyStrings();
        if (tokens.size() >= 2 && tokens[0].startsWith ("0x"))
        {
            // The geometry is the last token but one: "800x600+0+0 +10+40" gives "800x600+0+0",
            // which is cut at the first plus to "800x600".
            const auto geometry = tokens[tokens.size() - 2];
            if (geometry.containsChar ('x') && geometry.containsChar ('+'))
                sizes.add (geometry.upToFirstOccurrenceOf ("+", false, false));
        }
    }
    return sizes;
}

bool viewIsAtSize (juce::Component& view, juce::Component& window, int width, int height)
{
    // The cheap component check comes first, so xwininfo is started only once the view itself has
    // the size.
    return view.getWidth() == width && view.getHeight() == height
           && childWindowSizes (window).contains (juce::String (width) + "x" + juce::String (height));
}

bool waitForViewSize (juce::Component& view, juce::Component& window, int width, int height, int timeoutMilliseconds)
{
    return pumpMessagesUntil ([&] { return viewIsAtSize (view, window, width, height); }, timeoutMilliseconds);
}

juce::String describeViewSize (juce::Component& view, juce::Component& window)
{
    return juce::String (view.getWidth()) + "x" + juce::String (view.getHeight()) + " windows: "
           + childWindowSizes (window).joinIntoString (" ");
}

} // namespace hosttest

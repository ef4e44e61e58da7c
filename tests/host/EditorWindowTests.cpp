// The installed VST3's editor in real windows of our own host (needs an X display with a window
// manager that keeps window sizes; tests/host/with_display.sh provides one).

#include "host/PluginWindow.h"
#include "host/TestHost.h"
#include "support/ScopedTempHome.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>

using namespace hosttest;

namespace
{
/** One instance's editor, opened in a window of its own. */
struct OpenEditor
{
    OpenEditor (TestHost& host, const juce::String& title, int x)
    {
        editor.reset (host.plugin().createEditorIfNeeded());
        if (editor != nullptr)
            window = std::make_unique<PluginWindow> (*editor, title, juce::Point<int> (x, 20));
    }
    ~OpenEditor()
    {
        window.reset();
        editor.reset();
    }
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<PluginWindow> window;
};

bool waitForSize (OpenEditor& open, int width, int height)
{
    return waitForViewSize (*open.editor, *open.window, width, height);
}

juce::String describe (OpenEditor& open) { return describeViewSize (*open.editor, *open.window); }

juce::File windowWidthFile (const ScopedTempHome& home)
{
    return home.documents().getChildFile ("KORVAL/VEK/window_VEK-FERRIN.txt");
}
} // namespace

TEST (HostEditorWindow, OpensResizesThroughTheHostAndReopensForTwoInstances)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run through tests/host/with_display.sh)";

    ScopedTempHome home; // no saved width yet
    auto hostA = TestHost::loadPluginUnderTest();
    auto hostB = TestHost::loadPluginUnderTest();
    ASSERT_NE (hostA, nullptr);
    ASSERT_NE (hostB, nullptr);
    hostA->prepare (48000.0, 512);
    hostB->prepare (48000.0, 512);

    ASSERT_TRUE (hostA->plugin().hasEditor());
    auto a = std::make_unique<OpenEditor> (*hostA, "VEK-FERRIN A", 10);
    auto b = std::make_unique<OpenEditor> (*hostB, "VEK-FERRIN B", 200);
    ASSERT_NE (a->editor, nullptr);
    ASSERT_NE (b->editor, nullptr);

    // The product's editor at its design size (JUCE's generic one would be far smaller).
    EXPECT_TRUE (waitForSize (*a, 1100, 700)) << describe (*a);
    EXPECT_TRUE (waitForSize (*b, 1100, 700)) << describe (*b);
    hostA->processSilence (20);

    // The host resizes A; B stays as it is.
    a->editor->setSize (1650, 1050);
    EXPECT_TRUE (waitForSize (*a, 1650, 1050)) << describe (*a);
    EXPECT_TRUE (waitForSize (*b, 1100, 700)) << describe (*b);

    // Closed right after the resize: the width is written at once.
    a.reset();
    const auto file = windowWidthFile (home);
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    EXPECT_EQ (file.loadFileAsString().trim(), "1650");

    // Reopened at the saved width, then back to the design width through the host.
    a = std::make_unique<OpenEditor> (*hostA, "VEK-FERRIN A", 10);
    EXPECT_TRUE (waitForSize (*a, 1650, 1050)) << describe (*a);
    a->editor->setSize (1100, 700);
    EXPECT_TRUE (waitForSize (*a, 1100, 700)) << describe (*a);
    a.reset();
    EXPECT_EQ (file.loadFileAsString().trim(), "1100");

    // Open and close a few more times while B stays open and audio runs.
    for (int i = 0; i < 10; ++i)
    {
        a = std::make_unique<OpenEditor> (*hostA, "VEK-FERRIN A", 10);
        EXPECT_TRUE (waitForSize (*a, 1100, 700)) << i << " " << describe (*a);
        hostA->processSilence (5);
        hostB->processSilence (5);
        pumpMessages (50);
        a.reset();
    }

    // B's editor survived everything A did, and closes cleanly before its instance goes.
    EXPECT_TRUE (waitForSize (*b, 1100, 700)) << describe (*b);
    b.reset();
    hostA.reset();
    hostB.reset();
}

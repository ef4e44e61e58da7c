// The editor's small buttons under the real X pointer: hover outlines and clicks as a user gets them
// (needs an X display with a window manager; tests/host/with_display.sh provides one).

#include "editor/ActionButton.h"
#include "editor/MenuChip.h"
#include "editor/PillButton.h"
#include "host/ProcessRunner.h"
#include "host/TestHost.h"
#include "kit/Palette.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>

using namespace hosttest;

namespace
{
// Content of the test window: one pill, one action button and one chip at fixed places, painted on
// the palette background so that edge pixels have a known surrounding.
struct WidgetRow : public juce::Component
{
    WidgetRow()
    {
        pill.text = "GRAB";
        chip.text = "BELL";
        for (auto* c : std::initializer_list<juce::Component*> { &pill, &action, &chip })
            addAndMakeVisible (c);
        // The widgets span x 10 to 130, 150 to 178 and 200 to 350, all between y 16 and 44. The
        // gaps and the strip below give the pointer places where it touches none of them.
        pill.setBounds (10, 16, 120, 28);
        action.setBounds (150, 16, 28, 28);
        chip.setBounds (200, 16, 150, 28);
        setSize (380, 60);
    }
    void paint (juce::Graphics& g) override { g.fillAll (vek::currentPalette().background); }

    PillButton pill;
    ActionButton action { {}, ActionButton::copyKind };
    MenuChip chip;
};

struct RowWindow : public juce::DocumentWindow
{
    explicit RowWindow (WidgetRow& row) : juce::DocumentWindow ("VEK-FERRIN widgets", juce::Colours::black, 0, true)
    {
        setUsingNativeTitleBar (true);
        // The row stays owned by the caller, which must keep it alive as long as the window; true
        // sizes the window to the row.
        setContentNonOwned (&row, true);
        setTopLeftPosition (100, 100);
        setVisible (true);
    }
    // Detaches the row without deleting it.
    ~RowWindow() override { clearContentComponent(); }
};

bool xdotool (const juce::StringArray& arguments)
{
    auto all = arguments;
    all.insert (0, "xdotool");
    return runProcess (all, 20, juce::File::getSpecialLocation (juce::File::tempDirectory)).exitCode == 0;
}

void movePointerOnto (juce::Component& c, juce::Point<int> local)
{
    // xdotool works in screen coordinates, so the widget's local point is converted first; --sync
    // makes it wait until the pointer has moved.
    const auto p = c.localPointToGlobal (local);
    ASSERT_TRUE (xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) }));
}

// The widget's own outline pixel at the middle of its left edge, as it paints now.
juce::Colour leftEdge (juce::Component& c, int x)
{
    // The snapshot paints the widget afresh into an image, so the pixel shows its present hover
    // state even when a screen repaint is still pending.
    return c.createComponentSnapshot (c.getLocalBounds()).getPixelAt (x, c.getHeight() / 2);
}

// The pink accent has red 255 and green 79 and passes; the blue one, 0xff4fb8ff, has red 79 and
// fails.
bool looksAccent (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 150; } // 0xffff4fc4 over dark
} // namespace

TEST (EditorWindow, SmallButtonsHoverAndClickUnderTheRealPointer)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run through tests/host/with_display.sh)";

    // A copy, since the accents are shared state that is overwritten next and put back at the end.
    const auto accents = vek::accentColours();
    vek::accentColours().first = juce::Colour (0xffff4fc4);
    vek::accentColours().second = juce::Colour (0xff4fb8ff);
    vek::isLightTheme.store (false);

    WidgetRow row;
    int pillClicks = 0, actionClicks = 0, chipClicks = 0;
    row.pill.onClick = [&] { ++pillClicks; };
    row.action.onClick = [&] { ++actionClicks; };
    row.chip.onClick = [&] { ++chipClicks; };
    auto window = std::make_unique<RowWindow> (row);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return row.isShowing() && row.getPeer() != nullptr; }, 5000));
    // Gives pending window events time to arrive before widget positions are turned into screen
    // points.
    pumpMessages (300);

    const auto border = vek::currentPalette().border;
    // edgeX is the column where the widget's outline is sampled: 1 for the pill, 0 for the others.
    struct Case { juce::Component* widget; int edgeX; int* clicks; const char* name; };
    const Case cases[] = { { &row.pill, 1, &pillClicks, "pill" },
                           { &row.action, 0, &actionClicks, "action" },
                           { &row.chip, 0, &chipClicks, "chip" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (leftEdge (*c.widget, c.edgeX), border) << c.name;
        movePointerOnto (*c.widget, { c.widget->getWidth() / 2, 4 });
        // The pointer move arrives as an X event, so the message loop has to run before the hover
        // state changes.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return c.widget->isMouseOver (false); }, 3000)) << c.name;
        EXPECT_TRUE (looksAccent (leftEdge (*c.widget, c.edgeX))) << c.name << " " << leftEdge (*c.widget, c.edgeX).toString();

        ASSERT_TRUE (xdotool ({ "click", "1" }));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return *c.clicks == 1; }, 3000)) << c.name;
    }

    // A disabled action button shows no hover outline and ignores the click; a disabled chip is
    // drawn without hover but still reports the click to its owner.
    row.action.enabled = false;
    row.chip.enabled = false;
    for (const auto& c : { cases[1], cases[2] })
    {
        movePointerOnto (*c.widget, { c.widget->getWidth() / 2, 4 });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return c.widget->isMouseOver (false); }, 3000)) << c.name;
        EXPECT_FALSE (looksAccent (leftEdge (*c.widget, c.edgeX))) << c.name;
        ASSERT_TRUE (xdotool ({ "click", "1" }));
        // An ignored click leaves nothing to wait for, hence a fixed time.
        pumpMessages (300);
    }
    // One click from the first loop; the chip adds a second while disabled.
    EXPECT_EQ (actionClicks, 1);
    EXPECT_EQ (chipClicks, 2);

    // Leaving takes the outline away again.
    movePointerOnto (row, { 190, 55 });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! row.pill.isMouseOver (false); }, 3000));
    EXPECT_EQ (leftEdge (row.pill, 1), border);

    // Closes the window while the row still exists and before the accents change back.
    window.reset();
    vek::accentColours() = accents;
}

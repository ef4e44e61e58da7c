/*
 * Tests the resizable editor frame: its size limits, the scaling of its fixed-size content, the
 * width and theme it reads from files on opening, and the delayed saving of a new width. A small
 * test editor drives the timer callback by hand, so time passes only as far as a test says. Files
 * have to be written before an editor is built, because reading happens as it opens, and many
 * tests close the editor in an inner scope to see what closing leaves on disk. As a plug-in the
 * frame keeps its aspect ratio and limits; in a standalone window it accepts any size and centres
 * the content.
 */
#include "KitTestSupport.h"

#include "kit/ScaledEditor.h"
#include "kit/SharedGfx.h"
#include "kit/ThemeFile.h"

namespace
{
using vek::vek_default::ScaledEditor;

// A product editor on the kit frame, the way a real one uses it.
class TestEditor : public ScaledEditor
{
public:
    explicit TestEditor (juce::AudioProcessor& p) : ScaledEditor (p)
    {
        // The content gets its design size before it is handed over. setContent() then gives the
        // editor its own first size and starts the timer.
        content.setSize (1100, 700);
        setContent (&content);
    }

    ~TestEditor() override
    {
        // The order matters. Stopping the timer first means no callback reaches a half-destroyed
        // editor, the pending width is saved while the editor still has its size, and the content
        // is detached before it is destroyed as a member.
        stopTimer();
        savePendingWidth();
        removeChildComponent (&content);
    }

    // Counts how often the frame passes a timer callback on to the editor.
    void tick() override { ++ticks; }

    // Calls the callback directly, so no message loop or waiting is needed. At the 33 ms interval,
    // 30 of these stand for about one second.
    void runTicks (int count)
    {
        for (int i = 0; i < count; ++i)
            timerCallback();
    }

    juce::Component content;
    int ticks = 0;
};

class KitScaledEditor : public ::testing::Test
{
protected:
    // The name has to match the product name the test processor reports;
    // windowSizeFileIsNamedAfterTheProduct checks that it does.
    juce::File widthFile() const { return vek::vek_default::windowSizeFile ("KITTEST"); }

    kittest::ScopedTempHome home;
    kittest::ScopedLookState keep;
    kittest::TestProcessor processor;
};

TEST_F (KitScaledEditor, windowSizeFileIsNamedAfterTheProduct)
{
    EXPECT_EQ (vek::vek_default::windowSizeFile ("VEK-FERRIN"),
               vek::kitSettingsFolder().getChildFile ("window_VEK-FERRIN.txt"));

    // A product name can never steer the file out of the settings folder.
    EXPECT_EQ (vek::vek_default::windowSizeFile ("../../x").getParentDirectory(), vek::kitSettingsFolder());

    TestEditor editor (processor);
    EXPECT_EQ (editor.getWindowSizeFile(), widthFile());
}

struct WidthCase
{
    // Raw text of the width file, including any spaces, line ends or rubbish.
    const char* content; // nullptr: no file
    int width;
    int height;
};

class KitScaledEditorWidth : public KitScaledEditor, public ::testing::WithParamInterface<WidthCase>
{
};

TEST_P (KitScaledEditorWidth, restoresAValidStoredWidthElseTheDesignWidth)
{
    const auto c = GetParam();
    if (c.content != nullptr)
    {
        ASSERT_TRUE (widthFile().replaceWithText (c.content));
    }

    {
        // The inner scope closes the editor, so the check below covers both opening and closing.
        TestEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), c.width);
        EXPECT_EQ (editor.getHeight(), c.height);

        // The content always believes it is 1100 x 700, scaled as a whole.
        EXPECT_EQ (editor.content.getBounds(), juce::Rectangle<int> (0, 0, 1100, 700));
        const auto t = editor.content.getTransform();
        EXPECT_NEAR (t.mat00, (float) c.width / 1100.0f, 1.0e-6f);
        EXPECT_NEAR (t.mat11, (float) c.width / 1100.0f, 1.0e-6f);
    }

    // Opening (and closing without a resize) never writes the file.
    if (c.content == nullptr)
        EXPECT_FALSE (widthFile().exists());
    else
        EXPECT_EQ (widthFile().loadFileAsString(), c.content);
}

// Heights are width * 700 / 1100, rounded: 1000 gives 636.36 and so 636, 900 gives 572.7 and so
// 573. Widths just outside the limits, 659 and 1761, fall back to 1100 and are not clamped.
// Trailing text after the digits is ignored. The last row is 2^32 + 900, which would pass as a
// valid 900 if the number were cut to 32 bits.
INSTANTIATE_TEST_SUITE_P (Kit, KitScaledEditorWidth,
                          ::testing::Values (WidthCase { nullptr, 1100, 700 }, WidthCase { "660", 660, 420 },
                                             WidthCase { "1000", 1000, 636 }, WidthCase { "1760", 1760, 1120 },
                                             WidthCase { "1761", 1100, 700 }, WidthCase { "659", 1100, 700 },
                                             WidthCase { "880", 880, 560 }, WidthCase { "900px", 900, 573 },
                                             WidthCase { " 1320\r\n", 1320, 840 }, WidthCase { "garbage", 1100, 700 },
                                             WidthCase { "", 1100, 700 }, WidthCase { "-900", 1100, 700 },
                                             WidthCase { "99999999999999999999999", 1100, 700 },
                                             WidthCase { "4294968196", 1100, 700 }));

TEST_F (KitScaledEditor, keepsTheAspectRatioAndTheSizeLimits)
{
    TestEditor editor (processor);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The limits are 60 and 160 percent of the 1100 x 700 design, so both corners have the
    // design's aspect ratio.
    EXPECT_EQ (constrainer->getMinimumWidth(), 660);
    EXPECT_EQ (constrainer->getMinimumHeight(), 420);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1760);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1120);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1100.0 / 700.0, 1.0e-12);
    EXPECT_TRUE (editor.isResizable());

    struct Request
    {
        int w, h;
    };
    for (const auto r : { Request { 2400, 1800 }, Request { 300, 300 }, Request { 1320, 900 }, Request { 700, 1100 },
                          Request { 1760, 1120 } })
    {
        editor.setBoundsConstrained ({ 0, 0, r.w, r.h });
        EXPECT_GE (editor.getWidth(), 660) << r.w << " x " << r.h;
        EXPECT_LE (editor.getWidth(), 1760) << r.w << " x " << r.h;
        EXPECT_GE (editor.getHeight(), 420) << r.w << " x " << r.h;
        EXPECT_LE (editor.getHeight(), 1120) << r.w << " x " << r.h;
        // Sizes are whole pixels, so the ratio cannot be exact. Half a pixel of height at the
        // minimum of 420 shifts it by about 0.0019, which 0.003 allows.
        EXPECT_NEAR ((double) editor.getWidth() / editor.getHeight(), 1100.0 / 700.0, 0.003) << r.w << " x " << r.h;
    }

    editor.setBoundsConstrained ({ 0, 0, 2400, 1800 });
    EXPECT_EQ (editor.getBounds().getWidth(), 1760);
    editor.setBoundsConstrained ({ 0, 0, 300, 300 });
    EXPECT_EQ (editor.getBounds().getWidth(), 660);
}

TEST_F (KitScaledEditor, savesTheWidthThirtyTicksAfterTheLastResize)
{
    TestEditor editor (processor);
    editor.setSize (1320, 840);
    editor.runTicks (20);
    // A second resize restarts the countdown.
    editor.setSize (1210, 770);
    // Had the second resize not restarted the count, the save would have come at the 10th of these
    // 29 ticks, as 20 had already passed.
    editor.runTicks (29);
    EXPECT_FALSE (widthFile().exists());
    editor.runTicks (1);
    EXPECT_EQ (widthFile().loadFileAsString(), "1210");
    // 20 + 29 + 1: tick() runs on each callback, during the countdown and on the one that saves.
    EXPECT_EQ (editor.ticks, 50);

    // Nothing more is written until the next resize.
    ASSERT_TRUE (widthFile().deleteFile());
    editor.runTicks (60);
    EXPECT_FALSE (widthFile().exists());
}

TEST_F (KitScaledEditor, closingWritesAPendingWidthAtOnce)
{
    {
        TestEditor editor (processor);
        editor.setSize (1320, 840);
        editor.runTicks (5);
        // Five ticks are too few for the timed save, so the width found after the scope was
        // written by closing.
        EXPECT_FALSE (widthFile().exists());
    }
    EXPECT_EQ (widthFile().loadFileAsString(), "1320");

    // The frame's own destructor does it too, for editors that do not.
    {
        // Has no destructor of its own, so only the base class can save the width here.
        struct BareEditor : ScaledEditor
        {
            using ScaledEditor::ScaledEditor;
        } editor (processor);
        juce::Component content;
        editor.setContent (&content);
        editor.setSize (990, 630);
        // The content is declared after the editor and so is destroyed first; it is detached by
        // hand before that happens.
        editor.removeChildComponent (&content);
    }
    EXPECT_EQ (widthFile().loadFileAsString(), "990");
}

TEST_F (KitScaledEditor, installsTheKitLookAndFeelAndRemovesItOnClose)
{
    TestEditor editor (processor);
    EXPECT_NE (dynamic_cast<vek::vek_default::LookAndFeel*> (&editor.getLookAndFeel()), nullptr);
    // The content has no look-and-feel of its own and finds the editor's through its parent.
    EXPECT_NE (dynamic_cast<vek::vek_default::LookAndFeel*> (&editor.content.getLookAndFeel()), nullptr);
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 33);
}

// Until setContent() is called the frame stays inert: no size to scale to and no callbacks.
TEST_F (KitScaledEditor, hasNoSizeAndNoTimerBeforeItsContent)
{
    struct BareEditor : ScaledEditor
    {
        using ScaledEditor::ScaledEditor;
    } editor (processor);
    EXPECT_EQ (editor.getWidth(), 0);
    EXPECT_FALSE (editor.isTimerRunning());
}

struct ThemeCase
{
    const char* content; // nullptr: no file
    // Theme flag of the process before the editor opens. Where there is a file it is the opposite
    // of the expected result, so a pass cannot come from the flag simply staying as it was.
    bool startLight;
    bool light;
};

class KitScaledEditorTheme : public KitScaledEditor, public ::testing::WithParamInterface<ThemeCase>
{
};

TEST_P (KitScaledEditorTheme, readsTheStoredThemeWhenItOpens)
{
    const auto c = GetParam();
    if (c.content != nullptr)
    {
        ASSERT_TRUE (vek::themeFile().replaceWithText (c.content));
    }
    vek::isLightTheme = c.startLight;

    TestEditor editor (processor);
    EXPECT_EQ (vek::isLightTheme.load(), c.light) << (c.content != nullptr ? c.content : "(no file)");

    // The look-and-feel's colour table follows the theme just read.
    const auto popup = editor.getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId);
    EXPECT_EQ (popup, juce::Colour (c.light ? 0xffffffff : 0xff0b1018));
}

// Only the word light, in whatever case and with white space around it ignored, gives the light
// theme. Other text in the file, such as "lights" or "light dark", gives the dark one and does not
// keep the current theme.
INSTANTIATE_TEST_SUITE_P (Kit, KitScaledEditorTheme,
                          ::testing::Values (ThemeCase { "light", false, true }, ThemeCase { "LIGHT", false, true },
                                             ThemeCase { "Light", false, true }, ThemeCase { "lIgHt", false, true },
                                             ThemeCase { "  light \r\n", false, true },
                                             ThemeCase { "\tlight\n\n", false, true },
                                             ThemeCase { "dark", true, false }, ThemeCase { "DARK", true, false },
                                             ThemeCase { "lights", true, false }, ThemeCase { "light dark", true, false },
                                             ThemeCase { "l i g h t", true, false }, ThemeCase { "", true, false },
                                             ThemeCase { "   \n", true, false },
                                             // No file keeps whatever the process has.
                                             ThemeCase { nullptr, false, false }, ThemeCase { nullptr, true, true }));
} // namespace

// The standalone program's window is sized by the desktop's window manager, which may impose any
// size (tiling managers maximise every window). The frame must take it as it comes: refusing it
// makes the window and the manager resize each other for ever.
TEST_F (KitScaledEditor, inItsOwnWindowTakesAnImposedSizeAndLetterboxesTheContent)
{
    // An AudioProcessor takes its wrapper type as it is constructed, so the type is set just
    // before and put back just after; otherwise processors created later would count as standalone
    // too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    kittest::TestProcessor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    TestEditor editor (standalone);
    EXPECT_EQ (editor.getWidth(), 1100);
    EXPECT_EQ (editor.getHeight(), 700);

    // The sizes go past the plug-in limits in both directions: 2560 is above 1760 and 600 below
    // 660. For 1280 x 776 the height decides: 776 / 700 = 1.109 makes the content about 1219 wide,
    // leaving some 30 pixels free on each side.
    for (const auto size : { juce::Point<int> (1280, 776), juce::Point<int> (2560, 1440), juce::Point<int> (600, 900),
                             juce::Point<int> (1920, 1200) })
    {
        editor.setBoundsConstrained ({ 0, 0, size.x, size.y });
        EXPECT_EQ (editor.getWidth(), size.x);
        EXPECT_EQ (editor.getHeight(), size.y);

        // The whole content is inside the window and fills it in one direction.
        const auto shown = editor.content.getBoundsInParent().toFloat(); // the transform applied
        // The bounds in the parent are whole pixels around the transformed content, so they may
        // stick out by a fraction; one pixel of slack allows for that.
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) size.x, (float) size.y);
        EXPECT_TRUE (area.expanded (1.0f).contains (shown)) << size.toString() << ": " << shown.toString();
        EXPECT_TRUE (std::abs (shown.getWidth() - (float) size.x) < 1.5f || std::abs (shown.getHeight() - (float) size.y) < 1.5f)
            << size.toString() << ": " << shown.toString();
        EXPECT_NEAR (shown.getWidth() / shown.getHeight(), 1100.0f / 700.0f, 0.01f);
    }
}

// Whatever size the standalone's window takes, the width file it shares with the plug-in holds a
// width the editor can open at: the nearest one inside the limits.
TEST_F (KitScaledEditor, inItsOwnWindowSavesOnlyAWidthTheEditorCanOpenAt)
{
    struct Case
    {
        juce::Point<int> size;
        const char* saved;
    };
    // The saved value depends on the window's width alone, not on how large the content appears.
    // At 1760 x 400 the content is only about 629 wide, yet 1760 is saved.
    const Case cases[] = { { { 2560, 1440 }, "1760" }, { { 600, 900 }, "660" }, { { 1280, 776 }, "1280" },
                           { { 1761, 1120 }, "1760" }, { { 300, 200 }, "660" }, { { 1760, 400 }, "1760" } };

    // Both ways of saving are covered: the countdown running out, and closing while it is still
    // pending.
    for (const bool closeBeforeTheSave : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.size.toString() + (closeBeforeTheSave ? ", closed at once" : ", saved by the timer"));
            // Removes what the previous case saved, so that an old file cannot satisfy the checks.
            widthFile().deleteFile();
            {
                juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
                kittest::TestProcessor standalone;
                juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

                TestEditor editor (standalone);
                editor.setBoundsConstrained ({ 0, 0, c.size.x, c.size.y });
                ASSERT_EQ (editor.getWidth(), c.size.x);   // still letterboxed at the imposed size
                if (! closeBeforeTheSave)
                {
                    editor.runTicks (30);
                    EXPECT_EQ (widthFile().loadFileAsString(), juce::String (c.saved));
                }
            }
            // In the timer pass this second look shows that closing does not replace the saved
            // value with the raw window width.
            EXPECT_EQ (widthFile().loadFileAsString(), juce::String (c.saved));

            // The plug-in's next editor opens at that width.
            TestEditor next (processor);
            EXPECT_EQ (juce::String (next.getWidth()), juce::String (c.saved));
        }
    }
}

// The scale is the smaller of w / 1100 and h / 700, and the space left over is split evenly: (1280
// - 1100) / 2 = 90 and (900 - 700) / 2 = 100. For 1333 the exact height is 848.27, so 848 would
// give a slightly smaller scale by height; the width must win there, or a plug-in window would get
// uneven scaling and thin bars from rounding alone.
TEST (KitContentTransform, scalesToTheWidthOrLetterboxes)
{
    struct Case
    {
        int w, h;
        float scale, x, y;
    };
    for (const auto c : { Case { 1100, 700, 1.0f, 0.0f, 0.0f }, Case { 1650, 1050, 1.5f, 0.0f, 0.0f },
                          Case { 1333, 848, 1333.0f / 1100.0f, 0.0f, 0.0f },   // rounded height: no offset
                          Case { 1280, 700, 1.0f, 90.0f, 0.0f }, Case { 1100, 900, 1.0f, 0.0f, 100.0f } })
    {
        const auto t = vek::vek_default::contentTransform (c.w, c.h);
        EXPECT_NEAR (t.mat00, c.scale, 1.0e-6f) << c.w << " x " << c.h;
        EXPECT_NEAR (t.mat11, c.scale, 1.0e-6f) << c.w << " x " << c.h;
        // mat02 and mat12 hold the shift in x and y, in window pixels after scaling.
        EXPECT_NEAR (t.mat02, c.x, 1.0e-4f) << c.w << " x " << c.h;
        EXPECT_NEAR (t.mat12, c.y, 1.0e-4f) << c.w << " x " << c.h;
    }
}

/*
 * Tests the header and its controls without a window, by setting bounds, painting into images and
 * calling the mouse handlers directly. Images start out filled with a known colour, so pixels that
 * differ from it count as ink and can be measured. Theme flag and accents are shared by the whole
 * process and have to be set before painting, as the drawing reads them at that moment. Tests that
 * write them hold a ScopedLookState, and those that click the theme toggle also hold a
 * ScopedTempHome, because the toggle stores its word in a file.
 */
#include "KitTestSupport.h"

#include "kit/Header.h"
#include "kit/SharedGfx.h"
#include "kit/ThemeFile.h"

namespace
{
using vek::vek_default::Header;

struct BoundsCase
{
    int headerWidth;
    const char* child;
    juce::Rectangle<int> bounds;
};

class KitHeaderLayout : public ::testing::TestWithParam<BoundsCase>
{
};

// The cases are built before a header exists, so they carry a name instead of a pointer. A name
// that matches none of the four comparisons gives the settings button, so a mistyped case would
// test that one.
juce::Component& childNamed (Header& header, const juce::String& name)
{
    if (name == "presetBox") return header.presetBox;
    if (name == "prevButton") return header.prevButton;
    if (name == "nextButton") return header.nextButton;
    if (name == "themeToggle") return header.themeToggle;
    return header.settingsButton;
}

TEST_P (KitHeaderLayout, anchorsTheControlsToTheRightEdge)
{
    const auto c = GetParam();
    Header header ("VEK-FERRIN", "ZUZARODEV URARI VI");
    // setBounds() runs the layout at once, so the children can be read on the next line.
    header.setBounds (0, 0, c.headerWidth, 92);
    EXPECT_EQ (childNamed (header, c.child).getBounds(), c.bounds) << c.child;
}

// Positions count from the right edge: the settings button ends at 1044 + 34 = 1078, 22 pixels
// short of 1100, and at 778 for a width of 800. Going left, each control ends 8 pixels before the
// next one starts, as with the toggle at 974 + 62 = 1036. The preset box moves by the full
// difference in width, from 732 to 432.
INSTANTIATE_TEST_SUITE_P (Kit, KitHeaderLayout,
                          ::testing::Values (BoundsCase { 1100, "settingsButton", { 1044, 28, 34, 34 } },
                                             BoundsCase { 1100, "themeToggle", { 974, 28, 62, 34 } },
                                             BoundsCase { 1100, "nextButton", { 932, 28, 34, 34 } },
                                             BoundsCase { 1100, "prevButton", { 890, 28, 34, 34 } },
                                             BoundsCase { 1100, "presetBox", { 732, 28, 150, 34 } },
                                             BoundsCase { 800, "settingsButton", { 744, 28, 34, 34 } },
                                             BoundsCase { 800, "presetBox", { 432, 28, 150, 34 } }));

TEST (KitHeader, childrenAreVisibleInTheirZOrder)
{
    Header header ("VEK-FERRIN", "ZUZARODEV URARI VI");
    // Index 0 is the child furthest back, so this list runs from back to front.
    const std::vector<juce::Component*> expected { &header.presetBox, &header.prevButton, &header.nextButton,
                                                   &header.themeToggle, &header.settingsButton };
    ASSERT_EQ (header.getNumChildComponents(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (header.getChildComponent (i), expected[(size_t) i]);
        EXPECT_TRUE (expected[(size_t) i]->isVisible());
    }
}

// The fill is the current theme's background, so the theme flag must be set before this call.
juce::Image paintHeader (Header& header)
{
    auto image = kittest::blankImage (header.getWidth(), header.getHeight(), vek::currentPalette().background);
    juce::Graphics g (image);
    header.paintEntireComponent (g, false);
    return image;
}

TEST (KitHeader, paintsLogoTitleAndAccentWithoutDecodingTheLogoTwice)
{
    kittest::ScopedLookState keep;
    vek::isLightTheme = false;
    vek::accentColours().first = juce::Colour (0xffff4fc4);
    vek::accentColours().second = juce::Colour (0xff4fb8ff);

    Header header ("VEK-FERRIN", "ZUZARODEV URARI VI");
    header.setBounds (0, 0, 1100, 92);
    const auto dark = paintHeader (header);

    // Read after the first paint, which is what has to have filled both logos.
    auto* gfx = vek::SharedGfx::getInstance();
    ASSERT_TRUE (gfx->logo.isValid());
    EXPECT_EQ (gfx->logo.getWidth(), 500);
    EXPECT_EQ (gfx->logo.getHeight(), 200);
    EXPECT_TRUE (gfx->logo.hasAlphaChannel());
    ASSERT_TRUE (gfx->lightLogo.isValid());
    // Kept to compare after the second paint: the same pixel data means the logo was not decoded
    // again.
    const auto logoPixels = gfx->logo.getPixelData();

    // The logo occupies (26, 27, 90, 36).
    const auto background = vek::darkPalette().background;
    // The clip leaves a margin around the logo on each side. At 500 x 200 the logo scales by 0.18
    // to exactly 90 x 36, and the limits of 60 and 25 leave room for faint edges below the ink
    // threshold.
    const auto logoInk = kittest::inkBounds (dark.getClippedImage ({ 20, 20, 110, 50 }), background, 60);
    EXPECT_GT (logoInk.getWidth(), 60);
    EXPECT_GT (logoInk.getHeight(), 25);

    // The title is centred on the middle of the header and bounded by the title plate.
    const auto title = kittest::inkBounds (dark.getClippedImage ({ 330, 0, 390, 56 }), background, 100);
    // Ink positions are relative to the clip, which starts at x = 330, so that is added back; 550
    // is half of 1100. The clip starts at y = 0, so the vertical centre needs no correction.
    EXPECT_NEAR (330.0f + title.toFloat().getCentreX(), 550.0f, 4.0f);
    EXPECT_NEAR (title.toFloat().getCentreY(), 34.0f, 4.0f);

    // Somewhere in the accent part "K-" the pink-to-blue gradient shows.
    bool accentSeen = false;
    // Both loops stop at the first hit. Without that, the assignment below would overwrite it with
    // the result for the next pixel.
    for (int x = 300; x < 800 && ! accentSeen; ++x)
        for (int y = 14; y < 54 && ! accentSeen; ++y)
        {
            const auto p = dark.getPixelAt (x, y);
            accentSeen = kittest::colourDistance (p, juce::Colour (0xffff4fc4)) < 40
                         || kittest::colourDistance (p, juce::Colour (0xff4fb8ff)) < 40;
        }
    EXPECT_TRUE (accentSeen);

    vek::isLightTheme = true;
    const auto light = paintHeader (header);
    EXPECT_EQ (gfx->logo.getPixelData(), logoPixels);
    // The light logo is the darker recolouring.
    const auto brightness = [] (const juce::Image& image)
    {
        float sum = 0.0f;
        // These ranges are the logo's rectangle: 26 + 90 = 116 and 27 + 36 = 63.
        for (int y = 27; y < 63; ++y)
            for (int x = 26; x < 116; ++x)
                sum += image.getPixelAt (x, y).getBrightness();
        return sum;
    };
    EXPECT_NE (brightness (light), brightness (dark));
}

TEST (KitHeader, lightLogoKeepsHueAndAlpha)
{
    juce::Image logo (juce::Image::ARGB, 3, 1, true);
    logo.setPixelAt (0, 0, juce::Colour::fromHSV (0.55f, 0.5f, 1.0f, 1.0f));
    logo.setPixelAt (1, 0, juce::Colour::fromHSV (0.0f, 0.0f, 1.0f, 0.5f));
    logo.setPixelAt (2, 0, juce::Colour::fromHSV (0.8f, 0.9f, 0.6f, 1.0f));
    const auto light = vek::vek_default::makeLightLogo (logo);

    const auto first = light.getPixelAt (0, 0);
    EXPECT_NEAR (first.getHue(), 0.55f, 0.01f);
    // The three saturations fit a factor of 1.4 capped at 1: 0.5 gives 0.7, 0 stays 0, and 0.9
    // would give 1.26 and ends at 1.
    EXPECT_NEAR (first.getSaturation(), 0.7f, 0.02f);
    EXPECT_NEAR (first.getBrightness(), 0.55f, 0.01f);

    const auto grey = light.getPixelAt (1, 0);
    EXPECT_NEAR (grey.getSaturation(), 0.0f, 0.01f);
    // ARGB pixels are stored premultiplied by alpha, so a half-transparent one loses some
    // precision; hence the wider tolerance.
    EXPECT_NEAR (grey.getBrightness(), 0.55f, 0.02f);
    EXPECT_NEAR (grey.getFloatAlpha(), 0.5f, 0.01f);

    EXPECT_NEAR (light.getPixelAt (2, 0).getSaturation(), 1.0f, 0.01f);
}

// Which kinds of release count as a click, per control.
struct ClickCase
{
    const char* control;
    juce::Point<float> release;
    bool rightButton;
    bool fires;
};

// The toggle cases flip the theme flag and store it, which is why each case runs with its own
// temporary home and look state.
class KitHeaderClicks : public ::testing::TestWithParam<ClickCase>
{
protected:
    kittest::ScopedTempHome home;
    kittest::ScopedLookState keep;
};

TEST_P (KitHeaderClicks, followTheControlsRules)
{
    const auto c = GetParam();
    Header header ("VEK-FERRIN", "ZUZARODEV URARI VI");
    header.setBounds (0, 0, 1100, 92);

    // One counter serves all the controls, so a result of 1 also shows that no second callback
    // ran.
    int fired = 0;
    header.prevButton.onClick = [&] { ++fired; };
    header.settingsButton.onClick = [&] { ++fired; };
    header.presetBox.onClick = [&] { ++fired; };
    header.themeToggle.onChange = [&] { ++fired; };

    auto& target = childNamed (header, c.control);
    const auto buttons = c.rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
    // The handler is called directly, so the control's own rule alone decides what counts as a
    // click.
    target.mouseUp (kittest::mouseUpAt (target, c.release, buttons, { 5.0f, 5.0f }));
    EXPECT_EQ (fired, c.fires ? 1 : 0);
}

// The buttons are 34 x 34 and cover 0 to 33, so a release at 33 fires while 34 and -1 do not. The
// right mouse button counts like the left.
INSTANTIATE_TEST_SUITE_P (Kit, KitHeaderClicks,
                          ::testing::Values (ClickCase { "prevButton", { 10, 10 }, false, true },
                                             ClickCase { "prevButton", { 10, 10 }, true, true },
                                             ClickCase { "prevButton", { 33, 33 }, false, true },
                                             ClickCase { "prevButton", { 34, 10 }, false, false },
                                             ClickCase { "prevButton", { 10, 34 }, false, false },
                                             ClickCase { "prevButton", { -1, 10 }, false, false },
                                             ClickCase { "settingsButton", { 40, -5 }, false, false },
                                             ClickCase { "settingsButton", { 2, 2 }, true, true },
                                             // The preset box and the toggle act on every release that reaches them.
                                             ClickCase { "presetBox", { 60, 12 }, false, true },
                                             ClickCase { "presetBox", { 400, 90 }, false, true },
                                             ClickCase { "presetBox", { 60, 12 }, true, true },
                                             ClickCase { "themeToggle", { 20, 10 }, false, true },
                                             ClickCase { "themeToggle", { -50, 80 }, true, true }));

class KitThemeToggle : public ::testing::Test
{
protected:
    kittest::ScopedTempHome home;
    kittest::ScopedLookState keep;
    vek::vek_default::ThemeToggle toggle;

    // The position need not match a size: the toggle acts on every release, and one test below
    // clicks it without ever setting its bounds.
    void click() { toggle.mouseUp (kittest::mouseUpAt (toggle, { 10.0f, 10.0f })); }
};

TEST_F (KitThemeToggle, flipsTheFlagAndStoresTheWordBeforeCallingBack)
{
    vek::isLightTheme = false;
    toggle.setSize (62, 34);

    juce::String seenInCallback;
    // The callback notes the file and the flag as it finds them, so "light+" proves that both were
    // already updated when it ran.
    toggle.onChange = [&] { seenInCallback = vek::themeFile().loadFileAsString() + (vek::isLightTheme ? "+" : "-"); };

    click();
    EXPECT_TRUE (vek::isLightTheme);
    EXPECT_EQ (vek::themeFile().loadFileAsString(), "light");
    EXPECT_EQ (seenInCallback, "light+");

    click();
    EXPECT_FALSE (vek::isLightTheme);
    EXPECT_EQ (vek::themeFile().loadFileAsString(), "dark");
    EXPECT_EQ (seenInCallback, "dark-");
}

TEST_F (KitThemeToggle, flipsEvenWhenTheFileCannotBeWritten)
{
    vek::isLightTheme = false;
    // A folder (not empty) where the file should be: the write fails, the theme still flips.
    ASSERT_TRUE (vek::themeFile().getChildFile ("keep").create());
    click();
    EXPECT_TRUE (vek::isLightTheme);
    // The folder must survive the failed write and not be replaced by a file.
    EXPECT_TRUE (vek::themeFile().isDirectory());
}

TEST_F (KitThemeToggle, thumbFollowsTheFlag)
{
    toggle.setSize (62, 34);
    vek::accentColours().first = juce::Colour (0xffff4fc4);
    // With both accents equal the gradient becomes one flat colour, so the sampled pixel does not
    // depend on where in it the sample falls.
    vek::accentColours().second = juce::Colour (0xffff4fc4);

    const auto thumbOnRight = [&]
    {
        auto image = kittest::blankImage (62, 34, juce::Colours::black);
        juce::Graphics g (image);
        toggle.paintEntireComponent (g, false);
        const auto pink = juce::Colour (0xffff4fc4);
        // The first value is the sample on the left and the second the one on the right. The two
        // columns mirror each other across 62 pixels: 61 - 8 = 53.
        return std::pair { kittest::colourDistance (image.getPixelAt (8, 8), pink) < 20,
                           kittest::colourDistance (image.getPixelAt (53, 8), pink) < 20 };
    };

    vek::isLightTheme = false;
    EXPECT_EQ (thumbOnRight(), (std::pair { true, false }));
    vek::isLightTheme = true;
    EXPECT_EQ (thumbOnRight(), (std::pair { false, true }));
}

TEST (KitPresetBox, showsNewNamesButKeepsTheComponentName)
{
    vek::vek_default::PresetBox box;
    // The qualified call reaches Component's own setName(). The plain call further down goes to
    // PresetBox's, which changes the preset name shown and leaves the component name alone.
    box.juce::Component::setName ("preset box");
    EXPECT_EQ (box.presetName, "Default");
    box.setName ("Airy Vocal");
    EXPECT_EQ (box.presetName, "Airy Vocal");
    EXPECT_EQ (box.getName(), "preset box");
}

TEST (KitPresetBox, longNamesStopBeforeTheArrowColumn)
{
    kittest::ScopedLookState keep;
    vek::isLightTheme = false;
    vek::vek_default::PresetBox box;
    box.setSize (150, 34);
    box.setName ("A very long preset name that cannot fit");

    auto image = kittest::blankImage (150, 34, juce::Colours::black);
    {
        // The inner scope ends the drawing context before the image is read.
        juce::Graphics g (image);
        box.paintEntireComponent (g, false);
    }
    // The name column ends 16 px before the arrow side: 12.5 + 54 .. 150 - 12.5 - 16.
    const auto nameInk = kittest::inkBounds (image.getClippedImage ({ 67, 6, 83, 22 }), vek::darkPalette().control, 150);
    // (the dimmer arrow stays below that threshold; the name text is far above it)
    EXPECT_FALSE (nameInk.isEmpty());
    // The clip starts at x = 67, so that is added back. The column ends at 150 - 12.5 - 16 =
    // 121.5, rounded up to 122 for whole pixels.
    EXPECT_LE (67 + nameInk.getRight(), 122);
}
} // namespace

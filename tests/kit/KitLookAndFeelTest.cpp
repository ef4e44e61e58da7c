/*
 * Checks the kit's look-and-feel from three sides: the fonts it returns for a given height, the
 * colours it stores for JUCE components, and the pixels a painted button ends up with. The font
 * tests need only a fresh look-and-feel and one component. The colour and button tests also
 * overwrite the process-wide theme flag and accents, so they set these before the look-and-feel
 * applies colours or paints.
 */
#include "KitTestSupport.h"

#include "kit/LookAndFeel.h"

namespace
{
// Shared by the button and the label suite: the height of the component and the font height
// expected for it.
struct SizeCase
{
    int height;
    float fontHeight;
};

class KitLookAndFeelButtonFont : public ::testing::TestWithParam<SizeCase>
{
};

// The middle row fixes the slope and the outer rows the limits. 35 giving 11.2 is a factor of
// 0.32, at which 20 would give 6.4 and 60 would give 19.2, so those two land on 10 and 13.
TEST_P (KitLookAndFeelButtonFont, isBoldAndClampedTo10To13)
{
    vek::vek_default::LookAndFeel lookAndFeel;
    juce::TextButton button;
    const auto font = lookAndFeel.getTextButtonFont (button, GetParam().height);
    EXPECT_NEAR (font.getHeight(), GetParam().fontHeight, 1.0e-4f);
    EXPECT_EQ (font.getTypefaceStyle(), "Bold");
}

INSTANTIATE_TEST_SUITE_P (Kit, KitLookAndFeelButtonFont,
                          ::testing::Values (SizeCase { 20, 10.0f }, SizeCase { 35, 11.2f }, SizeCase { 60, 13.0f }));

class KitLookAndFeelLabelFont : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P (KitLookAndFeelLabelFont, isMediumAndClampedTo10To14)
{
    vek::vek_default::LookAndFeel lookAndFeel;
    juce::Label label;
    // getLabelFont takes no height argument, so the label must have its size before the call. Here
    // 20 giving 12 is a factor of 0.6; 10 and 30 would give 6 and 18 and are held at 10 and 14.
    label.setSize (100, GetParam().height);
    const auto font = lookAndFeel.getLabelFont (label);
    EXPECT_NEAR (font.getHeight(), GetParam().fontHeight, 1.0e-4f);
    EXPECT_EQ (font.getTypefaceStyle(), "Medium");
}

INSTANTIATE_TEST_SUITE_P (Kit, KitLookAndFeelLabelFont,
                          ::testing::Values (SizeCase { 10, 10.0f }, SizeCase { 20, 12.0f }, SizeCase { 30, 14.0f }));

TEST (KitLookAndFeel, themeColoursFollowThePaletteAndAccents)
{
    kittest::ScopedLookState keep;
    vek::accentColours().first = juce::Colour (0xffff4fc4);
    vek::vek_default::LookAndFeel lookAndFeel;

    vek::isLightTheme = true;
    vek::vek_default::applyThemeColours (lookAndFeel);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId),
               juce::Colour (0xffff4fc4).withAlpha ((juce::uint8) 46));
    EXPECT_EQ (lookAndFeel.findColour (juce::TextEditor::backgroundColourId), vek::lightPalette().control);

    // The same object is themed a second time, which shows that a later call replaces the colours
    // of an earlier one. The highlight keeps the accent's hue and changes only its alpha: 46 of
    // 255 is about 18 percent, 56 about 22 percent.
    vek::isLightTheme = false;
    vek::vek_default::applyThemeColours (lookAndFeel);
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff0b1018));
    EXPECT_EQ (lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId),
               juce::Colour (0xffff4fc4).withAlpha ((juce::uint8) 56));
    EXPECT_EQ (lookAndFeel.findColour (juce::Label::textColourId), vek::darkPalette().text);
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0x00000000));
}

struct ButtonCase
{
    bool primary;
    bool toggled;
    bool accentLook;
};

class KitLookAndFeelButtons : public ::testing::TestWithParam<ButtonCase>
{
};

TEST_P (KitLookAndFeelButtons, accentLookForPrimaryOrToggledButtons)
{
    const auto c = GetParam();
    kittest::ScopedLookState keep;
    vek::isLightTheme = false;
    vek::accentColours().first = juce::Colour (0xffff4fc4);
    vek::accentColours().second = juce::Colour (0xff4fb8ff);

    vek::vek_default::LookAndFeel lookAndFeel;
    juce::TextButton button ("APPLY");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 120, 34);
    // The property is present in every row and the row with false expects the plain look, so its
    // value decides, not its presence.
    button.getProperties().set ("primary", c.primary);
    button.setToggleState (c.toggled, juce::dontSendNotification);

    auto image = kittest::blankImage (120, 34, vek::darkPalette().background);
    {
        // The inner scope ends the Graphics object before the image is read, as some image types
        // finish their drawing only then.
        juce::Graphics g (image);
        button.paintEntireComponent (g, false);
    }
    button.setLookAndFeel (nullptr);

    // Left edge of the body: accent pink, or the plain control colour.
    const auto body = image.getPixelAt (6, 17);
    if (c.accentLook)
        EXPECT_LT (kittest::colourDistance (body, juce::Colour (0xffff4fc4)), 30) << body.toDisplayString (false);
    else
        EXPECT_LT (kittest::colourDistance (body, vek::darkPalette().control), 4) << body.toDisplayString (false);

    // The text is white on the accent look and the palette's text colour otherwise: both are light in
    // the dark theme, so look for near-white ink in the middle.
    const auto text = kittest::inkBounds (image.getClippedImage ({ 20, 8, 80, 18 }), body, 80);
    EXPECT_FALSE (text.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Kit, KitLookAndFeelButtons,
                          ::testing::Values (ButtonCase { false, false, false }, ButtonCase { true, false, true },
                                             ButtonCase { false, true, true }, ButtonCase { true, true, true }));
} // namespace

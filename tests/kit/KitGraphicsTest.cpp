/*
 * Checks the kit's shared drawing resources and its settings folder: which embedded face a weight
 * number picks, that the shared graphics object can be deleted and made again, that the palette
 * follows the theme flag, and where the folder lies. Flag, accents and graphics object are global
 * to the process, so what one test changes is visible to the next. The tests that write the look
 * therefore hold a ScopedLookState, and the folder tests hold a ScopedTempHome.
 */
#include "KitTestSupport.h"

#include "kit/SharedGfx.h"
#include "kit/ThemeFile.h"

namespace
{
struct FontCase
{
    int weight;
    const char* style;
};

class KitFontWeights : public ::testing::TestWithParam<FontCase>
{
};

TEST_P (KitFontWeights, pickTheEmbeddedFace)
{
    const auto c = GetParam();
    const auto font = vek::kitFont (17.5f, c.weight);
    EXPECT_EQ (font.getTypefaceName(), "Poppins");
    EXPECT_EQ (font.getTypefaceStyle(), c.style);
    EXPECT_FLOAT_EQ (font.getHeight(), 17.5f);
    // The font really draws with the embedded face, not a system fallback.
    EXPECT_EQ (font.getTypefacePtr()->getName(), "Poppins");
}

// Two cases lie outside 0 to 2: weight 7 must still give Bold and -1 must give Regular.
INSTANTIATE_TEST_SUITE_P (Kit, KitFontWeights,
                          ::testing::Values (FontCase { 1, "Medium" }, FontCase { 2, "Bold" }, FontCase { 7, "Bold" },
                                             FontCase { 0, "Regular" }, FontCase { -1, "Regular" }));

TEST (KitSharedGfx, facesDifferInWidth)
{
    // Regular, Medium and Bold are three distinct faces: bolder set text wider.
    const juce::String text ("LINEAR PHASE");
    const auto regular = vek::kitFont (20.0f, 0).getStringWidthFloat (text);
    const auto medium = vek::kitFont (20.0f, 1).getStringWidthFloat (text);
    const auto bold = vek::kitFont (20.0f, 2).getStringWidthFloat (text);
    // The strict comparison also fails when two weights end up with the same face, since the
    // widths would then be equal.
    EXPECT_LT (regular, medium);
    EXPECT_LT (medium, bold);
}

TEST (KitSharedGfx, isCreatedAgainAfterShutdownDeletion)
{
    auto* first = vek::SharedGfx::getInstance();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (vek::SharedGfx::getInstance(), first);
    ASSERT_NE (first->getMediumTypeface(), nullptr);

    // The pointer first dangles from here on, so the rest of the test uses fresh.
    vek::SharedGfx::deleteInstance();
    // getInstance() would create a new object and hide whether the old one is gone.
    EXPECT_EQ (vek::SharedGfx::getInstanceWithoutCreating(), nullptr);

    auto* fresh = vek::SharedGfx::getInstance();
    ASSERT_NE (fresh, nullptr);
    // The typefaces are there as soon as the object exists, while the logo is still empty.
    EXPECT_NE (fresh->regularTypeface, nullptr);
    EXPECT_NE (fresh->boldTypeface, nullptr);
    EXPECT_FALSE (fresh->logo.isValid());
    EXPECT_EQ (vek::kitFont (12.0f, 2).getTypefaceStyle(), "Bold");
}

TEST (KitPalette, followsTheThemeFlag)
{
    kittest::ScopedLookState keep;

    vek::isLightTheme = false;
    // Comparing addresses shows that the palette object itself is returned and not an equal copy.
    EXPECT_EQ (&vek::currentPalette(), &vek::darkPalette());
    EXPECT_EQ (vek::currentPalette().background, juce::Colour (0xff070a10));
    EXPECT_EQ (vek::currentPalette().knobTrack, juce::Colour (0xff151c28));

    vek::isLightTheme = true;
    EXPECT_EQ (&vek::currentPalette(), &vek::lightPalette());
    EXPECT_EQ (vek::currentPalette().text, juce::Colour (0xff121826));
    EXPECT_EQ (vek::currentPalette().grid, juce::Colour (0x13141e46));
}

TEST (KitPalette, accentsAreSharedAndWritable)
{
    kittest::ScopedLookState keep;
    // Written through one call and read through another, so a function returning a copy would
    // fail.
    vek::accentColours().first = juce::Colour (0xffff4fc4);
    EXPECT_EQ (vek::accentColours().first, juce::Colour (0xffff4fc4));
}

TEST (KitSettingsFolder, isKorvalVekInDocumentsAndExists)
{
    kittest::ScopedTempHome home;

    const auto folder = vek::kitSettingsFolder();
    EXPECT_EQ (folder, home.folder().getChildFile ("Documents").getChildFile ("KORVAL").getChildFile ("VEK"));
    EXPECT_TRUE (folder.isDirectory());
    // The second call meets an existing folder and must give the same path.
    EXPECT_EQ (vek::kitSettingsFolder(), folder);
    EXPECT_EQ (vek::themeFile(), folder.getChildFile ("theme.txt"));
}

TEST (KitSettingsFolder, followsTheXdgDocumentsFolder)
{
    kittest::ScopedTempHome home;
    const auto documents = home.folder().getChildFile ("Dokumente");
    ASSERT_TRUE (documents.createDirectory());
    home.folder().getChildFile (".config").createDirectory();
    // $HOME has to resolve to the temporary home for this entry to name the Dokumente folder
    // created above.
    ASSERT_TRUE (home.folder().getChildFile (".config/user-dirs.dirs")
                     .replaceWithText ("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"));

    EXPECT_EQ (vek::kitSettingsFolder(), documents.getChildFile ("KORVAL/VEK"));
}
} // namespace

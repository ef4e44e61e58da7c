/*
 * Loads the embedded fonts once per process and builds the kit's fonts from them; it also locates
 * the settings folder.
 */
#include "kit/SharedGfx.h"

#include "kit/JuceCompat.h"

#include "common/UserFolders.h"

#include "BinaryData.h"

namespace vek
{
namespace
{
juce::Typeface::Ptr loadTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

JUCE_IMPLEMENT_SINGLETON (SharedGfx)

SharedGfx::SharedGfx()
    : regularTypeface (loadTypeface (BinaryData::PoppinsRegular_ttf, BinaryData::PoppinsRegular_ttfSize)),
      mediumTypeface (loadTypeface (BinaryData::PoppinsMedium_ttf, BinaryData::PoppinsMedium_ttfSize)),
      boldTypeface (loadTypeface (BinaryData::PoppinsBold_ttf, BinaryData::PoppinsBold_ttfSize))
{
}

SharedGfx::~SharedGfx()
{
    // Only forgets the published pointer when it still names this object.
    clearSingletonInstance();

    // Drops the images and typefaces here, during the framework's shut-down, rather than leaving
    // it to member destruction.
    lightLogo = {};
    logo = {};
    boldTypeface = nullptr;
    mediumTypeface = nullptr;
    regularTypeface = nullptr;
}

juce::Font kitFont (float height, int weight)
{
    auto* gfx = SharedGfx::getInstance();
    // Reached when a font is requested while the singleton is still being constructed; JUCE's
    // default typeface stands in.
    if (gfx == nullptr)
        return juce::Font (height);

    const auto& face = weight == 1 ? gfx->mediumTypeface
                     : weight >= 2 ? gfx->boldTypeface
                                   : gfx->regularTypeface;
    return compat::fontWithTypeface (face, height);
}

juce::File kitSettingsFolder()
{
    const auto folder = userDocumentsFolder().getChildFile ("KORVAL").getChildFile ("VEK");
    // Runs on each call and does nothing when the folder exists. The result is ignored, so the
    // returned folder may still be absent.
    folder.createDirectory();
    return folder;
}
} // namespace vek

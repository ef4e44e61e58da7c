// Two instances of the installed VST3 in one host process share one instance registry: the voice
// instance's editor, in a real window, compares against the beat instance's audio (needs an X
// display with a window manager; tests/host/with_display.sh provides one).

#include "host/PluginWindow.h"
#include "host/ProcessRunner.h"
#include "host/TestHost.h"
#include "support/ScopedTempHome.h"
#include "support/TestDisplay.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace hosttest;

namespace
{
juce::File scratchFolder() { return juce::File::getSpecialLocation (juce::File::tempDirectory); }

juce::Image screenshot (const juce::String& name)
{
#ifdef FERRIN_BINARY_DIR
    const auto folder = juce::File (FERRIN_BINARY_DIR).getChildFile ("pictures");
#else
    const auto folder = scratchFolder();
#endif
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    runProcess ({ "import", "-window", "root", file.getFullPathName() }, 30, scratchFolder());
    return juce::ImageFileFormat::loadFrom (file);
}

/** Pixels of the compare colour (0xffffa23d, the compared instance's curve and legend) in an area. */
int comparePixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (std::abs (c.getRed() - 0xff) < 40 && std::abs (c.getGreen() - 0xa2) < 40 && std::abs (c.getBlue() - 0x3d) < 50)
                ++count;
        }
    return count;
}

void xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    runProcess (command, 20, scratchFolder());
}
} // namespace

TEST (EditorWindow, OneInstancesEditorComparesAgainstAnotherInstancesAudio)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run through tests/host/with_display.sh)";

    ScopedTempHome home;
    auto beat = TestHost::loadPluginUnderTest();
    auto voice = TestHost::loadPluginUnderTest();
    ASSERT_NE (beat, nullptr);
    ASSERT_NE (voice, nullptr);
    beat->prepare (44100.0, 512);   // another rate beside the voice's
    voice->prepare (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (voice->plugin().createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto window = std::make_unique<PluginWindow> (*editor, "VEK-FERRIN voice", juce::Point<int> (10, 20));
    ASSERT_TRUE (waitForViewSize (*editor, *window, 1100, 700)) << describeViewSize (*editor, *window);

    juce::Random random (3);
    double phase = 0.0;
    const auto playFor = [&] (int milliseconds)
    {
        juce::AudioBuffer<float> beatBlock (2, 512), voiceBlock (2, 512);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
        {
            for (int i = 0; i < 512; ++i)
            {
                const auto n = 0.4f * (random.nextFloat() * 2.0f - 1.0f);
                const auto s = 0.3f * (float) std::sin (phase);
                phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;
                for (int ch = 0; ch < 2; ++ch)
                {
                    beatBlock.setSample (ch, i, n);
                    voiceBlock.setSample (ch, i, s);
                }
            }
            if (beat != nullptr)
                beat->processBlock (beatBlock);
            voice->processBlock (voiceBlock);
            pumpMessages (10);
        }
    };

    playFor (600);
    const auto origin = editor->getScreenPosition();
    const juce::Rectangle<int> screenArea (origin.x + 32, origin.y + 114, 1036, 438);
    const auto before = comparePixels (screenshot ("host_compare_off"), screenArea);
    EXPECT_LT (before, 50);
    // The clicks below are at design coordinates of a 1100 px wide editor.
    ASSERT_TRUE (viewIsAtSize (*editor, *window, 1100, 700)) << describeViewSize (*editor, *window);

    // COMPARE pill (its place in the design space while it says "OFF"), then the menu's second item.
    xdotool ({ "mousemove", juce::String (origin.x + 898), juce::String (origin.y + 139) });
    xdotool ({ "click", "1" });
    playFor (400);
    xdotool ({ "key", "Down", "Down", "Return" });
    playFor (1500);

    const auto image = screenshot ("host_compare_on");
    const auto after = comparePixels (image, screenArea);
    RecordProperty ("compare_pixels_before", before);
    RecordProperty ("compare_pixels_after", after);
    EXPECT_GT (after, 400) << "before " << before << ", after " << after;

    // The beat goes while compared: the voice's editor drops compare within a tick and lives on.
    beat.reset();
    playFor (300);
    const auto gone = comparePixels (screenshot ("host_compare_closed"), screenArea);
    EXPECT_LT (gone, 50);

    window.reset();
    editor.reset();
    voice.reset();
}

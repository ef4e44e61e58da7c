// The standalone program under a virtual display, without an audio device.

#include "host/ProcessRunner.h"

#include <gtest/gtest.h>

using namespace hosttest;

TEST (Standalone, StartsStaysUpAndQuitsWhenAsked)
{
    const juce::File program (FERRIN_STANDALONE);
    ASSERT_TRUE (program.existsAsFile()) << program.getFullPathName();

    const juce::File work (juce::String (FERRIN_BINARY_DIR) + "/standalone-smoke");
    const auto script = juce::File (FERRIN_TEST_DATA_DIR).getChildFile ("standalone_smoke_test.sh");
    const auto result = runProcess ({ "bash", script.getFullPathName(), program.getFullPathName(), work.getFullPathName(), "3" },
                                    180, work.getParentDirectory());
    std::cout << result.output << std::endl;
    ASSERT_TRUE (result.finished) << result.output;
    EXPECT_EQ (result.exitCode, 0) << result.output;

    const auto lines = juce::StringArray::fromLines (result.output);
    EXPECT_EQ (lines.indexOf ("STANDALONE-DIED"), -1);

    // Closing the window and SIGINT go through the framework's quit: a clean exit code.
    if (! result.output.contains ("STANDALONE-CLOSE skipped"))
        EXPECT_TRUE (lines.contains ("STANDALONE-CLOSE 0")) << result.output;

    EXPECT_TRUE (lines.contains ("STANDALONE-INT 0")) << result.output;

    // SIGTERM must end it promptly (it is not hung); a clean exit is better still.
    EXPECT_TRUE (lines.contains ("STANDALONE-TERM 0") || lines.contains ("STANDALONE-TERM 143")) << result.output;

    // A clean quit saves the framework's settings file.
    EXPECT_TRUE (work.getChildFile ("home/.config/VEK-FERRIN.settings").existsAsFile());
}

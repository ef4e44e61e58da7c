#include "support/TestDisplay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <stdlib.h> // setenv

// Processor and UI code expects a running JUCE with a message manager on this thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Before JUCE (or a plug-in loaded later) looks for a display.
    if (! haveDisplay())
        setenv ("DISPLAY", unreachableDisplay, 1);

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

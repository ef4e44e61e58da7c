#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Processor and UI code expects a running JUCE with a message manager on this thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}

#pragma once

#include <juce_core/juce_core.h>

namespace vek
{
/** Where the user's own files go: JUCE's documents folder (~/Documents or XDG's on Linux, the
    shell's Documents folder on Windows), else the home folder, so that nothing lands at the
    file-system root when there is no documents folder. */
juce::File userDocumentsFolder();
} // namespace vek

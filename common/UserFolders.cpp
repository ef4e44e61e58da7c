/*
 * Asks JUCE for the documents folder and settles on the home folder when that path is empty.
 */
#include "common/UserFolders.h"

namespace vek
{
juce::File userDocumentsFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (documents.getFullPathName().isEmpty())
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return documents;
}
} // namespace vek

#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <stdlib.h> // mkdtemp

/** Points HOME at a fresh, empty folder for the life of the object, so that the user's
    Documents (and with it the presets folder) is a temporary one that no other test sees. */
class ScopedTempHome
{
public:
    ScopedTempHome()
    {
        if (const char* previous = std::getenv ("HOME"))
        {
            savedHome = previous;
            hadHome = true;
        }

        // mkdtemp, not a "first free name" search: tests run in parallel processes, and two of
        // them must never share (or delete) each other's folder.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("ferrin-home-XXXXXX").getFullPathName().toStdString();
        if (mkdtemp (pattern.data()) != nullptr)
            home = juce::File (pattern);
        jassert (home.isDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempHome()
    {
        if (hadHome)
            setenv ("HOME", savedHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");

        home.deleteRecursively();
    }

    const juce::File& folder() const noexcept { return home; }
    juce::File documents() const { return home.getChildFile ("Documents"); }

private:
    juce::File home;
    juce::String savedHome;
    bool hadHome = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedTempHome)
};

#pragma once

#include "kit/Palette.h"

/** Keeps the process-wide theme and accents as they were before the test. */
class ScopedLookState
{
public:
    ScopedLookState() : light (vek::isLightTheme.load()), accents (vek::accentColours()) {}
    ~ScopedLookState()
    {
        vek::isLightTheme.store (light);
        vek::accentColours() = accents;
    }

private:
    bool light;
    vek::AccentColours accents;

    JUCE_DECLARE_NON_COPYABLE (ScopedLookState)
};

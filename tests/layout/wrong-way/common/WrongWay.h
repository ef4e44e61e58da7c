// A fixture for the include-direction check: one wrong include, one right one.
#include "engine/Engine.h"
#include <juce_core/juce_core.h>

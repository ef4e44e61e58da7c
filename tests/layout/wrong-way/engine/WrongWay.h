// A fixture for the include-direction check: three wrong includes, two right ones.
#include "engine/Engine.h"
#include "processor/FerrinProcessor.h"
#include "kit/Palette.h"
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

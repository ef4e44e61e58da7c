// A fixture for the include-direction check: two wrong includes, two right ones.
#include "processor/FerrinProcessor.h"
#include "engine/Engine.h"
#include "editor/FerrinEditor.h"
#include "../kit/Palette.h"

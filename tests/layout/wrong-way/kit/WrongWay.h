// A fixture for the include-direction check: one wrong include, two right ones.
#include "kit/Palette.h"
#include "common/UserFolders.h"
#include "processor/PresetManager.h"

#pragma once
// Everything the main panel owns from the panel, display and matrix code, in one place.
#include "gui/standins/MainPanelStandIns.h"
#include "gui/MPresetManager.h"

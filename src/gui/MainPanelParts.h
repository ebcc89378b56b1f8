#pragma once
// Everything the main panel owns from the section panels, displays, matrix editor and preset
// browser, in one place.
#include "presets/MPresetManager.h"
#include "gui/panels/ARP_Display.h"
#include "gui/panels/ARP_GUI.h"
#include "gui/panels/EG_GUI.h"
#include "gui/panels/LFO_GUI.h"
#include "gui/panels/ModMatrixComponent.h"
#include "gui/panels/NoiseGUI.h"
#include "gui/panels/Responscope.h"
#include "gui/panels/StaticADSROscope.h"
#include "gui/panels/StaticNoiseScope.h"
#include "gui/panels/StaticOscope.h"
#include "gui/panels/VCF1_GUI.h"
#include "gui/panels/VCF2_GUI.h"
#include "gui/panels/VCO1_GUI.h"
#include "gui/panels/VCO2_GUI.h"
#include "gui/panels/VCO3_GUI.h"

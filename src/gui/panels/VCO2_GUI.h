#pragma once

#include "gui/panels/SectionPanel.h"

// Oscillator 2: as oscillator 1 without FM, with trigger, sync and key-off switches.
class VCO2_GUI : public SectionPanel
{
public:
    VCO2_GUI (PluginProcessor&, float x, float y, float width, float height);
};

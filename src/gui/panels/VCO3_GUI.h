#pragma once

#include "gui/panels/SectionPanel.h"

// Oscillator 3: gain, tune, its own five ranges, a four-way shape and a trigger switch.
class VCO3_GUI : public SectionPanel
{
public:
    VCO3_GUI (PluginProcessor&, float x, float y, float width, float height);
};

#pragma once

#include "gui/panels/SectionPanel.h"

// Oscillator 1: gain, tune, range, width and wave, FM and the routes to the two filters.
class VCO1_GUI : public SectionPanel
{
public:
    VCO1_GUI (PluginProcessor&, float x, float y, float width, float height);
};

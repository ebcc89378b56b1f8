#pragma once

#include "gui/panels/SectionPanel.h"

// Filter 2: type, cutoff, resonance, key tracking, envelope amount and pan.
class VCF2_GUI : public SectionPanel
{
public:
    VCF2_GUI (PluginProcessor&, float x, float y, float width, float height);
};

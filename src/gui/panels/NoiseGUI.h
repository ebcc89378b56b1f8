#pragma once

#include "gui/panels/SectionPanel.h"

// The noise source that all voices share: type, low-pass and high-pass filters, level, pan.
class NoiseGUI : public SectionPanel
{
public:
    NoiseGUI (PluginProcessor&, float x, float y, float width, float height);
};

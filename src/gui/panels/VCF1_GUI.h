#pragma once

#include "gui/panels/SectionPanel.h"

// Filter 1: type, cutoff, resonance, key tracking, envelope amount, pan and the mode that
// feeds filter 2. The pan knob is locked while filter 1 runs into filter 2 (mode 2).
class VCF1_GUI : public SectionPanel
{
public:
    VCF1_GUI (PluginProcessor&, float x, float y, float width, float height);

    void timerCallback (int timerID) override;

private:
    void followPanLock();

    MSlider& modeSwitch;
    MSlider& panKnob;
    bool panLocked = false;
};

/*
 * Lays out a filter panel and locks its pan knob while the mode switch stands at 2. The base class
 * builds the knobs and selectors from controlTable; the constructor then looks up two of the
 * knobs, and a timer calls followPanLock, which reads the switch rather than listening to it.
 */
#include "gui/panels/VCF1_GUI.h"

#include "core/ParameterIDs.h"

using namespace panels;

namespace
{
    std::vector<ControlRow> controlTable()
    {
        namespace id = ParamIDs;
        // The centre factors refer to the picture, not the control: 0.75 * 51 is about 38, the
        // middle of a control 76 wide.
        const DrawnGeometry smallKnob { 51.0f, 100.0f, 0.75f, 0.5f };

        return {
            selector (id::vcf1Type, 3.0f, { 1110, 320, 50, 40 }),
            selector (id::vcf1Type, 2.0f, { 1075, 225, 50, 40 }),
            selector (id::vcf1Type, 1.0f, { 945, 225, 50, 40 }),
            selector (id::vcf1Type, 0.0f, { 915, 320, 50, 40 }),
            knob (id::vcf1Type,      { 963, 243, 147, 147 }, 15, 0, noValueLabel),
            knob (id::vcf1Freq,      { 763, 201, 125, 170 }, 3),
            knob (id::vcf1Res,       { 763, 383, 125, 170 }, 3),
            knob (id::vcf1KeyTrack,  { 1249, 454, 76, 100 }, 7, 0, 0, smallKnob),
            knob (id::vcf1EnvAmount, { 1164, 454, 76, 100 }, 7, 0, 0, smallKnob),
            knob (id::vcf1ToF2Mode,  { 979, 454, 110, 90 }, 10, 0, noValueLabel),
            knob (id::vcf1Pan,       { 1183, 201, 125, 170 }, 3),
        };
    }

    constexpr int serialMode = 2;
}

// The base class has to build the rows before these lookups. findSlider can return null and both
// results are dereferenced, so the two knobs must stay in the table.
VCF1_GUI::VCF1_GUI (PluginProcessor& p, float x, float y, float width, float height)
    : SectionPanel (p, x, y, width, height, controlTable()),
      modeSwitch (*findSlider (ParamIDs::vcf1ToF2Mode)),
      panKnob (*findSlider (ParamIDs::vcf1Pan))
{
    // The lock follows the mode switch, whatever moved it: a click, automation, a preset.
    followPanLock();
    startTimer (pollTimerID, pollIntervalMs);
}

void VCF1_GUI::timerCallback (int timerID)
{
    if (timerID == pollTimerID)
        followPanLock();
}

void VCF1_GUI::followPanLock()
{
    const bool shouldLock = (int) modeSwitch.getValue() == serialMode;
    // Keeps the poll, 20 times a second, from repainting while nothing has changed.
    if (shouldLock == panLocked)
        return;

    panLocked = shouldLock;
    panKnob.setEnabled (! shouldLock);
    panKnob.setAlpha (shouldLock ? 0.5f : 1.0f);
    repaint();
}

/*
 * Builds the filter 2 panel from a table: controlTable returns the rows that describe the
 * controls, and the constructor hands them to SectionPanel, adding no state of its own.
 */
#include "gui/panels/VCF2_GUI.h"

#include "core/ParameterIDs.h"

using namespace panels;

namespace
{
    std::vector<ControlRow> controlTable()
    {
        namespace id = ParamIDs;
        const DrawnGeometry smallKnob { 51.0f, 100.0f, 0.75f, 0.5f };

        // The four type areas share vcf2Type with the knob between them and carry 0 to 3 clockwise
        // from the lower left: 0 at x 915, 3 at x 1110.
        return {
            selector (id::vcf2Type, 3.0f, { 1110, 320, 50, 40 }),
            selector (id::vcf2Type, 2.0f, { 1075, 225, 50, 40 }),
            selector (id::vcf2Type, 1.0f, { 945, 225, 50, 40 }),
            selector (id::vcf2Type, 0.0f, { 915, 320, 50, 40 }),
            knob (id::vcf2Type,      { 963, 243, 147, 147 }, 15, 0, noValueLabel),
            knob (id::vcf2Freq,      { 763, 201, 125, 170 }, 3),
            knob (id::vcf2Res,       { 763, 383, 125, 170 }, 3),
            knob (id::vcf2KeyTrack,  { 1249, 454, 76, 100 }, 7, 0, 0, smallKnob),
            knob (id::vcf2EnvAmount, { 1164, 454, 76, 100 }, 7, 0, 0, smallKnob),
            knob (id::vcf2Pan,       { 1183, 201, 125, 170 }, 3),
        };
    }
}

VCF2_GUI::VCF2_GUI (PluginProcessor& p, float x, float y, float width, float height)
    : SectionPanel (p, x, y, width, height, controlTable())
{
}

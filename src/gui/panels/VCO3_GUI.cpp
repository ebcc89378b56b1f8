/*
 * Builds the oscillator 3 panel by handing the rows of controlTable to SectionPanel, with no state
 * kept here. The layout resembles that of oscillators 1 and 2, but the range and shape rows pair
 * other values with the same places, so rows cannot be copied across unchanged.
 */
#include "gui/panels/VCO3_GUI.h"

#include "core/ParameterIDs.h"

using namespace panels;

namespace
{
    // Shape areas carry whole numbers, 0 lower left, 1 upper left, 2 upper right and 3 lower
    // right, where the wave areas of the other oscillators carry fractions from 0 to 1.
    std::vector<ControlRow> controlTable()
    {
        namespace id = ParamIDs;

        // The range positions sit one step further round than on oscillators 1 and 2; the knob
        // has five positions, so no click area is placed where theirs put range 4.
        return {
            selector (id::vco3Range, 4.0f, { 365, 210, 45, 35 }),
            selector (id::vco3Range, 3.0f, { 320, 223, 37, 35 }),
            selector (id::vco3Range, 2.0f, { 285, 250, 40, 45 }),
            selector (id::vco3Range, 1.0f, { 275, 300, 40, 45 }),
            selector (id::vco3Range, 0.0f, { 285, 350, 40, 45 }),
            knob (id::vco3Gain,      { 116, 201, 125, 170 }, 3),
            knob (id::vco3Range,     { 316, 243, 147, 147 }, 18, 0, noValueLabel),
            knob (id::vco3Tune,      { 118, 383, 125, 170 }, 3),
            selector (id::vco3Shape, 1.0f, { 519, 192, 40, 30 }),
            selector (id::vco3Shape, 2.0f, { 637, 192, 40, 30 }),
            selector (id::vco3Shape, 0.0f, { 519, 310, 40, 30 }),
            selector (id::vco3Shape, 3.0f, { 637, 310, 40, 30 }),
            knob (id::vco3Shape,     { 538, 201, 125, 170 }, 3),
            toggle (id::vco3ToF1,    { 294, 455, 88, 48 }, 24),
            toggle (id::vco3ToF2,    { 388, 455, 88, 48 }, 25),
            toggle (id::vco3Trig,    { 605, 441, 54, 54 }, 26),
        };
    }
}

VCO3_GUI::VCO3_GUI (PluginProcessor& p, float x, float y, float width, float height)
    : SectionPanel (p, x, y, width, height, controlTable())
{
}

/*
 * Builds the oscillator 2 panel: the constructor passes the rows of controlTable to SectionPanel
 * and keeps nothing itself. The unnamed namespace makes controlTable local to this source file,
 * which lets the other panels use the same name for theirs.
 */
#include "gui/panels/VCO2_GUI.h"

#include "core/ParameterIDs.h"

using namespace panels;

namespace
{
    std::vector<ControlRow> controlTable()
    {
        namespace id = ParamIDs;
        const DrawnGeometry smallKnob { 51.0f, 100.0f, 0.75f, 0.5f };

        // The trig, sync and key-off toggles form a column with a step of 56: y is 377, 433 and
        // 489. Each is 54 high, so the first ends at 431 and a gap of 2 remains; a change to one
        // position or height has to be carried through the column.
        return {
            selector (id::vco2Range, 4.0f, { 420, 225, 35, 35 }),
            selector (id::vco2Range, 3.0f, { 365, 210, 45, 35 }),
            selector (id::vco2Range, 2.0f, { 320, 223, 37, 35 }),
            selector (id::vco2Range, 1.0f, { 285, 250, 40, 45 }),
            selector (id::vco2Range, 0.0f, { 275, 300, 40, 45 }),
            knob (id::vco2Gain,      { 116, 201, 125, 170 }, 3),
            knob (id::vco2Range,     { 316, 243, 147, 147 }, 17, 0, noValueLabel),
            knob (id::vco2Tune,      { 118, 383, 125, 170 }, 3),
            knob (id::vco2Width,     { 465, 230, 76, 100 }, 8, 0, 0, smallKnob),
            selector (id::vco2Wave, 0.33f, { 519, 192, 40, 30 }),
            selector (id::vco2Wave, 0.66f, { 637, 192, 40, 30 }),
            selector (id::vco2Wave, 0.0f,  { 519, 310, 40, 30 }),
            selector (id::vco2Wave, 1.0f,  { 637, 310, 40, 30 }),
            knob (id::vco2Wave,      { 538, 201, 125, 170 }, 3),
            toggle (id::vco2ToF1,    { 294, 455, 88, 48 }, 24),
            toggle (id::vco2ToF2,    { 388, 455, 88, 48 }, 25),
            toggle (id::vco2Trig,    { 605, 377, 54, 54 }, 26),
            toggle (id::vco2Sync,    { 605, 433, 54, 54 }, 26),
            toggle (id::vco2KeyOff,  { 605, 489, 54, 54 }, 26),
        };
    }
}

VCO2_GUI::VCO2_GUI (PluginProcessor& p, float x, float y, float width, float height)
    : SectionPanel (p, x, y, width, height, controlTable())
{
}

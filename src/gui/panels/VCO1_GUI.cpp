/*
 * Builds the oscillator 1 panel from a table: controlTable ties knobs, click areas and toggles to
 * parameter IDs, and the constructor passes the rows to SectionPanel. The class holds no state of
 * its own, so a control is moved by editing its row.
 */
#include "gui/panels/VCO1_GUI.h"

#include "core/ParameterIDs.h"

using namespace panels;

namespace
{
    std::vector<ControlRow> controlTable()
    {
        namespace id = ParamIDs;
        const DrawnGeometry smallKnob { 51.0f, 100.0f, 0.75f, 0.5f };

        // Range areas carry 0 to 4 clockwise from the left. Wave areas carry thirds rounded to two
        // decimals instead: 0 lower left, 0.33 upper left, 0.66 upper right, 1 lower right. The
        // two scales are not interchangeable.
        return {
            selector (id::vco1Range, 4.0f, { 420, 225, 35, 35 }),
            selector (id::vco1Range, 3.0f, { 365, 210, 45, 35 }),
            selector (id::vco1Range, 2.0f, { 320, 223, 37, 35 }),
            selector (id::vco1Range, 1.0f, { 285, 250, 40, 45 }),
            selector (id::vco1Range, 0.0f, { 275, 300, 40, 45 }),
            knob (id::vco1Gain,      { 116, 201, 125, 170 }, 3),
            knob (id::vco1Range,     { 316, 243, 147, 147 }, 17, 0, noValueLabel),
            knob (id::vco1Tune,      { 118, 383, 125, 170 }, 3),
            knob (id::vco1Width,     { 465, 230, 76, 100 }, 8, 0, 0, smallKnob),
            selector (id::vco1Wave, 0.33f, { 519, 192, 40, 30 }),
            selector (id::vco1Wave, 0.66f, { 637, 192, 40, 30 }),
            selector (id::vco1Wave, 0.0f,  { 519, 310, 40, 30 }),
            selector (id::vco1Wave, 1.0f,  { 637, 310, 40, 30 }),
            knob (id::vco1Wave,      { 538, 201, 125, 170 }, 3),
            knob (id::vco1Fm,        { 501, 454, 110, 90 }, 9, 0, noValueLabel),
            knob (id::vco1FmAmount,  { 611, 454, 76, 100 }, 7, 0, 0, smallKnob),
            toggle (id::vco1ToF1,    { 294, 455, 88, 48 }, 24),
            toggle (id::vco1ToF2,    { 388, 455, 88, 48 }, 25),
        };
    }
}

VCO1_GUI::VCO1_GUI (PluginProcessor& p, float x, float y, float width, float height)
    : SectionPanel (p, x, y, width, height, controlTable())
{
}

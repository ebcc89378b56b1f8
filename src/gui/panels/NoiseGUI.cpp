/*
 * Supplies the control table of the noise panel and hands it to SectionPanel, which builds, binds
 * and places the controls.
 */
#include "gui/panels/NoiseGUI.h"

#include "core/ParameterIDs.h"

using namespace panels;

namespace
{
    // The four selectors carry the same ID as the noiseType knob, and a click on one sets that
    // knob to 3, 2, 1 or 0. SectionPanel finds the knob by that ID, so its row must stay in the
    // table.
    std::vector<ControlRow> controlTable()
    {
        namespace id = ParamIDs;
        const DrawnGeometry resonanceKnob { 51.0f, 80.0f, 0.75f, 0.5f };

        return {
            selector (id::noiseType, 3.0f, { 460, 850, 60, 40 }),
            selector (id::noiseType, 2.0f, { 420, 745, 70, 40 }),
            selector (id::noiseType, 1.0f, { 300, 747, 50, 37 }),
            selector (id::noiseType, 0.0f, { 265, 850, 50, 40 }),
            knob (id::noiseLpf,    { 116, 681, 125, 170 }, 3),
            knob (id::noiseHpf,    { 116, 863, 125, 170 }, 3),
            knob (id::noiseType,   { 316, 768, 147, 147 }, 15, 0, noValueLabel),
            knob (id::noisePan,    { 538, 681, 125, 170 }, 3),
            knob (id::noiseLevel,  { 536, 863, 125, 170 }, 3),
            knob (id::noiseLpfRes, { 261, 680, 76, 80 }, 7, 0, 0, resonanceKnob),
            knob (id::noiseHpfRes, { 261, 944, 76, 80 }, 7, 0, 0, resonanceKnob),
        };
    }
}

NoiseGUI::NoiseGUI (PluginProcessor& p, float x, float y, float width, float height)
    : SectionPanel (p, x, y, width, height, controlTable())
{
}

/*
 * Keeps one table that pairs a label with a factory, so a test can take a position in it, look up
 * the row and build that panel on a processor of its own. Nothing is constructed until a factory
 * is called, and each call hands the caller a new panel to own. The processor is passed by
 * reference and has to outlive the panel. nameOf turns the same position into the test's name, so
 * suites that use it must be parameterised by index.
 */
#pragma once

// The twelve section panels as the main panel builds them, for tests that run over all of
// them.

#include "core/ParameterIDs.h"
#include "core/PluginProcessor.h"
#include "gui/panels/ARP_GUI.h"
#include "gui/panels/EG_GUI.h"
#include "gui/panels/LFO_GUI.h"
#include "gui/panels/NoiseGUI.h"
#include "gui/panels/VCF1_GUI.h"
#include "gui/panels/VCF2_GUI.h"
#include "gui/panels/VCO1_GUI.h"
#include "gui/panels/VCO2_GUI.h"
#include "gui/panels/VCO3_GUI.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace testpanels
{
    using Maker = std::function<std::unique_ptr<SectionPanel> (PluginProcessor&)>;

    struct PanelCase
    {
        // Becomes part of a GoogleTest name, so it has to be unique and made of letters and
        // digits.
        const char* name;
        Maker make;
    };

    inline std::unique_ptr<SectionPanel> makeLfo (PluginProcessor& p, int n)
    {
        namespace id = ParamIDs;
        // Any n other than 1 builds the second LFO. The first passes an empty string where the
        // second names its mono parameter.
        if (n == 1)
            return std::make_unique<LFO_GUI> (p, 725.0f, 583.0f, 618.0f, 455.0f, id::lfo1Rate, id::lfo1Wave,
                                              id::lfo1Delay, id::lfo1Depth, id::lfo1Trig, id::lfo1Sync, juce::String());
        return std::make_unique<LFO_GUI> (p, 725.0f, 583.0f, 618.0f, 455.0f, id::lfo2Rate, id::lfo2Wave, id::lfo2Delay,
                                          id::lfo2Depth, id::lfo2Trig, id::lfo2Sync, id::lfo2Mono);
    }

    inline std::unique_ptr<SectionPanel> makeEg (PluginProcessor& p, int n)
    {
        // The number is joined straight into the ids: n = 1 gives "bd_klv_eg1atck_s" and so on. It
        // is not checked; the table passes 1 to 3.
        const juce::String eg = "bd_klv_eg" + juce::String (n);
        return std::make_unique<EG_GUI> (p, 1366.0f, 104.0f, 618.0f, 455.0f, eg + "atck_s", eg + "dcy_s", eg + "stn_s",
                                         eg + "rls_s");
    }

    inline const std::vector<PanelCase>& allPanels()
    {
        // Built on the first call, so it is ready even for suites that ask for it while
        // registering before main runs. Later calls return the same table.
        static const std::vector<PanelCase> cases {
            { "VCO1", [] (PluginProcessor& p) { return std::make_unique<VCO1_GUI> (p, 82.0f, 104.0f, 618.0f, 455.0f); } },
            { "VCO2", [] (PluginProcessor& p) { return std::make_unique<VCO2_GUI> (p, 82.0f, 104.0f, 618.0f, 455.0f); } },
            { "VCO3", [] (PluginProcessor& p) { return std::make_unique<VCO3_GUI> (p, 82.0f, 104.0f, 618.0f, 455.0f); } },
            { "VCF1", [] (PluginProcessor& p) { return std::make_unique<VCF1_GUI> (p, 725.0f, 104.0f, 618.0f, 455.0f); } },
            { "VCF2", [] (PluginProcessor& p) { return std::make_unique<VCF2_GUI> (p, 725.0f, 104.0f, 618.0f, 455.0f); } },
            { "EG1", [] (PluginProcessor& p) { return makeEg (p, 1); } },
            { "EG2", [] (PluginProcessor& p) { return makeEg (p, 2); } },
            { "EG3", [] (PluginProcessor& p) { return makeEg (p, 3); } },
            { "Noise", [] (PluginProcessor& p) { return std::make_unique<NoiseGUI> (p, 82.0f, 583.0f, 618.0f, 455.0f); } },
            { "LFO1", [] (PluginProcessor& p) { return makeLfo (p, 1); } },
            { "LFO2", [] (PluginProcessor& p) { return makeLfo (p, 2); } },
            { "ARP", [] (PluginProcessor& p) { return std::make_unique<ARP_GUI> (p, 84.0f, 1063.0f, 776.0f, 196.0f); } },
        };
        return cases;
    }

    // The panel's size in pixels when the editor is drawn at `scale` times its design size
    // (the design grid is twice the editor's size).
    inline juce::Point<int> panelSizeAt (const SectionPanel& panel, float scale)
    {
        const auto d = panel.getDesignBounds();
        // Fractions are cut off: 618 x 455 at scale 1 gives 309 x 227, not 227.5.
        return { (int) (d.getWidth() * 0.5f * scale), (int) (d.getHeight() * 0.5f * scale) };
    }

    inline std::string nameOf (const ::testing::TestParamInfo<size_t>& info)
    {
        // The index is not checked, so it has to be below allPanels().size().
        return allPanels()[info.param].name;
    }
}

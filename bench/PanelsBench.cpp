// The section panels: building all twelve as the main panel does, laying them out, and the
// cost of their polls while nothing moves.
#include "BenchRegistry.h"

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

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
    using Panels = std::vector<std::unique_ptr<SectionPanel>>;

    // Each panel is handed the processor by reference, so callers declare the processor before the
    // vector that owns the panels. Several panels are given the same rectangle, such as the first
    // three; that does not matter here because layOut uses only the size.
    Panels buildAll (PluginProcessor& p)
    {
        namespace id = ParamIDs;
        Panels panels;
        panels.push_back (std::make_unique<VCO1_GUI> (p, 82.0f, 104.0f, 618.0f, 455.0f));
        panels.push_back (std::make_unique<VCO2_GUI> (p, 82.0f, 104.0f, 618.0f, 455.0f));
        panels.push_back (std::make_unique<VCO3_GUI> (p, 82.0f, 104.0f, 618.0f, 455.0f));
        panels.push_back (std::make_unique<VCF1_GUI> (p, 725.0f, 104.0f, 618.0f, 455.0f));
        panels.push_back (std::make_unique<VCF2_GUI> (p, 725.0f, 104.0f, 618.0f, 455.0f));
        for (int n = 1; n <= 3; ++n)
        {
            // The parameter names are pieced together from n: for n = 2 the first is
            // bd_klv_eg2atck_s. They are plain strings, so a renamed parameter would not be caught
            // by the compiler here.
            const juce::String eg = "bd_klv_eg" + juce::String (n);
            panels.push_back (std::make_unique<EG_GUI> (p, 1366.0f, 104.0f, 618.0f, 455.0f, eg + "atck_s", eg + "dcy_s",
                                                        eg + "stn_s", eg + "rls_s"));
        }
        panels.push_back (std::make_unique<NoiseGUI> (p, 82.0f, 583.0f, 618.0f, 455.0f));
        panels.push_back (std::make_unique<LFO_GUI> (p, 725.0f, 583.0f, 618.0f, 455.0f, id::lfo1Rate, id::lfo1Wave,
                                                     id::lfo1Delay, id::lfo1Depth, id::lfo1Trig, id::lfo1Sync,
                                                     juce::String()));
        panels.push_back (std::make_unique<LFO_GUI> (p, 725.0f, 583.0f, 618.0f, 455.0f, id::lfo2Rate, id::lfo2Wave,
                                                     id::lfo2Delay, id::lfo2Depth, id::lfo2Trig, id::lfo2Sync,
                                                     id::lfo2Mono));
        panels.push_back (std::make_unique<ARP_GUI> (p, 84.0f, 1063.0f, 776.0f, 196.0f));
        return panels;
    }

    // Gives each panel half its design size times scale, with fractions cut off. Design bounds of
    // 618 by 455 become 309 by 227 at scale 1 and 618 by 455 at scale 2.
    void layOut (Panels& panels, float scale)
    {
        for (auto& panel : panels)
        {
            const auto d = panel->getDesignBounds();
            panel->setSize ((int) (d.getWidth() * 0.5f * scale), (int) (d.getHeight() * 0.5f * scale));
        }
    }

    // Takes seconds and reports milliseconds. meanMs divides by runs, so add must have been called
    // at least once.
    struct Figures
    {
        double best = 1e9, total = 0.0;
        int runs = 0;
        void add (double s) { best = std::min (best, s); total += s; ++runs; }
        double meanMs() const { return 1000.0 * total / runs; }
        double bestMs() const { return 1000.0 * best; }
    };
}

KOLVO_BENCH (panelsConstructed, "interface: all twelve section panels constructed and laid out")
{
    // Comes first so that it is destroyed last: JUCE's GUI side has to stay up until the panels
    // and the processor are gone.
    juce::ScopedJuceInitialiser_GUI gui;
    PluginProcessor processor;
    // The first construction decodes every strip into the image cache; later ones share it.
    Panels first;
    const double cold = bench::secondsFor ([&] { first = buildAll (processor); });
    // Frees the first set outside the measurements, so the runs below do not start with a second
    // set of panels alive.
    first.clear();

    Figures build, layout, teardown;
    for (int run = 0; run < 20; ++run)
    {
        Panels panels;
        // panels is still empty at this point, so the assignment has no old panels to destroy
        // within the measured time.
        build.add (bench::secondsFor ([&] { panels = buildAll (processor); }));
        // Two different sizes in a row, because JUCE calls resized only when a component's size
        // really changes; repeating one size would measure next to nothing.
        layout.add (bench::secondsFor ([&] { layOut (panels, 1.0f); layOut (panels, 2.0f); }));
        // Cleared by hand so that destruction is timed here instead of happening unmeasured at the
        // end of the loop body.
        teardown.add (bench::secondsFor ([&] { panels.clear(); }));
    }
    std::printf ("  first build (decodes the pictures): %.2f ms\n", 1000.0 * cold);
    std::printf ("  build:     %.2f ms mean, %.2f ms best (aim: 50 ms with the displays)\n", build.meanMs(), build.bestMs());
    std::printf ("  layout:    %.3f ms mean for both sizes\n", layout.meanMs());
    std::printf ("  teardown:  %.2f ms mean\n", teardown.meanMs());
}

KOLVO_BENCH (panelPolls, "interface: the section panels' polls while nothing moves")
{
    juce::ScopedJuceInitialiser_GUI gui;
    PluginProcessor processor;
    auto panels = buildAll (processor);
    layOut (panels, 1.0f);

    constexpr int ticks = 20000;
    // The callbacks are called straight from the loop, with no waiting for timers, so the time
    // holds only the polls themselves.
    const double seconds = bench::secondsFor ([&] {
        for (int i = 0; i < ticks; ++i)
            for (auto& panel : panels)
                panel->timerCallback (2);
    });
    const double perTickUs = 1e6 * seconds / ticks;   // one tick of every panel
    // Microseconds per tick become seconds, times 20 ticks, times 100 for percent: 10 us per tick
    // gives 0.02 %.
    const double shareOfCore = perTickUs * 1e-6 * 20.0 * 100.0;   // 50 ms timers: 20 ticks a second
    std::printf ("  one tick of all panels: %.3f us; at 20 ticks a second %.5f %% of a core (aim: 1 %%)\n",
                 perTickUs, shareOfCore);
}

// The live displays and the matrix editor: how long they take to build, and what their timers
// cost the message thread while nothing changes.
#include "BenchRegistry.h"
#include "core/PluginProcessor.h"
#include "gui/panels/ARP_Display.h"
#include "gui/panels/ModMatrixComponent.h"
#include "gui/panels/Responscope.h"
#include "gui/panels/StaticADSROscope.h"
#include "gui/panels/StaticNoiseScope.h"
#include "gui/panels/StaticOscope.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace
{
struct Displays
{
    explicit Displays (PluginProcessor& p)
        : vcf1 (p, "bd_klv_vcf1freq_s", "bd_klv_vcf1res_s", "bd_klv_vcf1type_s"),
          vcf2 (p, "bd_klv_vcf2freq_s", "bd_klv_vcf2res_s", "bd_klv_vcf2type_s"),
          arp (p, 474.0f, 1198.0f, 360.0f, 34.0f), matrix (p)
    {
        juce::Component* all[] = { &osc, &lfo, &env, &noise, &vcf1, &vcf2, &arp };
        for (auto* c : all)
            c->setSize (240, 110);
        matrix.setSize (325, 385);
    }

    StaticOscope osc, lfo;
    StaticADSROscope env;
    StaticNoiseScope noise;
    Responscope vcf1, vcf2;
    ARP_Display arp;
    ModMatrixComponent matrix;
};

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}
} // namespace

KOLVO_BENCH (benchDisplays, "interface: six displays and the matrix editor, built and idle")
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;

    // The message loop's own cost with nothing on it, to set the figure below against.
    const auto idleShare = []
    {
        const double cpu0 = threadCpuSeconds();
        const double wall = bench::secondsFor ([] { juce::MessageManager::getInstance()->runDispatchLoopUntil (2000); });
        return (threadCpuSeconds() - cpu0) / wall;
    };
    const double empty = idleShare();

    std::unique_ptr<Displays> displays;
    const double build = bench::secondsFor ([&] { displays = std::make_unique<Displays> (processor); });
    std::printf ("six displays and the matrix editor built in %.1f ms\n", build * 1000.0);

    // Let the first draws and the noise curve's settling pass, then measure two idle seconds.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (2000);
    const double busy = idleShare();
    std::printf ("idle timers: %.3f %% of a core (aim <= 1 %%); the empty message loop %.3f %%\n", 100.0 * (busy - empty),
                 100.0 * empty);
    displays.reset();
}

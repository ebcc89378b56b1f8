// The whole editor: built and first painted at the design size, a full repaint at twice
// that, and the About view's blur at the largest size.
#include "BenchRegistry.h"
#include "core/PluginProcessor.h"
#include "gui/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

void paintInto (juce::Component& c, juce::Image& canvas)
{
    juce::Graphics g (canvas);
    c.paintEntireComponent (g, true);
}
} // namespace

KOLVO_BENCH (benchEditorOpen, "gui: editor constructed and first painted at 1033 x 654")
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;

    // The first editor of a process also decodes every picture; later ones find them cached.
    std::vector<double> later;
    double first = 0.0;

    for (int run = 0; run < 6; ++run)
    {
        const double s = bench::secondsFor ([&] {
            PluginEditor editor (processor);
            editor.setSize (1033, 654);
            juce::Image canvas (juce::Image::ARGB, 1033, 654, true);
            paintInto (editor, canvas);
        });
        (run == 0 ? first : later.emplace_back()) = s;
    }

    std::printf ("first in the process %.1f ms, then median %.1f ms (aim <= 150 ms)\n", first * 1000.0,
                 median (later) * 1000.0);
}

KOLVO_BENCH (benchEditorRepaint, "gui: full repaint of the editor at 2066 x 1308")
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    PluginEditor editor (processor);
    editor.setSize (2066, 1308);   // set directly: a bench machine's screens may be smaller
    juce::Image canvas (juce::Image::ARGB, 2066, 1308, true);
    paintInto (editor, canvas);     // resampled pictures for this size are made once

    std::vector<double> times;
    for (int run = 0; run < 15; ++run)
        times.push_back (bench::secondsFor ([&] { paintInto (editor, canvas); }));

    std::printf ("median %.2f ms, slowest %.2f ms (aim <= 16 ms)\n", median (times) * 1000.0,
                 *std::max_element (times.begin(), times.end()) * 1000.0);
}

KOLVO_BENCH (benchEditorAboutBlur, "gui: About view (snapshot and 7 x 7 blur) at 2066 x 1308")
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    PluginEditor editor (processor);
    editor.setSize (2066, 1308);

    std::vector<double> times;
    for (int run = 0; run < 5; ++run)
        times.push_back (bench::secondsFor ([&] { editor.showAboutWindow(); }));

    std::printf ("median %.1f ms, slowest %.1f ms\n", median (times) * 1000.0,
                 *std::max_element (times.begin(), times.end()) * 1000.0);
}

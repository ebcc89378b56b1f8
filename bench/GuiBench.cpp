// The interface: decoding the embedded pictures (packed strips put back whole), and painting
// a strip-drawn knob.
#include "BenchRegistry.h"
#include "gui/Images.h"
#include "gui/MSlider.h"
#include "gui/SliderLAF.h"

#include <BinaryData.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

// Compares three routes to a decoded picture: one at a time, the whole set through decodeAll, and
// the same name asked for twice.
KOLVO_BENCH (benchGuiDecode, "interface: decode every embedded picture once")
{
    juce::ScopedJuceInitialiser_GUI juce;
    int pictures = 0;
    long pixels = 0;
    double slowest = 0.0;
    const char* slowestName = "";
    const double total = bench::secondsFor ([&] {
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const char* name = BinaryData::namedResourceList[i];
            // Resource names are identifiers, with the dot of the file name turned into an
            // underscore, so pictures are recognised by "_png"; other resources stay out of the
            // count and the total.
            if (std::strstr (name, "_png") == nullptr)
                continue;
            int size = 0;
            const char* data = BinaryData::getNamedResource (name, size);
            juce::Image image;
            // This timer runs inside the outer one: the slowest figure covers a decode alone,
            // while the total also takes in the name lookups and the counting.
            const double s = bench::secondsFor ([&] { image = Images::decode (data, size); });
            if (s > slowest)
            {
                slowest = s;
                slowestName = name;
            }
            ++pictures;
            pixels += (long) image.getWidth() * image.getHeight();
        }
    });
    std::printf ("%d pictures, %.1f Mpixel, one after the other: %.1f ms in total; slowest %s %.1f ms\n", pictures,
                 (double) pixels / 1e6, total * 1000.0, slowestName, slowest * 1000.0);

    // As the editor decodes them: identical pictures once, spread over the processor's threads.
    double best = 1.0e9;
    size_t decodedCount = 0;
    for (int run = 0; run < 5; ++run)
    {
        // The previous run's `held` has been destroyed by now, so its pictures no longer count as
        // in use when the cache is emptied of unused ones.
        juce::ImageCache::releaseUnusedImages();
        std::vector<juce::Image> held;
        // `held` lives outside the lambda, so freeing the pictures at the end of the run is not
        // timed.
        best = std::min (best, bench::secondsFor ([&] { held = Images::decodeAll(); }));
        decodedCount = held.size();
    }
    // hardware_concurrency() may return 0 when the count is unknown; 1 is printed then.
    std::printf ("as the editor decodes them (%zu distinct, %u threads): best %.1f ms (aim <= 50 ms)\n", decodedCount,
                 std::max (std::thread::hardware_concurrency(), 1u), best * 1000.0);

    // Through the shared cache: the second look of a style costs a lookup.
    const double first = bench::secondsFor ([] { Images::named ("fader_png"); });
    const double again = bench::secondsFor ([] { Images::named ("fader_png"); });
    std::printf ("fader strip through the cache: first %.2f ms, again %.1f us\n", first * 1000.0, again * 1e6);
}

KOLVO_BENCH (benchGuiKnobPaint, "interface: paint a strip-drawn knob at 1x and 2x")
{
    // Declared first so that it is destroyed last, after the knob and its look.
    juce::ScopedJuceInitialiser_GUI juce;
    LAFs::SliderLAF look (3, 0);
    MSlider knob ("bd_klv_bench_s");
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
    // The knob does not own `look`, which must outlive its use here; hence the order of
    // declaration and the reset at the end.
    knob.setLookAndFeel (&look);
    knob.setBounds (0, 0, 62, 85);
    look.setDrawArea (62, 85, 0, 0, 0, 0);

    for (float scale : { 1.0f, 2.0f })
    {
        juce::Image canvas (juce::Image::ARGB, (int) (62 * scale), (int) (85 * scale), true);
        // A new Graphics for each paint starts without a transform, so the scale is applied once
        // and does not build up.
        const auto paint = [&] {
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (scale));
            knob.paintEntireComponent (g, false);
        };

        // A repaint of a frame already drawn at this size (hover, the label's fade, a
        // neighbour's repaint): the usual case.
        const int paints = 20000;
        knob.setValue (0.3, juce::dontSendNotification);
        // Drawn once untimed, so that the loop below measures repeats only.
        paint();
        const double again = bench::secondsFor ([&] {
            for (int i = 0; i < paints; ++i)
                paint();
        });

        // A frame not drawn before at this size: the value has just moved to it.
        const int fresh = 161;
        // The sweep also passes through 0.3 (step 48 of 160), which has just been painted; without
        // the clearing that step would find its frame ready.
        Images::clearResampled();
        const double first = bench::secondsFor ([&] {
            for (int i = 0; i < fresh; ++i)
            {
                // Steps 0 to 160 give values from 0 to 1 with both ends included; setting the
                // value is part of the time.
                knob.setValue ((double) i / 160.0, juce::dontSendNotification);
                paint();
            }
        });
        std::printf ("knob (style 3, 62 x 85) at %.0fx: %.2f us per repaint, %.2f us for a frame's first paint "
                     "(aim <= 20 us)\n", scale, again / paints * 1e6, first / fresh * 1e6);
    }
    // The last clearing came in the 2x pass, so the frames of the 1x sweep are not in this figure.
    std::printf ("resampled frames held: %.1f MB\n", (double) Images::resampledBytes() / 1048576.0);
    knob.setLookAndFeel (nullptr);
}

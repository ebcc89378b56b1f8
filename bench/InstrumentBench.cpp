// The whole instrument below the processor: an engine host with 16 voices holding a chord
// and every section busy, its construction time and its resident memory.
#include "BenchRegistry.h"
#include "BusyChord.h"
#include "dsp/VectorWidth.h"
#include "engine/EngineHost.h"
#include "engine/SynthEngine.h"
#include "engine/ports/SilentWork.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    constexpr int hostBlock = 512;

    /** What the host plays while it is timed. */
    enum class Scene
    {
        chord,          // 16 voices holding the chord, every section busy
        idle,           // the busy patch, no note since the start
        idleAfterChord  // the busy patch after the chord has been played and has died away
    };

    double chordSeconds (double rate, double audioSeconds, Scene scene = Scene::chord)
    {
        // As the processor renders: with denormals flushed to zero (a filter left with a
        // tiny state after the release then comes to rest, as it does in the plug-in).
        juce::ScopedNoDenormals noDenormals;
        EngineHost host;
        host.initialise (44100.0);
        host.setSampleRate (rate);
        busychord::sendBusyPatch (host);
        std::vector<double> l (hostBlock), r (hostBlock);
        auto play = [&] (double seconds) {
            for (int b = 0; b < (int) (seconds * rate / hostBlock); ++b)
                host.processBlock (l.data(), r.data(), true, hostBlock);
        };

        if (scene != Scene::idle)
            busychord::playChord (host);
        play (20.0 * hostBlock / rate); // into the sustain of every voice
        if (scene == Scene::idleAfterChord)
        {
            for (int k = 0; k < EngineHost::numVoices; ++k)
            {
                const uint8_t off[4] = { 0x80, (uint8_t) (40 + 3 * k), 0, 0 };
                host.handleMidiMessage (off, 0);
            }
            play (2.0); // every envelope has finished
        }

        int active = 0;
        for (int v = 0; v < EngineHost::numVoices; ++v)
            active += host.getEngine().isVoiceActive (v) != 0 ? 1 : 0;
        if (scene == Scene::chord && active != EngineHost::numVoices)
            std::printf ("  (only %d voices sounding)\n", active);
        if (scene != Scene::chord && active != 0)
            std::printf ("  (%d voices still sounding)\n", active);

        const int blocks = (int) (audioSeconds * rate / hostBlock);
        return bench::secondsFor ([&] {
            for (int b = 0; b < blocks; ++b)
                host.processBlock (l.data(), r.data(), true, hostBlock);
        }) * audioSeconds / ((double) blocks * hostBlock / rate);
    }

    /** The best share of one core of several runs, with the silent work skipped and (runs
        interleaved, so both meet the same load) with every module doing all of it. */
    void printShare (const char* what, Scene scene, double target)
    {
        constexpr double seconds = 5.0;
        double best[2] = { 1.0e9, 1.0e9 };
        for (int run = 0; run < 5; ++run)
            for (int skipping = 1; skipping >= 0; --skipping)
            {
                silentwork::setSkipping (skipping != 0);
                best[skipping] = std::min (best[skipping], chordSeconds (44100.0, seconds, scene));
            }
        silentwork::setSkipping (true);
        std::printf ("  %s at 44100 Hz: %.2f %% of one core (target <= %g); every module doing all its work: %.2f %%\n",
                     what, best[1] / seconds * 100.0, target, best[0] / seconds * 100.0);
    }

    // No note: what is left is voice 0's modules (always on), the LFOs, the noise and the output.
    void printIdle()
    {
        printShare ("idle, no note yet", Scene::idle, 0.2);
        printShare ("idle, after the chord has died away", Scene::idleAfterChord, 0.2);
    }

    long residentKilobytes()
    {
        std::ifstream status ("/proc/self/status");
        std::string line;
        while (std::getline (status, line))
            if (line.rfind ("VmRSS:", 0) == 0)
                return std::stol (line.substr (6));
        return -1;
    }
}

KOLVO_BENCH (benchInstrumentConstruction, "instrument: engine host construction and resident memory")
{
    // The first instance also builds the shared tables (wavetable bank, lookup tables), unless
    // an earlier bench of the same run has built them already: run "instrument" alone.
    const long before = residentKilobytes();
    std::unique_ptr<EngineHost> first;
    const double firstSeconds = bench::secondsFor ([&] { first = std::make_unique<EngineHost>(); first->initialise (44100.0); });
    const long afterFirst = residentKilobytes();

    constexpr int more = 4;
    std::vector<std::unique_ptr<EngineHost>> others;
    double slowest = 0.0;
    for (int i = 0; i < more; ++i)
    {
        slowest = std::max (slowest, bench::secondsFor ([&] {
            others.push_back (std::make_unique<EngineHost>());
            others.back()->initialise (44100.0);
        }));
    }
    const long afterMore = residentKilobytes();

    std::printf ("  first instance: %.1f ms to construct and initialise, %.1f MB resident (shared tables included)\n",
                 firstSeconds * 1000.0, (double) (afterFirst - before) / 1024.0);
    std::printf ("  further instances: at most %.1f ms each, %.1f MB resident each (targets <= 200 ms, <= 64 MB)\n",
                 slowest * 1000.0, (double) (afterMore - afterFirst) / 1024.0 / more);
}

KOLVO_BENCH (benchInstrumentChord, "instrument: 16 voices holding a chord, every section active")
{
    for (double rate : { 44100.0, 96000.0 })
    {
        double best = 1.0e9;
        for (int run = 0; run < 5; ++run) // fastest of five: the machine is shared
            best = std::min (best, chordSeconds (rate, 5.0));
        const double share = best / 5.0;
        std::printf ("  %6.0f Hz: %.1f %% of one core%s, real-time factor %.1f (target >= 10)\n",
                     rate, share * 100.0, rate == 44100.0 ? " (target <= 5)" : "", 1.0 / share);
    }

    // Four lanes against eight, runs interleaved.
    using vectorwidth::Width;
    if (vectorwidth::isAvailable (Width::eight))
    {
        double best[2] = { 1.0e9, 1.0e9 };
        for (int run = 0; run < 3; ++run)
            for (int eight = 0; eight < 2; ++eight)
            {
                vectorwidth::force (eight != 0 ? Width::eight : Width::four);
                best[eight] = std::min (best[eight], chordSeconds (44100.0, 5.0));
            }
        vectorwidth::force (vectorwidth::widest());
        std::printf ("   44100 Hz, in four lanes: %.1f %% of one core; in eight: %.1f %%\n",
                     best[0] / 5.0 * 100.0, best[1] / 5.0 * 100.0);
    }

    printIdle();
}

KOLVO_BENCH (benchInstrumentIdle, "instrument: idle, the busy patch with no note sounding")
{
    printIdle();
}

namespace
{
    /** How long the "once" benches play: one second, or KOLVO_BENCH_SECONDS (a longer run for
        perf record). */
    double onceSeconds() noexcept
    {
        const char* text = std::getenv ("KOLVO_BENCH_SECONDS");
        const double seconds = text != nullptr ? std::atof (text) : 1.0;
        return std::isfinite (seconds) && seconds > 0.0 && seconds <= 600.0 ? seconds : 1.0;
    }
}

KOLVO_BENCH (benchChordOnce, "one second of the chord, once (for instruction counts under callgrind)")
{
    // Timings on a shared machine are noisy; `valgrind --tool=callgrind --collect-atstart=no
    // --toggle-collect=chordSeconds* kolvo_bench "chord, once"` counts instructions instead.
    const double seconds = onceSeconds();
    std::printf ("  %.1f %% of one core\n", chordSeconds (44100.0, seconds) / seconds * 100.0);
}

KOLVO_BENCH (benchIdleOnce, "one second of idle, once (for instruction counts under callgrind)")
{
    const double seconds = onceSeconds();
    std::printf ("  %.2f %% of one core\n", chordSeconds (44100.0, seconds, Scene::idle) / seconds * 100.0);
}

KOLVO_BENCH (benchIdleAfterChordOnce, "one second of idle after the chord, once (for instruction counts under callgrind)")
{
    const double seconds = onceSeconds();
    std::printf ("  %.2f %% of one core\n", chordSeconds (44100.0, seconds, Scene::idleAfterChord) / seconds * 100.0);
}

// ---------------------------------------------------------------------------------------------
// The same chord through another synthesizer: ZynAddSubFX's LV2 (Debian's zynaddsubfx-lv2),
// hosted by JUCE's LV2 format, its default patch. Skipped when it is not installed.
namespace
{
    /** ZynAddSubFX and the LV2 library chat on the standard outputs (every block, once nothing
        reads its interface's port): quiet while one of these lives. */
    struct QuietOutputs
    {
        QuietOutputs()
        {
            std::fflush (stdout);
            std::fflush (stderr);
            savedOut = dup (1);
            savedErr = dup (2);
            const int none = open ("/dev/null", O_WRONLY);
            if (none >= 0)
            {
                dup2 (none, 1);
                dup2 (none, 2);
                close (none);
            }
        }
        ~QuietOutputs()
        {
            std::fflush (stdout);
            std::fflush (stderr);
            for (const auto& [saved, fd] : { std::pair { savedOut, 1 }, std::pair { savedErr, 2 } })
                if (saved >= 0)
                {
                    dup2 (saved, fd);
                    close (saved);
                }
        }
        QuietOutputs (const QuietOutputs&) = delete;
        QuietOutputs& operator= (const QuietOutputs&) = delete;

        int savedOut = -1, savedErr = -1;
    };

    std::unique_ptr<juce::AudioPluginInstance> loadZynAddSubFx (juce::LV2PluginFormat& format, juce::String& problem)
    {
        const auto uris = format.searchPathsForPlugins (format.getDefaultLocationsToSearch(), true);
        for (const auto& uri : uris)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, uri);
            for (auto* description : found)
                if (description->isInstrument && description->name.containsIgnoreCase ("ZynAddSubFX"))
                    return format.createInstanceFromDescription (*description, 44100.0, hostBlock, problem);
        }
        problem = "not installed (Debian: zynaddsubfx-lv2)";
        return {};
    }

    /** Seconds of one core per second of audio for the plug-in holding the 16-note chord;
        `sounding` tells whether its last block had any sound. */
    double pluginChordSeconds (juce::AudioPluginInstance& plugin, double audioSeconds, bool& sounding)
    {
        constexpr double rate = 44100.0;
        plugin.releaseResources();
        plugin.setPlayConfigDetails (0, 2, rate, hostBlock);
        plugin.prepareToPlay (rate, hostBlock);
        juce::AudioBuffer<float> buffer (juce::jmax (2, plugin.getTotalNumOutputChannels()), hostBlock);
        juce::MidiBuffer midi, none;
        for (int k = 0; k < EngineHost::numVoices; ++k)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * k, (juce::uint8) 100), 0);
        plugin.processBlock (buffer, midi);
        for (int b = 1; b < 20; ++b)
            plugin.processBlock (buffer, none);

        const int blocks = (int) (audioSeconds * rate / hostBlock);
        const double seconds = bench::secondsFor ([&] {
            for (int b = 0; b < blocks; ++b)
                plugin.processBlock (buffer, none);
        });
        sounding = buffer.getMagnitude (0, hostBlock) > 0.0f;
        for (int k = 0; k < EngineHost::numVoices; ++k)
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + 3 * k), 0);
        plugin.processBlock (buffer, midi);
        return seconds * audioSeconds / ((double) blocks * hostBlock / rate);
    }
}

KOLVO_BENCH (benchAgainstZynAddSubFx, "instrument: the chord against ZynAddSubFX (LV2), alternating")
{
    const juce::ScopedJuceInitialiser_GUI juceRunning;
    constexpr double seconds = 5.0;
    double best[2] = { 1.0e9, 1.0e9 };
    juce::String problem;
    bool sounding = true;
    {
        const QuietOutputs quiet;
        juce::LV2PluginFormat format;
        const auto zyn = loadZynAddSubFx (format, problem);
        for (int run = 0; run < 5 && zyn != nullptr; ++run) // alternating, so both meet the same load
        {
            best[0] = std::min (best[0], chordSeconds (44100.0, seconds));
            best[1] = std::min (best[1], pluginChordSeconds (*zyn, seconds, sounding));
        }
    }
    if (best[1] > 1.0e8)
    {
        std::printf ("  ZynAddSubFX's LV2: %s; skipped\n", problem.isEmpty() ? "did not load" : problem.toRawUTF8());
        return;
    }
    if (! sounding)
        std::printf ("  (ZynAddSubFX made no sound: its figure is not that of a chord)\n");
    std::printf ("  44100 Hz, 16 voices: KOLVO %.1f %% of one core, ZynAddSubFX %.1f %%: ratio %.2f (KOLVO / ZynAddSubFX; "
                 "the goal is 1.0 or better)\n",
                 best[0] / seconds * 100.0, best[1] / seconds * 100.0, best[0] / best[1]);
}

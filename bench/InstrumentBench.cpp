// The whole instrument below the processor: an engine host with 16 voices holding a chord
// and every section busy, its construction time and its resident memory.
#include "BenchRegistry.h"
#include "BusyChord.h"
#include "dsp/VectorWidth.h"
#include "engine/EngineHost.h"
#include "engine/SynthEngine.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr int hostBlock = 512;

    double chordSeconds (double rate, double audioSeconds, bool withChord = true)
    {
        EngineHost host;
        host.initialise (44100.0);
        host.setSampleRate (rate);
        busychord::sendBusyPatch (host);
        if (withChord)
            busychord::playChord (host);

        std::vector<double> l (hostBlock), r (hostBlock);
        for (int b = 0; b < 20; ++b) // into the sustain of every voice
            host.processBlock (l.data(), r.data(), true, hostBlock);

        int active = 0;
        for (int v = 0; v < EngineHost::numVoices; ++v)
            active += host.getEngine().isVoiceActive (v) != 0 ? 1 : 0;
        if (withChord && active != EngineHost::numVoices)
            std::printf ("  (only %d voices sounding)\n", active);

        const int blocks = (int) (audioSeconds * rate / hostBlock);
        return bench::secondsFor ([&] {
            for (int b = 0; b < blocks; ++b)
                host.processBlock (l.data(), r.data(), true, hostBlock);
        }) * audioSeconds / ((double) blocks * hostBlock / rate);
    }

    // No note: what is left is voice 0's modules (always on), the noise and the output.
    void printIdle()
    {
        double best = 1.0e9;
        for (int run = 0; run < 3; ++run)
            best = std::min (best, chordSeconds (44100.0, 5.0, false));
        std::printf ("  idle at 44100 Hz: %.2f %% of one core (target <= 0.2)\n", best / 5.0 * 100.0);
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
        for (int run = 0; run < 3; ++run) // fastest of three: the machine is shared
            best = std::min (best, chordSeconds (rate, 5.0));
        const double share = best / 5.0;
        std::printf ("  %6.0f Hz: %.1f %% of one core, real-time factor %.1f (target >= 10)\n",
                     rate, share * 100.0, 1.0 / share);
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

KOLVO_BENCH (benchInstrumentIdle, "instrument: idle, the busy patch with no note")
{
    printIdle();
}

KOLVO_BENCH (benchChordOnce, "one second of the chord, once (for instruction counts under callgrind)")
{
    // Timings on a shared machine are noisy; `valgrind --tool=callgrind --collect-atstart=no
    // --toggle-collect=chordSeconds* kolvo_bench "chord, once"` counts instructions instead.
    const double seconds = chordSeconds (44100.0, 1.0);
    std::printf ("  %.1f %% of one core\n", seconds * 100.0);
}

// The instrument's cost on a shared machine, for comparing two builds: the same passage played
// by fresh hosts several times, each stretch of it timed on its own, and the fastest time of
// each stretch added up. A stretch that no other process disturbed in one of the runs counts.
#include "BenchRegistry.h"
#include "BusyChord.h"
#include "engine/EngineHost.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
    /** Seconds of one core per second of audio: the busy patch, one second into the chord
        (or with no note), after the same start as the other instrument figures. */
    double fastestStretches (bool chord, int runs)
    {
        constexpr double rate = 44100.0;
        constexpr int hostBlock = 512, blocksPerStretch = 2, stretches = 43;
        std::vector<double> fastest ((size_t) stretches, 1.0e9);
        std::vector<double> l (hostBlock), r (hostBlock);
        juce::ScopedNoDenormals noDenormals; // as the processor renders
        for (int run = 0; run < runs; ++run)
        {
            EngineHost host;
            host.initialise (rate);
            host.setSampleRate (rate);
            busychord::sendBusyPatch (host);
            if (chord)
                busychord::playChord (host);
            for (int b = 0; b < 20; ++b)
                host.processBlock (l.data(), r.data(), true, hostBlock);
            for (auto& f : fastest)
                f = std::min (f, bench::secondsFor ([&] {
                    for (int b = 0; b < blocksPerStretch; ++b)
                        host.processBlock (l.data(), r.data(), true, hostBlock);
                }));
        }
        double total = 0.0;
        for (double f : fastest)
            total += f;
        return total / ((double) (stretches * blocksPerStretch * hostBlock) / rate);
    }
}

KOLVO_BENCH (benchInstrumentFastest, "instrument, fastest stretches: chord and idle")
{
    std::printf ("  16 voices holding the chord: %.3f %% of one core (the fastest of 15 runs, stretch by stretch)\n",
                 fastestStretches (true, 15) * 100.0);
    std::printf ("  idle, no note: %.3f %% of one core (the same)\n", fastestStretches (false, 15) * 100.0);
}

/*
 * Times the whole engine host on one held note, showing how its cost changes with the number of
 * samples asked for per call.
 */
#include "BenchRegistry.h"
#include "engine/EngineHost.h"

#include <cstdio>
#include <vector>

KOLVO_BENCH (benchEngineHostBlocks, "engine host: one second of audio at several host block sizes")
{
    for (int blockSize : { 1, 32, 44, 64, 512, 4096 })
    {
        // A new host for each size, so every measurement starts from the same state; the note-on
        // is sent before timing and no note-off follows.
        EngineHost host;
        host.initialise (48000.0);
        std::vector<double> l ((size_t) blockSize), r ((size_t) blockSize);
        const uint8_t on[4] = { 0x90, 60, 100, 0 };
        host.handleMidiMessage (on, 0);

        const int blocks = 48000 / blockSize;
        const double s = bench::secondsFor ([&] {
            for (int b = 0; b < blocks; ++b)
                host.processBlock (l.data(), r.data(), true, blockSize);
        });
        std::printf ("  %4d-sample blocks: %.3f ms per second of audio (%.2f%% of real time)\n",
                     blockSize, s * 1000.0, s * 100.0);
    }
}

// A fingerprint of the engine's output for the busy patches: a change meant to leave the sound
// alone (a cache, a loop restructured for speed) must print the same hashes. With
// KOLVO_FINGERPRINT_DUMP set to a folder, the raw samples are written there as well, so two
// builds that differ can be compared sample by sample.
#include "BenchRegistry.h"
#include "BusyChord.h"
#include "engine/EngineHost.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    uint64_t fnv1a (uint64_t hash, const void* data, size_t bytes) noexcept
    {
        const auto* p = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < bytes; ++i)
            hash = (hash ^ p[i]) * 0x100000001b3ull;
        return hash;
    }

    void fingerprint (const char* name, void (*patch) (EngineHost&), double rate, int hostBlock)
    {
        EngineHost host;
        host.initialise (44100.0);
        host.setSampleRate (rate);
        patch (host);
        busychord::playChord (host);

        const int blocks = (int) (3.0 * rate / hostBlock);
        std::vector<double> l ((size_t) hostBlock), r ((size_t) hostBlock), all;
        all.reserve ((size_t) blocks * (size_t) hostBlock * 2);
        uint64_t hash = 0xcbf29ce484222325ull;
        for (int b = 0; b < blocks; ++b)
        {
            host.processBlock (l.data(), r.data(), true, hostBlock);
            for (int i = 0; i < hostBlock; ++i)
            {
                all.push_back (l[(size_t) i]);
                all.push_back (r[(size_t) i]);
            }
        }
        hash = fnv1a (hash, all.data(), all.size() * sizeof (double));
        std::printf ("  %-6s %6.0f Hz, blocks of %4d: %016llx\n", name, rate, hostBlock, (unsigned long long) hash);

        if (const char* folder = std::getenv ("KOLVO_FINGERPRINT_DUMP"))
        {
            const std::string path = std::string (folder) + "/" + name + "-" + std::to_string ((int) rate) + "-"
                                     + std::to_string (hostBlock) + ".f64";
            if (FILE* f = std::fopen (path.c_str(), "wb"))
            {
                std::fwrite (all.data(), sizeof (double), all.size(), f);
                std::fclose (f);
            }
        }
    }
}

KOLVO_BENCH (benchFingerprint, "fingerprint: output hashes of the busy patches")
{
    // Each instance draws its generators' seeds from counters shared by the process, so the
    // hashes repeat only when this bench runs alone: kolvo_bench fingerprint.
    fingerprint ("busy", busychord::sendBusyPatch, 44100.0, 512);
    fingerprint ("sweep", busychord::sendSweepPatch, 44100.0, 512);
    fingerprint ("busy", busychord::sendBusyPatch, 96000.0, 100);
    fingerprint ("sweep", busychord::sendSweepPatch, 48000.0, 37);
}

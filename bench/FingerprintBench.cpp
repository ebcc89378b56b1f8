// A fingerprint of the engine's output for the busy patches: a change meant to leave the sound
// alone (a cache, a loop restructured for speed) must print the same hashes (the fingerprint
// test asserts them at every vector width). With KOLVO_FINGERPRINT_DUMP set to a folder, the
// raw samples are written there as well, so two builds that differ can be compared sample by
// sample.
#include "BenchRegistry.h"
#include "fingerprint/SoundFingerprints.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

KOLVO_BENCH (benchFingerprint, "fingerprint: output hashes of the busy patches")
{
    // Each instance draws its generators' seeds from counters shared by the process, so the
    // hashes repeat only when this bench runs alone: kolvo_bench fingerprint.
    fingerprints::SampleSink dump;
    if (const char* folder = std::getenv ("KOLVO_FINGERPRINT_DUMP"))
        dump = [folder] (const fingerprints::Hashed& c, const std::vector<double>& all) {
            const std::string path = std::string (folder) + "/" + c.name + "-" + std::to_string ((int) c.sampleRate) + "-"
                                     + std::to_string (c.hostBlock) + ".f64";
            if (FILE* f = std::fopen (path.c_str(), "wb"))
            {
                std::fwrite (all.data(), sizeof (double), all.size(), f);
                std::fclose (f);
            }
        };
    for (const auto& c : fingerprints::engineHashes (dump))
        std::printf ("  %-6s %6.0f Hz, blocks of %4d: %016llx\n", c.name, c.sampleRate, c.hostBlock,
                     (unsigned long long) c.hash);
}

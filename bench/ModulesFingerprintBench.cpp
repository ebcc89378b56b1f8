// Output hashes of the voice modules, each driven through many of its paths (stage changes,
// pause and repeat, every LFO wave, every combining rule, every noise type, moving inputs):
// a change to a module meant to leave its output alone must print the same hashes (the
// fingerprint test asserts them). It reaches paths the engine's busy patches never take. Run
// it alone (`kolvo_bench "module hashes"`): the LFO seeds and the noise generators come from
// process-wide counters.
#include "BenchRegistry.h"
#include "fingerprint/SoundFingerprints.h"

#include <cstdio>

KOLVO_BENCH (benchModuleHashes, "voice modules: module hashes")
{
    for (const auto& c : fingerprints::moduleHashes())
        std::printf ("  %-15s %6.0f Hz: %016llx\n", c.name, c.sampleRate, (unsigned long long) c.hash);
}

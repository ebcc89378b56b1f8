#pragma once

// The output hashes that must not move when a change is meant to leave the sound alone: the
// engine playing the busy patches, and the voice modules driven through many of their paths.
// kolvo_bench prints them and the fingerprint test asserts them, both through this code.
//
// Each instance draws its generators' seeds from counters shared by the process, so a set of
// hashes repeats only when it is the first sound made in its process.
#include <cstdint>
#include <functional>
#include <vector>

namespace fingerprints
{
    struct Hashed
    {
        const char* name;
        double sampleRate;
        int hostBlock; // 0 for the module hashes, which run in engine blocks
        std::uint64_t hash;
    };

    /** Interleaved stereo samples of one engine case, for comparing two builds. */
    using SampleSink = std::function<void (const Hashed&, const std::vector<double>&)>;

    /** The busy and sweep patches at four rates and host block sizes. */
    std::vector<Hashed> engineHashes (const SampleSink& samples = {});

    /** Envelopes, LFOs, gain stages, output VCAs and noise at 44.1 and 192 kHz. */
    std::vector<Hashed> moduleHashes();
}

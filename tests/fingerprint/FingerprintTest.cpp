// The sound must not move when a change is meant to leave it alone: the engine's and the voice
// modules' output hashes (the ones kolvo_bench prints, by the same code) at every vector width
// this processor has. The generators' seeds come from counters shared by the process, so each
// set of hashes is made in a child process that has made no sound before.
#include "dsp/VectorWidth.h"
#include "fingerprint/SoundFingerprints.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
    using vectorwidth::Width;

    struct Expected
    {
        const char* name;
        double sampleRate;
        int hostBlock;
        std::uint64_t hash;
    };

    const Expected engineExpected[] = {
        { "busy", 44100.0, 512, 0x143ac5640e947bacull },
        { "sweep", 44100.0, 512, 0xda6b6dd5f7d14e8aull },
        { "busy", 96000.0, 100, 0xde29e6cae2b0a58eull },
        { "sweep", 48000.0, 37, 0x5fcfa8e34ab68b82ull },
        { "idle", 44100.0, 256, 0x29c5e225544009f6ull }, // silence, chord, release to the end, new notes
    };

    const Expected moduleExpected[] = {
        { "envelopes", 44100.0, 0, 0xf280824d4937978bull },
        { "LFOs", 44100.0, 0, 0x0d7ed0361345b29eull },
        { "gain stages", 44100.0, 0, 0x738ed35576642b83ull },
        { "output VCAs", 44100.0, 0, 0xf66f5920b7a2f6d2ull },
        { "noise", 44100.0, 0, 0xb5b760fc4f23372cull },
        { "noise, no pink", 44100.0, 0, 0x7dc7d14ebaf2838cull },
        { "envelopes", 192000.0, 0, 0x99cb9bf943d46998ull },
        { "LFOs", 192000.0, 0, 0xa19b7729fc4922d5ull },
        { "gain stages", 192000.0, 0, 0x0190974c1b161b5cull },
        { "output VCAs", 192000.0, 0, 0x41bc03419850fd27ull },
        { "noise", 192000.0, 0, 0xc4902b762b9d8397ull },
        { "noise, no pink", 192000.0, 0, 0x275066e47ce7c7cfull },
    };

    /** The hashes of one set, made at the width in a fresh child process. */
    std::vector<std::uint64_t> hashesAt (Width width, std::vector<fingerprints::Hashed> (*make)())
    {
        std::vector<std::uint64_t> hashes;
        if (vectorwidth::force (width))
            for (const auto& h : make())
                hashes.push_back (h.hash);
        return hashes;
    }

    std::vector<fingerprints::Hashed> engine() { return fingerprints::engineHashes(); }

    template <size_t n>
    void expectHashes (const char* set, const Expected (&expected)[n], const std::vector<std::uint64_t>& got)
    {
        ASSERT_EQ (got.size(), n) << set;
        for (size_t i = 0; i < n; ++i)
        {
            char want[20], have[20];
            std::snprintf (want, sizeof want, "%016llx", (unsigned long long) expected[i].hash);
            std::snprintf (have, sizeof have, "%016llx", (unsigned long long) got[i]);
            EXPECT_STREQ (have, want) << set << ": " << expected[i].name << " at " << expected[i].sampleRate << " Hz"
                                      << (expected[i].hostBlock > 0 ? ", blocks of " + std::to_string (expected[i].hostBlock) : "");
        }
    }

    std::string widthName (const ::testing::TestParamInfo<Width>& info)
    {
        const char* names[] = { "Plain", "TwoLanes", "FourLanes", "EightLanes" };
        return names[(int) info.param];
    }

    class Fingerprint : public ::testing::TestWithParam<Width> {};
}

TEST_P (Fingerprint, EngineAndModulesGiveTheSameHashesAtThisWidth)
{
    if (! vectorwidth::isAvailable (GetParam()))
        GTEST_SKIP() << "this processor lacks " << vectorwidth::nameOf (GetParam());
    // Both sets at once, each in its own fresh process.
    const Width width = GetParam();
    fingerprinttest::ChildProcess engineChild ([width] { return hashesAt (width, engine); });
    fingerprinttest::ChildProcess moduleChild ([width] { return hashesAt (width, fingerprints::moduleHashes); });
    expectHashes ("engine", engineExpected, engineChild.words ("the child making the engine's hashes"));
    expectHashes ("modules", moduleExpected, moduleChild.words ("the child making the modules' hashes"));
}

INSTANTIATE_TEST_SUITE_P (Widths, Fingerprint, ::testing::Values (Width::plain, Width::two, Width::four, Width::eight),
                          widthName);

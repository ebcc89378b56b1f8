// The sound must not move when a change is meant to leave it alone: the engine's and the voice
// modules' output hashes (the ones kolvo_bench prints, by the same code) at every vector width
// this processor has. The generators' seeds come from counters shared by the process, so each
// set of hashes is made in a child process that has made no sound before.
#include "dsp/VectorWidth.h"
#include "fingerprint/SoundFingerprints.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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

    /** A child process forces the width, makes one set of hashes and writes them to a pipe. */
    struct Child
    {
        pid_t pid = -1;
        int readEnd = -1;

        Child (Width width, std::vector<fingerprints::Hashed> (*make)())
        {
            int fds[2];
            if (pipe (fds) != 0)
                return;
            pid = fork();
            if (pid == 0)
            {
                close (fds[0]);
                std::vector<std::uint64_t> hashes;
                if (vectorwidth::force (width))
                    for (const auto& h : make())
                        hashes.push_back (h.hash);
                const auto bytes = hashes.size() * sizeof (std::uint64_t);
                const bool written = write (fds[1], hashes.data(), bytes) == (ssize_t) bytes;
                _exit (written ? 0 : 1);
            }
            close (fds[1]);
            readEnd = fds[0];
        }

        /** The child's hashes, once it has finished. */
        std::vector<std::uint64_t> hashes()
        {
            std::vector<std::uint64_t> all;
            std::uint64_t h;
            while (readEnd >= 0 && read (readEnd, &h, sizeof h) == (ssize_t) sizeof h)
                all.push_back (h);
            if (readEnd >= 0)
                close (readEnd);
            int status = 0;
            if (pid > 0)
                waitpid (pid, &status, 0);
            if (pid <= 0 || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
                ADD_FAILURE() << "the child making the hashes did not finish";
            return all;
        }
    };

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
    Child engineChild (GetParam(), engine);
    Child moduleChild (GetParam(), fingerprints::moduleHashes);
    expectHashes ("engine", engineExpected, engineChild.hashes());
    expectHashes ("modules", moduleExpected, moduleChild.hashes());
}

INSTANTIATE_TEST_SUITE_P (Widths, Fingerprint, ::testing::Values (Width::plain, Width::two, Width::four, Width::eight),
                          widthName);

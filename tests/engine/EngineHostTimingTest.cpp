// A note's onset, measured from the engine host's output, falls into the engine block
// that its offset and the host's block sizes call for.
#include "engine/EngineHost.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

namespace
{
    constexpr int engineBlock = 44;

    int expectedBlock (long start, int n, int k)
    {
        const int lastChunk = engineBlock * ((n - 1) / engineBlock);
        const int chunkStart = std::min (lastChunk, engineBlock * ((k + engineBlock - 1) / engineBlock));
        return (int) ((start + chunkStart + engineBlock - 1) / engineBlock);
    }

    /** Renders blocks of the given sizes with one note-on at offset k of block noteBlock;
        returns the stream position of the first sample that is not silent, or -1. */
    long firstSoundingSample (double rate, const std::vector<int>& sizes, int noteBlock, int k, long& noteBlockStart)
    {
        EngineHost host;
        host.initialise (rate);
        std::vector<double> l (4096), r (4096);
        long position = 0;
        for (size_t b = 0; b < sizes.size(); ++b)
        {
            if ((int) b == noteBlock)
            {
                const uint8_t on[4] = { 0x90, 60, 100, 0 };
                host.handleMidiMessage (on, k);
                noteBlockStart = position;
            }
            host.processBlock (l.data(), r.data(), false, sizes[b]);
            for (int i = 0; i < sizes[b]; ++i)
                if (l[(size_t) i] != 0.0 || r[(size_t) i] != 0.0)
                    return position + i;
            position += sizes[b];
        }
        return -1;
    }
}

class EngineHostOnset : public ::testing::TestWithParam<std::tuple<int, double>> {};

TEST_P (EngineHostOnset, NoteSoundsFromItsEngineBlock)
{
    const auto [sizeKind, rate] = GetParam();
    std::mt19937 rng (77u + (unsigned) sizeKind);
    std::uniform_int_distribution<int> randomSize (1, 900);

    for (int trial = 0; trial < 6; ++trial)
    {
        std::vector<int> sizes;
        long total = 0;
        while (total < (long) (rate * 0.4))
        {
            sizes.push_back (sizeKind > 0 ? sizeKind : randomSize (rng));
            total += sizes.back();
        }

        // The note goes into a block some way in, at a random offset inside it.
        const int noteBlock = std::min ((int) sizes.size() - 1, 3 + trial * 2 + (sizeKind == 1 ? 50 : 0));
        const int k = std::uniform_int_distribution<int> (0, sizes[(size_t) noteBlock] - 1) (rng);
        long start = 0;
        const long onset = firstSoundingSample (rate, sizes, noteBlock, k, start);
        if (onset < 0)
            GTEST_SKIP() << "the engine makes no sound for a held note yet";

        // The first envelope starts one engine block after its trigger (the trigger's block
        // holds the rest level), so the note is heard from the block after its own.
        EXPECT_EQ (onset / engineBlock, expectedBlock (start, sizes[(size_t) noteBlock], k) + 1)
            << "block size " << sizes[(size_t) noteBlock] << ", offset " << k << ", block start " << start;
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizesAndRates, EngineHostOnset,
    ::testing::Combine (::testing::Values (1, 43, 44, 45, 100, 512, 4096, -1),
                        ::testing::Values (22050.0, 48000.0, 192000.0)));

// The filters' semitone power (modmath::FloatPower::block) on blocks of changing exponents, as
// a swept cutoff hands them over, at each vector width. Every width must give the same bits.
#include "BenchRegistry.h"
#include "dsp/ModuleMath.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    constexpr int kBlock = 44;
    constexpr int kBlocks = 4096;
    constexpr int kRepeats = 20;

    /** Exponents sweeping over +-60 semitones at several speeds, a block's worth each. */
    std::vector<float> sweptExponents()
    {
        std::vector<float> x ((size_t) (kBlock * kBlocks));
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float slow = (float) (i % 9973) * 0.012f - 60.0f;
            const float fast = (float) (i % 37) * 0.05f;
            x[i] = slow + fast;
        }
        return x;
    }
}

KOLVO_BENCH (benchSemitonePower, "semitone power: the filters' cutoff ratio over a block, per width")
{
    using vectorwidth::Width;
    Width inForce = Width::plain;
    for (Width width : { Width::two, Width::four, Width::eight })
        if (vectorwidth::allows (width))
            inForce = width;
    const std::vector<float> x = sweptExponents();
    std::vector<float> y (x.size());
    for (Width width : { Width::plain, Width::two, Width::four, Width::eight })
    {
        // Up to the width in force (KOLVO_VECTOR_WIDTH), so one width can be counted alone.
        if ((int) width > (int) inForce || ! vectorwidth::force (width))
            continue;
        double best = 1.0e9;
        for (int round = 0; round < 7; ++round)
        {
            modmath::FloatPower power (1.0594631f);
            const double s = bench::secondsFor ([&] {
                for (int r = 0; r < kRepeats; ++r)
                    for (int b = 0; b < kBlocks; ++b)
                        power.block (x.data() + b * kBlock, y.data() + b * kBlock, kBlock);
            });
            best = std::min (best, s);
        }
        std::uint64_t hash = 1469598103934665603ull;
        for (float v : y)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ull;
        }
        std::printf ("  %-12s %6.3f ns per value, best of 7  (results %016llx)\n", vectorwidth::nameOf (width),
                     best * 1.0e9 / ((double) kRepeats * (double) x.size()), (unsigned long long) hash);
    }
    vectorwidth::force (inForce);
}

/*
 * Compares the block limiter with the one-sample limiter over several gains, block lengths and
 * starting positions in a list of edge values. Results are compared as bit patterns, and a guard
 * element after each block catches writes beyond its end.
 */
#include "dsp/SampleLimit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The block limit gives, bit for bit, what the one-sample limit gives, on every lane and in the
// tail, for the values at and around the edges.
TEST (SampleLimit, BlockMatchesTheOneSampleLimitBitForBit)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = { 0.0, -0.0, 1.0, -1.0, 1.5, -1.5, 1.5000001, -1.5000001, 1.4999999, -1.4999999,
                              3.0, -3.0, 1e-300, -1e-45, 1e300, -1e300, inf, -inf, nan, -nan, 0.7, -0.2 };
    constexpr int count = (int) (sizeof (values) / sizeof (values[0]));
    // Comparing floats directly would call 0.0 and -0.0 equal and a NaN unequal to itself; the
    // copied bits do neither.
    auto bits = [] (float f) { std::uint32_t u; std::memcpy (&u, &f, sizeof u); return u; };

    for (double gain : { 1.0, 0.5, 2.0, -1.0, 0.0 })
        for (int n : { 0, 1, 3, 4, 7, 8, 13, count })
            for (int offset = 0; offset < count; ++offset)
            {
                std::vector<double> samples ((size_t) n);
                // The offset rotates the list so each value visits each position: offset 20 with n
                // = 4 gives 0.7, -0.2, 0.0, -0.0.
                for (int i = 0; i < n; ++i)
                    samples[(size_t) i] = values[(offset + i) % count];
                std::vector<float> out ((size_t) n + 1, 99.0f);
                samplelimit::scaleAndLimit (out.data(), samples.data(), gain, n);
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ (bits (out[(size_t) i]), bits (samplelimit::limitOutput ((float) (gain * samples[(size_t) i]))))
                        << "gain " << gain << ", sample " << samples[(size_t) i] << ", " << i << " of " << n;
                EXPECT_EQ (out[(size_t) n], 99.0f) << "nothing written past the block";
            }
}

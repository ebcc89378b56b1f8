#include "dsp/ModuleMath.h"
#include "dsp/VectorWidth.h"
#include "support/EveryWidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    /** base^x correctly rounded to float, from long double (64-bit mantissa) arithmetic. */
    float reference (float base, float x)
    {
        return (float) std::exp2l ((long double) x * std::log2l ((long double) base));
    }
}

TEST (FloatPower, IsTheRoundedPowerAndTheBlockGivesTheSingleValues)
{
    // Semitone ratios over the whole range the modulation sums reach, odd block lengths
    // included; one value at a time and a block at a time must agree bit for bit.
    constexpr float base = 1.0594631f;
    modmath::FloatPower one (base), block (base);

    std::vector<float> x;
    for (float v = -130.0f; v < 130.0f; v += 0.0137f)
        x.push_back (v);
    for (float v : { 0.0f, -0.0f, 12.0f, -12.0f, 1.0e-30f, 127.0f })
        x.push_back (v);

    int offByOne = 0;
    for (size_t start = 0; start < x.size(); start += 37)
    {
        const int n = (int) std::min<size_t> (37, x.size() - start);
        float out[37];
        block.block (x.data() + start, out, n);
        for (int i = 0; i < n; ++i)
        {
            const float v = x[start + (size_t) i];
            ASSERT_TRUE (sameBits (out[i], one (v))) << v;
            const float r = reference (base, v);
            if (out[i] != r)
            {
                ++offByOne;
                ASSERT_EQ (std::nextafter (out[i], r), r) << v << ": more than one unit away";
            }
        }
    }
    EXPECT_LE (offByOne, 2) << "of " << x.size();
    EXPECT_EQ (one (0.0f), 1.0f);
    EXPECT_NEAR (one (12.0f), 2.0f, 2.0e-6f);
}

TEST (FloatPower, ExtremesGiveWhatPowGives)
{
    constexpr float base = 1.0594631f;
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[] = { inf, -inf, 1.0e6f, -1.0e6f, 3000.0f, -3000.0f, -1500.0f,
                            std::numeric_limits<float>::quiet_NaN() };
    for (bool asBlock : { false, true })
        for (float x : cases)
        {
            modmath::FloatPower power (base);
            float y;
            if (asBlock)
            {
                // With a second, ordinary exponent so the block is not one repeated value.
                const float xs[3] = { x, 1.0f, x };
                float ys[3];
                power.block (xs, ys, 3);
                y = ys[2];
                EXPECT_EQ (ys[1], power (1.0f));
            }
            else
            {
                y = power (x);
            }
            const float expected = std::pow (base, x);
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (y)) << x;
            else
                EXPECT_EQ (y, expected) << x << (asBlock ? " (block)" : "");
        }
}

TEST (FloatPower, BlocksAtEveryWidthGiveTheSingleValues)
{
    // Every width takes the lanes it can and leaves the rest one by one, so block lengths
    // around each width's lanes; the exponents step through all 32 fractional steps of the
    // power (each from its own table entry) and the extremes, in every lane position.
    using vectorwidth::Width;
    constexpr float base = 1.0594631f;
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> x;
    for (int j = 0; j < 97; ++j)
        x.push_back (-24.0f + 0.37f * (float) j + 0.001f * (float) (j % 5));
    for (float v : { inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1.0e6f, -1.0e6f, 3000.0f, -3000.0f,
                     -1500.0f, 0.0f, -0.0f, 1.0e-30f, 127.0f, -127.0f })
        x.push_back (v);
    for (int j = 0; j < 7; ++j) // the extremes again, in other lanes
        x.push_back (x[(size_t) (97 + j)]);

    testwidths::atEveryWidth ([&] (Width) {
        for (int n : { 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 44 })
        {
            for (size_t start = 0; start < x.size(); start += (size_t) n)
            {
                const int count = (int) std::min<size_t> ((size_t) n, x.size() - start);
                modmath::FloatPower block (base), one (base);
                float out[44];
                block.block (x.data() + start, out, count);
                for (int i = 0; i < count; ++i)
                {
                    const float v = x[start + (size_t) i];
                    const float expected = one (v);
                    ASSERT_TRUE (sameBits (out[i], expected) || (std::isnan (out[i]) && std::isnan (expected)))
                        << "blocks of " << n << ", exponent " << v << ": " << out[i]
                        << " for " << expected;
                }
            }
        }
    });
}

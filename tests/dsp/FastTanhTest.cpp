#include "dsp/FastTanh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

TEST (FastTanh, IsTheCorrectlyRoundedSinglePrecisionTanh)
{
    // Every 97th float from -6 to 6, and the edges of the two branches.
    int checked = 0;
    for (float x = -6.0f; x < 6.0f; ++checked)
    {
        ASSERT_EQ (stk::tanhSingle (x), (float) std::tanh ((double) x)) << x;
        for (int step = 0; step < 97; ++step)
            x = std::nextafter (x, 7.0f);
    }
    EXPECT_GT (checked, 1000000);

    for (float x : { 1.25f, std::nextafter (1.25f, 2.0f), -1.25f, 20.0f, 21.0f, -30.0f, 1e-30f, -1e-30f, 0.0f })
        EXPECT_EQ (stk::tanhSingle (x), (float) std::tanh ((double) x)) << x;

    EXPECT_EQ (stk::tanhSingle (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (stk::tanhSingle (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (stk::tanhSingle (std::numeric_limits<float>::quiet_NaN())));
}

#if KOLVO_FAST_TANH_SSE2
TEST (FastTanh, PairGivesTheSingleResultInBothLanes)
{
    // Both branches, their edge, mixed lanes (one lane beyond 1.25), zeros of both signs and NaN.
    std::vector<float> values { 0.0f, -0.0f, 1.25f, -1.25f, std::nextafter (1.25f, 2.0f), 1e-30f, -1e-38f, 3.0f, -25.0f,
                                std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    for (float x = -3.0f; x < 3.0f; x += 0.000731f)
        values.push_back (x);

    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    for (size_t i = 0; i < values.size(); ++i)
    {
        const float a = values[i], b = values[(i * 7 + 3) % values.size()];
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, stk::tanhSinglePair (_mm_setr_ps (a, b, 5.0f, 5.0f)));
        ASSERT_TRUE (same (lanes[0], stk::tanhSingle (a))) << a;
        ASSERT_TRUE (same (lanes[1], stk::tanhSingle (b))) << b;
    }
}
#endif

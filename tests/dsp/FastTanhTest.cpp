#include "dsp/FastTanh.h"

#include <gtest/gtest.h>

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

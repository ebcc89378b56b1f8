/*
 * Compares tanhSingle with the double tanh rounded to float, over a dense run of floats and at
 * special values, and then the lane versions with tanhSingle. The single version is thus the
 * reference for the lanes, and the lane test relies on the first test for its meaning. Widths that
 * the processor lacks are left out.
 */
#include "dsp/FastTanh.h"
#include "dsp/VectorWidth.h"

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
        // Stepping by neighbouring floats makes the grid finest near zero. The goal 7 lies above
        // the loop's end, so each step goes up.
        for (int step = 0; step < 97; ++step)
            x = std::nextafter (x, 7.0f);
    }
    // Shows that the loop really covered the range and did not end early.
    EXPECT_GT (checked, 1000000);

    for (float x : { 1.25f, std::nextafter (1.25f, 2.0f), -1.25f, 20.0f, 21.0f, -30.0f, 1e-30f, -1e-30f, 0.0f })
        EXPECT_EQ (stk::tanhSingle (x), (float) std::tanh ((double) x)) << x;

    EXPECT_EQ (stk::tanhSingle (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (stk::tanhSingle (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (stk::tanhSingle (std::numeric_limits<float>::quiet_NaN())));
}

#if KOLVO_LANES
namespace
{
    // tanhSingleLanes at each width, each built for its instruction set.
    KOLVO_LANES_TWO void tanhTwo (const float* in, float* out) noexcept
    {
        stk::tanhSingleLanes (lanes::Floats<2>::load (in)).store (out);
    }
    KOLVO_LANES_FOUR void tanhFour (const float* in, float* out) noexcept
    {
        stk::tanhSingleLanes (lanes::Floats<4>::load (in)).store (out);
    }
    KOLVO_LANES_EIGHT void tanhEight (const float* in, float* out) noexcept
    {
        stk::tanhSingleLanes (lanes::Floats<8>::load (in)).store (out);
    }
}

TEST (FastTanh, LanesGiveTheSingleResultInEveryLane)
{
    // Both branches, their edge, mixed lanes (one lane beyond 1.25), zeros of both signs and NaN.
    std::vector<float> values { 0.0f, -0.0f, 1.25f, -1.25f, std::nextafter (1.25f, 2.0f), 1e-30f, -1e-38f, 3.0f, -25.0f,
                                std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    for (float x = -3.0f; x < 3.0f; x += 0.000731f)
        values.push_back (x);

    // One lane width with its function; available is false where calling it would meet
    // instructions the processor does not have.
    struct Width
    {
        int lanes;
        void (*tanh) (const float*, float*) noexcept;
        bool available;
    };
    const auto& cpu = vectorwidth::processor();
    const Width widths[] = { { 2, &tanhTwo, true }, { 4, &tanhFour, cpu.avx }, { 8, &tanhEight, cpu.avx512f } };

    // Bits are compared, since == would reject equal NaNs and accept -0 for 0.
    const auto same = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };
    for (const Width& width : widths)
    {
        if (! width.available)
            continue;
        for (size_t i = 0; i < values.size(); ++i)
        {
            // Lane k takes a value from a different place in the list, so the lanes mix.
            float in[8], out[8];
            // For i = 0 the first four lanes take entries 0, 3, 6 and 9: 0, -1.25, -1e-38 and NaN
            // side by side.
            for (int k = 0; k < width.lanes; ++k)
                in[k] = values[(i * (size_t) (2 * k + 1) + (size_t) (3 * k)) % values.size()];
            width.tanh (in, out);
            for (int k = 0; k < width.lanes; ++k)
                ASSERT_TRUE (same (out[k], stk::tanhSingle (in[k]))) << width.lanes << " lanes, lane " << k << ": " << in[k];
        }
    }
}
#endif

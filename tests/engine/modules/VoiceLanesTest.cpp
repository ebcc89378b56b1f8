/*
 * Each test builds one multi-lane value and the matching single-voice values from the same inputs,
 * runs both through identical arithmetic and compares lane by lane. The double test shares the
 * template step between the two sides, so any difference comes from the lane type; the float test
 * covers loading from doubles and mixed products with plain constants.
 */
#include "engine/modules/VoiceLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

// The voice filters computed several voices at a time must give each voice exactly what the
// one-voice kernel gives it: same bits, specials included.

namespace
{
    using namespace voicelanes;

    // Comparing bytes tells 0.0 from -0.0, which == treats as equal, and lets a NaN match an
    // identical NaN, which == never does.
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    const double kValues[] = { 0.0, -0.0, 1e-39, -1e-39, 1e-38, -1e-38, 5e-324, 0.3, -0.7, 1.0e300,
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN() };

    /** One step of a biquad with a flushed state, the form the noise filters take. */
    template <typename V>
    V step (V in, V x1, V x2, V y1, V y2, V& d)
    {
        using L = Lanes<V>;
        const V y = L::splat (0.2) * in + L::splat (0.4) * x1 + L::splat (0.2) * x2 - L::splat (-0.3) * y1 - L::splat (0.1) * y2;
        // d is read and rewritten through the reference, so a caller gets two results to compare:
        // the returned value and the new state.
        d = L::flush (d * L::splat (0.999) + y * L::splat (0.001), 1e-38);
        return y - d;
    }
}

TEST (VoiceLanes, EveryDoubleLaneMatchesTheOneVoiceArithmetic)
{
    constexpr int wide = Lanes<Double2>::count;
    for (double a : kValues)
        for (double b : kValues)
        {
            // The two lanes get different data so that swapped lanes would show. With a = 0.3 and
            // b = -0.7, x1 is { -0.7, 0.25 } and y1 is { 0.15, -0.7 }.
            const double in[2] = { a, b }, x1[2] = { b, 0.25 }, x2[2] = { -0.5, a }, y1[2] = { a * 0.5, b }, y2[2] = { 1e-39, -a };
            double dIn[2] = { b, 1e-40 };
            Double2 d = Lanes<Double2>::make (dIn);
            const Double2 out = step (Lanes<Double2>::make (in), Lanes<Double2>::make (x1), Lanes<Double2>::make (x2),
                                      Lanes<Double2>::make (y1), Lanes<Double2>::make (y2), d);
            for (int k = 0; k < wide; ++k)
            {
                // Starts from dIn because step has already overwritten d with the new state.
                double dk = dIn[k];
                const double expected = step (in[k], x1[k], x2[k], y1[k], y2[k], dk);
                EXPECT_TRUE (sameBits (Lanes<Double2>::lane (out, k), expected)) << a << " " << b << " lane " << k;
                EXPECT_TRUE (sameBits (Lanes<Double2>::lane (d, k), dk)) << a << " " << b << " lane " << k;
            }
        }
}

TEST (VoiceLanes, FloatLanesNarrowAndComputeLikeOneVoice)
{
    constexpr int wide = Lanes<Float4>::count;
    double samples[4][3];
    const double* rows[4];
    for (int k = 0; k < 4; ++k)
    {
        // The index runs from 0 to 11, so the NaN at 12 is not used here. Row 3 starts with
        // 1.0e300 * 0.37, which is too large for a float.
        for (int i = 0; i < 3; ++i)
            samples[k][i] = kValues[(size_t) (k * 3 + i) % (sizeof kValues / sizeof kValues[0])] * 0.37;
        rows[k] = samples[k];
    }
    for (int i = 0; i < 3; ++i)
    {
        const Float4 w = Lanes<Float4>::load (rows, i);
        const Float4 y = 0.99886f * w + w * 0.0555179f - w * 0.25f;
        for (int k = 0; k < wide; ++k)
        {
            // Passing rows + k makes row k the first row, which is the one a single-lane load
            // reads.
            const float wk = Lanes<float>::load (rows + k, i);
            EXPECT_TRUE (sameBits (Lanes<Float4>::lane (y, k), 0.99886f * wk + wk * 0.0555179f - wk * 0.25f)) << i << " lane " << k;
        }
    }
}

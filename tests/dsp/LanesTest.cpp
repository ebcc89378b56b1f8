#include "dsp/Lanes.h"
#include "dsp/VectorWidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

// The lane operations the voice filters use must give each lane exactly what the same operation
// on plain numbers gives: same bits, signed zeros, values at the limit and non-numbers included.

namespace
{
    const double kValues[] = { 0.0, -0.0, 1e-38, -1e-38, 9.9999e-39, -9.9999e-39, 5e-324, 0.3, -0.7, 1.0e300,
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN() };
    constexpr int kCount = (int) (sizeof (kValues) / sizeof (kValues[0]));

    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    /** What each lane must hold: x flushed below the level, and the float sum and difference. */
    struct Plain
    {
        double flushed;
        float sum, difference;
    };

    Plain plain (double x, double y)
    {
        return { std::fabs (x) < 1e-38 ? 0.0 : x, (float) x + (float) y, (float) x - (float) y };
    }

#if KOLVO_LANES
    /** The lanes' results for values x[0..N) and y[0..N). */
    template <int N>
    KOLVO_LANE_INLINE void inLanes (const double* x, const double* y, double* flushed, float* sum, float* difference) noexcept
    {
        using D = lanes::Doubles<N>;
        zeroBelow (D::load (x), D::splat (1e-38)).store (flushed);
        const lanes::Floats<N> a = D::load (x).toFloats(), b = D::load (y).toFloats();
        (a + b).store (sum);
        (a - b).store (difference);
    }

    /** Rows 0..N-1 of value 100 j + k (register j, lane k), transposed into `out`. */
    template <int N>
    KOLVO_LANE_INLINE void transposed (float* out) noexcept
    {
        using F = lanes::Floats<N>;
        alignas (64) float row[(std::size_t) N];
        F r[(std::size_t) N];
        for (int j = 0; j < N; ++j)
        {
            for (int k = 0; k < N; ++k)
                row[k] = (float) (100 * j + k);
            r[j] = F::load (row);
        }
        F::transpose (r);
        for (int j = 0; j < N; ++j)
            r[j].store (out + j * N);
    }

    /** Each lane of x against the plain number s: select (x < s, s, x) into below and
        select (s < x, s, x) into above. */
    template <int N>
    KOLVO_LANE_INLINE void choices (const double* x, double s, double* below, double* above) noexcept
    {
        using D = lanes::Doubles<N>;
        const D v = D::load (x);
        select (v < s, s, v).store (below);
        select (s < v, s, v).store (above);
    }

    KOLVO_LANES_TWO void choicesTwo (const double* x, double s, double* b, double* a) noexcept { choices<2> (x, s, b, a); }
    KOLVO_LANES_FOUR void choicesFour (const double* x, double s, double* b, double* a) noexcept { choices<4> (x, s, b, a); }
    KOLVO_LANES_EIGHT void choicesEight (const double* x, double s, double* b, double* a) noexcept { choices<8> (x, s, b, a); }

    KOLVO_LANES_TWO void transposedFour (float* out) noexcept { transposed<4> (out); }
    KOLVO_LANES_FOUR void transposedEight (float* out) noexcept { transposed<8> (out); }

    KOLVO_LANES_TWO void inTwo (const double* x, const double* y, double* f, float* s, float* d) noexcept { inLanes<2> (x, y, f, s, d); }
    KOLVO_LANES_FOUR void inFour (const double* x, const double* y, double* f, float* s, float* d) noexcept { inLanes<4> (x, y, f, s, d); }
    KOLVO_LANES_EIGHT void inEight (const double* x, const double* y, double* f, float* s, float* d) noexcept { inLanes<8> (x, y, f, s, d); }
#endif
}

TEST (Lanes, FlushAndFloatArithmeticMatchPlainNumbersInEveryLane)
{
#if KOLVO_LANES
    using vectorwidth::Width;
    struct Run { Width width; int lanes; void (*run) (const double*, const double*, double*, float*, float*) noexcept; };
    const Run runs[] = { { Width::two, 2, inTwo }, { Width::four, 4, inFour }, { Width::eight, 8, inEight } };
    for (const Run& r : runs)
    {
        if (! vectorwidth::isAvailable (r.width))
            continue;
        // Every pair of values, each in every lane in turn.
        for (int i = 0; i < kCount; ++i)
            for (int j = 0; j < kCount; ++j)
            {
                alignas (64) double x[8], y[8], flushed[8];
                alignas (64) float sum[8], difference[8];
                for (int k = 0; k < 8; ++k)
                {
                    x[k] = kValues[(i + k) % kCount];
                    y[k] = kValues[(j + 3 * k) % kCount];
                }
                r.run (x, y, flushed, sum, difference);
                for (int k = 0; k < r.lanes; ++k)
                {
                    const Plain want = plain (x[k], y[k]);
                    EXPECT_TRUE (sameBits (flushed[k], want.flushed)) << vectorwidth::nameOf (r.width) << ": " << x[k];
                    EXPECT_TRUE (sameBits (sum[k], want.sum)) << vectorwidth::nameOf (r.width) << ": " << x[k] << " + " << y[k];
                    EXPECT_TRUE (sameBits (difference[k], want.difference)) << vectorwidth::nameOf (r.width) << ": " << x[k] << " - " << y[k];
                }
            }
    }
#else
    GTEST_SKIP() << "built without the vector paths";
#endif
}

TEST (Lanes, ChoicesAgainstAPlainNumberMatchPlainNumbersInEveryLane)
{
    // The plain overload of select is what a step written once for both takes on doubles.
    using lanes::select;
    const auto plainBelow = [] (double x, double s) { return select (x < s, s, x); };
    const auto plainAbove = [] (double x, double s) { return select (s < x, s, x); };
    EXPECT_EQ (plainBelow (3.0, 20.0), 20.0);
    EXPECT_EQ (plainAbove (3.0, 20.0), 3.0);
#if KOLVO_LANES
    using vectorwidth::Width;
    struct Run { Width width; int lanes; void (*run) (const double*, double, double*, double*) noexcept; };
    const Run runs[] = { { Width::two, 2, choicesTwo }, { Width::four, 4, choicesFour }, { Width::eight, 8, choicesEight } };
    for (const Run& r : runs)
    {
        if (! vectorwidth::isAvailable (r.width))
            continue;
        for (int i = 0; i < kCount; ++i)
            for (int j = 0; j < kCount; ++j)
            {
                alignas (64) double x[8], below[8], above[8];
                for (int k = 0; k < 8; ++k)
                    x[k] = kValues[(i + k) % kCount];
                const double s = kValues[j];
                r.run (x, s, below, above);
                for (int k = 0; k < r.lanes; ++k)
                {
                    EXPECT_TRUE (sameBits (below[k], plainBelow (x[k], s))) << vectorwidth::nameOf (r.width) << ": " << x[k] << " < " << s;
                    EXPECT_TRUE (sameBits (above[k], plainAbove (x[k], s))) << vectorwidth::nameOf (r.width) << ": " << s << " < " << x[k];
                }
            }
    }
#endif
}

TEST (Lanes, TransposeTurnsRegistersIntoColumns)
{
#if KOLVO_LANES
    for (int n : { 4, 8 })
    {
        if (n == 8 && ! vectorwidth::isAvailable (vectorwidth::Width::four))
            continue;
        float out[64] = {};
        if (n == 4)
            transposedFour (out);
        else
            transposedEight (out);
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                EXPECT_EQ (out[j * n + k], (float) (100 * k + j)) << n << " lanes: register " << j << ", lane " << k;
    }
#else
    GTEST_SKIP() << "built without the vector paths";
#endif
}

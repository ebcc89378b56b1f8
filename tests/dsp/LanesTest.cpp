/*
 * Runs small kernels built on the lane types over edge-case inputs and holds them against the same
 * work done on plain numbers, bit by bit for doubles and floats. A kernel is a template over the
 * lane count; wrappers fix that count and are marked for one vector width, so a test can keep them
 * in a table, pass over widths that are not available and call the rest through a pointer. The
 * inputs fill eight slots in rotation, which brings a value into different lanes as the loops
 * advance. Without KOLVO_LANES the kernels are not built and the tests skip, except that the one
 * for select still checks its plain overload.
 */
#include "dsp/Lanes.h"
#include "dsp/VectorWidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The lane operations the voice filters and the semitone power use must give each lane exactly what the same operation
// on plain numbers gives: same bits, signed zeros, values at the limit and non-numbers included.

namespace
{
    // The list sits around the flush level on purpose: 1e-38 is at it, 9.9999e-39 just below, both
    // with either sign. As floats, 1e-38 is subnormal, 5e-324 becomes 0 and 1.0e300 becomes
    // infinity, so the float arithmetic meets those cases too.
    const double kValues[] = { 0.0, -0.0, 1e-38, -1e-38, 9.9999e-39, -9.9999e-39, 5e-324, 0.3, -0.7, 1.0e300,
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN() };
    // The count comes to 13, which shares no factor with the step of 3 used for y below, so eight
    // neighbouring lanes get eight different values.
    constexpr int kCount = (int) (sizeof (kValues) / sizeof (kValues[0]));

    // Bytes are compared because == calls 0.0 and -0.0 equal and calls a NaN unequal to itself;
    // either would hide or invent a difference between lanes.
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    /** What each lane must hold: x flushed below the level, and the float sum and difference. */
    struct Plain
    {
        double flushed;
        // Both are taken from inputs already narrowed to float, not from a double result narrowed
        // afterwards.
        float sum, difference;
    };

    Plain plain (double x, double y)
    {
        // The comparison is strict, so 1e-38 stays and 9.9999e-39 becomes 0.0. A -0.0 also comes
        // out as +0.0, since its magnitude is below the level, and a NaN passes through because it
        // compares false.
        return { std::fabs (x) < 1e-38 ? 0.0 : x, (float) x + (float) y, (float) x - (float) y };
    }

#if KOLVO_LANES
    /** The lanes' results for values x[0..N) and y[0..N). */
    template <int N>
    KOLVO_LANE_INLINE void inLanes (const double* x, const double* y, double* flushed, float* sum, float* difference) noexcept
    {
        using D = lanes::Doubles<N>;
        zeroBelow (D::load (x), D::splat (1e-38)).store (flushed);
        // Narrowing must come before the arithmetic, as in plain(). With x and y both 1.0e300,
        // floats give infinity minus infinity, a NaN, where doubles would give 0.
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
        // The registers are loaded one by one from the single buffer above, which the next pass
        // overwrites, and are then transposed together in place.
        F r[(std::size_t) N];
        for (int j = 0; j < N; ++j)
        {
            // With k below 8, 100 j + k is different for every register and lane, and small enough
            // to be exact as a float, so a misplaced element can be told from its value.
            for (int k = 0; k < N; ++k)
                row[k] = (float) (100 * j + k);
            r[j] = F::load (row);
        }
        F::transpose (r);
        // The registers go out one after another, so `out` must have room for N * N floats: 16 for
        // four lanes, 64 for eight.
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
        // Both comparisons are strict and false for a NaN on either side, so x is kept then. Equal
        // values keep x as well, which matters for zeros: x = -0.0 against s = 0.0 must stay -0.0.
        select (v < s, s, v).store (below);
        select (s < v, s, v).store (above);
    }

    // The wrappers turn the template into ordinary functions of one signature, whose addresses fit
    // the table in the test. They write only as many results as they have lanes.
    KOLVO_LANES_TWO void choicesTwo (const double* x, double s, double* b, double* a) noexcept { choices<2> (x, s, b, a); }
    KOLVO_LANES_FOUR void choicesFour (const double* x, double s, double* b, double* a) noexcept { choices<4> (x, s, b, a); }
    KOLVO_LANES_EIGHT void choicesEight (const double* x, double s, double* b, double* a) noexcept { choices<8> (x, s, b, a); }

    // A register with room for two doubles holds four floats, so the transpose of four floats
    // belongs to the two-double width and that of eight floats to the four-double width.
    KOLVO_LANES_TWO void transposedFour (float* out) noexcept { transposed<4> (out); }
    KOLVO_LANES_FOUR void transposedEight (float* out) noexcept { transposed<8> (out); }

    KOLVO_LANES_TWO void inTwo (const double* x, const double* y, double* f, float* s, float* d) noexcept { inLanes<2> (x, y, f, s, d); }
    KOLVO_LANES_FOUR void inFour (const double* x, const double* y, double* f, float* s, float* d) noexcept { inLanes<4> (x, y, f, s, d); }
    KOLVO_LANES_EIGHT void inEight (const double* x, const double* y, double* f, float* s, float* d) noexcept { inLanes<8> (x, y, f, s, d); }
#endif
}

namespace
{
#if KOLVO_LANES
    // 64-bit words at the edges: the sign bit alone and with the rest, a double's bits (the
    // power's rounding shift, -0, infinity, NaNs, the smallest subnormal), words whose sums wrap.
    const std::uint64_t kWords[] = { 0ull, 1ull, 31ull, 32ull, 1023ull, 0x7fffffffffffffffull, 0x8000000000000000ull,
                                     0xffffffffffffffffull, 0xfffffffffffffff0ull, 0x4338000000000000ull,
                                     0x4337ffffffffffe1ull, 0x7ff0000000000000ull, 0x7ff8000000000001ull,
                                     0xfff0000000000001ull, 0x123456789abcdef0ull };
    constexpr int kWordCount = (int) (sizeof (kWords) / sizeof (kWords[0]));

    /** 32 different doubles to look up, a signed zero and a NaN with a payload among them. */
    struct LookupTable
    {
        // Lookups must stay within 0..31; the test reduces its indices modulo 32 before they reach
        // a lane.
        double entries[32];
        LookupTable()
        {
            // The exponent grows with j while the factor stays within 1 to 1.5, so no two entries
            // agree: entry 0 is 2^-16, entry 16 is 1.25 and entry 31 is 48640.
            for (int j = 0; j < 32; ++j)
                entries[j] = std::ldexp (1.0 + (double) j / 64.0, j - 16);
            entries[5] = -0.0;
            // The bits are copied in whole to keep the payload. The quiet bit of this NaN is
            // clear, so a lookup that sent the entry through arithmetic would change it.
            const std::uint64_t nan = 0x7ff4000000000123ull;
            std::memcpy (&entries[9], &nan, sizeof nan);
        }
    };
    const LookupTable kTable;

    /** Each operation's result in each of up to eight lanes. */
    struct WordResults
    {
        // Eight places serve the widest run; a narrower one leaves the rest unset, so readers must
        // stop at the run's lane count.
        std::uint64_t sum[8], both[8], plus1023[8], low5[8], right1[8], right5[8], right63[8], left1[8], left52[8],
            left63[8], bitsOf[8];
        double asDoubles[8], looked[8];
    };

    template <int N>
    KOLVO_LANE_INLINE void wordsInLanes (const std::uint64_t* a, const std::uint64_t* b, const double* d,
                                         const std::uint64_t* index, WordResults& r) noexcept
    {
        using W = lanes::Int64s<N>;
        const W x = W::load (a), y = W::load (b);
        (x + y).store (r.sum);
        (x & y).store (r.both);
        (x + 1023).store (r.plus1023);
        (x & 31).store (r.low5);
        (x >> 1).store (r.right1);
        (x >> 5).store (r.right5);
        (x >> 63).store (r.right63);
        (x << 1).store (r.left1);
        (x << 52).store (r.left52);
        (x << 63).store (r.left63);
        // This takes the bit pattern, not the converted value: 1.0 must give 0x3ff0000000000000,
        // not 1.
        W::bitsOf (lanes::Doubles<N>::load (d)).store (r.bitsOf);
        x.asDoubles().store (r.asDoubles);
        lookup (kTable.entries, W::load (index)).store (r.looked);
    }

    using WordRun = void (*) (const std::uint64_t*, const std::uint64_t*, const double*, const std::uint64_t*, WordResults&) noexcept;
    KOLVO_LANES_TWO void wordsInTwo (const std::uint64_t* a, const std::uint64_t* b, const double* d, const std::uint64_t* i,
                                     WordResults& r) noexcept { wordsInLanes<2> (a, b, d, i, r); }
    KOLVO_LANES_FOUR void wordsInFour (const std::uint64_t* a, const std::uint64_t* b, const double* d, const std::uint64_t* i,
                                       WordResults& r) noexcept { wordsInLanes<4> (a, b, d, i, r); }
    KOLVO_LANES_EIGHT void wordsInEight (const std::uint64_t* a, const std::uint64_t* b, const double* d, const std::uint64_t* i,
                                         WordResults& r) noexcept { wordsInLanes<8> (a, b, d, i, r); }
#endif
}

// The expected values come from unsigned 64-bit arithmetic: sums wrap around, and right shifts
// bring in zeros. The sign bit alone shifted right by 63 must therefore give 1, where an
// arithmetic shift would give all ones.
TEST (Lanes, WordOperationsMatchPlainWordsInEveryLane)
{
#if KOLVO_LANES
    using vectorwidth::Width;
    struct Run { Width width; int lanes; WordRun run; };
    const Run runs[] = { { Width::two, 2, wordsInTwo }, { Width::four, 4, wordsInFour }, { Width::eight, 8, wordsInEight } };
    for (const Run& r : runs)
    {
        // The check must come before the call, because a processor without a width's instructions
        // cannot run its kernel.
        if (! vectorwidth::isAvailable (r.width))
            continue;
        SCOPED_TRACE (vectorwidth::nameOf (r.width));
        // Every pair of words, each in every lane in turn, and every table index in every lane.
        for (int i = 0; i < kWordCount; ++i)
            for (int j = 0; j < kWordCount; ++j)
            {
                std::uint64_t a[8], b[8], index[8];
                double d[8];
                for (int k = 0; k < 8; ++k)
                {
                    // The rotation differs between a and b, so the lanes of one call hold
                    // different pairs; with i = 14, lane 0 takes the last word and lane 1 wraps to
                    // the first.
                    a[k] = kWords[(i + k) % kWordCount];
                    b[k] = kWords[(j + 3 * k) % kWordCount];
                    // d carries b's bits unchanged, which is why bitsOf is later compared with y.
                    std::memcpy (&d[k], &b[k], sizeof d[k]);
                    // The step of 5 shares no factor with 32, so the eight lanes look up eight
                    // different entries in one call, and a lookup that used one lane's index for
                    // all would fail.
                    index[k] = (std::uint64_t) ((i + j + 5 * k) % 32);
                }
                WordResults got;
                r.run (a, b, d, index, got);
                for (int k = 0; k < r.lanes; ++k)
                {
                    const std::uint64_t x = a[k], y = b[k];
                    SCOPED_TRACE (testing::Message() << "lane " << k << ": " << std::hex << x << ", " << y);
                    EXPECT_EQ (got.sum[k], x + y);
                    EXPECT_EQ (got.both[k], x & y);
                    EXPECT_EQ (got.plus1023[k], x + 1023);
                    EXPECT_EQ (got.low5[k], x & 31);
                    EXPECT_EQ (got.right1[k], x >> 1);
                    EXPECT_EQ (got.right5[k], x >> 5);
                    EXPECT_EQ (got.right63[k], x >> 63);
                    EXPECT_EQ (got.left1[k], x << 1);
                    EXPECT_EQ (got.left52[k], x << 52);
                    EXPECT_EQ (got.left63[k], x << 63);
                    EXPECT_EQ (got.bitsOf[k], y) << "a double's bits";
                    double asDouble;
                    std::memcpy (&asDouble, &x, sizeof asDouble);
                    EXPECT_TRUE (sameBits (got.asDoubles[k], asDouble)) << "bits as a double";
                    EXPECT_TRUE (sameBits (got.looked[k], kTable.entries[index[k]])) << "entry " << index[k];
                }
            }
    }
#else
    GTEST_SKIP() << "built without the vector paths";
#endif
}

TEST (Lanes, FlushAndFloatArithmeticMatchPlainNumbersInEveryLane)
{
#if KOLVO_LANES
    using vectorwidth::Width;
    // The pointer type includes noexcept and matches the wrappers exactly; `lanes` tells how many
    // results a run leaves behind.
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
                    // The expected values are worked out from the same rotated inputs the kernel
                    // got, lane by lane.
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
    // For ordered numbers the first choice is the larger and the second the smaller of the two.
    // These checks need no vector code, so they run in every build.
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
                // One plain number faces all lanes at once, so only x is rotated.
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
        // Eight float lanes need the width of four doubles, so that is the width asked about.
        if (n == 8 && ! vectorwidth::isAvailable (vectorwidth::Width::four))
            continue;
        float out[64] = {};
        if (n == 4)
            transposedFour (out);
        else
            transposedEight (out);
        // Register j, lane k must now hold what register k, lane j held before: for four lanes,
        // out[1 * 4 + 2] is 201.
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                EXPECT_EQ (out[j * n + k], (float) (100 * k + j)) << n << " lanes: register " << j << ", lane " << k;
    }
#else
    GTEST_SKIP() << "built without the vector paths";
#endif
}

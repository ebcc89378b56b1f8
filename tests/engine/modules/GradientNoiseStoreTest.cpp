#include "engine/modules/GradientNoiseStore.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace moduletest;

namespace
{
    // The segment formulas written out independently of the store.
    double referenceGradient (const double* tab, int size, double p)
    {
        const long c0 = (long) std::floor (p);
        const double f = p - (double) c0;
        const double fade = 6.0 * std::pow (f, 5) - 15.0 * std::pow (f, 4) + 10.0 * std::pow (f, 3);
        const double g0 = tab[c0 % size] > 0.5 ? 1.0 : -1.0;
        const double g1 = tab[(c0 + 1) % size] > 0.5 ? 1.0 : -1.0;
        return g1 * fade * (f - 1.0) + (1.0 - fade) * g0 * f;
    }

    double referenceValue (GradientNoiseStore::Kind kind, const double* tab, int size, int i, double sr)
    {
        if (kind == GradientNoiseStore::Kind::gradient)
            return referenceGradient (tab, size, i / (sr / 400.0));
        double sum = 0.0;
        for (int k = 0; k < 5; ++k)
            sum += std::pow (0.5, k) * referenceGradient (tab, size, i / (sr / 200.0) * std::pow (2.0, k));
        return sum / 1.9375;
    }

    constexpr double kRateFactor = 0.999999999999999;

    struct StoreFixture : ::testing::TestWithParam<GradientNoiseStore::Kind>
    {
        GradientNoiseStore store;
        double x = 0.3;
        double block[GradientNoiseStore::kMaxVoices][kBlock] = {};
        double* blocks[GradientNoiseStore::kMaxVoices];
        int32_t on[GradientNoiseStore::kMaxVoices] = {};

        void SetUp() override
        {
            store.allocate (kRate, kBlock);
            for (int v = 0; v < GradientNoiseStore::kMaxVoices; ++v)
                blocks[v] = block[v];
            on[0] = on[15] = 1;
        }

        void pass() { store.readPass (blocks, on, GradientNoiseStore::kMaxVoices, GetParam(), x, kRateFactor); }
    };
}

TEST_P (StoreFixture, FirstPassMakesTheSegmentFromTheGeneratorByTheFormulas)
{
    const double x0 = x;
    pass();
    ASSERT_EQ (store.segmentsMade(), 1) << "a segment in the first pass after a start";
    EXPECT_EQ (store.lastKind(), GetParam());

    const int S = store.segmentLength(), H = store.historyLength(), N = kBlock;

    // Its table is the generator's next S + N values, drawn in this pass.
    double g = x0;
    const double* tab = store.gradientTable();
    for (int j = 0; j < S + N; ++j)
    {
        g = kRateFactor * 4.0 * g * (1.0 - g);
        if (j % 101 == 0)
        {
            ASSERT_EQ (tab[j], 2.0 * g - 1.0) << "table entry " << j;
        }
    }
    EXPECT_EQ (x, std::clamp (g, 1e-16, 0.9999999999999999));

    store.completeSegment();
    const double* buf = store.segmentBuffer();
    std::vector<double> expected ((size_t) (S + N));
    double peak = 0.0;
    for (int j = 0; j < S + N; ++j)
    {
        expected[(size_t) j] = referenceValue (GetParam(), tab, S + N, j, kRate);
        peak = std::max (peak, std::fabs (expected[(size_t) j]));
    }
    const double norm = GetParam() == GradientNoiseStore::Kind::fractal ? peak : 1.0;
    for (int j = 0; j < S + N; j += 7)
    {
        const double fade = j < N ? (double) j / N : 1.0; // the first block fades in from the old (silent) history
        ASSERT_NEAR (buf[H - N + j], fade * expected[(size_t) j] / norm, 1e-9) << "value " << j;
    }
    // Voice 15 reads 15 blocks ahead of voice 0, times 1.5.
    for (int i = 0; i < N; ++i)
        EXPECT_EQ (block[15][i], buf[15 * N + i] * 1.5);
}

TEST_P (StoreFixture, ReadersHearTheSegmentAsWorkedOutWhole)
{
    // Voice 15 reads into the new values from the second pass on; what it hears pass by pass
    // is what the whole segment holds once it is worked out.
    std::vector<double> heard;
    for (int b = 0; b < 40; ++b)
    {
        pass();
        heard.insert (heard.end(), block[15], block[15] + kBlock);
    }
    store.completeSegment();
    const double* buf = store.segmentBuffer();
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ (heard[i], buf[15 * kBlock + i] * 1.5) << "sample " << i;
}

TEST_P (StoreFixture, EveryWrapOfVoiceZeroMakesTheNextSegmentBehindTheOldOnesHistory)
{
    pass();
    const int S = store.segmentLength(), H = store.historyLength();
    for (int b = 1; b < S / kBlock; ++b)
        pass();
    const std::vector<double> old (store.segmentBuffer(), store.segmentBuffer() + H + S); // worked out by now
    EXPECT_EQ (store.segmentsMade(), 1) << "nothing new before voice 0 wraps";
    EXPECT_EQ (store.readPosition (0), 0);

    pass();
    EXPECT_EQ (store.segmentsMade(), 2);
    for (int p = 0; p < H - kBlock; p += 13)
        ASSERT_EQ (store.segmentBuffer()[p], old[(size_t) (S - 1 + p)]) << "history " << p;
}

TEST_P (StoreFixture, ARestartMakesASegmentInTheNextPass)
{
    for (int b = 0; b < 100; ++b)
        pass();
    ASSERT_EQ (store.segmentsMade(), 1);
    store.restart();
    for (int v = 0; v < GradientNoiseStore::kMaxVoices; ++v)
        EXPECT_EQ (store.readPosition (v), v * kBlock);
    pass();
    EXPECT_EQ (store.segmentsMade(), 2);
}

INSTANTIATE_TEST_SUITE_P (Kinds, StoreFixture,
                          ::testing::Values (GradientNoiseStore::Kind::gradient, GradientNoiseStore::Kind::fractal));

namespace
{
    uint64_t bitsOf (double v)
    {
        uint64_t b;
        std::memcpy (&b, &v, sizeof b);
        return b;
    }
}

// The fractal segment, worked out whole in one block, holds exactly the values of the one-sample
// formula (rawValue), scaled by their largest and faded in, down to the last bit and the sign of
// zero: at the usual rates, at an odd block size, and at a rate so low that cells wrap around
// the table.
TEST (GradientNoiseStoreFractal, TheWholeSegmentIsTheOneSampleFormulaBitForBit)
{
    const struct { float rate; int block; } cases[] = {
        { 44100.0f, kBlock }, { 96000.0f, kBlock }, { 192000.0f, kBlock }, { 48000.0f, 37 }, { 150.0f, kBlock },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.block);
        GradientNoiseStore store;
        store.allocate (c.rate, c.block);
        std::vector<double> dst ((size_t) c.block);
        double* blocks[GradientNoiseStore::kMaxVoices] = { dst.data() };
        int32_t on[GradientNoiseStore::kMaxVoices] = { 1 };
        double x = 0.3;
        store.readPass (blocks, on, GradientNoiseStore::kMaxVoices, GradientNoiseStore::Kind::fractal, x, 0.999999999999999);

        const int S = store.segmentLength(), H = store.historyLength(), N = c.block, total = S + N;
        std::vector<double> expected ((size_t) total);
        double peak = 0.0;
        for (int j = 0; j < total; ++j)
        {
            expected[(size_t) j] = store.rawValue (GradientNoiseStore::Kind::fractal, store.gradientTable(), j);
            peak = std::max (peak, std::fabs (expected[(size_t) j]));
        }
        ASSERT_GT (peak, 0.0);
        const double* buf = store.segmentBuffer() + (H - N);
        for (int j = 0; j < total; ++j)
        {
            double v = expected[(size_t) j] / peak;
            if (j < N)
            {
                const double w = (double) j / (double) N;
                v = (1.0 - w) * 0.0 + w * v; // the history before the first segment is silent
            }
            ASSERT_EQ (bitsOf (buf[j]), bitsOf (v)) << "value " << j << ": " << buf[j] << " against " << v;
        }
    }
}

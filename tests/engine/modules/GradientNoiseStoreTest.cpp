#include "engine/modules/GradientNoiseStore.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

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
            store.setKind (GetParam());
            for (int v = 0; v < GradientNoiseStore::kMaxVoices; ++v)
                blocks[v] = block[v];
            on[0] = on[15] = 1;
        }

        void pass() { store.readPass (blocks, on, GradientNoiseStore::kMaxVoices); }
    };
}

TEST_P (StoreFixture, SegmentValuesFollowTheFormulas)
{
    store.finishAhead (x, 0.999999999999999);
    ASSERT_TRUE (store.isAheadReady());
    pass(); // lays the segment in
    ASSERT_TRUE (store.hasSegment());

    const int S = store.segmentLength(), H = store.historyLength(), N = kBlock;
    const double* buf = store.frontBuffer();
    const double* tab = store.frontTable();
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

TEST_P (StoreFixture, NextSegmentIsWorkedOutOverManyBlocks)
{
    store.finishAhead (x, 0.999999999999999);
    pass();
    const int blocksPerSegment = store.segmentLength() / kBlock;
    int blocks = 0;
    while (! store.isAheadReady() && blocks < 2 * blocksPerSegment)
    {
        store.prepareAhead (x, 0.999999999999999);
        ++blocks;
        pass();
    }
    EXPECT_TRUE (store.isAheadReady());
    EXPECT_GT (blocks, blocksPerSegment / 2) << "no single block carries the segment";
    EXPECT_LT (blocks, blocksPerSegment) << "ready before voice 0 wraps";

    // The wrap lays the new segment in and history continues from the old one.
    const double lastOld = store.frontBuffer()[store.segmentLength() - 1 + 5];
    while (store.readPosition (0) != 0)
        pass();
    pass();
    EXPECT_EQ (store.frontBuffer()[5], lastOld);
}

TEST_P (StoreFixture, FirstSegmentArrivesSoonAfterAStart)
{
    int blocks = 0;
    while (! store.hasSegment() && blocks < 2000)
    {
        pass();
        store.prepareAhead (x, 0.999999999999999);
        ++blocks;
    }
    EXPECT_TRUE (store.hasSegment());
    EXPECT_LT (blocks * kBlock, (int) (0.1f * kRate)) << "catching up takes well under a segment";
    EXPECT_GT (blocks, 1);
}

INSTANTIATE_TEST_SUITE_P (Kinds, StoreFixture,
                          ::testing::Values (GradientNoiseStore::Kind::gradient, GradientNoiseStore::Kind::fractal));

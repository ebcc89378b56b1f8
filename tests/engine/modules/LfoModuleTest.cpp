#include "engine/modules/LfoModule.h"
#include "engine/SharedLookupTables.h"
#include "ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace moduletest;

namespace
{
    struct LfoFixture : ::testing::Test
    {
        SharedLookupTables tables;
        LfoModule lfo;

        void SetUp() override
        {
            lfo.prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
        }

        float renderValue (const OutputPort* p)
        {
            lfo.render();
            return p->data[0];
        }

        /** Fraction of blocks in which the raw square is +1 (the triangle falling). */
        float fallingFraction (int blocks)
        {
            const auto* square = lfo.getOutput (LfoModule::outSquareRaw);
            int falling = 0;
            for (int b = 0; b < blocks; ++b)
                falling += renderValue (square) > 0.0f ? 1 : 0;
            return (float) falling / (float) blocks;
        }
    };

    constexpr double kBlocksPerSecond = 44100.0 / 44.0;
}

TEST_F (LfoFixture, RateParameterZeroKeepsAMinimumFrequency)
{
    lfo.getOutput (LfoModule::outSum);
    lfo.setRate (0.0f, 1.0);
    lfo.render();
    EXPECT_FLOAT_EQ (lfo.getFrequency(), 0.00001f);

    Source rateMod (1000.0f, ports::ratePerBlock, ports::polarityBipolar);
    lfo.connect (LfoModule::inRate, &rateMod.port, 1, 2, 0);
    lfo.setAmount (1, LfoModule::inRate, 1.0f);
    lfo.render();
    EXPECT_FLOAT_EQ (lfo.getFrequency(), 50.0f);
    rateMod.set (-1000.0f);
    lfo.render();
    EXPECT_FLOAT_EQ (lfo.getFrequency(), 0.00001f);
}

TEST_F (LfoFixture, RateModulationBackAtZeroRestoresTheBaseRate)
{
    lfo.getOutput (LfoModule::outSum);
    lfo.setRate (4.0f, 1.0); // 2 Hz
    Source rateMod (12.0f, ports::ratePerBlock, ports::polarityBipolar);
    lfo.connect (LfoModule::inRate, &rateMod.port, 1, 2, 0);
    lfo.setAmount (1, LfoModule::inRate, 1.0f);
    lfo.render();
    EXPECT_NEAR (lfo.getFrequency(), 4.0f, 1e-4f);
    rateMod.set (0.0f);
    lfo.render();
    lfo.render();
    EXPECT_FLOAT_EQ (lfo.getFrequency(), 2.0f);
}

TEST_F (LfoFixture, TempoSyncFollowsTheRatio)
{
    lfo.getOutput (LfoModule::outSum);
    const struct { double ratio; float hz; } cases[] = { { 1.0, 2.0f }, { -4.0, 0.5f }, { 0.25, 0.5f }, { 0.0, 0.00001f } };
    for (const auto& c : cases)
    {
        lfo.setRate (1.0f, c.ratio);
        lfo.setSync (1, 120.0f);
        lfo.render();
        EXPECT_FLOAT_EQ (lfo.getFrequency(), c.hz) << "ratio " << c.ratio;
    }
    lfo.setSync (0, 120.0f);
    lfo.render();
    EXPECT_FLOAT_EQ (lfo.getFrequency(), 0.5f);
}

TEST_F (LfoFixture, SymmetrySetsTheFallingShareOfThePeriod)
{
    for (float s : { 0.25f, 0.5f, 0.75f })
    {
        LfoFixture::SetUp();
        lfo.setRate (8.0f, 1.0); // 4 Hz: about 250 blocks per period
        lfo.setSymmetry (s);
        lfo.setWaveFlags (0, 0, 0, 0, 1, 0);
        EXPECT_NEAR (fallingFraction (10 * 251), 1.0f - s, 0.01f) << "symmetry " << s;
    }
}

TEST_F (LfoFixture, SymmetryIsClampedToItsRange)
{
    auto run = [this] (float symmetry) {
        LfoFixture::SetUp();
        lfo.setRate (8.0f, 1.0);
        lfo.setSymmetry (symmetry);
        return fallingFraction (1000);
    };
    EXPECT_EQ (run (1.2f), run (0.99f));
    EXPECT_EQ (run (-3.0f), run (0.01f));
}

TEST_F (LfoFixture, SineRunsAtItsFrequencyWithinUnitRange)
{
    lfo.setRate (10.0f, 1.0); // 5 Hz
    const auto* sine = lfo.getOutput (LfoModule::outSineRaw);
    const int blocks = (int) kBlocksPerSecond * 4;
    int crossings = 0;
    float previous = renderValue (sine);
    for (int b = 0; b < blocks; ++b)
    {
        const float v = renderValue (sine);
        ASSERT_LE (std::fabs (v), 1.0f + 1e-6f);
        crossings += (previous < 0.0f) != (v < 0.0f) ? 1 : 0;
        previous = v;
    }
    EXPECT_NEAR (crossings, 2 * 5 * 4, 1);
}

TEST_F (LfoFixture, TriangleSpansMinusOneToOne)
{
    lfo.setRate (20.0f, 1.0);
    const auto* tri = lfo.getOutput (LfoModule::outTriangle);
    float lo = 2.0f, hi = -2.0f;
    for (int b = 0; b < 2000; ++b)
    {
        const float v = renderValue (tri);
        lo = std::min (lo, v);
        hi = std::max (hi, v);
    }
    EXPECT_NEAR (lo, -1.0f, 0.05f);
    EXPECT_NEAR (hi, 1.0f, 0.05f);
}

TEST_F (LfoFixture, HeldRetriggerRestartsEveryBlock)
{
    lfo.setRate (2.0f, 1.0);
    const auto* sine = lfo.getOutput (LfoModule::outSineRaw);
    Source retrigger (0.5f);
    lfo.connectGateInput (LfoModule::inRetrigger, &retrigger.port, 110);
    const float first = renderValue (sine);
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ (renderValue (sine), first);
    retrigger.set (0.0f);
    EXPECT_NE (renderValue (sine), first);
}

TEST_F (LfoFixture, DelayGateFadesInAfterTheDelay)
{
    lfo.setRate (2.0f, 1.0);
    lfo.setWaveFlags (0, 0, 0, 0, 1, 0);
    lfo.setDelay (100.0f, 50.0f); // 100 blocks of delay at 44.1 kHz
    const auto* square = lfo.getOutput (LfoModule::outSquare);
    Source gate (1.0f);
    lfo.connectGateInput (LfoModule::inDelayGate, &gate.port, 110);

    lfo.render(); // the gate block itself still plays at full level
    for (int b = 2; b <= 101; ++b)
        ASSERT_EQ (renderValue (square), 0.0f) << "block " << b;
    const float firstFaded = std::fabs (renderValue (square));
    EXPECT_GT (firstFaded, 0.0f);
    EXPECT_LT (firstFaded, 0.1f);
    for (int b = 0; b < 2000; ++b)
        lfo.render();
    EXPECT_NEAR (std::fabs (square->data[0]), 1.0f, 1e-3f);

    gate.set (0.0f);
    lfo.render();
    gate.set (1.0f);
    lfo.render();
    EXPECT_EQ (renderValue (square), 0.0f) << "a new gate starts from silence";
}

TEST_F (LfoFixture, DepthCountsOneSourceOnceWithItsLargestValue)
{
    lfo.setWaveFlags (0, 0, 0, 0, 1, 0);
    lfo.setDepthOffset (0.0f);
    const auto* square = lfo.getOutput (LfoModule::outSquare);
    Source a (0.25f, ports::ratePerBlock), b (0.5f, ports::ratePerBlock);
    lfo.connect (LfoModule::inDepth, &a.port, 7, 1, 0);
    lfo.connect (LfoModule::inDepth, &b.port, 7, 1, 0);
    lfo.setAmount (7, LfoModule::inDepth, 1.0f);
    for (int i = 0; i < 3000; ++i)
        lfo.render();
    EXPECT_NEAR (std::fabs (square->data[0]), 0.5f, 1e-3f);
}

TEST_F (LfoFixture, SampleAndHoldStartsHeldAndChangesOnANewCycle)
{
    lfo.setRate (20.0f, 1.0); // 10 Hz: a new cycle about every 100 blocks
    const auto* held = lfo.getOutput (LfoModule::outSampleHoldRaw);
    const float first = renderValue (held);
    EXPECT_NE (first, 0.0f) << "a value is held before the first cycle ends";
    EXPECT_LE (std::fabs (first), 1.0f);
    int changes = 0;
    float previous = first;
    for (int b = 0; b < 1002; ++b)
    {
        const float v = renderValue (held);
        ASSERT_LE (std::fabs (v), 1.0f);
        changes += v != previous ? 1 : 0;
        previous = v;
    }
    EXPECT_NEAR (changes, 10, 1);
}

TEST_F (LfoFixture, SumOutputSmoothsTheSelectedWave)
{
    lfo.setRate (2.0f, 1.0);
    lfo.setWaveFlags (0, 0, 0, 0, 1, 0);
    const auto* sum = lfo.getOutput (LfoModule::outSum);
    for (int b = 0; b < 200; ++b)
        lfo.render();
    EXPECT_NEAR (std::fabs (sum->data[kBlock - 1]), 1.0f, 1e-3f);
    EXPECT_EQ (sum->rate, ports::ratePerBlock);
}

TEST_F (LfoFixture, UnusedSineSlotStaysSilentAndUnknownOutputsAreNull)
{
    lfo.setRate (10.0f, 1.0);
    const auto* silentSlot = lfo.getOutput (LfoModule::outUnused);
    for (int b = 0; b < 100; ++b)
        EXPECT_EQ (renderValue (silentSlot), 0.0f);
    EXPECT_EQ (lfo.getOutput (4), nullptr);
    EXPECT_EQ (lfo.getOutput (16), nullptr);
}

TEST_F (LfoFixture, PhaseStateCarriesOverToAnotherLfo)
{
    LfoModule follower;
    follower.prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
    for (auto* l : { &lfo, &follower })
        l->setRate (6.0f, 1.0);
    const auto* a = lfo.getOutput (LfoModule::outSineRaw);
    const auto* b = follower.getOutput (LfoModule::outSineRaw);
    for (int i = 0; i < 37; ++i)
        lfo.render();
    float phase, ramp;
    int direction, square;
    lfo.getPhaseState (phase, ramp, direction, square);
    follower.setPhaseState (phase, ramp, direction, square);
    lfo.render();
    follower.render();
    EXPECT_EQ (a->data[0], b->data[0]);
}

TEST_F (LfoFixture, InstancesDrawDifferentSeeds)
{
    LfoModule other;
    EXPECT_NE (lfo.getSeed(), other.getSeed());
    EXPECT_GT (other.getSeed(), 0.0);
    EXPECT_LT (other.getSeed(), 1.0);
}

TEST (LfoPair, RenderingAPairEqualsRenderingOneAfterTheOther)
{
    // Two voices' worth of LFO pairs, each pair reading the other's sum at its first sample:
    // one rendered as a pair, one LFO after the other. The outputs must agree bit for bit.
    SharedLookupTables tables;
    LfoModule pairA, pairB, singleA, singleB;
    LfoModule* all[4] = { &pairA, &pairB, &singleA, &singleB };
    const OutputPort* sums[4] = {};
    const OutputPort* triangles[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        LfoModule& l = *all[i];
        const bool second = i % 2 == 1;
        l.prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
        l.setRate (second ? 7.0f : 3.0f, 1.0);
        l.setSymmetry (second ? 0.3f : 0.6f);
        l.setWaveFlags (1, 1, 0, 0, 1, 0);
        l.setPhaseState (second ? 1000.0f : 200.0f, 0.25f, 0, 1);
        sums[i] = l.getOutput (LfoModule::outSum);
        triangles[i] = l.getOutput (LfoModule::outTriangle);
    }
    // Each pair's first LFO takes its depth from the second's sum, the second its rate from the first's.
    for (int p = 0; p < 2; ++p)
    {
        LfoModule& first = *all[2 * p];
        LfoModule& second = *all[2 * p + 1];
        first.connect (LfoModule::inDepth, sums[2 * p + 1], 1, 2, 0);
        first.setAmount (1, LfoModule::inDepth, 0.5f);
        second.connect (LfoModule::inRate, sums[2 * p], 2, 2, 0);
        second.setAmount (2, LfoModule::inRate, 6.0f);
    }

    for (int b = 0; b < 400; ++b)
    {
        LfoModule::renderPair (pairA, pairB);
        singleA.render();
        singleB.render();
        for (int k = 0; k < 2; ++k)
        {
            ASSERT_EQ (copyBlock (sums[k]), copyBlock (sums[k + 2])) << "block " << b << " LFO " << k;
            ASSERT_EQ (triangles[k]->data[0], triangles[k + 2]->data[0]) << "block " << b << " LFO " << k;
        }
    }
}

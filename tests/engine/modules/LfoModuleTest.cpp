#include "engine/modules/LfoModule.h"
#include "engine/SharedLookupTables.h"
#include "ModuleTestSupport.h"
#include "dsp/VectorWidth.h"

#include "support/EveryWidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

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

TEST (LfoSine, PhaseRunsOnAcrossTheTablesEnd)
{
    // A block that crosses the sine table's end moves the phase as far as one clear of it
    // (on from the table's start, not back to it), whichever way the block renders: in full,
    // quietly, among the quiet heads of a list (the settled sine alone's short way) or with
    // its sum left.
    enum Way { full, quiet, quietList, leavingSum };
    struct Case
    {
        const char* name;
        Way way;
        float rate;
    };
    const Case cases[] = {
        { "full, slow", full, 0.7f },       { "full, fast", full, 25.0f },
        { "quiet", quiet, 3.0f },           { "quiet list, slow", quietList, 0.7f },
        { "quiet list, fast", quietList, 25.0f }, { "sum left", leavingSum, 9.0f },
    };
    SharedLookupTables tables;
    const float size = (float) SharedLookupTables::getTable (0)->count;
    for (const auto& c : cases)
    {
        LfoModule lfo;
        lfo.prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
        lfo.setRate (c.rate, 1.0);
        lfo.setWaveFlags (1, 0, 0, 0, 0, 0);
        lfo.getOutput (LfoModule::outSum);
        auto advanceFrom = [&] (float start)
        {
            lfo.setPhaseState (start, 0.5f, 0, 1);
            LfoModule* one[1] = { &lfo };
            LfoModule* pending[1];
            int count = 0;
            switch (c.way)
            {
                case full: lfo.render(); break;
                case quiet: count = lfo.renderQuiet() ? 1 : 0; break;
                case quietList: LfoModule::renderQuietly (one, 1, pending, count); break;
                case leavingSum: count = lfo.beginRenderLeavingSum() ? 1 : 0; break;
            }
            LfoModule::settleQuietSums (one, count);
            float phase = 0.0f, ramp = 0.0f;
            int direction = 0, square = 0;
            lfo.getPhaseState (phase, ramp, direction, square);
            return phase < start ? phase + size - start : phase - start;
        };
        for (int b = 0; b < 3; ++b) // settled: the rate taken
            advanceFrom (100.0f);
        const float step = advanceFrom (100.0f);
        ASSERT_GT (step, 0.0f) << c.name;
        EXPECT_NEAR (advanceFrom (size - 0.5f * step), step, 0.01f) << c.name;
        EXPECT_NEAR (advanceFrom (size - 0.01f), step, 0.01f) << c.name;
    }
}

TEST (LfoSum, ComesToRestAtZeroOnceItsDepthIsZero)
{
    // A sum whose target has gone to zero decays until it falls below the flush level, and
    // from then on every sample is exactly zero (not a denormal left standing), rendered in
    // full or among the quiet heads of a list, for the sine and the triangle alone.
    struct Case
    {
        const char* name;
        bool quiet;
        int sine, triangle;
    };
    const Case cases[] = {
        { "sine, full", false, 1, 0 }, { "sine, quiet", true, 1, 0 },
        { "triangle, full", false, 0, 1 }, { "triangle, quiet", true, 0, 1 },
    };
    SharedLookupTables tables;
    for (const auto& c : cases)
    {
        LfoModule lfo;
        lfo.prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
        lfo.setRate (2.0f, 1.0);
        lfo.setWaveFlags (c.sine, c.triangle, 0, 0, 0, 0);
        const OutputPort* sum = lfo.getOutput (LfoModule::outSum);
        auto block = [&]
        {
            LfoModule* one[1] = { &lfo };
            LfoModule* pending[1];
            int count = 0;
            if (c.quiet)
                LfoModule::renderQuietly (one, 1, pending, count);
            else
                lfo.render();
            LfoModule::settleQuietSums (pending, count);
            lfo.writeQuietBlocks();
            return copyBlock (sum, kBlock);
        };
        for (int b = 0; b < 100; ++b)
            block();
        lfo.setDepthOffset (0.0f);
        int zeroFrom = -1;
        for (int b = 0; b < 3000; ++b)
        {
            const auto values = block();
            const bool zero = std::all_of (values.begin(), values.end(), [] (float v) { return v == 0.0f; });
            if (zero && zeroFrom < 0)
                zeroFrom = b;
            if (zeroFrom >= 0)
            {
                ASSERT_TRUE (zero) << c.name << ", block " << b;
            }
        }
        EXPECT_GE (zeroFrom, 0) << c.name << ": never at rest";
    }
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

TEST (LfoDelayGate, OneSourceReadsAsTheSumOfTheList)
{
    // The same LFO twice: the delay gate from one source, and from that source with a silent
    // one beside it (read through the list's sum). Gate values that are not finite, negative
    // zero and the levels between the gate's thresholds drive both the same way, block by block.
    const float inf = std::numeric_limits<float>::infinity();
    const float steps[] = { 1.0f, inf, 1.0f, std::nanf (""), 0.7f, -inf, 1.0f, 0.12f, -0.0f, 0.45f, 0.1f, 0.0f,
                            1.0f, 0.4f, inf, 0.2f, -inf, 0.0f };
    SharedLookupTables tables;
    LfoModule one, listed;
    Source gate, silent (0.0f);
    const OutputPort* sums[2] = {};
    const OutputPort* squares[2] = {};
    for (int t = 0; t < 2; ++t)
    {
        LfoModule& l = t == 0 ? one : listed;
        l.prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
        l.setRate (4.0f, 1.0);
        l.setDelay (30.0f, 40.0f);
        l.setWaveFlags (1, 0, 0, 0, 1, 0);
        l.setPhaseState (100.0f, 0.3f, 0, 1);
        l.connectGateInput (LfoModule::inDelayGate, &gate.port, 1);
        if (t == 1)
            l.connectGateInput (LfoModule::inDelayGate, &silent.port, 2);
        sums[t] = l.getOutput (LfoModule::outSum);
        squares[t] = l.getOutput (LfoModule::outSquare);
    }
    for (int b = 0; b < 40 * (int) std::size (steps); ++b)
    {
        gate.set (steps[b / 40]);
        one.render();
        listed.render();
        ASSERT_EQ (copyBlock (sums[0], kBlock), copyBlock (sums[1], kBlock)) << "block " << b;
        ASSERT_EQ (copyBlock (squares[0], kBlock), copyBlock (squares[1], kBlock)) << "block " << b;
    }
}

TEST_F (LfoFixture, CutInputsStopActingAtOnce)
{
    // The square's level with an input wired and in the second block after it is cut (the
    // fade gain takes the cut in the block of the cut, for the next): a held delay gate keeps
    // the wave silent through a long delay, a depth source sets the depth (no offset), and
    // without them the wave is at full level or silent, not on its way there.
    struct Case { const char* name; int input; float wiredLevel, cutLevel; };
    const Case cases[] = {
        { "delay gate", LfoModule::inDelayGate, 0.0f, 1.0f },
        { "depth", LfoModule::inDepth, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        lfo.prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
        lfo.setWaveFlags (0, 0, 0, 0, 1, 0);
        lfo.setDelay (10000.0f, 50.0f);
        const auto* square = lfo.getOutput (LfoModule::outSquare);
        Source source (1.0f, ports::ratePerBlock);
        if (c.input == LfoModule::inDelayGate)
            lfo.connectGateInput (c.input, &source.port, 9);
        else
        {
            lfo.setDepthOffset (0.0f);
            lfo.connect (c.input, &source.port, 9, 1, 0);
            lfo.setAmount (9, c.input, 1.0f);
        }
        for (int b = 0; b < 400; ++b)
            lfo.render();
        EXPECT_NEAR (std::fabs (square->data[0]), c.wiredLevel, 1e-4f) << c.name;
        if (c.input == LfoModule::inDelayGate)
            lfo.disconnectGateInput (c.input, 9);
        else
            lfo.disconnect (c.input, 9);
        lfo.render();
        EXPECT_EQ (std::fabs (renderValue (square)), c.cutLevel) << c.name;
        lfo.releaseOutput (LfoModule::outSquare);
    }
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

TEST_F (LfoFixture, FollowingATakenStateEqualsSettingIt)
{
    // Two followers of one leader through its cycles (both directions, every core wave, the
    // leader now and then set anywhere): one set from the four values, one following the
    // state taken once. They stay the same.
    LfoModule followers[2];
    const OutputPort* outs[2][4] = {};
    const int which[4] = { LfoModule::outSineRaw, LfoModule::outTriangle, LfoModule::outSquareRaw, LfoModule::outRampRaw };
    for (auto* l : { &lfo, &followers[0], &followers[1] })
    {
        if (l != &lfo)
            l->prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
        l->setRate (9.0f, 1.0);
        l->setSymmetry (0.3f);
        l->setWaveFlags (1, 1, 0, 1, 1, 0);
    }
    for (int f = 0; f < 2; ++f)
        for (int o = 0; o < 4; ++o)
            outs[f][o] = followers[f].getOutput (which[o]);
    for (int b = 0; b < 400; ++b)
    {
        if (b % 50 == 25) // a leader put anywhere, its square not where its direction has it
            lfo.setPhaseState (97.0f * (float) b, 0.01f * (float) (b - 200), (b / 50) % 2, (b / 100) % 2);
        lfo.render();
        float phase, ramp;
        int direction, square;
        lfo.getPhaseState (phase, ramp, direction, square);
        followers[0].setPhaseState (phase, ramp, direction, square);
        followers[1].follow (lfo.getPhaseState());
        for (auto& f : followers)
            f.render();
        for (int o = 0; o < 4; ++o)
            ASSERT_EQ (outs[0][o]->data[0], outs[1][o]->data[0]) << "block " << b << ", output " << which[o];
    }
}

TEST_F (LfoFixture, InstancesDrawDifferentSeeds)
{
    LfoModule other;
    EXPECT_NE (lfo.getSeed(), other.getSeed());
    EXPECT_GT (other.getSeed(), 0.0);
    EXPECT_LT (other.getSeed(), 1.0);
}

TEST (LfoGroup, RenderingTogetherEqualsRenderingOneAfterTheOther)
{
    // Nine LFOs in a ring, each reading its neighbour's sum at its first sample, one of them
    // with no sum in use: rendered together (the orders below, one with an LFO given twice)
    // and one by one, at every vector width. The outputs must agree bit for bit.
    constexpr int kLfos = 9;
    const std::vector<std::vector<int>> orders = { { 0, 1, 2, 3, 4, 5, 6, 7, 8 }, { 3, 0, 1, 0, 8, 2 } };
    SharedLookupTables tables;
    testwidths::atEveryWidth ([&] (vectorwidth::Width width) {
        for (const auto& order : orders)
        {
            LfoModule together[kLfos], single[kLfos];
            const OutputPort* sums[2][kLfos] = {};
            const OutputPort* triangles[2][kLfos] = {};
            for (int set = 0; set < 2; ++set)
                for (int i = 0; i < kLfos; ++i)
                {
                    LfoModule& l = (set == 0 ? together : single)[i];
                    l.prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
                    l.setRate (2.0f + 1.5f * (float) i, 1.0);
                    l.setSymmetry (0.2f + 0.07f * (float) i);
                    l.setWaveFlags (1, 1, i % 2, 0, 1, 0);
                    l.setPhaseState (150.0f * (float) i, 0.1f * (float) i, i % 2, 1);
                    if (i != 4)
                        sums[set][i] = l.getOutput (LfoModule::outSum);
                    triangles[set][i] = l.getOutput (LfoModule::outTriangle);
                }
            for (int set = 0; set < 2; ++set)
                for (int i = 0; i < kLfos; ++i)
                {
                    LfoModule& l = (set == 0 ? together : single)[i];
                    const int from = (i + 1) % kLfos == 4 ? 5 : (i + 1) % kLfos;
                    l.connect (i % 2 == 0 ? LfoModule::inDepth : LfoModule::inRate, sums[set][from], 1, 2, 0);
                    l.setAmount (1, i % 2 == 0 ? LfoModule::inDepth : LfoModule::inRate, i % 2 == 0 ? 0.5f : 6.0f);
                }

            LfoModule* list[16] = {};
            for (size_t j = 0; j < order.size(); ++j)
                list[j] = &together[order[j]];
            for (int b = 0; b < 300; ++b)
            {
                LfoModule::renderTogether (list, (int) order.size());
                for (int i : order)
                    single[i].render();
                for (int i = 0; i < kLfos; ++i)
                {
                    if (i != 4)
                    {
                        ASSERT_EQ (copyBlock (sums[0][i]), copyBlock (sums[1][i]))
                            << vectorwidth::nameOf (width) << ", block " << b << ", LFO " << i;
                    }
                    ASSERT_EQ (triangles[0][i]->data[0], triangles[1][i]->data[0]) << "block " << b << ", LFO " << i;
                }
            }
        }
    });
}

TEST (LfoQuiet, QuietBlocksLeaveWhatFullRendersWould)
{
    // Triplet LFOs with the same settings and starting state and the same moving inputs: one
    // renders every block in full; in two stretches the second renders quietly (its blocks
    // written out once in the middle) and the third leaves its sum; their sums are settled
    // side by side in some blocks, left to their next heads in others. The inputs are cut
    // and wired again on the way, the depth offset changes twice. Every block's first
    // samples agree, and whole blocks wherever the others have written them (a left sum's
    // once it is settled).
    struct Case
    {
        const char* name;
        int sine, triangle, rampPositive, rampNegative, square;
        float rate, symmetry;
        std::vector<int> outputs;
        bool delayGate, retrigger, rateModulation, depthModulation, symmetryModulation;
    };
    const Case cases[] = {
        { "sine into the sum, delay gate", 1, 0, 0, 0, 0, 3.0f, 0.5f, { LfoModule::outSum }, true, false, false, false, false },
        { "triangle and its output", 0, 1, 0, 0, 0, 7.0f, 0.2f, { LfoModule::outSum, LfoModule::outTriangle }, true, false, false, false, false },
        { "every wave, rate and depth moving", 1, 1, 1, 0, 1, 2.5f, 0.7f,
          { LfoModule::outSum, LfoModule::outSine, LfoModule::outSquareRaw, LfoModule::outRamp }, true, false, true, true, false },
        { "square and falling ramp, retriggered, symmetry moving", 0, 0, 0, 1, 1, 11.0f, 0.35f,
          { LfoModule::outSum, LfoModule::outRampRaw, LfoModule::outSquare }, false, true, false, false, true },
        { "no sum in use", 1, 1, 0, 0, 0, 4.0f, 0.5f, { LfoModule::outSineRaw, LfoModule::outTriangle }, true, true, true, false, false },
        { "nothing wired", 1, 0, 0, 0, 1, 0.7f, 0.5f, { LfoModule::outSum, LfoModule::outSquareRaw }, false, false, false, false, false },
    };
    constexpr int kBlocks = 320;
    auto quietAt = [] (int b) { return (b >= 20 && b < 90) || (b >= 130 && b < 260); };
    auto wiredAt = [] (int b) { return b < 100 || b >= 170; };

    SharedLookupTables tables;
    testwidths::atEveryWidth ([&] (vectorwidth::Width width) {
        for (const auto& c : cases)
        {
            LfoModule twins[3]; // 0 renders in full, 1 quietly in the stretches, 2 leaving its sum
            Source delayGate, retrigger, rateMod, depthMod (0.0f, ports::ratePerBlock), symmetryMod, still (0.0f);
            std::vector<const OutputPort*> outs[3];
            auto wire = [&] (LfoModule& l, bool on)
            {
                if (! on)
                {
                    l.disconnectGateInput (LfoModule::inDelayGate, 1);
                    l.disconnectGateInput (LfoModule::inDelayGate, 7);
                    l.disconnectGateInput (LfoModule::inRetrigger, 2);
                    l.disconnect (LfoModule::inRate, 3);
                    l.disconnect (LfoModule::inDepth, 4);
                    l.disconnect (LfoModule::inSymmetry, 5);
                    return;
                }
                if (c.delayGate)
                    l.connectGateInput (LfoModule::inDelayGate, &delayGate.port, 1);
                if (c.delayGate && &l == &twins[0])
                    l.connectGateInput (LfoModule::inDelayGate, &still.port, 7);
                if (c.retrigger)
                    l.connectGateInput (LfoModule::inRetrigger, &retrigger.port, 2);
                if (c.rateModulation)
                {
                    l.connect (LfoModule::inRate, &rateMod.port, 3, 1, 0);
                    l.setAmount (3, LfoModule::inRate, 1.0f);
                }
                if (c.depthModulation)
                {
                    l.connect (LfoModule::inDepth, &depthMod.port, 4, 1, 0);
                    l.setAmount (4, LfoModule::inDepth, 0.8f);
                }
                if (c.symmetryModulation)
                {
                    l.connect (LfoModule::inSymmetry, &symmetryMod.port, 5, 1, 0);
                    l.setAmount (5, LfoModule::inSymmetry, 1.0f);
                }
            };
            for (int t = 0; t < 3; ++t)
            {
                LfoModule& l = twins[t];
                l.prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
                l.setRate (c.rate, 1.0);
                l.setSymmetry (c.symmetry);
                l.setDelay (0.0f, 30.0f);
                l.setWaveFlags (c.sine, c.triangle, c.rampPositive, c.rampNegative, c.square, 0);
                l.setPhaseState (1234.5f, 0.25f, 0, 1); // the seeds differ: one start for both
                for (int o : c.outputs)
                    outs[t].push_back (l.getOutput (o));
                wire (l, true);
            }
            // A retrigger that never fires keeps the first LFO on the long way through every
            // block, which the others may skip where nothing is wired and nothing moved; a
            // second delay gate at 0 has it read its gates through the list.
            twins[0].connectGateInput (LfoModule::inRetrigger, &still.port, 6);

            for (int b = 0; b < kBlocks; ++b)
            {
                const float gateSteps[] = { 1.0f, 0.12f, 1.0f, 0.45f, 0.0f, 0.0f, 0.0f }; // ten blocks each
                delayGate.set (gateSteps[b % 70 / 10]);
                retrigger.set (b % 37 == 0 ? 1.0f : 0.0f);
                rateMod.set (b % 50 >= 20 && b % 50 < 30 ? 0.0f : 0.12f * (float) (b % 50 - 25));
                depthMod.set (0.3f + 0.1f * (float) (b % 7));
                symmetryMod.set (0.05f * (float) (b % 9 - 4));
                if (b == 100 || b == 170)
                    for (auto& l : twins)
                        wire (l, wiredAt (b));
                if (b == 140 || b == 230)
                    for (auto& l : twins)
                        l.setDepthOffset (b == 140 ? 0.6f : -0.8f);

                twins[0].render();
                const bool quiet = quietAt (b);
                const bool settled = quiet && b % 3 != 0;
                if (quiet)
                {
                    LfoModule* pending[2];
                    int count = 0;
                    if (twins[1].renderQuiet())
                        pending[count++] = &twins[1];
                    if (twins[2].beginRenderLeavingSum())
                        pending[count++] = &twins[2];
                    if (settled)
                        LfoModule::settleQuietSums (pending, count);
                    if (b == 60)
                        twins[1].writeQuietBlocks();
                }
                else
                {
                    twins[1].render();
                    twins[2].render();
                }

                for (int t = 1; t < 3; ++t)
                    for (size_t o = 0; o < c.outputs.size(); ++o)
                    {
                        const bool whole = ! quiet || (t == 1 ? b == 60 : c.outputs[o] != LfoModule::outSum || settled);
                        const int n = whole ? kBlock : 1;
                        ASSERT_EQ (copyBlock (outs[0][o], n), copyBlock (outs[t][o], n))
                            << c.name << ", LFO " << t << ", " << vectorwidth::nameOf (width) << ", block " << b
                            << ", output " << c.outputs[o];
                    }
            }
        }
    });
}

TEST (LfoQuiet, ManySumsSettledInOneCallKeepEachItsOwn)
{
    // An engine's worth of silent LFOs settled in one call, the left sums (whose blocks are
    // written) among the quiet ones at places given by the table, each LFO with its own rate
    // and wave: every sum ends where its full-rendering twin's does, whatever lane it took,
    // and the left ones' blocks are whole.
    struct Case
    {
        const char* name;
        int count;
        std::vector<int> leaving; // places in the call's list
    };
    const Case cases[] = {
        { "no sum left", 30, {} },
        { "one left first", 30, { 0 } },
        { "left among the quiet ones", 30, { 3, 8, 17, 29 } },
        { "every other left", 21, { 1, 3, 5, 7, 9, 11, 13, 15, 17, 19 } },
        { "every sum left", 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
        { "a few, past one register", 9, { 8 } },
    };
    constexpr int kMax = 32, kBlocks = 60;

    SharedLookupTables tables;
    testwidths::atEveryWidth ([&] (vectorwidth::Width width) {
        for (const auto& c : cases)
        {
            LfoModule full[kMax], quiet[kMax];
            const OutputPort* fullSum[kMax] = {};
            const OutputPort* quietSum[kMax] = {};
            Source gate (1.0f);
            for (int j = 0; j < c.count; ++j)
                for (LfoModule* l : { &full[j], &quiet[j] })
                {
                    l->prepare (kRate, SharedLookupTables::getTable (0), kBlock, 1, 1, 1, 1);
                    l->setRate (0.5f + 0.37f * (float) j, 1.0);
                    l->setDelay (0.0f, 5.0f + (float) j);
                    l->setWaveFlags (j % 3 != 2, j % 3 == 1, 0, j % 4 == 3, j % 2, 0);
                    l->setPhaseState (100.0f * (float) j, 0.1f * (float) (j % 7), j % 2, 1);
                    l->connectGateInput (LfoModule::inDelayGate, &gate.port, 1);
                    (l == &full[j] ? fullSum : quietSum)[j] = l->getOutput (LfoModule::outSum);
                }
            auto leaves = [&] (int j) { return std::find (c.leaving.begin(), c.leaving.end(), j) != c.leaving.end(); };

            for (int b = 0; b < kBlocks; ++b)
            {
                gate.set (b < 25 ? 1.0f : 0.0f);
                LfoModule* pending[kMax];
                int count = 0;
                for (int j = 0; j < c.count; ++j)
                {
                    full[j].render();
                    if (leaves (j) ? quiet[j].beginRenderLeavingSum() : quiet[j].renderQuiet())
                        pending[count++] = &quiet[j];
                }
                LfoModule::settleQuietSums (pending, count);
                for (int j = 0; j < c.count; ++j)
                {
                    const int n = leaves (j) ? kBlock : 1;
                    ASSERT_EQ (copyBlock (fullSum[j], n), copyBlock (quietSum[j], n))
                        << c.name << ", " << vectorwidth::nameOf (width) << ", block " << b << ", LFO " << j;
                }
            }
            // A full block after the quiet ones: the states every sum was left at.
            for (int j = 0; j < c.count; ++j)
            {
                full[j].render();
                quiet[j].render();
                ASSERT_EQ (copyBlock (fullSum[j], kBlock), copyBlock (quietSum[j], kBlock))
                    << c.name << ", " << vectorwidth::nameOf (width) << ", full block, LFO " << j;
            }
        }
    });
}

TEST (LfoQuiet, QuietHeadsOfManyInOneCallLeaveWhatFullRendersWould)
{
    // Twins with the same settings and starting state: one renders every block in full (the
    // long way, a retrigger that never fires wired), the other is one of a list whose heads
    // render quietly in one call (their sums settled together) for a long stretch, then wakes. In some cases the waves, the outputs taken
    // and the sum's use change on the way, so that an LFO moves between the usual waves (the
    // sine or the triangle alone into the sum) and the others; some follow another's state
    // after every block, as the voices follow voice 0's LFO. Every quiet block's first
    // samples and oscillator state agree, and after the wake every whole block does. (No
    // sample-and-hold: its generator starts at the instance's own seed.)
    struct Change
    {
        int block;
        bool setWaves;
        int waves[6]; // sine, triangle, rising and falling ramp, square, sample-and-hold
        int take, give; // an output taken or given back (0: none)
        float rate = 0.0f; // a new rate (0: none)
    };
    struct Case
    {
        const char* name;
        int waves[6];
        float rate, symmetry;
        std::vector<int> outputs;
        std::vector<Change> changes;
        int follows = -1; // put back to that case's oscillator state after every block
        int sineMode = 1, triangleMode = 1; // the mode words the LFO is prepared with
    };
    const Case cases[] = {
        { "sine alone", { 1, 0, 0, 0, 0, 0 }, 3.0f, 0.5f, { LfoModule::outSum }, {} },
        // Sines one after another from the same phase, as voices following voice 0's LFO are:
        // the same rate, then another rate, then the first rate again (and one at the same
        // rate from a phase of its own between them).
        { "sine twin", { 1, 0, 0, 0, 0, 0 }, 3.0f, 0.5f, { LfoModule::outSum }, {}, 0 },
        { "sine at the twins' rate", { 1, 0, 0, 0, 0, 0 }, 3.0f, 0.5f, { LfoModule::outSum }, {} },
        { "sine twin at another rate", { 1, 0, 0, 0, 0, 0 }, 3.25f, 0.5f, { LfoModule::outSum }, {}, 0 },
        { "sine twin after another rate", { 1, 0, 0, 0, 0, 0 }, 3.0f, 0.5f, { LfoModule::outSum }, {}, 0 },
        { "sine twin, its rate changed", { 1, 0, 0, 0, 0, 0 }, 3.0f, 0.5f, { LfoModule::outSum },
          { { 100, false, {}, 0, 0, 3.5f } }, 0 },
        { "triangle alone", { 0, 1, 0, 0, 0, 0 }, 7.0f, 0.3f, { LfoModule::outSum }, {} },
        { "slow triangle alone", { 0, 1, 0, 0, 0, 0 }, 0.4f, 0.8f, { LfoModule::outSum }, {} },
        { "sine and its output", { 1, 0, 0, 0, 0, 0 }, 5.0f, 0.5f, { LfoModule::outSum, LfoModule::outSine }, {} },
        { "triangle and its output", { 0, 1, 0, 0, 0, 0 }, 9.0f, 0.2f, { LfoModule::outSum, LfoModule::outTriangle }, {} },
        { "sine and triangle", { 1, 1, 0, 0, 0, 0 }, 2.0f, 0.6f, { LfoModule::outSum }, {} },
        { "triangle and square", { 0, 1, 0, 0, 1, 0 }, 6.0f, 0.5f, { LfoModule::outSum }, {} },
        { "sine, no sum", { 1, 0, 0, 0, 0, 0 }, 4.0f, 0.5f, { LfoModule::outSineRaw }, {} },
        // The other modes of the sine and the triangle (twice the rate; scaled and shifted)
        { "sine alone, twice the rate", { 1, 0, 0, 0, 0, 0 }, 3.0f, 0.5f, { LfoModule::outSum }, {}, -1, 0, 1 },
        { "triangle alone, scaled", { 0, 1, 0, 0, 0, 0 }, 7.0f, 0.3f, { LfoModule::outSum }, {}, -1, 1, 0 },
        { "waves switched", { 1, 0, 0, 0, 0, 0 }, 8.0f, 0.4f, { LfoModule::outSum },
          { { 70, true, { 0, 1, 0, 0, 0, 0 }, 0, 0 },
            { 150, true, { 0, 1, 0, 1, 0, 0 }, 0, 0 },
            { 220, true, { 1, 0, 0, 0, 0, 0 }, 0, 0 } } },
        { "outputs taken and given back", { 0, 1, 0, 0, 0, 0 }, 5.5f, 0.7f, { LfoModule::outSum },
          { { 60, false, {}, LfoModule::outTriangle, 0 },
            { 140, false, {}, 0, LfoModule::outTriangle },
            { 200, false, {}, 0, LfoModule::outSum },
            { 230, false, {}, LfoModule::outSum, 0 },
            { 240, false, {}, LfoModule::outSine, 0 } } },
    };
    constexpr int kCases = (int) std::size (cases);
    constexpr int kBlocks = 330, kQuietFrom = 15, kWake = 290;

    SharedLookupTables tables;
    LfoModule full[kCases], quiet[kCases];
    std::vector<std::pair<int, const OutputPort*>> taken[2][kCases];
    Source gate, still (0.0f);
    for (int j = 0; j < kCases; ++j)
        for (int t = 0; t < 2; ++t)
        {
            LfoModule& l = t == 0 ? full[j] : quiet[j];
            const Case& c = cases[j];
            l.prepare (kRate, SharedLookupTables::getTable (0), kBlock, c.triangleMode, c.sineMode, 1, 1);
            l.setRate (c.rate, 1.0);
            l.setSymmetry (c.symmetry);
            l.setDelay (0.0f, 20.0f);
            l.setWaveFlags (c.waves[0], c.waves[1], c.waves[2], c.waves[3], c.waves[4], c.waves[5]);
            l.setPhaseState (321.0f * (float) (j + 1), 0.1f * (float) j - 0.4f, j % 2, 1);
            l.connectGateInput (LfoModule::inDelayGate, &gate.port, 1);
            if (t == 0)
                l.connectGateInput (LfoModule::inRetrigger, &still.port, 2);
            for (int o : c.outputs)
                taken[t][j].emplace_back (o, l.getOutput (o));
        }

    for (int b = 0; b < kBlocks; ++b)
    {
        const float gateSteps[] = { 1.0f, 0.12f, 1.0f, 0.45f, 0.0f, 0.0f }; // ten blocks each
        gate.set (gateSteps[b % 60 / 10]);
        for (int j = 0; j < kCases; ++j)
            for (const Change& change : cases[j].changes)
            {
                if (change.block != b)
                    continue;
                for (int t = 0; t < 2; ++t)
                {
                    LfoModule& l = t == 0 ? full[j] : quiet[j];
                    auto& outs = taken[t][j];
                    if (change.setWaves)
                        l.setWaveFlags (change.waves[0], change.waves[1], change.waves[2], change.waves[3],
                                        change.waves[4], change.waves[5]);
                    if (change.rate != 0.0f)
                        l.setRate (change.rate, 1.0);
                    if (change.take != 0)
                        outs.emplace_back (change.take, l.getOutput (change.take));
                    if (change.give != 0)
                    {
                        l.releaseOutput (change.give);
                        outs.erase (std::remove_if (outs.begin(), outs.end(), [&] (const auto& o) { return o.first == change.give; }),
                                    outs.end());
                    }
                }
            }

        const bool silent = b >= kQuietFrom && b < kWake;
        LfoModule* list[kCases];
        LfoModule* pending[kCases];
        int pendingCount = 0;
        for (int j = 0; j < kCases; ++j)
        {
            full[j].render();
            list[j] = &quiet[j];
            if (b == kWake)
                quiet[j].writeQuietBlocks(); // the voice wakes: its blocks written out first
            if (! silent)
                quiet[j].render();
        }
        if (silent)
        {
            LfoModule::renderQuietly (list, kCases, pending, pendingCount);
            LfoModule::settleQuietSums (pending, pendingCount);
        }

        for (int j = 0; j < kCases; ++j)
        {
            float phase[2], ramp[2];
            int direction[2], square[2];
            full[j].getPhaseState (phase[0], ramp[0], direction[0], square[0]);
            quiet[j].getPhaseState (phase[1], ramp[1], direction[1], square[1]);
            ASSERT_TRUE (phase[0] == phase[1] && ramp[0] == ramp[1] && direction[0] == direction[1] && square[0] == square[1])
                << cases[j].name << ", block " << b;
            const int n = silent ? 1 : kBlock;
            for (size_t o = 0; o < taken[0][j].size(); ++o)
                ASSERT_EQ (copyBlock (taken[0][j][o].second, n), copyBlock (taken[1][j][o].second, n))
                    << cases[j].name << ", block " << b << ", output " << taken[0][j][o].first;
        }
        for (int j = 0; j < kCases; ++j)
            if (cases[j].follows >= 0)
            {
                full[j].follow (full[cases[j].follows].getPhaseState());
                quiet[j].follow (quiet[cases[j].follows].getPhaseState());
            }
    }
}

TEST (LfoHeld, SumsHeldInLanesLeaveWhatFullRendersWould)
{
    // Twins with the same settings: one renders every block in full, the other is one of a
    // list of quiet LFOs whose sums are held in lanes from block to block. At one block one
    // of them is met by something other than its quiet head (a voice waking through each
    // entry point, a second head, a missed block, a new block size or rate, a setting, its
    // sum given up, its buffers released, the lanes or the LFO itself ending). Every block's
    // first samples and oscillator state agree with the full twin's (whole blocks where the
    // quiet one renders in full or writes its sum), and once all wake every block does.
    enum Event
    {
        none, wakes, rendersInFull, rendersTogether, leavesItsSum, twoHeads, missesABlock, newBlockSize,
        newSampleRate, newRate, newWaves, newDepth, sumGivenUp, buffersReleased, lanesEnd, lfoEnds,
        // (between the heads and the settling)
        rendersInFullAfterItsHead, newSampleRateAfterItsHead, lanesEndAfterTheHeads
    };
    struct Case { const char* name; Event event; };
    const Case cases[] = {
        { "left alone", none },
        { "voice wakes (blocks written out)", wakes },
        { "renders in full", rendersInFull },
        { "renders among others", rendersTogether },
        { "begins leaving its sum", leavesItsSum },
        { "two heads in one block", twoHeads },
        { "misses a block", missesABlock },
        { "prepared with another block size", newBlockSize },
        { "new sample rate", newSampleRate },
        { "rate changed", newRate },
        { "waves changed", newWaves },
        { "depth changed", newDepth },
        { "sum given up and taken again", sumGivenUp },
        { "buffers released, prepared again", buffersReleased },
        { "lanes end, new ones taken", lanesEnd },
        { "the LFO ends", lfoEnds },
        { "renders in full after its quiet head", rendersInFullAfterItsHead },
        { "new sample rate after its quiet head", newSampleRateAfterItsHead },
        { "lanes end after the heads", lanesEndAfterTheHeads },
    };
    // (The event comes while the delay gate is low: a sum that jumps to its target would hide
    // a wrong state.)
    constexpr int kLfos = 8, kAt = 45, kWakeAll = 130, kBlocks = 140, kOne = 3;

    SharedLookupTables tables;
    testwidths::atEveryWidth ([&] (vectorwidth::Width width) {
        for (const auto& c : cases)
        {
            std::unique_ptr<LfoModule> lfos[2][kLfos]; // [0] full, [1] quiet
            const OutputPort* sum[2][kLfos] = {};
            int blockOf[kLfos];
            auto lanes = std::make_unique<LfoModule::HeldSums>();
            Source gate (1.0f);
            auto setUp = [&] (int t, int j, int block, float rate) {
                LfoModule& l = *lfos[t][j];
                l.prepare (rate, SharedLookupTables::getTable (0), block, 1, 1, 1, 1);
                l.setRate (0.6f + 1.3f * (float) j, 1.0);
                l.setSymmetry (0.2f + 0.08f * (float) j);
                l.setDelay (0.0f, 8.0f + (float) j);
                l.setWaveFlags (j % 3 != 1, j % 3 != 0, 0, 0, j == 5 ? 1 : 0, 0);
                l.setPhaseState (250.0f * (float) (j + 1), 0.13f * (float) j - 0.5f, j % 2, 1);
                l.connectGateInput (LfoModule::inDelayGate, &gate.port, 1);
                sum[t][j] = l.getOutput (LfoModule::outSum);
                blockOf[j] = block;
            };
            for (int t = 0; t < 2; ++t)
                for (int j = 0; j < kLfos; ++j)
                {
                    lfos[t][j] = std::make_unique<LfoModule>();
                    setUp (t, j, kBlock, kRate);
                }
            // New lanes for the old: every sum the old ones held is back with its LFO.
            auto replaceLanes = [&] {
                lanes = std::make_unique<LfoModule::HeldSums>();
                for (int j = 0; j < kLfos; ++j)
                    EXPECT_EQ (lfos[1][j]->heldIn(), nullptr) << c.name << ", " << vectorwidth::nameOf (width) << ", LFO " << j;
            };

            for (int b = 0; b < kBlocks; ++b)
            {
                const float gateSteps[] = { 1.0f, 0.3f, 0.0f, 0.0f }; // seven blocks each
                gate.set (gateSteps[b % 28 / 7]);
                const bool at = b == kAt, awake = b >= kWakeAll;
                // What the event does to both twins first, and whether the quiet one renders
                // in full (or writes its sum) in this block.
                bool whole = false, skip = false;
                if (at)
                    for (int t = 0; t < 2; ++t)
                    {
                        LfoModule* l = lfos[t][kOne].get();
                        if (c.event == newBlockSize)
                            setUp (t, kOne, 32, kRate);
                        else if (c.event == newSampleRate)
                            l->setSampleRate (48000.0f);
                        else if (c.event == newRate)
                            l->setRate (9.5f, 1.0);
                        else if (c.event == newWaves)
                            l->setWaveFlags (1, 1, 0, 1, 0, 0);
                        else if (c.event == newDepth)
                            l->setDepthOffset (0.35f);
                        else if (c.event == sumGivenUp)
                            l->releaseOutput (LfoModule::outSum);
                        else if (c.event == buffersReleased)
                            l->releaseBuffers();
                        else if (c.event == lfoEnds)
                            lfos[t][kOne].reset();
                    }
                if (at && c.event == lfoEnds)
                {
                    ASSERT_EQ (lanes->held(), kLfos - 1) << c.name << ", " << vectorwidth::nameOf (width);
                }
                if (at && c.event == lanesEnd)
                    replaceLanes();
                if (b == kAt + 12 && c.event == sumGivenUp)
                    for (int t = 0; t < 2; ++t)
                        sum[t][kOne] = lfos[t][kOne]->getOutput (LfoModule::outSum);
                if (b == kAt + 3 && c.event == buffersReleased)
                    for (int t = 0; t < 2; ++t)
                        setUp (t, kOne, kBlock, kRate);
                if (at && (c.event == missesABlock || c.event == buffersReleased))
                    skip = true;

                LfoModule* list[kLfos];
                LfoModule* pending[kLfos * 2];
                int listCount = 0, pendingCount = 0;
                for (int j = 0; j < kLfos; ++j)
                {
                    if (lfos[0][j] == nullptr || (skip && j == kOne))
                        continue;
                    LfoModule& full = *lfos[0][j];
                    LfoModule& quiet = *lfos[1][j];
                    if (at && j == kOne && c.event == wakes)
                    {
                        // The blocks written out are the full twin's last ones.
                        quiet.writeQuietBlocks();
                        ASSERT_EQ (copyBlock (sum[0][j]), copyBlock (sum[1][j]))
                            << c.name << ", " << vectorwidth::nameOf (width) << ", block " << b << " written out";
                    }
                    full.render();
                    if (awake)
                    {
                        if (b == kWakeAll)
                            quiet.writeQuietBlocks();
                        quiet.render();
                        continue;
                    }
                    const bool wakesNow = at && j == kOne && (c.event == wakes || c.event == rendersInFull);
                    // A voice that wakes keeps rendering in full for a few blocks.
                    const bool stillAwake = j == kOne && c.event == wakes && b > kAt && b < kAt + 5;
                    if (wakesNow || stillAwake)
                    {
                        quiet.render();
                        whole = true;
                    }
                    else if (at && j == kOne && c.event == rendersTogether)
                    {
                        LfoModule* one[] = { &quiet };
                        LfoModule::renderTogether (one, 1);
                        whole = true;
                    }
                    else if (at && j == kOne && c.event == leavesItsSum)
                    {
                        if (quiet.beginRenderLeavingSum())
                            pending[pendingCount++] = &quiet;
                        whole = true;
                    }
                    else
                    {
                        if (at && j == kOne && c.event == twoHeads)
                        {
                            full.render();
                            if (quiet.renderQuiet())
                                pending[pendingCount++] = &quiet;
                        }
                        list[listCount++] = &quiet;
                    }
                }
                if (! awake)
                {
                    LfoModule::renderQuietly (list, listCount, pending, pendingCount);
                    if (at && c.event == rendersInFullAfterItsHead)
                    {
                        lfos[0][kOne]->render();
                        lfos[1][kOne]->render();
                        whole = true;
                    }
                    if (at && c.event == newSampleRateAfterItsHead)
                        for (int t = 0; t < 2; ++t)
                            lfos[t][kOne]->setSampleRate (48000.0f);
                    if (at && c.event == lanesEndAfterTheHeads)
                        replaceLanes();
                    LfoModule::settleQuietSums (pending, pendingCount, *lanes);
                }

                int quietCount = 0;
                for (int j = 0; j < kLfos; ++j)
                {
                    if (lfos[0][j] == nullptr)
                        continue;
                    quietCount += awake || (whole && j == kOne) ? 0 : 1;
                    float phase[2], ramp[2];
                    int direction[2], square[2];
                    lfos[0][j]->getPhaseState (phase[0], ramp[0], direction[0], square[0]);
                    lfos[1][j]->getPhaseState (phase[1], ramp[1], direction[1], square[1]);
                    ASSERT_TRUE (phase[0] == phase[1] && ramp[0] == ramp[1] && direction[0] == direction[1] && square[0] == square[1])
                        << c.name << ", " << vectorwidth::nameOf (width) << ", block " << b << ", LFO " << j;
                    if (sum[0][j] == nullptr || sum[0][j]->data == nullptr || (c.event == sumGivenUp && j == kOne && b >= kAt && b < kAt + 12))
                        continue;
                    const int n = awake || (whole && j == kOne) ? blockOf[j] : 1;
                    ASSERT_EQ (copyBlock (sum[0][j], n), copyBlock (sum[1][j], n))
                        << c.name << ", " << vectorwidth::nameOf (width) << ", block " << b << ", LFO " << j;
                }
                // The quiet sums are held (but the one of another block size, which settles
                // alone), and every one of them is given back once its voice wakes.
                if (b == kAt - 1 || b == kWakeAll - 1)
                {
                    for (int j = 0; j < kLfos; ++j)
                        if (lfos[1][j] != nullptr && (b < kAt || j != kOne || c.event != newBlockSize))
                        {
                            EXPECT_EQ (lfos[1][j]->heldIn(), lanes.get()) << c.name << ", block " << b << ", LFO " << j;
                        }
                    EXPECT_EQ (lanes->held(), quietCount - (b > kAt && c.event == newBlockSize ? 1 : 0))
                        << c.name << ", " << vectorwidth::nameOf (width) << ", block " << b;
                }
                if (awake)
                {
                    ASSERT_EQ (lanes->held(), 0) << c.name << ", " << vectorwidth::nameOf (width) << ", block " << b;
                }
            }
        }
    });
}

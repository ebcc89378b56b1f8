/*
 * Holds the filter's faster routes to the per-sample result, bit for bit: whole blocks, groups of
 * blocks run side by side, silent blocks that skip the filter, and groups of those. Each test
 * drives twins with the same settings and input, one by the route under test and one by a plainer
 * route, then compares samples and inner state. Settings come from formulas in the running sample
 * number, so sweeps go on across blocks. Processing is in place, so inputs are copied before
 * either twin runs, and all calls to a twin must keep their order.
 */
#include "dsp/DspChain.h"
#include "dsp/VectorWidth.h"

#include "support/EveryWidth.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

// The block path must give the very samples the per-sample path gives: the filter modules
// use the block path, everything else (and the pull graph) the per-sample one.
namespace
{
    // The courses the settings take. They decide whether the smoothers move, stand still or jump,
    // and whether the coefficients are held.
    enum class Cutoff { settled, movingPerSample, steppedPerBlock, holdAndNonFinite, crossingTheHold, settlesThenJumps };

    struct BlockCase
    {
        int model;
        int mode;
        Cutoff cutoff;
        int blockSize;
    };

    // The vectors have an entry per sample in either case; with perSample false just the first is
    // meant, for the whole block.
    struct Targets
    {
        std::vector<float> cutoffs, resonances;
        bool perSample;
    };

    // Depends on nothing but its arguments: time runs from block * n + i, so asking for the next
    // block continues the course, and twins can share one result.
    Targets targetsFor (Cutoff kind, int block, int n, double rate)
    {
        Targets t { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n), true };
        for (int i = 0; i < n; ++i)
        {
            const double time = (double) (block * n + i) / rate;
            switch (kind)
            {
                case Cutoff::settled:
                    t.cutoffs[(size_t) i] = 1500.0f;
                    t.resonances[(size_t) i] = 1.2f;
                    t.perSample = false;
                    break;
                case Cutoff::movingPerSample:
                    // The sine in the exponent sweeps two octaves each way, from 300 to 4800 Hz,
                    // while the resonance moves between 0.6 and 1.4.
                    t.cutoffs[(size_t) i] = (float) (1200.0 * std::pow (2.0, 2.0 * std::sin (6.0 * time)));
                    t.resonances[(size_t) i] = (float) (1.0 + 0.4 * std::sin (1.3 * time));
                    break;
                case Cutoff::steppedPerBlock:
                    // The cutoff steps through 11 values from 300 to 1270 Hz and the resonance
                    // through 7 from 0.5 to 1.1. As 7 and 11 share no factor, 77 blocks pass
                    // before a pair returns.
                    t.cutoffs[(size_t) i] = (float) (300.0 + 97.0 * (block % 11));
                    t.resonances[(size_t) i] = 0.5f + 0.1f * (float) (block % 7);
                    t.perSample = false;
                    break;
                case Cutoff::holdAndNonFinite:
                    // A quarter of the rate at resonance 2 is where the coefficients are held;
                    // non-finite targets are ignored.
                    t.cutoffs[(size_t) i] = (i % 5 == 0) ? std::numeric_limits<float>::quiet_NaN() : (float) (rate / 4.0);
                    // Sample 0 is a multiple of both 5 and 7, so each block opens with two targets
                    // to ignore and must go on with the earlier ones. In blocks of one sample no
                    // finite target ever comes.
                    t.resonances[(size_t) i] = (i % 7 == 0) ? std::numeric_limits<float>::infinity() : 2.0f;
                    break;
                case Cutoff::crossingTheHold:
                    // Resonance 2 and a cutoff gliding slowly across a quarter of the rate: the
                    // samples nearest it hold their coefficients.
                    t.cutoffs[(size_t) i] = (float) (rate / 4.0 * (1.0 + 0.02 * std::sin (3.0 * time)));
                    // At 44.1 kHz the cutoff stays within 2 % of 11025 Hz, between 10804.5 and
                    // 11245.5.
                    t.resonances[(size_t) i] = 2.0f;
                    break;
                case Cutoff::settlesThenJumps:
                    // Long enough at one setting for the smoothers to stand still, then a jump
                    // in the middle of a block (and later back), high above a quarter of the rate.
                    t.cutoffs[(size_t) i] = (block > 300 || (block == 300 && i >= 17)) && block < 360 ? 15000.0f : 900.0f;
                    // The cutoff jumps at sample 17 of block 300 and falls back at the start of
                    // block 360. The resonance rises at sample 5 of block 330 and stays up. A run
                    // needs more than 360 blocks to meet all three changes.
                    t.resonances[(size_t) i] = block > 330 || (block == 330 && i >= 5) ? 1.4f : 0.8f;
                    break;
            }
        }
        return t;
    }

    double input (int index)
    {
        // One NaN in the stream, so that recovery from it is compared too. In blocks of 44 it
        // falls on sample 37 of block 6, since 6 × 44 = 264.
        if (index == 301)
            return std::numeric_limits<double>::quiet_NaN();
        return 0.6 * std::sin (index * 0.05) + 0.3 * std::sin (index * 0.61) + 0.05;
    }

    // Stricter than ==, as 0 and -0 differ, and also looser, as a NaN matches one with the same
    // bits.
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

    class FilterBlockPath : public ::testing::TestWithParam<BlockCase> {};
}

TEST_P (FilterBlockPath, GivesExactlyTheSamplesOfThePerSamplePath)
{
    // The block loop at every width it has (a run alone tunes several samples' settings at once).
    testwidths::atEveryWidth ([&] (vectorwidth::Width) {
        const BlockCase c = GetParam();
        constexpr double rate = 44100.0;
        // Made anew for each width, so that both twins start from the same state every time and
        // nothing is left over from the width before.
        DspChain perSample (DspChain::filterPart), block (DspChain::filterPart);
        for (auto* chain : { &perSample, &block })
        {
            chain->prepare ({ rate, 64, 1 });
            chain->setFilterModel (c.model);
            chain->setFilterMode (c.mode);
        }

        int index = 0;
        // The blocks of 44 and 37 samples run past the NaN at index 301; those of one sample end
        // at index 119.
        for (int b = 0; b < 120; ++b)
        {
            const Targets t = targetsFor (c.cutoff, b, c.blockSize, rate);
            std::vector<double> expected ((size_t) c.blockSize), actual ((size_t) c.blockSize);

            for (int i = 0; i < c.blockSize; ++i)
            {
                // The setters are called as often as the block route is told to take targets: for
                // each sample, or once before the first.
                if (t.perSample || i == 0)
                {
                    perSample.setFilterCutoff (t.cutoffs[(size_t) i]);
                    perSample.setFilterResonance (t.resonances[(size_t) i]);
                }
                expected[(size_t) i] = actual[(size_t) i] = input (index + i);
                perSample.processFilterSample (expected[(size_t) i]);
            }
            block.processFilterBlock (actual.data(), c.blockSize, t.cutoffs.data(), t.resonances.data(), t.perSample);
            index += c.blockSize;

            for (int i = 0; i < c.blockSize; ++i)
                ASSERT_TRUE (sameBits (expected[(size_t) i], actual[(size_t) i]))
                    << "block " << b << " sample " << i << ": " << expected[(size_t) i] << " vs " << actual[(size_t) i];
        }

        // Equal samples are not enough: a route may leave a different state that shows later. With
        // equal smoothers, targets and coefficients a caller can change from one route to the
        // other in the middle of a sound.
        const auto& a = perSample.getFilterPart()->block;
        const auto& z = block.getFilterPart()->block;
        EXPECT_EQ (a.getSmoothedCutoff(), z.getSmoothedCutoff());
        EXPECT_EQ (a.getCutoffTarget(), z.getCutoffTarget());
        EXPECT_EQ (a.getResonanceTarget(), z.getResonanceTarget());
        EXPECT_EQ (a.currentModel().getCutoff(), z.currentModel().getCutoff());
        // The chosen mode shows one output, so the others are compared here through the model.
        EXPECT_EQ (a.currentModel().bandpassOut(), z.currentModel().bandpassOut());
        EXPECT_EQ (a.currentModel().highpassOut(), z.currentModel().highpassOut());
        EXPECT_EQ (a.currentModel().notchOut(), z.currentModel().notchOut());
    });
}

namespace
{
    // Four modes, five courses and three block sizes give 60 cases, plus the two below. Course
    // settlesThenJumps is absent because its changes start at block 300 and the test runs 120.
    std::vector<BlockCase> blockCases()
    {
        std::vector<BlockCase> cases;
        for (int mode = 0; mode < 4; ++mode)
            for (Cutoff cutoff : { Cutoff::settled, Cutoff::movingPerSample, Cutoff::steppedPerBlock, Cutoff::holdAndNonFinite,
                                   Cutoff::crossingTheHold })
                for (int blockSize : { 44, 37, 1 })
                    cases.push_back ({ filterblocks::FilterBlock::svFilterModel, mode, cutoff, blockSize });
        // The other models take the per-sample route inside the block call.
        cases.push_back ({ filterblocks::FilterBlock::transistorLadderModel, 0, Cutoff::movingPerSample, 44 });
        cases.push_back ({ filterblocks::FilterBlock::sallenKeyModel, 0, Cutoff::steppedPerBlock, 37 });
        return cases;
    }
}

INSTANTIATE_TEST_SUITE_P (ModesCutoffsAndBlockSizes, FilterBlockPath, ::testing::ValuesIn (blockCases()));

TEST (FilterBlockPath, ModelSwitchesBetweenBlocksMatchThePerSamplePath)
{
    DspChain perSample (DspChain::filterPart), block (DspChain::filterPart);
    for (auto* chain : { &perSample, &block })
        chain->prepare ({ 48000.0, 64, 1 });

    const float cutoff = 900.0f, resonance = 1.1f;
    int index = 0;
    for (int b = 0; b < 40; ++b)
    {
        // The model changes every three blocks: 0 to 2 state-variable, 3 to 5 diode ladder, 6 to 8
        // state-variable again.
        const int model = (b / 3) % 2 == 0 ? filterblocks::FilterBlock::svFilterModel : filterblocks::FilterBlock::diodeLadderModel;
        perSample.setFilterModel (model);
        block.setFilterModel (model);
        // The cutoff climbs by 10 Hz per block even while the other model plays, so a model coming
        // back finds settings it was not tuned for.
        perSample.setFilterCutoff (cutoff + 10.0f * (float) b);
        perSample.setFilterResonance (resonance);
        const float c = cutoff + 10.0f * (float) b;

        double expected[32], actual[32];
        for (int i = 0; i < 32; ++i)
        {
            expected[i] = actual[i] = input (index + i);
            perSample.processFilterSample (expected[i]);
        }
        // c and resonance are single floats, so with false the call must read one element of each
        // and no more.
        block.processFilterBlock (actual, 32, &c, &resonance, false);
        index += 32;
        for (int i = 0; i < 32; ++i)
            ASSERT_TRUE (sameBits (expected[i], actual[i])) << "block " << b << " sample " << i;
    }
}

TEST (FilterBlockPath, MissingTargetsKeepTheOnesSetAndAMissingPartPassesSamples)
{
    DspChain chain (DspChain::filterPart);
    chain.prepare ({ 44100.0, 64, 1 });
    chain.setFilterCutoff (700.0f);
    double x[8] = { 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8 };
    // The flag asks for a target per sample but both pointers are null, so nothing may be read
    // through them and the 700 Hz set before must stay.
    chain.processFilterBlock (x, 8, nullptr, nullptr, true);
    EXPECT_EQ (chain.getFilterPart()->block.getCutoffTarget(), 700.0f);
    for (double v : x)
        EXPECT_TRUE (std::isfinite (v));

    // Without a filter part the block call leaves the samples as they are, like the per-sample
    // call.
    DspChain none (DspChain::oscillatorPart);
    double y[2] = { 0.25, -0.5 };
    const float c = 100.0f, r = 1.0f;
    none.processFilterBlock (y, 2, &c, &r, false);
    EXPECT_EQ (y[0], 0.25);
    EXPECT_EQ (y[1], -0.5);
}

TEST (FilterBlockPath, GroupsGiveExactlyWhatSingleBlocksGive)
{
    using filterblocks::FilterBlock;
    // What one block of a group goes through. Rates differ between lanes too, so one lane's
    // coefficients would be wrong for its neighbour.
    struct Lane
    {
        Cutoff cutoff;
        int mode;
        double rate;
        int model;
        bool switchesModel; // now and then to another model and back
        bool longAway = false; // on another model while the settings move and settle again
    };
    // Every kind of settings, mode and rate side by side in the lanes; the second table has
    // other models among them, which split the groups; in the third most settings come to
    // stand still, enough to fill the lanes of a register; in the fourth all of them do but
    // for a jump now and then, so that every register of a group comes to stand still.
    const Lane stateVariable[] = {
        { Cutoff::movingPerSample, 0, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::settled, 1, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::holdAndNonFinite, 2, 48000.0, FilterBlock::svFilterModel, false },
        { Cutoff::steppedPerBlock, 3, 96000.0, FilterBlock::svFilterModel, true },
        { Cutoff::crossingTheHold, 0, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::settlesThenJumps, 1, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::movingPerSample, 2, 96000.0, FilterBlock::svFilterModel, true },
        { Cutoff::settlesThenJumps, 3, 48000.0, FilterBlock::svFilterModel, false, true },
    };
    // In a group of two this table gives one state-variable block beside an OTA cascade, so no
    // pair can form. In larger groups the other models sit between state-variable blocks.
    const Lane mixed[] = {
        { Cutoff::crossingTheHold, 2, 48000.0, FilterBlock::svFilterModel, false },
        { Cutoff::movingPerSample, 0, 44100.0, FilterBlock::otaCascadeModel, false },
        { Cutoff::settled, 3, 44100.0, FilterBlock::svFilterModel, true },
        { Cutoff::movingPerSample, 1, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::holdAndNonFinite, 0, 96000.0, FilterBlock::svFilterModel, false },
        { Cutoff::steppedPerBlock, 0, 44100.0, FilterBlock::sallenKeyModel, false },
        { Cutoff::movingPerSample, 2, 48000.0, FilterBlock::svFilterModel, false },
        { Cutoff::settlesThenJumps, 1, 44100.0, FilterBlock::svFilterModel, false, true },
    };
    const Lane mostlyStill[] = {
        { Cutoff::settled, 0, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::settled, 3, 96000.0, FilterBlock::svFilterModel, false },
        { Cutoff::settled, 2, 48000.0, FilterBlock::svFilterModel, true },
        { Cutoff::settlesThenJumps, 1, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::movingPerSample, 0, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::settled, 1, 44100.0, FilterBlock::svFilterModel, false, true },
        { Cutoff::steppedPerBlock, 3, 48000.0, FilterBlock::svFilterModel, false },
        { Cutoff::settled, 2, 96000.0, FilterBlock::svFilterModel, false },
    };

    const Lane allStill[] = {
        { Cutoff::settled, 0, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::settled, 2, 48000.0, FilterBlock::svFilterModel, false },
        { Cutoff::settlesThenJumps, 3, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::settled, 1, 96000.0, FilterBlock::svFilterModel, false },
        { Cutoff::settled, 3, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::settled, 1, 48000.0, FilterBlock::svFilterModel, false, true },
        { Cutoff::settled, 2, 44100.0, FilterBlock::svFilterModel, false },
        { Cutoff::settlesThenJumps, 0, 96000.0, FilterBlock::svFilterModel, false },
    };

    // The side-by-side loops in two lanes, then (where there) in four and eight, up to two
    // registers' worth of blocks at each width.
    using vectorwidth::Width;
    // Each width runs four tables, four group sizes and three block lengths, 48 groups, all with
    // chains of their own.
    testwidths::atEveryLaneWidth ([&] (Width) {
        for (const Lane* table : { stateVariable, mixed, mostlyStill, allStill })
            for (int size : { 2, 4, 8, 16 })
                for (int n : { 1, 44, 100 })
                {
                    // Sixteen blocks take each lane's settings twice, the second time in
                    // another order.
                    const auto laneOf = [table] (int k) -> const Lane& { return table[k < 8 ? k : (3 * k) % 8]; };
                    SCOPED_TRACE (testing::Message() << (table == mixed         ? "mixed models, "
                                                         : table == mostlyStill ? "mostly still, "
                                                         : table == allStill    ? "all still, "
                                                                                : "")
                                                     << size << " blocks of " << n);
                    // The filters in group advance through processBlocks, those in alone through
                    // single block calls. Both get the same rate, model, mode and input, so a
                    // difference can come only from running together.
                    std::vector<std::unique_ptr<DspChain>> group, alone;
                    // From k = 8 on, laneOf gives lanes 0, 3, 6, 1, 4, 7, 2, 5: for k = 9, 27 % 8
                    // = 3. As 3 and 8 share no factor, each lane comes once more.
                    for (int k = 0; k < size; ++k)
                        for (auto* chains : { &group, &alone })
                        {
                            chains->push_back (std::make_unique<DspChain> (DspChain::filterPart));
                            chains->back()->prepare ({ laneOf (k).rate, 64, 1 });
                            chains->back()->setFilterModel (laneOf (k).model);
                            chains->back()->setFilterMode (laneOf (k).mode);
                        }

                    int index = 0;
                    // 720 blocks pass the jumps at 300, 330 and 360 and leave 40 after the late
                    // return at 680, time for a wrong coefficient to show.
                    for (int b = 0; b < 720; ++b)
                    {
                        std::vector<Targets> targets;
                        std::vector<std::vector<double>> together, one;
                        for (int k = 0; k < size; ++k)
                        {
                            const Lane& lane = laneOf (k);
                            // Back on the state-variable model it continues from coefficients
                            // already tuned for its settings, or must tune afresh (after a long
                            // time away, for settings that stand still).
                            int model = -1;
                            // In each 50 blocks the lane plays the diode ladder for blocks 47 and
                            // 48 and returns at 49.
                            if (lane.switchesModel && b % 50 >= 47)
                                model = b % 50 == 49 ? FilterBlock::svFilterModel : FilterBlock::diodeLadderModel;
                            // Away from block 330 to 680. For a lane of settlesThenJumps the
                            // cutoff falls from 15000 back to 900 Hz at 360 meanwhile, so the
                            // coefficients it left with are wrong for the settings it returns to.
                            if (lane.longAway && (b == 330 || b == 680))
                                model = b == 680 ? FilterBlock::svFilterModel : FilterBlock::diodeLadderModel;
                            if (model >= 0)
                            {
                                // Both twins switch before the same block, or their states would
                                // part for a reason other than the grouping.
                                group[(size_t) k]->setFilterModel (model);
                                alone[(size_t) k]->setFilterModel (model);
                            }
                            Targets t = targetsFor (lane.cutoff, b, n, lane.rate);
                            // processBlocks has no flag for one target per block, so a lane of
                            // that kind gets its first target written to the whole block, and its
                            // twin is called with true to read the same values.
                            for (int i = 1; i < n && ! t.perSample; ++i)
                            {
                                t.cutoffs[(size_t) i] = t.cutoffs[0];
                                t.resonances[(size_t) i] = t.resonances[0];
                            }
                            targets.push_back (std::move (t));
                            together.emplace_back ((size_t) n);
                            // Lane k reads the input in steps of k + 1, and odd lanes are halved
                            // and turned over, so samples delivered to the wrong lane would not
                            // match.
                            for (int i = 0; i < n; ++i)
                                together.back()[(size_t) i] = (k % 2 == 0 ? 1.0 : -0.5) * input (index + (k + 1) * i);
                            one.push_back (together.back());
                        }
                        index += n;

                        // The pointers are collected once all the vectors are filled, and the
                        // calls below change values in them but no sizes, so they stay valid.
                        std::vector<FilterBlock*> blocks;
                        std::vector<double*> samples;
                        std::vector<const float*> cutoffs, resonances;
                        for (int k = 0; k < size; ++k)
                        {
                            blocks.push_back (&group[(size_t) k]->getFilterPart()->block);
                            samples.push_back (together[(size_t) k].data());
                            cutoffs.push_back (targets[(size_t) k].cutoffs.data());
                            resonances.push_back (targets[(size_t) k].resonances.data());
                            alone[(size_t) k]->processFilterBlock (one[(size_t) k].data(), n, targets[(size_t) k].cutoffs.data(),
                                                                   targets[(size_t) k].resonances.data(), true);
                        }
                        // Advances all the filters of the group by n samples in one call and
                        // writes each result over its input.
                        FilterBlock::processBlocks (blocks.data(), samples.data(), cutoffs.data(), resonances.data(), size, n);

                        for (int k = 0; k < size; ++k)
                            for (int i = 0; i < n; ++i)
                                ASSERT_TRUE (sameBits (together[(size_t) k][(size_t) i], one[(size_t) k][(size_t) i]))
                                    << "block " << k << ", run " << b << ", sample " << i;
                    }
                    // The end states are compared for each block, whether it ran in a register
                    // with others or was left over.
                    for (int k = 0; k < size; ++k)
                    {
                        const FilterBlock& a = group[(size_t) k]->getFilterPart()->block;
                        const FilterBlock& z = alone[(size_t) k]->getFilterPart()->block;
                        EXPECT_EQ (a.currentModel().getCutoff(), z.currentModel().getCutoff()) << "block " << k;
                        EXPECT_EQ (a.currentModel().bandpassOut(), z.currentModel().bandpassOut()) << "block " << k;
                        EXPECT_EQ (a.currentModel().notchOut(), z.currentModel().notchOut()) << "block " << k;
                        EXPECT_EQ (a.getSmoothedCutoff(), z.getSmoothedCutoff()) << "block " << k;
                        EXPECT_EQ (a.getCutoffTarget(), z.getCutoffTarget()) << "block " << k;
                    }
                }
    });
}

// A silent block into a quiet filter may skip the filter (FilterBlock::restBlock): after a
// sound has died away, through long silences with the cutoff moving every sample, and into
// new sound, the filter must be where running every block would have left it, bit for bit.
// With denormals flushed, as the processor renders, the integrators end tiny, changing sign
// every sample; their size shows in the output once denormals are kept again.
namespace
{
    // One course of settings and one kind of silence. Fields left out at the end of a table row
    // take the defaults given here.
    struct RestCase
    {
        const char* name;
        bool flushDenormals;
        int mode;
        // Values beyond the usual range are among the cases, such as 1.8 and -0.4, since the rest
        // must follow the filter there too.
        float resonance, resonanceSwing; // the resonance swings around its value, every sample
        double sweepOctaves; // the cutoff's sweep around 3 kHz, every sample
        bool perSample;
        int blockSize;
        bool reachesTinyRest; // whether some silent block with tiny integrators must skip the filter
        int silenceSign = 0; // the silence's zeros: 0 of both signs, -1 all -0, 1 all +0
        bool gaps = false; // targets that are not finite now and then (each keeps the last)
        int movingFor = 0; // the targets stand still after this many samples of each block (0: never; below 0: from the start)
    };

    // The rows that keep denormals, and the two flushed ones with high resonance, do not demand a
    // rest with tiny integrators; the other flushed rows do.
    const RestCase restCases[] = {
        { "flushed, swept low-pass", true, 0, 0.65f, 0.0f, 2.5, true, 44, true },
        { "flushed, swept high-pass, swinging low resonance", true, 2, -0.4f, 0.3f, 2.0, true, 37, true },
        { "flushed, swept band-pass near the top resonance", true, 1, 1.4f, 0.1f, 1.5, true, 44, false },
        { "flushed, resonance beyond the range", true, 0, 1.8f, 0.0f, 1.0, true, 44, false },
        { "flushed, settled cutoff per block", true, 3, 0.9f, 0.0f, 0.0, false, 64, true },
        { "kept denormals, swept low-pass, swinging resonance", false, 0, 0.65f, 0.2f, 2.5, true, 44, false },
        { "kept denormals, settled cutoff", false, 2, 0.3f, 0.0f, 0.0, false, 37, false },
        { "flushed, swept low-pass, silence of -0", true, 0, 0.65f, 0.0f, 2.5, true, 44, true, -1 },
        { "flushed, swept notch, silence of -0 in odd blocks", true, 3, 0.9f, 0.1f, 2.0, true, 37, true, -1 },
        { "flushed, swept band-pass, silence of +0", true, 1, 0.5f, 0.2f, 2.5, true, 44, true, 1 },
        { "kept denormals, swept high-pass, silence of -0", false, 2, 0.65f, 0.0f, 2.5, true, 43, false, -1 },
        { "flushed, swept low-pass, swinging resonance, targets with gaps", true, 0, 0.65f, 0.2f, 2.5, true, 44, true, 0, true },
        { "flushed, swept low-pass standing still from the middle of each block", true, 0, 0.65f, 0.0f, 2.5, true, 44, true, 0, false, 19 },
        { "flushed, swept band-pass and resonance standing still after a few samples", true, 1, 0.5f, 0.2f, 2.0, true, 37, true, 0, false, 3 },
        { "flushed, swept low-pass and resonance standing still through each block", true, 0, 0.65f, 0.2f, 2.5, true, 44, true, 0, false, -1 },
        { "flushed, swept notch standing still through each block, resonance held", true, 3, 0.9f, 0.0f, 2.0, true, 37, true, 0, false, -1 },
        { "kept denormals, swept high-pass and resonance standing still through each block", false, 2, 0.3f, 0.1f, 2.5, true, 43, false, 1, false, -1 },
    };

    // GoogleTest finds this by the type's namespace and names a failing case by its text instead
    // of dumping its bytes.
    void PrintTo (const RestCase& c, std::ostream* os) { *os << c.name; }

    class FilterBlockRest : public ::testing::TestWithParam<RestCase> {};
}

TEST_P (FilterBlockRest, SkippingSilenceLeavesTheFilterAsRunningIt)
{
    using filterblocks::FilterBlock;
    const RestCase c = GetParam();
    constexpr double rate = 44100.0;
    // resting may skip silent blocks, running works through every one; it is the reference.
    DspChain resting (DspChain::filterPart), running (DspChain::filterPart);
    for (auto* chain : { &resting, &running })
    {
        chain->prepare ({ rate, 64, 1 });
        chain->setFilterModel (FilterBlock::svFilterModel);
        chain->setFilterMode (c.mode);
    }
    FilterBlock& a = resting.getFilterPart()->block;
    FilterBlock& b = running.getFilterPart()->block;

    const int n = c.blockSize;
    std::vector<float> cutoffs ((size_t) n), resonances ((size_t) n);
    std::vector<double> x ((size_t) n), y ((size_t) n);
    long sample = 0;
    // Counts rests that began while the integrators were not yet all +0. Those are the harder
    // ones, as the skipped filter would still have been moving.
    int tinyRests = 0;
    // Runs one block through both twins and compares them. An ASSERT inside leaves just this
    // lambda, so callers with long loops look at HasFatalFailure.
    const auto block = [&] (bool sound, bool mayRest)
    {
        for (int i = 0; i < n; ++i)
        {
            // Which moment sample i takes its settings from. With movingFor 19, samples from 19 on
            // all use the time of sample 19; below 0 the whole block uses its first moment; with 0
            // time runs on throughout.
            const double time = (double) (sample + (c.movingFor > 0 ? std::min (i, c.movingFor) : c.movingFor < 0 ? 0 : i)) / rate;
            // With 2.5 octaves the sweep goes from about 530 to 16970 Hz, across a quarter of the
            // rate at 11025, so both held and fresh coefficients occur during silence.
            cutoffs[(size_t) i] = (float) (3000.0 * std::pow (2.0, c.sweepOctaves * std::sin (2.1 * time)));
            resonances[(size_t) i] = c.resonance + c.resonanceSwing * (float) std::sin (0.7 * time);
            // The gaps come every fifth and every seventh sample counted over the whole run, so
            // they fall at different places from block to block and sometimes on the first or last
            // sample.
            if (c.gaps && (sample + i) % 5 == 2)
                cutoffs[(size_t) i] = std::numeric_limits<float>::quiet_NaN();
            if (c.gaps && (sample + i) % 7 == 3)
                resonances[(size_t) i] = -std::numeric_limits<float>::infinity();
            // Silence of both signs, as a mix of zeros gives it.
            const bool negative = c.silenceSign == 0 ? (sample + i) % 3 == 0 : c.silenceSign < 0;
            x[(size_t) i] = sound ? input ((int) (sample + i)) : (negative ? -0.0 : 0.0);
        }
        // Taken before either call, as processBlock overwrites its samples.
        y = x;
        // Asked beforehand, since the block may itself bring the integrators to +0.
        const bool wasAtRest = a.isAtRest();
        // A refused rest must leave the filter as it was: the block then goes through processBlock
        // and is compared bit for bit, which a half-taken step would upset.
        const bool rested = mayRest && a.restBlock (x.data(), n, cutoffs.data(), resonances.data(), c.perSample);
        if (! rested)
            a.processBlock (x.data(), n, cutoffs.data(), resonances.data(), c.perSample);
        b.processBlock (y.data(), n, cutoffs.data(), resonances.data(), c.perSample);
        tinyRests += rested && ! wasAtRest ? 1 : 0;
        sample += n;
        for (int i = 0; i < n; ++i)
        {
            // A rest leaves the input zeros in place, whose signs need not be those the filter
            // would put out. Comparing by value still demands that the filter's own output is
            // exactly zero.
            if (rested)
                ASSERT_EQ (x[(size_t) i], y[(size_t) i]) << "sample " << sample - n + i; // zeros, their signs aside
            else
                ASSERT_TRUE (sameBits (x[(size_t) i], y[(size_t) i])) << "sample " << sample - n + i;
        }
        // Skipping the audio must not skip the settings: smoothers, targets and coefficients have
        // to advance through the silence as in the running twin.
        ASSERT_EQ (a.getSmoothedCutoff(), b.getSmoothedCutoff());
        ASSERT_EQ (a.getCutoffTarget(), b.getCutoffTarget());
        ASSERT_EQ (a.getResonanceTarget(), b.getResonanceTarget());
        ASSERT_EQ (a.currentModel().getCutoff(), b.currentModel().getCutoff());
        // The state's zeros by their signs too (at rest: every one +0).
        ASSERT_EQ (a.isAtRest(), b.isAtRest()) << "sample " << sample;
        ASSERT_EQ (a.isQuiet(), b.isQuiet()) << "sample " << sample;
    };
    const auto blocksFor = [&] (double seconds) { return (int) (seconds * rate / n); };

    {
        juce::ScopedNoDenormals flushing;
        // ScopedNoDenormals turns flushing on and restores the former mode at the end of its
        // scope, so a case that keeps denormals switches flushing off inside it.
        if (! c.flushDenormals)
            juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
        // The second round brings sound into a filter that has just rested for up to 12 seconds,
        // then lets that die away as well.
        for (int k = 0; k < 2; ++k)
        {
            // During sound both twins run, so they enter the silence in the same state.
            for (int i = 0; i < blocksFor (0.3); ++i)
                block (true, false);
            for (int i = 0; i < blocksFor (12.0); ++i) // the release to the end, and long silence
            {
                block (false, true);
                if (HasFatalFailure())
                    return;
            }
        }
    }
    {
        // The other mode on the state the first left: tiny values flushed, or read as zeros.
        juce::ScopedNoDenormals flushing;
        // The reverse of the case's own mode: a flushed run goes on with denormals kept, a kept
        // one with flushing on.
        if (c.flushDenormals)
            juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
        for (int i = 0; i < blocksFor (2.0); ++i)
        {
            block (false, true);
            if (HasFatalFailure())
                return;
        }
    }
    // The integrators' size shows through the step with denormals kept, then new sound.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    // Both twins run here, first on silence, so integrators left with a different size or sign
    // appear in the output before new sound covers them.
    for (int i = 0; i < blocksFor (0.2); ++i)
        block (false, false);
    for (int i = 0; i < blocksFor (0.2); ++i)
        block (true, false);

    // Guards the test itself: if no rest ever began with tiny integrators, all the comparisons
    // above could pass without touching that path.
    if (c.reachesTinyRest)
    {
        EXPECT_GT (tinyRests, 0) << "no silent block with tiny integrators skipped the filter";
    }
}

INSTANTIATE_TEST_SUITE_P (SweepsModesAndFloatingPointModes, FilterBlockRest, ::testing::ValuesIn (restCases));

// A filter resting on silence keeps its integrators at +0, where its coefficients change
// nothing: the rests may leave the tuning for their last settings owed. After a silence in
// which the cutoff swept and then settled (so that the filter's own run does not tune again
// when the sound comes), whatever reads the filter first must find the coefficients of those
// last settings, as a filter run through every block has them.
namespace
{
    // The route that first uses the filter after the rests. restingAgainFirst adds a second
    // settled cutoff and then reads as block does.
    enum class FirstReader { block, blockOfOneTarget, blocksSideBySide, samples, restingAgainFirst };

    // One reader with its block size and a resonance that stays put for the whole test, so the
    // cutoff alone moves.
    struct OwedCase
    {
        const char* name;
        FirstReader reader;
        int blockSize;
        float resonance;
    };

    const OwedCase owedCases[] = {
        { "a block with a target per sample", FirstReader::block, 44, 0.7f },
        { "a block of one target", FirstReader::blockOfOneTarget, 37, 1.3f },
        { "blocks side by side", FirstReader::blocksSideBySide, 44, 0.7f },
        { "sample by sample", FirstReader::samples, 44, 1.6f },
        { "more rests at another cutoff, then a block", FirstReader::restingAgainFirst, 44, 0.2f },
    };

    void PrintTo (const OwedCase& c, std::ostream* os) { *os << c.name; }

    class FilterBlockOwedTuning : public ::testing::TestWithParam<OwedCase> {};
}

TEST_P (FilterBlockOwedTuning, TheFirstReaderAfterRestsFindsTheLastSettings)
{
    using filterblocks::FilterBlock;
    const OwedCase c = GetParam();
    constexpr double rate = 44100.0;
    juce::ScopedNoDenormals flushing;
    // Each resting filter beside a twin run through every block; the third pair keeps the
    // side-by-side loop company.
    DspChain chains[4] { DspChain (DspChain::filterPart), DspChain (DspChain::filterPart), DspChain (DspChain::filterPart),
                         DspChain (DspChain::filterPart) };
    for (auto& chain : chains)
    {
        chain.prepare ({ rate, 64, 1 });
        chain.setFilterModel (FilterBlock::svFilterModel);
        chain.setFilterMode (0);
    }
    FilterBlock& a = chains[0].getFilterPart()->block;
    FilterBlock& b = chains[1].getFilterPart()->block;
    // The companions take no part in the silence. They meet their first samples beside a and b,
    // both from the same fresh state.
    FilterBlock& companionA = chains[2].getFilterPart()->block;
    FilterBlock& companionB = chains[3].getFilterPart()->block;

    const int n = c.blockSize;
    std::vector<float> cutoffs ((size_t) n), resonances ((size_t) n, c.resonance);
    std::vector<double> x ((size_t) n), y ((size_t) n);
    long sample = 0;
    // One silent block: a must rest, b runs, and both get the same targets. The filters start with
    // integrators at +0, so a rest is expected from the very first block; one refusal would let a
    // tune itself and hide what is tested.
    const auto silence = [&] (bool sweeping, float settledCutoff)
    {
        for (int i = 0; i < n; ++i)
        {
            cutoffs[(size_t) i] = sweeping ? (float) (2000.0 * std::pow (2.0, 2.0 * std::sin ((double) (sample + i) / rate * 3.0)))
                                           : settledCutoff;
            x[(size_t) i] = 0.0;
        }
        y = x;
        ASSERT_TRUE (a.restBlock (x.data(), n, cutoffs.data(), resonances.data(), true)) << "sample " << sample;
        b.processBlock (y.data(), n, cutoffs.data(), resonances.data(), true);
        sample += n;
    };
    // Half a second, 501 blocks of 44, with the cutoff between 500 and 8000 Hz, so the
    // coefficients are far from their starting values before it settles.
    for (int k = 0; k < (int) (0.5 * rate / n); ++k)
    {
        silence (true, 0.0f);
        if (HasFatalFailure())
            return;
    }
    // Three seconds are 3006 blocks of 44 or 3575 of 37, long enough for the smoothed cutoff to
    // stop changing, which is checked below.
    const int settling = (int) (3.0 * rate / n);
    for (int k = 0; k < settling; ++k)
    {
        silence (false, 700.0f);
        if (HasFatalFailure())
            return;
    }
    // Replaces settings whose tuning may still be owed by others, so the reader must find the
    // coefficients for 5100 Hz and not those for 700.
    if (c.reader == FirstReader::restingAgainFirst)
        for (int k = 0; k < settling; ++k)
        {
            silence (false, 5100.0f);
            if (HasFatalFailure())
                return;
        }
    // The smoothers stand still: the sound's run tunes nothing of its own.
    const float settled = a.getSmoothedCutoff();
    // One more silent block at the same target. If the smoothed cutoff still moved, the sound
    // would retune the filter by itself and a forgotten tuning would go unseen.
    silence (false, cutoffs[0]);
    ASSERT_EQ (a.getSmoothedCutoff(), settled);
    ASSERT_EQ (b.getSmoothedCutoff(), settled);

    // The first block meets the owed tuning; the three after it show that the state it left is
    // right as well. The target vectors still hold the last settings from the silence.
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < n; ++i)
            x[(size_t) i] = input ((int) sample + i);
        y = x;
        // The companions get the same input, so a and companionA differ in their coefficients and
        // history alone.
        std::vector<double> companionX = x, companionY = x;
        switch (c.reader)
        {
            case FirstReader::block:
            case FirstReader::restingAgainFirst:
                a.processBlock (x.data(), n, cutoffs.data(), resonances.data(), true);
                b.processBlock (y.data(), n, cutoffs.data(), resonances.data(), true);
                break;
            case FirstReader::blockOfOneTarget:
                // With false the first target counts for the block. The vectors hold one value
                // throughout, so the settings are those of the other readers.
                a.processBlock (x.data(), n, cutoffs.data(), resonances.data(), false);
                b.processBlock (y.data(), n, cutoffs.data(), resonances.data(), false);
                break;
            case FirstReader::blocksSideBySide:
            {
                FilterBlock* blocks[] = { &a, &companionA };
                double* samples[] = { x.data(), companionX.data() };
                const float* cs[] = { cutoffs.data(), cutoffs.data() };
                const float* rs[] = { resonances.data(), resonances.data() };
                // a has rested while companionA is fresh, so one call holds both a filter that may
                // owe a tuning and one that does not.
                FilterBlock::processBlocks (blocks, samples, cs, rs, 2, n);
                b.processBlock (y.data(), n, cutoffs.data(), resonances.data(), true);
                companionB.processBlock (companionY.data(), n, cutoffs.data(), resonances.data(), true);
                // The neighbour must come out as when run alone: paying a's owed tuning may not
                // touch another lane.
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (sameBits (companionX[(size_t) i], companionY[(size_t) i])) << "companion, sample " << i;
                break;
            }
            case FirstReader::samples:
                for (int i = 0; i < n; ++i)
                {
                    // processSample takes no targets, so it relies on those the rests stored,
                    // besides the coefficients.
                    a.processSample (x[(size_t) i]);
                    b.processSample (y[(size_t) i]);
                }
                break;
        }
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE (sameBits (x[(size_t) i], y[(size_t) i])) << "block " << block << " sample " << i;
        sample += n;
    }
    // Compares the cutoff the coefficients were tuned for, which could differ by too little to be
    // seen in four blocks of sound.
    EXPECT_EQ (a.currentModel().getCutoff(), b.currentModel().getCutoff());
}

INSTANTIATE_TEST_SUITE_P (Readers, FilterBlockOwedTuning, ::testing::ValuesIn (owedCases));

// Filters resting side by side (FilterBlock::restBlocks) must each end where resting alone
// leaves it: their smoothers' steps are grouped by how long their targets move, so blocks whose
// targets stand still from different samples, blocks of other sizes, blocks of one target and
// blocks that may not rest must not take one another's steps or targets. Told that every target
// is finite and which resonances hold one value, restBlocks must give the same again.
namespace
{
    // How far into a block the targets move, which is what the grouping of the smoothers' steps
    // depends on. resonanceHeld moves the cutoff on each sample with one resonance per block.
    enum class RestTargets { movingAllThrough, stillFromTheMiddle, stillFromTheStart, oneForTheBlock, onlyResonanceMoves,
                             resonanceHeld };

    // One block of a group: its course, its size and whether it can rest at all.
    struct SideRest
    {
        RestTargets targets;
        int blockSize;
        bool keepsSounding; // sound every block: never quiet, never rests
        bool gaps = false;  // targets that are not finite now and then (each keeps the last)
    };

    struct SideBySideRestCase
    {
        const char* name;
        std::vector<SideRest> blocks;
    };

    void PrintTo (const SideBySideRestCase& c, std::ostream* os) { *os << c.name; }

    // Each row is a name and its blocks. Groups have two to nine blocks, some of unlike sizes, so
    // that they do not fill the groups evenly.
    const SideBySideRestCase sideBySideRestCases[] = {
        { "two moving all through", { { RestTargets::movingAllThrough, 44, false }, { RestTargets::movingAllThrough, 44, false } } },
        { "moving, still from the middle, still from the start",
          { { RestTargets::stillFromTheMiddle, 44, false }, { RestTargets::movingAllThrough, 44, false },
            { RestTargets::stillFromTheStart, 44, false } } },
        { "five of every kind and size",
          { { RestTargets::oneForTheBlock, 37, false }, { RestTargets::stillFromTheMiddle, 64, false },
            { RestTargets::movingAllThrough, 44, false }, { RestTargets::onlyResonanceMoves, 1, false },
            { RestTargets::stillFromTheMiddle, 13, false } } },
        { "one that keeps sounding between resting ones",
          { { RestTargets::movingAllThrough, 44, false }, { RestTargets::movingAllThrough, 44, true },
            { RestTargets::stillFromTheMiddle, 44, false }, { RestTargets::onlyResonanceMoves, 44, false } } },
        { "nine, more than a group of four moves together",
          { { RestTargets::movingAllThrough, 44, false }, { RestTargets::stillFromTheMiddle, 44, false },
            { RestTargets::movingAllThrough, 40, false }, { RestTargets::onlyResonanceMoves, 44, false },
            { RestTargets::movingAllThrough, 44, false }, { RestTargets::stillFromTheMiddle, 30, false },
            { RestTargets::movingAllThrough, 44, false }, { RestTargets::oneForTheBlock, 44, false },
            { RestTargets::movingAllThrough, 20, false } } },
        { "held resonances beside moving ones",
          { { RestTargets::resonanceHeld, 44, false }, { RestTargets::movingAllThrough, 44, false },
            { RestTargets::resonanceHeld, 37, false }, { RestTargets::stillFromTheMiddle, 44, false } } },
        { "held resonances alone and in a pair",
          { { RestTargets::resonanceHeld, 44, false }, { RestTargets::resonanceHeld, 44, false } } },
        { "still from the start beside moving ones and one another",
          { { RestTargets::stillFromTheStart, 44, false }, { RestTargets::movingAllThrough, 44, false },
            { RestTargets::stillFromTheStart, 37, false }, { RestTargets::resonanceHeld, 44, false },
            { RestTargets::stillFromTheStart, 13, false } } },
        { "four moving, two with gaps in their targets",
          { { RestTargets::movingAllThrough, 44, false, true }, { RestTargets::movingAllThrough, 44, false },
            { RestTargets::stillFromTheStart, 44, false }, { RestTargets::movingAllThrough, 44, false, true } } },
        { "a held resonance beside one that keeps sounding",
          { { RestTargets::resonanceHeld, 44, true }, { RestTargets::resonanceHeld, 13, false },
            { RestTargets::oneForTheBlock, 44, false }, { RestTargets::resonanceHeld, 64, false } } },
    };

    class FilterBlockRestsSideBySide : public ::testing::TestWithParam<SideBySideRestCase> {};
}

TEST_P (FilterBlockRestsSideBySide, EachEndsAsRestingAlone)
{
    using filterblocks::FilterBlock;
    const SideBySideRestCase& c = GetParam();
    constexpr double rate = 44100.0;
    const int count = (int) c.blocks.size();
    std::vector<std::unique_ptr<DspChain>> together, alone, told;
    // The first count chains rest in a group, the next count alone, and the last count in a group
    // that is told about its targets. Mode (k % count) % 4 gives the three chains of one index the
    // same mode.
    for (int k = 0; k < 3 * count; ++k)
    {
        auto chain = std::make_unique<DspChain> (DspChain::filterPart);
        chain->prepare ({ rate, 64, 1 });
        chain->setFilterModel (FilterBlock::svFilterModel);
        chain->setFilterMode ((k % count) % 4);
        (k < count ? together : k < 2 * count ? alone : told).push_back (std::move (chain));
    }

    struct Lane
    {
        std::vector<float> cutoffs, resonances;
        // The same input three times, in x for together, y for alone and z for told.
        std::vector<double> x, y, z;
        bool perSample = true;
    };
    std::vector<Lane> lanes ((size_t) count);
    // Counts the runs in which at least two blocks rested, so the test can show that grouping took
    // place.
    int restsSideBySide = 0;
    // Targets with gaps are not finite: restBlocks is not told they are.
    const bool anyGaps = std::any_of (c.blocks.begin(), c.blocks.end(), [] (const SideRest& r) { return r.gaps; });
    juce::ScopedNoDenormals flushing; // as the processor renders: the integrators end tiny
    // 4009 blocks, the first 200 with sound. The counts assume 44 samples, so a lane of 64 covers
    // about 5.8 seconds and a lane of one sample just 4009 samples.
    for (int b = 0; b < (int) (4.0 * rate / 44); ++b)
    {
        const bool sound = b < (int) (0.2 * rate / 44);
        std::vector<FilterBlock*> blocks;
        std::vector<const double*> samples;
        std::vector<const float*> cutoffs, resonances;
        std::vector<int> sizes;
        // Plain arrays, since restBlocks takes bool pointers and a std::vector<bool> has none to
        // give. They hold 16 entries; the largest group in the table has nine.
        bool perSample[16], rested[16], held[16], restedTold[16];
        std::vector<FilterBlock*> toldBlocks;
        for (int k = 0; k < count; ++k)
        {
            const SideRest& r = c.blocks[(size_t) k];
            Lane& lane = lanes[(size_t) k];
            const int n = r.blockSize;
            lane.cutoffs.assign ((size_t) n, 0.0f);
            lane.resonances.assign ((size_t) n, 0.0f);
            lane.x.assign ((size_t) n, 0.0);
            lane.perSample = r.targets != RestTargets::oneForTheBlock;
            for (int i = 0; i < n; ++i)
            {
                // How far the settings' time moves within the block. Still from the middle, lanes
                // 0, 1 and 2 of 44 samples stop at 22, 23 and 24, so neighbours stop at different
                // samples. Other kinds stay at the block's start.
                const int moving = r.targets == RestTargets::stillFromTheMiddle ? std::min (i, n / 2 + k % 3)
                                   : r.targets == RestTargets::movingAllThrough || r.targets == RestTargets::resonanceHeld ? i
                                                                                 : 0;
                const double time = (double) (b * n + moving) / rate;
                // Adding k shifts each lane's sweep, so at one moment the lanes hold different
                // cutoffs between about 1061 and 8485 Hz, and a step taken from a neighbour shows.
                lane.cutoffs[(size_t) i] = (float) (3000.0 * std::pow (2.0, 1.5 * std::sin (2.1 * time + k)));
                // The resonance has its own clock: fixed at the block's start when held, running
                // with i when it alone moves, and otherwise the same as the cutoff's.
                const double resonanceTime = r.targets == RestTargets::resonanceHeld
                                                 ? (double) (b * n) / rate
                                                 : (double) (b * n + (r.targets == RestTargets::onlyResonanceMoves ? i : moving)) / rate;
                lane.resonances[(size_t) i] = (float) (0.7 + 0.4 * std::sin (0.9 * resonanceTime + k));
                if (r.gaps && (b * n + i) % 5 == 2)
                    lane.cutoffs[(size_t) i] = std::numeric_limits<float>::quiet_NaN();
                if (r.gaps && (b * n + i) % 7 == 3)
                    lane.resonances[(size_t) i] = std::numeric_limits<float>::infinity();
                // A lane that keeps sounding must be refused by each rest call, while its
                // neighbours in the same call may rest.
                lane.x[(size_t) i] = sound || r.keepsSounding ? input (b * n + i) : (i % 3 == 0 ? -0.0 : 0.0);
            }
            // Only the first entry gets the stepping value, 800 to 1466 Hz. The rest of the vector
            // keeps the sweep's value, so reading past the first target of such a block gives a
            // wrong result.
            if (r.targets == RestTargets::oneForTheBlock)
                lane.cutoffs[0] = (float) (800.0 + 37.0 * (b % 19));
            lane.y = lane.x;
            lane.z = lane.x;
            // Just the lanes declared as held are reported. Those still from the start hold one
            // resonance too, but restBlocks is not told.
            held[k] = r.targets == RestTargets::resonanceHeld;
            toldBlocks.push_back (&told[(size_t) k]->getFilterPart()->block);
            blocks.push_back (&together[(size_t) k]->getFilterPart()->block);
            samples.push_back (lane.x.data());
            cutoffs.push_back (lane.cutoffs.data());
            resonances.push_back (lane.resonances.data());
            sizes.push_back (n);
            perSample[k] = lane.perSample;
        }

        if (sound)
        {
            // No rest is asked for during sound, so the flags are filled here; the code below
            // reads them either way.
            std::fill (rested, rested + count, false);
            std::fill (restedTold, restedTold + count, false);
        }
        else
        {
            // restBlocks reports each block in rested and leaves the refused ones to the caller,
            // who must still run them below.
            FilterBlock::restBlocks (blocks.data(), samples.data(), cutoffs.data(), resonances.data(), perSample,
                                     sizes.data(), rested, count);
            // The same group with two hints: that all targets are finite, which is withheld from
            // every lane if one has gaps, and which lanes hold their resonance. Hints may change
            // the way, not the result.
            FilterBlock::restBlocks (toldBlocks.data(), samples.data(), cutoffs.data(), resonances.data(), perSample,
                                     sizes.data(), restedTold, count, ! anyGaps, held);
        }
        int restingNow = 0;
        for (int k = 0; k < count; ++k)
        {
            Lane& lane = lanes[(size_t) k];
            FilterBlock& a = *blocks[(size_t) k];
            FilterBlock& z = alone[(size_t) k]->getFilterPart()->block;
            const int n = sizes[(size_t) k];
            // The reference decides for itself whether to rest. Its answer must match the group's,
            // or a block would be run in one and skipped in the other.
            const bool restedAlone = ! sound && z.restBlock (lane.y.data(), n, lane.cutoffs.data(), lane.resonances.data(), lane.perSample);
            FilterBlock& t = *toldBlocks[(size_t) k];
            ASSERT_EQ (rested[k], restedAlone) << "block " << k << ", run " << b;
            ASSERT_EQ (restedTold[k], restedAlone) << "told, block " << k << ", run " << b;
            // Refused blocks run on all three filters. The resting neighbours have already
            // advanced in the group call, so running these later must make no difference to
            // either.
            if (! rested[k])
            {
                a.processBlock (lane.x.data(), n, lane.cutoffs.data(), lane.resonances.data(), lane.perSample);
                z.processBlock (lane.y.data(), n, lane.cutoffs.data(), lane.resonances.data(), lane.perSample);
                t.processBlock (lane.z.data(), n, lane.cutoffs.data(), lane.resonances.data(), lane.perSample);
            }
            // The told group is checked against the lone filter, not against the first group, so
            // an error common to both groups would still be found.
            ASSERT_EQ (t.getSmoothedCutoff(), z.getSmoothedCutoff()) << "told, block " << k << ", run " << b;
            ASSERT_EQ (t.getCutoffTarget(), z.getCutoffTarget()) << "told, block " << k << ", run " << b;
            ASSERT_EQ (t.getResonanceTarget(), z.getResonanceTarget()) << "told, block " << k << ", run " << b;
            ASSERT_EQ (t.currentModel().getCutoff(), z.currentModel().getCutoff()) << "told, block " << k << ", run " << b;
            ASSERT_EQ (t.isQuiet(), z.isQuiet()) << "told, block " << k << ", run " << b;
            restingNow += rested[k] ? 1 : 0;
            for (int i = 0; i < n; ++i)
            {
                // A block that rested keeps its input in all three copies, so the comparison says
                // something new for the blocks that ran.
                ASSERT_TRUE (sameBits (lane.x[(size_t) i], lane.y[(size_t) i])) << "block " << k << ", run " << b << ", sample " << i;
                ASSERT_TRUE (sameBits (lane.z[(size_t) i], lane.y[(size_t) i])) << "told, block " << k << ", run " << b << ", sample " << i;
            }
            ASSERT_EQ (a.getSmoothedCutoff(), z.getSmoothedCutoff()) << "block " << k << ", run " << b;
            ASSERT_EQ (a.getCutoffTarget(), z.getCutoffTarget()) << "block " << k << ", run " << b;
            ASSERT_EQ (a.getResonanceTarget(), z.getResonanceTarget()) << "block " << k << ", run " << b;
            ASSERT_EQ (a.currentModel().getCutoff(), z.currentModel().getCutoff()) << "block " << k << ", run " << b;
            ASSERT_EQ (a.isAtRest(), z.isAtRest()) << "block " << k << ", run " << b;
            ASSERT_EQ (a.isQuiet(), z.isQuiet()) << "block " << k << ", run " << b;
        }
        restsSideBySide += restingNow >= 2 ? 1 : 0;
    }
    // Without this the test could pass with every rest refused, or with blocks resting one at a
    // time, which would not reach the shared steps.
    EXPECT_GT (restsSideBySide, 0) << "no two blocks rested side by side";

    // The states' sizes show once the filters run again, with denormals kept.
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);
    for (int b = 0; b < 20; ++b)
        for (int k = 0; k < count; ++k)
        {
            Lane& lane = lanes[(size_t) k];
            const int n = c.blocks[(size_t) k].blockSize;
            // Ten silent blocks first, so small differences between the integrators are not
            // covered by sound, then ten with input. The targets stay those of the last run, and
            // no block may rest here.
            for (int i = 0; i < n; ++i)
                lane.x[(size_t) i] = lane.y[(size_t) i] = lane.z[(size_t) i] = b < 10 ? 0.0 : input (i + b * n);
            together[(size_t) k]->getFilterPart()->block.processBlock (lane.x.data(), n, lane.cutoffs.data(),
                                                                       lane.resonances.data(), lane.perSample);
            alone[(size_t) k]->getFilterPart()->block.processBlock (lane.y.data(), n, lane.cutoffs.data(),
                                                                    lane.resonances.data(), lane.perSample);
            told[(size_t) k]->getFilterPart()->block.processBlock (lane.z.data(), n, lane.cutoffs.data(),
                                                                   lane.resonances.data(), lane.perSample);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_TRUE (sameBits (lane.x[(size_t) i], lane.y[(size_t) i])) << "block " << k << ", sample " << i;
                ASSERT_TRUE (sameBits (lane.z[(size_t) i], lane.y[(size_t) i])) << "told, block " << k << ", sample " << i;
            }
        }
}

INSTANTIATE_TEST_SUITE_P (TargetsSizesAndCounts, FilterBlockRestsSideBySide, ::testing::ValuesIn (sideBySideRestCases));

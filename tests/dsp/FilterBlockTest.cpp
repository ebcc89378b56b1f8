#include "dsp/DspChain.h"
#include "dsp/VectorWidth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// The block path must give the very samples the per-sample path gives: the filter modules
// use the block path, everything else (and the pull graph) the per-sample one.
namespace
{
    enum class Cutoff { settled, movingPerSample, steppedPerBlock, holdAndNonFinite, crossingTheHold };

    struct BlockCase
    {
        int model;
        int mode;
        Cutoff cutoff;
        int blockSize;
    };

    struct Targets
    {
        std::vector<float> cutoffs, resonances;
        bool perSample;
    };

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
                    t.cutoffs[(size_t) i] = (float) (1200.0 * std::pow (2.0, 2.0 * std::sin (6.0 * time)));
                    t.resonances[(size_t) i] = (float) (1.0 + 0.4 * std::sin (1.3 * time));
                    break;
                case Cutoff::steppedPerBlock:
                    t.cutoffs[(size_t) i] = (float) (300.0 + 97.0 * (block % 11));
                    t.resonances[(size_t) i] = 0.5f + 0.1f * (float) (block % 7);
                    t.perSample = false;
                    break;
                case Cutoff::holdAndNonFinite:
                    // A quarter of the rate at resonance 2 is where the coefficients are held;
                    // non-finite targets are ignored.
                    t.cutoffs[(size_t) i] = (i % 5 == 0) ? std::numeric_limits<float>::quiet_NaN() : (float) (rate / 4.0);
                    t.resonances[(size_t) i] = (i % 7 == 0) ? std::numeric_limits<float>::infinity() : 2.0f;
                    break;
                case Cutoff::crossingTheHold:
                    // Resonance 2 and a cutoff gliding slowly across a quarter of the rate: the
                    // samples nearest it hold their coefficients.
                    t.cutoffs[(size_t) i] = (float) (rate / 4.0 * (1.0 + 0.02 * std::sin (3.0 * time)));
                    t.resonances[(size_t) i] = 2.0f;
                    break;
            }
        }
        return t;
    }

    double input (int index)
    {
        if (index == 301)
            return std::numeric_limits<double>::quiet_NaN();
        return 0.6 * std::sin (index * 0.05) + 0.3 * std::sin (index * 0.61) + 0.05;
    }

    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

    class FilterBlockPath : public ::testing::TestWithParam<BlockCase> {};
}

TEST_P (FilterBlockPath, GivesExactlyTheSamplesOfThePerSamplePath)
{
    const BlockCase c = GetParam();
    constexpr double rate = 44100.0;
    DspChain perSample (DspChain::filterPart), block (DspChain::filterPart);
    for (auto* chain : { &perSample, &block })
    {
        chain->prepare ({ rate, 64, 1 });
        chain->setFilterModel (c.model);
        chain->setFilterMode (c.mode);
    }

    int index = 0;
    for (int b = 0; b < 120; ++b)
    {
        const Targets t = targetsFor (c.cutoff, b, c.blockSize, rate);
        std::vector<double> expected ((size_t) c.blockSize), actual ((size_t) c.blockSize);

        for (int i = 0; i < c.blockSize; ++i)
        {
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

    const auto& a = perSample.getFilterPart()->block;
    const auto& z = block.getFilterPart()->block;
    EXPECT_EQ (a.getSmoothedCutoff(), z.getSmoothedCutoff());
    EXPECT_EQ (a.getCutoffTarget(), z.getCutoffTarget());
    EXPECT_EQ (a.getResonanceTarget(), z.getResonanceTarget());
    EXPECT_EQ (a.currentModel().getCutoff(), z.currentModel().getCutoff());
    EXPECT_EQ (a.currentModel().bandpassOut(), z.currentModel().bandpassOut());
    EXPECT_EQ (a.currentModel().highpassOut(), z.currentModel().highpassOut());
    EXPECT_EQ (a.currentModel().notchOut(), z.currentModel().notchOut());
}

namespace
{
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
        const int model = (b / 3) % 2 == 0 ? filterblocks::FilterBlock::svFilterModel : filterblocks::FilterBlock::diodeLadderModel;
        perSample.setFilterModel (model);
        block.setFilterModel (model);
        perSample.setFilterCutoff (cutoff + 10.0f * (float) b);
        perSample.setFilterResonance (resonance);
        const float c = cutoff + 10.0f * (float) b;

        double expected[32], actual[32];
        for (int i = 0; i < 32; ++i)
        {
            expected[i] = actual[i] = input (index + i);
            perSample.processFilterSample (expected[i]);
        }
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
    chain.processFilterBlock (x, 8, nullptr, nullptr, true);
    EXPECT_EQ (chain.getFilterPart()->block.getCutoffTarget(), 700.0f);
    for (double v : x)
        EXPECT_TRUE (std::isfinite (v));

    DspChain none (DspChain::oscillatorPart);
    double y[2] = { 0.25, -0.5 };
    const float c = 100.0f, r = 1.0f;
    none.processFilterBlock (y, 2, &c, &r, false);
    EXPECT_EQ (y[0], 0.25);
    EXPECT_EQ (y[1], -0.5);
}

TEST (FilterBlockPath, PairsGiveExactlyWhatTwoSingleBlocksGive)
{
    struct PairOfCases
    {
        Cutoff a, b;
        int modeA, modeB;
        double rateB;
        int modelB;
    };
    const PairOfCases cases[] = {
        { Cutoff::movingPerSample, Cutoff::movingPerSample, 0, 1, 44100.0, filterblocks::FilterBlock::svFilterModel },
        { Cutoff::movingPerSample, Cutoff::settled, 2, 3, 44100.0, filterblocks::FilterBlock::svFilterModel },
        { Cutoff::holdAndNonFinite, Cutoff::movingPerSample, 0, 0, 48000.0, filterblocks::FilterBlock::svFilterModel },
        { Cutoff::steppedPerBlock, Cutoff::holdAndNonFinite, 1, 2, 96000.0, filterblocks::FilterBlock::svFilterModel },
        { Cutoff::movingPerSample, Cutoff::movingPerSample, 0, 0, 44100.0, filterblocks::FilterBlock::otaCascadeModel },
        { Cutoff::movingPerSample, Cutoff::crossingTheHold, 0, 3, 44100.0, filterblocks::FilterBlock::svFilterModel },
        { Cutoff::crossingTheHold, Cutoff::crossingTheHold, 2, 1, 48000.0, filterblocks::FilterBlock::svFilterModel },
    };

    // The side-by-side loops without AVX (two lanes), then (where there) with it.
    using vectorwidth::Width;
    for (Width width : { Width::two, Width::four })
    {
        if (! vectorwidth::force (width))
            continue;
        SCOPED_TRACE (vectorwidth::nameOf (width));
        for (const auto& c : cases)
        {
            DspChain pairA (DspChain::filterPart), pairB (DspChain::filterPart), oneA (DspChain::filterPart), oneB (DspChain::filterPart);
            for (auto* chain : { &pairA, &oneA })
            {
                chain->prepare ({ 44100.0, 64, 1 });
                chain->setFilterModel (filterblocks::FilterBlock::svFilterModel);
                chain->setFilterMode (c.modeA);
            }
            for (auto* chain : { &pairB, &oneB })
            {
                chain->prepare ({ c.rateB, 64, 1 });
                chain->setFilterModel (c.modelB);
                chain->setFilterMode (c.modeB);
            }

            constexpr int n = 44;
            int index = 0;
            for (int b = 0; b < 400; ++b)
            {
                // Now and then the second switches to another model and back: it then continues
                // from coefficients already tuned for its (settled) settings.
                if (c.modelB == filterblocks::FilterBlock::svFilterModel && b % 50 >= 47)
                {
                    const int model = b % 50 == 49 ? filterblocks::FilterBlock::svFilterModel : filterblocks::FilterBlock::diodeLadderModel;
                    pairB.setFilterModel (model);
                    oneB.setFilterModel (model);
                }

                Targets ta = targetsFor (c.a, b, n, 44100.0), tb = targetsFor (c.b, b, n, c.rateB);
                for (auto* t : { &ta, &tb })
                    for (int i = 1; i < n && ! t->perSample; ++i)
                    {
                        t->cutoffs[(size_t) i] = t->cutoffs[0];
                        t->resonances[(size_t) i] = t->resonances[0];
                    }

                double xa[n], xb[n], ya[n], yb[n];
                for (int i = 0; i < n; ++i)
                {
                    xa[i] = ya[i] = input (index + i);
                    xb[i] = yb[i] = -0.5 * input (index + 3 * i);
                }
                index += n;

                filterblocks::FilterBlock* const blocks[2] = { &pairA.getFilterPart()->block, &pairB.getFilterPart()->block };
                double* const samples[2] = { xa, xb };
                const float* const cutoffs[2] = { ta.cutoffs.data(), tb.cutoffs.data() };
                const float* const resonances[2] = { ta.resonances.data(), tb.resonances.data() };
                filterblocks::FilterBlock::processBlocks (blocks, samples, cutoffs, resonances, 2, n);
                oneA.processFilterBlock (ya, n, ta.cutoffs.data(), ta.resonances.data(), true);
                oneB.processFilterBlock (yb, n, tb.cutoffs.data(), tb.resonances.data(), true);

                for (int i = 0; i < n; ++i)
                {
                    ASSERT_TRUE (sameBits (xa[i], ya[i])) << "first, block " << b << " sample " << i;
                    ASSERT_TRUE (sameBits (xb[i], yb[i])) << "second, block " << b << " sample " << i;
                }
            }
            EXPECT_EQ (pairA.getFilterPart()->block.currentModel().getCutoff(), oneA.getFilterPart()->block.currentModel().getCutoff());
            EXPECT_EQ (pairB.getFilterPart()->block.currentModel().getCutoff(), oneB.getFilterPart()->block.currentModel().getCutoff());
            EXPECT_EQ (pairB.getFilterPart()->block.getSmoothedCutoff(), oneB.getFilterPart()->block.getSmoothedCutoff());
        }
    }
    vectorwidth::force (vectorwidth::widest());
}

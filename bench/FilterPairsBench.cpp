/*
 * Measures what running several filters side by side gains, at two levels. First, four filter
 * modules fed through connected ports are processed as two groups of two and as one group of four;
 * then 32 bare filter blocks go through the side-by-side call in larger groups, at up to two
 * vector widths. Cutoffs move with every sample, the fastest of repeated runs is kept, and the
 * time is given per filter sample so that the groupings can be compared directly.
 */
#include "BenchRegistry.h"
#include "dsp/DspChain.h"
#include "dsp/FilterBlock.h"
#include "dsp/FilterModule.h"
#include "dsp/VectorWidth.h"

#include <cmath>
#include <cstdio>
#include <memory>

// Two voices' filter pairs, every filter with per-sample cutoff modulation: run pair by pair
// and all four together, in ns per filter sample (fastest of five runs).
namespace
{
    constexpr double kRate = 44100.0;
    constexpr int kBlock = FilterModule::kMaxBlockSize;
    constexpr int kBlocks = 20000;

    // port.data points into this object's own block, so a Source must stay where it is while
    // filters are connected to it; a copy's port would still refer to the original's block.
    struct Source
    {
        explicit Source (int rate, float value)
        {
            port.rate = rate;
            port.data = block;
            for (auto& v : block)
                v = value;
        }
        // The loops below fill kBlock entries, so kBlock must not exceed 64.
        float block[64] {};
        OutputPort port;
    };

    double timeFourFilters (bool together)
    {
        std::unique_ptr<FilterModule> filters[4];
        Source audio (ports::ratePerSample, 0.0f), key (ports::ratePerBlock, 0.1f), env (ports::ratePerSample, 0.0f);
        for (int i = 0; i < kBlock; ++i)
            audio.block[i] = (float) std::sin (i * 0.3);
        for (int k = 0; k < 4; ++k)
        {
            auto& f = filters[k] = std::make_unique<FilterModule>();
            f->prepare (kRate, kBlock);
            f->acquireOutput();
            f->setParameters (600.0f + 500.0f * (float) k, 0.6f, k % 4, 1.0f);
            // Each source is connected first, and its amount is then set under the same number and
            // port. The cutoff takes a per-block and a per-sample source, and the second is what
            // makes it move within a block.
            f->connect (FilterModule::portAudio, &audio.port, 19, 0, 0);
            f->setConnectionAmount (19, FilterModule::portAudio, 1.0f);
            f->connect (FilterModule::portCutoff, &key.port, 27, 2, 0);
            f->setConnectionAmount (27, FilterModule::portCutoff, 48.0f);
            f->connect (FilterModule::portCutoff, &env.port, 28, 1, 0);
            f->setConnectionAmount (28, FilterModule::portCutoff, 24.0f);
            f->setActive (1);
        }

        float sink = 0.0f;
        const double s = bench::secondsFor ([&] {
            for (int b = 0; b < kBlocks; ++b)
            {
                // The ramp runs from 0 to 0.995 and wraps, starting one step later each block.
                // Refilling it is timed, equally for both groupings.
                for (int i = 0; i < kBlock; ++i)
                    env.block[i] = (float) ((b + i) % 200) * 0.005f;
                if (together)
                {
                    FilterModule* const four[4] = { filters[0].get(), filters[1].get(), filters[2].get(), filters[3].get() };
                    FilterModule::processGroup (four, 4);
                }
                else
                {
                    FilterModule* const first[2] = { filters[0].get(), filters[1].get() };
                    FilterModule* const second[2] = { filters[2].get(), filters[3].get() };
                    FilterModule::processGroup (first, 2);
                    FilterModule::processGroup (second, 2);
                }
                // Reads one sample per block, taking the filters in turn; the finiteness check
                // below uses the sum, so the work can't be dropped as unused.
                sink += filters[b % 4]->getSignal()[b % kBlock];
            }
        });
        if (! std::isfinite (sink))
            std::printf ("(non-finite output)\n");
        return s;
    }

    void report (const char* what, bool together)
    {
        double best = timeFourFilters (together);
        for (int i = 0; i < 4; ++i)
            best = std::fmin (best, timeFourFilters (together));
        const double ns = best * 1.0e9 / (4.0 * kBlocks * kBlock);
        std::printf ("%-44s %6.1f ns per filter sample\n", what, ns);
    }
}

KOLVO_BENCH (benchFilterPairs, "filter pairs: two voices' filters pair by pair and together")
{
    report ("two pairs, one after the other", false);
    report ("two pairs together (four chains)", true);
}

// A chord's 32 state-variable filters (low-pass and band-pass, every cutoff moving sample by
// sample) through the side-by-side loops, in groups of 8 and of 16, at four lanes and at eight
// where the processor has them; runs interleaved, the fastest of many short ones.
namespace
{
    // blocks, samples, cutoffs and resonances point into the chains and arrays of this same
    // object, ready to be passed with an offset, so the object must not be moved once built.
    struct ChordFilters
    {
        static constexpr int count = 32, period = 4096;

        ChordFilters()
        {
            for (int t = 0; t < period; ++t)
            {
                waves[t] = 0.3 * std::sin (0.031 * t) + 0.2 * std::sin (0.0071 * t);
                sweep[t] = 400.0f + 600.0f * (float) (t % 800) / 800.0f;
            }
            for (int k = 0; k < count; ++k)
            {
                auto& chain = chains[(size_t) k] = std::make_unique<DspChain> (DspChain::filterPart);
                chain->prepare ({ kRate, kBlock, 1 });
                chain->setFilterModel (filterblocks::FilterBlock::svFilterModel);
                chain->setFilterMode (k % 2);
                blocks[k] = &chain->getFilterPart()->block;
                samples[k] = x[k];
                cutoffs[k] = c[k];
                resonances[k] = q[k];
            }
        }

        // group must divide 32: each call takes group entries from k on, so a remainder would read
        // past the pointer arrays. clock is not reset, so a later run continues the signal where
        // the last one stopped.
        double run (int group, int blockCount)
        {
            return bench::secondsFor ([&] {
                for (int b = 0; b < blockCount; ++b, ++clock)
                {
                    for (int k = 0; k < count; ++k)
                        for (int i = 0; i < kBlock; ++i)
                        {
                            // Each filter reads the tables 97 samples further on than the one
                            // before, so no two are at the same place; the mask works because
                            // period is a power of two. Filter 1 at the very first sample has t =
                            // 97 and a cutoff of 30 + 472.75 = 502.75.
                            const int t = (clock * kBlock + i + 97 * k) & (period - 1);
                            x[k][i] = waves[t];
                            c[k][i] = 30.0f * (float) k + sweep[t];
                            q[k][i] = 0.6f;
                        }
                    for (int k = 0; k < count; k += group)
                        filterblocks::FilterBlock::processBlocks (blocks + k, samples + k, cutoffs + k, resonances + k, group, kBlock);
                    sink += x[clock % count][clock % kBlock];
                }
            });
        }

        std::unique_ptr<DspChain> chains[count];
        filterblocks::FilterBlock* blocks[count];
        double* samples[count];
        const float* cutoffs[count];
        const float* resonances[count];
        double x[count][kBlock];
        float c[count][kBlock], q[count][kBlock];
        double waves[period];
        float sweep[period];
        int clock = 0;
        double sink = 0.0;
    };
}

KOLVO_BENCH (benchChordFilters, "filter blocks: a chord's 32 filters side by side, per width and group")
{
    using vectorwidth::Width;
    struct Case { Width width; int group; const char* name; };
    const Case cases[] = { { Width::four, 8, "four lanes, groups of 8" }, { Width::four, 16, "four lanes, groups of 16" },
                           { Width::eight, 8, "eight lanes, groups of 8" }, { Width::eight, 16, "eight lanes, groups of 16" } };
    constexpr int caseCount = (int) (sizeof cases / sizeof cases[0]);
    ChordFilters filters;
    double best[caseCount];
    for (double& b : best)
        b = 1.0e9;
    // Short rounds cycle through the cases, so a slow spell of the machine tends to fall on all of
    // them rather than on one. A width that force refuses leaves best at 1.0e9, and the print loop
    // skips it.
    for (int round = 0; round < 40; ++round)
        for (int c = 0; c < caseCount; ++c)
            if (vectorwidth::force (cases[c].width))
                best[c] = std::fmin (best[c], filters.run (cases[c].group, 200));
    vectorwidth::force (vectorwidth::widest());
    // The 200.0 in the divisor must match the block count passed to run above.
    for (int c = 0; c < caseCount; ++c)
        if (best[c] < 1.0e9)
            std::printf ("%-28s %6.2f ns per filter sample (inputs copied in included)\n", cases[c].name,
                         best[c] * 1.0e9 / (ChordFilters::count * 200.0 * kBlock));
    if (! std::isfinite (filters.sink))
        std::printf ("(non-finite output)\n");
}

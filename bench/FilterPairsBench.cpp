#include "BenchRegistry.h"
#include "dsp/FilterModule.h"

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

    struct Source
    {
        explicit Source (int rate, float value)
        {
            port.rate = rate;
            port.data = block;
            for (auto& v : block)
                v = value;
        }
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

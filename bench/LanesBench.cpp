// The vector layer on one kernel: the three parts' phase advance (oscphases::advanceThree) at
// each width of our own lanes (and two voices' six parts in one group advance at eight lanes),
// and, where Highway was found at configure time, the same step written with Highway at its
// AVX2 and AVX-512 targets. Every run must give the same bits.
#include "BenchRegistry.h"
#include "dsp/OscillatorPhases.h"
#include "dsp/Rand15.h"
#include "dsp/VectorWidth.h"

#if KOLVO_BENCH_HIGHWAY
    #include "highway/PhaseStepHighway.h"
    #include <hwy/targets.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

namespace
{
    constexpr int kRuns = 40000; // runs of a full chunk (64 samples) per timing

    /** Two voices' parts: the three parts' runs take the first three, the group run all. */
    struct ThreeParts
    {
        static constexpr int count = oscphases::maxGroup;
        oscphases::FourPhases four[count];
        double increments[count][oscphases::maxRun];
        int draws[count][oscphases::maxRun][4];
        double phases[count][4][oscphases::maxRun];

        ThreeParts()
        {
            Rand15 random (7);
            for (int k = 0; k < count; ++k)
            {
                for (int o = 0; o < 4; ++o)
                {
                    four[k].phase[o] = 0.1 * (o + 1) + 0.03 * k;
                    four[k].jitter[o] = 0.0f;
                    four[k].smoothing[o].a = 0.9999857f;
                    four[k].smoothing[o].oneMinusA = 1.0 - (double) four[k].smoothing[o].a;
                }
                for (int i = 0; i < oscphases::maxRun; ++i)
                {
                    increments[k][i] = (110.0 + 55.0 * k + 0.01 * i) / 44100.0;
                    for (auto& d : draws[k][i])
                        d = random.next();
                }
            }
        }
    };

    using Advance = std::function<void (ThreeParts&)>;

    /** ns per oscillator and sample, fastest of five; `hash` the bits of the last phases. */
    double nsPerOscillatorSample (const Advance& advance, std::uint64_t& hash, int partsTimed = 3)
    {
        double best = 1.0e9;
        for (int round = 0; round < 5; ++round)
        {
            ThreeParts parts;
            const double s = bench::secondsFor ([&] {
                for (int r = 0; r < kRuns; ++r)
                    advance (parts);
            });
            best = std::min (best, s);
            hash = 1469598103934665603ull;
            for (int k = 0; k < 3; ++k)
                for (double phase : parts.four[k].phase)
                {
                    std::uint64_t bits;
                    std::memcpy (&bits, &phase, sizeof bits);
                    hash = (hash ^ bits) * 1099511628211ull;
                }
        }
        return best * 1.0e9 / ((double) kRuns * oscphases::maxRun * 4.0 * partsTimed);
    }

    void ours (ThreeParts& p)
    {
        oscphases::FourPhases* const four[3] = { &p.four[0], &p.four[1], &p.four[2] };
        const double* const increments[3] = { p.increments[0], p.increments[1], p.increments[2] };
        const int (* const draws[3])[4] = { p.draws[0], p.draws[1], p.draws[2] };
        double (* const phases[3])[oscphases::maxRun] = { p.phases[0], p.phases[1], p.phases[2] };
        oscphases::advanceThree (four, increments, draws, oscphases::maxRun, phases);
    }

    /** Two voices' six parts in one group advance. */
    void oursGroup (ThreeParts& p)
    {
        oscphases::FourPhases* four[ThreeParts::count];
        const double* increments[ThreeParts::count];
        const int (*draws[ThreeParts::count])[4];
        double (*phases[ThreeParts::count])[oscphases::maxRun];
        for (int k = 0; k < ThreeParts::count; ++k)
        {
            four[k] = &p.four[k];
            increments[k] = p.increments[k];
            draws[k] = p.draws[k];
            phases[k] = p.phases[k];
        }
        oscphases::advanceGroup (four, increments, draws, ThreeParts::count, oscphases::maxRun, phases);
    }

#if KOLVO_BENCH_HIGHWAY
    void highway (ThreeParts& p)
    {
        oscphases::FourPhases* const four[3] = { &p.four[0], &p.four[1], &p.four[2] };
        const double* const increments[3] = { p.increments[0], p.increments[1], p.increments[2] };
        const int (* const draws[3])[4] = { p.draws[0], p.draws[1], p.draws[2] };
        double (* const phases[3])[oscphases::maxRun] = { p.phases[0], p.phases[1], p.phases[2] };
        phasestephwy::advanceThree (four, increments, draws, oscphases::maxRun, phases);
    }
#endif
}

KOLVO_BENCH (benchLanesPhaseStep, "lanes: the three parts' phase advance, our lanes and Highway")
{
    using vectorwidth::Width;
    const Width widest = vectorwidth::widest();
    for (Width width : { Width::plain, Width::two, Width::four, Width::eight })
    {
        if (! vectorwidth::force (width))
            continue;
        std::uint64_t hash = 0;
        const double ns = nsPerOscillatorSample (&ours, hash);
        std::printf ("  our lanes, %-12s %5.2f ns per oscillator and sample  (phases %016llx)\n",
                     vectorwidth::nameOf (width), ns, (unsigned long long) hash);
    }
    if (vectorwidth::force (Width::eight))
    {
        // Two voices' parts in one loop, as the engine renders a group of voices.
        std::uint64_t hash = 0;
        const double ns = nsPerOscillatorSample (&oursGroup, hash, ThreeParts::count);
        std::printf ("  our lanes, eight lanes, two voices' six parts at once %5.2f ns per oscillator and sample  (phases %016llx)\n",
                     ns, (unsigned long long) hash);
    }
    vectorwidth::force (widest);

#if KOLVO_BENCH_HIGHWAY
    for (std::int64_t target : { (std::int64_t) HWY_AVX2, (std::int64_t) HWY_AVX3 })
    {
        if (! phasestephwy::limitTo (target))
            continue;
        std::uint64_t hash = 0;
        const double ns = nsPerOscillatorSample (&highway, hash);
        std::printf ("  Highway, %-14s %5.2f ns per oscillator and sample  (phases %016llx)\n",
                     hwy::TargetName (target), ns, (unsigned long long) hash);
    }
    phasestephwy::unlimit();
#else
    std::printf ("  (Highway not found at configure time: libhwy-dev)\n");
#endif
}

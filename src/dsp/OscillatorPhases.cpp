#include "dsp/OscillatorPhases.h"
#include "dsp/VectorPaths.h"
#include "dsp/VectorWidth.h"

#include <cstddef>

#include "dsp/Lanes.h"


namespace oscphases
{
namespace
{
    void advancePlain (FourPhases& four, const double* increments, const int (*draws)[4], int n,
                       double (*phases)[maxRun]) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const double inc = increments[i];
            for (int k = 0; k < 4; ++k)
            {
                phases[k][i] = four.phase[k];
                WTableOsc::Running r;
                r.phase = four.phase[k];
                r.increment = inc;
                r.jitter = four.jitter[k];
                WTableOsc::advance (r, draws[i][k], four.smoothing[k]);
                four.phase[k] = r.phase;
                four.jitter[k] = r.jitter;
            }
        }
    }

#if KOLVO_LANES
    /*  The lane-generic step, written once: N oscillators' phases in one register (N = 2:
        half a part's, 4: a part's, 8: two parts'), each lane doing exactly WTableOsc::advance's
        operations in its precision. The oscillators of the parts taken in turn are laid into
        lanes in that order. */
    template <int N>
    struct PhaseLanes
    {
        using D = lanes::Doubles<N>;
        using F = lanes::Floats<N>;

        D p, oneMinusA;
        F y, a;
        FourPhases* part[N > 4 ? 2 : 1]; // the parts these lanes are from
        double* row[N > 4 ? 2 : 1];      // the first lane's row of phases in each part
        int first = 0;                   // the first lane's oscillator in its part

        /** The lanes from oscillator `osc` of parts[0] on (and parts[1] for eight). */
        KOLVO_LANE_INLINE void begin (FourPhases* const* parts, double (* const* phases)[maxRun], int osc) noexcept
        {
            first = osc;
#pragma GCC unroll 2
            for (int k = 0; k < (N > 4 ? 2 : 1); ++k)
            {
                part[k] = parts[k];
                row[k] = phases[k][first];
            }

            const auto s = [this] (int j) noexcept -> const WTableOsc::Smoothing& { return part[(first + j) / 4]->smoothing[(first + j) % 4]; };
            if constexpr (N == 2)
            {
                p = D::load (&part[0]->phase[first]);
                y = F::load (&part[0]->jitter[first]);
                a = F::of (s (0).a, s (1).a);
                oneMinusA = D::of (s (0).oneMinusA, s (1).oneMinusA);
            }
            else if constexpr (N == 4)
            {
                p = D::load (part[0]->phase);
                y = F::load (part[0]->jitter);
                a = F::of (s (0).a, s (1).a, s (2).a, s (3).a);
                oneMinusA = D::of (s (0).oneMinusA, s (1).oneMinusA, s (2).oneMinusA, s (3).oneMinusA);
            }
            else
            {
                using Four = lanes::Doubles<4>;
                using FourF = lanes::Floats<4>;
                p = D::join (Four::load (part[0]->phase), Four::load (part[1]->phase));
                y = F::join (FourF::load (part[0]->jitter), FourF::load (part[1]->jitter));
                a = F::join (FourF::of (s (0).a, s (1).a, s (2).a, s (3).a), FourF::of (s (4).a, s (5).a, s (6).a, s (7).a));
                oneMinusA = D::join (Four::of (s (0).oneMinusA, s (1).oneMinusA, s (2).oneMinusA, s (3).oneMinusA),
                                     Four::of (s (4).oneMinusA, s (5).oneMinusA, s (6).oneMinusA, s (7).oneMinusA));
            }
        }

        /** The lanes' state handed back to their parts. */
        KOLVO_LANE_INLINE void end() noexcept
        {
            if constexpr (N <= 4)
            {
                p.store (&part[0]->phase[first]);
                y.store (&part[0]->jitter[first]);
            }
            else
            {
                p.low().store (part[0]->phase);
                p.high().store (part[1]->phase);
                y.low().store (part[0]->jitter);
                y.high().store (part[1]->jitter);
            }
        }

        /** Sample i: each lane's phase into its row, then the step by increments[k][i] and
            the draws of draws[k][i] (k the lane's part); false where a lane's phase left 0..1
            and mend must follow. */
        KOLVO_LANE_INLINE bool step (const double* const* increments, const int (* const* draws)[4], int i) noexcept
        {
            if constexpr (N <= 4)
            {
                p.storeRows (row[0] + i, maxRun);
            }
            else
            {
                p.low().storeRows (row[0] + i, maxRun);
                p.high().storeRows (row[1] + i, maxRun);
            }

            D inc;
            D r;
            if constexpr (N == 2)
            {
                inc = D::splat (increments[0][i]);
                r = lanes::Ints<2>::load (&draws[0][i][first]).toDoubles();
            }
            else if constexpr (N == 4)
            {
                inc = D::splat (increments[0][i]);
                r = lanes::Ints<4>::load (draws[0][i]).toDoubles();
            }
            else
            {
                inc = D::join (lanes::Doubles<4>::splat (increments[0][i]), lanes::Doubles<4>::splat (increments[1][i]));
                r = lanes::Ints<8>::join (lanes::Ints<4>::load (draws[0][i]), lanes::Ints<4>::load (draws[1][i])).toDoubles();
            }

            // WTableOsc::advance: the increment, then rawJitter (the exact quotient, then the
            // quarter increment) as float, smoothJitter, and the wrap (one less at 1 or more).
            p = p + inc;
            const D q = r * (1.0 / 32767.0);
            const D remainder = (r - q * 32768.0) + q;
            const D unit = q + remainder * (1.0 / 32767.0);
            const F raw = ((unit * 0.5 - 0.25) * inc).toFloats();
            y = (oneMinusA * raw.toDoubles() + (a * y).toDoubles()).toFloats();
            p = p + y.toDoubles();
            const D one = D::splat (1.0);
            p = subtractWhere (p >= one, p, one);
            return ((p >= D::splat (0.0)) & (p < one)).bits() == (1 << N) - 1;
        }

        /** WTableOsc::mendPhase on every lane (it leaves a phase inside 0..1 as it is). */
        KOLVO_LANE_INLINE void mend() noexcept
        {
            alignas (64) double v[(std::size_t) (N)];
            p.store (v);
            for (auto& x : v)
                x = WTableOsc::mendPhase (x);
            p = D::load (v);
        }
    };

    /** `parts` parts' advances in lanes of N, every register's chain side by side with the
        others': N = 8 takes the parts two at a time, the last odd one in four lanes. */
    template <int N, int parts>
    KOLVO_LANE_INLINE void advanceLanes (FourPhases* const* four, const double* const* increments,
                                         const int (* const* draws)[4], int n, double (* const* phases)[maxRun]) noexcept
    {
        constexpr int perGroup = N / 4 > 0 ? N / 4 : 1; // parts a register holds (whole ones)
        constexpr int groupsPerPart = N < 4 ? 4 / N : 1;
        constexpr int groups = N < 4 ? parts * groupsPerPart : parts / perGroup;
        constexpr int rest = N < 4 ? 0 : parts - groups * perGroup; // parts left for four lanes

        PhaseLanes<N> wide[(std::size_t) (groups > 0 ? groups : 1)];
        PhaseLanes<4> last[(std::size_t) (rest > 0 ? rest : 1)];
#pragma GCC unroll 8
        for (int g = 0; g < groups; ++g)
        {
            const int part = N < 4 ? g / groupsPerPart : g * perGroup;
            wide[g].begin (four + part, phases + part, N < 4 ? (g % groupsPerPart) * N : 0);
        }
        if constexpr (rest > 0)
            last[0].begin (four + groups * perGroup, phases + groups * perGroup, 0);

        for (int i = 0; i < n; ++i)
        {
            bool inRange = true;
#pragma GCC unroll 8
            for (int g = 0; g < groups; ++g)
            {
                const int part = N < 4 ? g / groupsPerPart : g * perGroup;
                inRange &= wide[g].step (increments + part, draws + part, i);
            }
            if constexpr (rest > 0)
                inRange &= last[0].step (increments + groups * perGroup, draws + groups * perGroup, i);

            if (! inRange) // rare: mend every register (mending leaves a phase inside 0..1 alone)
            {
#pragma GCC unroll 8
                for (int g = 0; g < groups; ++g)
                    wide[g].mend();
                if constexpr (rest > 0)
                    last[0].mend();
            }
        }

#pragma GCC unroll 8
        for (int g = 0; g < groups; ++g)
            wide[g].end();
        if constexpr (rest > 0)
            last[0].end();
    }

    KOLVO_LANES_TWO void advancePairs (FourPhases& four, const double* increments, const int (*draws)[4], int n,
                                       double (*phases)[maxRun]) noexcept
    {
        FourPhases* const parts[1] = { &four };
        advanceLanes<2, 1> (parts, &increments, &draws, n, &phases);
    }

    /** All four oscillators in one register, where the processor has AVX. */
    KOLVO_LANES_FOUR void advanceQuads (FourPhases& four, const double* increments, const int (*draws)[4], int n,
                                        double (*phases)[maxRun]) noexcept
    {
        FourPhases* const parts[1] = { &four };
        advanceLanes<4, 1> (parts, &increments, &draws, n, &phases);
    }

    template <int N>
    KOLVO_LANE_INLINE void advanceThreeIn (FourPhases* const (&four)[3], const double* const (&increments)[3],
                                           const int (* const (&draws)[3])[4], int n, double (* const (&phases)[3])[maxRun]) noexcept
    {
        advanceLanes<N, 3> (four, increments, draws, n, phases);
    }

    KOLVO_LANES_TWO void advancePairsThree (FourPhases* const (&four)[3], const double* const (&increments)[3],
                                            const int (* const (&draws)[3])[4], int n, double (* const (&phases)[3])[maxRun]) noexcept
    {
        advanceThreeIn<2> (four, increments, draws, n, phases);
    }

    KOLVO_LANES_FOUR void advanceQuadsThree (FourPhases* const (&four)[3], const double* const (&increments)[3],
                                             const int (* const (&draws)[3])[4], int n, double (* const (&phases)[3])[maxRun]) noexcept
    {
        advanceThreeIn<4> (four, increments, draws, n, phases);
    }

    /** The first two parts side by side in one 512-bit register and the third in a 256-bit one. */
    KOLVO_LANES_EIGHT void advanceEightsThree (FourPhases* const (&four)[3], const double* const (&increments)[3],
                                               const int (* const (&draws)[3])[4], int n, double (* const (&phases)[3])[maxRun]) noexcept
    {
        advanceThreeIn<8> (four, increments, draws, n, phases);
    }

#endif
}

void advance (FourPhases& four, const double* increments, const int (*draws)[4], int n, double (*phases)[maxRun]) noexcept
{
    using vectorwidth::Width;
#if KOLVO_LANES
    if (vectorwidth::allows (Width::four))
        return advanceQuads (four, increments, draws, n, phases);
    if (vectorwidth::allows (Width::two))
        return advancePairs (four, increments, draws, n, phases);
#endif
    advancePlain (four, increments, draws, n, phases);
}

void advanceThree (FourPhases* const (&four)[3], const double* const (&increments)[3],
                   const int (* const (&draws)[3])[4], int n, double (* const (&phases)[3])[maxRun]) noexcept
{
    using vectorwidth::Width;
#if KOLVO_LANES
    if (vectorwidth::allows (Width::eight))
        return advanceEightsThree (four, increments, draws, n, phases);
    if (vectorwidth::allows (Width::four))
        return advanceQuadsThree (four, increments, draws, n, phases);
    if (vectorwidth::allows (Width::two))
        return advancePairsThree (four, increments, draws, n, phases);
#endif
    for (int k = 0; k < 3; ++k)
        advancePlain (*four[k], increments[k], draws[k], n, phases[k]);
}
}

#include "dsp/OscillatorPhases.h"
#include "dsp/VectorPaths.h"
#include "dsp/VectorWidth.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "dsp/LaneInline.h"
#include "dsp/Lanes.h"

namespace oscphases
{
namespace
{
    void advancePlain (FourPhases& four, const double* increments, const int (*draws)[4], int n,
                       double (*phases)[maxRun], bool oneIncrement = false) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const double inc = increments[oneIncrement ? 0 : i];
            for (int k = 0; k < 4; ++k)
            {
                if (phases != nullptr)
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
    /*  WTableOsc::advance splits in two. The smoother's input term, (1 - a) x rawJitter, hangs
        on the draw and the increment alone, so it is made for a whole run first, in full lanes
        over the samples and oscillators of a part (`inputTerms`). What is left runs from sample
        to sample: the smoother's step, the increment, the jitter and the wrap (`PhaseLanes`).
        Every lane does WTableOsc's operations in their precision and order. */
    using Terms = double[maxRun][4]; // a part's input terms: [sample][oscillator]

    /** The input terms of N draws r with their increments and the smoothers' 1 - a. */
    template <int N>
    KOLVO_LANE_INLINE lanes::Doubles<N> inputTerm (lanes::Ints<N> draws, lanes::Doubles<N> increment,
                                                   lanes::Doubles<N> oneMinusA) noexcept
    {
        using D = lanes::Doubles<N>;
        const D unit = draws.toDoubles() / D::splat (32767.0); // WTableOsc::unitOf15's exact quotient
        const lanes::Floats<N> raw = ((unit * 0.5 - 0.25) * increment).toFloats();
        return oneMinusA * raw.toDoubles();
    }

    /** A part's input terms for n samples: in lanes of N, each sample's four oscillators side
        by side (eight lanes take two samples, a last odd one in four). With OneIncrement every
        sample's increment is increments[0], held in a register for the run. */
    template <int N, bool OneIncrement>
    KOLVO_LANE_INLINE void inputTerms (const FourPhases& four, const double* increments, const int (*draws)[4], int n,
                                       Terms& out) noexcept
    {
        const auto s = [&four] (int k) noexcept { return four.smoothing[k].oneMinusA; };
        const auto incrementAt = [increments] (int i) noexcept { return increments[OneIncrement ? 0 : i]; };
        using Four = lanes::Doubles<4>;
        if constexpr (N == 2)
        {
            using D = lanes::Doubles<2>;
            const D low = D::of (s (0), s (1)), high = D::of (s (2), s (3));
            const D held = D::splat (increments[0]);
#pragma GCC unroll 4
            for (int i = 0; i < n; ++i)
            {
                const D inc = OneIncrement ? held : D::splat (incrementAt (i));
                inputTerm<2> (lanes::Ints<2>::load (&draws[i][0]), inc, low).store (&out[i][0]);
                inputTerm<2> (lanes::Ints<2>::load (&draws[i][2]), inc, high).store (&out[i][2]);
            }
        }
        else
        {
            const Four oneMinusA = Four::of (s (0), s (1), s (2), s (3));
            const Four held = Four::splat (increments[0]);
            int i = 0;
            if constexpr (N == 8)
            {
                using D = lanes::Doubles<8>;
                const D both = D::join (oneMinusA, oneMinusA);
                const D heldBoth = D::join (held, held);
#pragma GCC unroll 4
                for (; i + 2 <= n; i += 2)
                {
                    const D inc = OneIncrement ? heldBoth : D::join (Four::splat (incrementAt (i)), Four::splat (incrementAt (i + 1)));
                    inputTerm<8> (lanes::Ints<8>::load (&draws[i][0]), inc, both).store (&out[i][0]);
                }
            }
#pragma GCC unroll 4
            for (; i < n; ++i)
                inputTerm<4> (lanes::Ints<4>::load (&draws[i][0]), OneIncrement ? held : Four::splat (incrementAt (i)), oneMinusA)
                    .store (&out[i][0]);
        }
    }

    /*  The step from sample to sample, written once: N oscillators' phases in one register
        (N = 2: half a part's, 4: a part's, 8: two parts'). The oscillators of the parts taken
        in turn are laid into lanes in that order. */
    template <int N, bool OneIncrement = false>
    struct PhaseLanes
    {
        using D = lanes::Doubles<N>;
        using F = lanes::Floats<N>;
        static constexpr int partsHeld = N > 4 ? 2 : 1;

        D p;
        F y, a;
        D held, held1MinusA;                         // OneIncrement: the run's increment, the smoothers' 1 - a
        FourPhases* part[(std::size_t) partsHeld];   // the parts these lanes are from
        double* row[(std::size_t) partsHeld];        // the first lane's row of phases in each part
        const Terms* terms[(std::size_t) partsHeld]; // each part's input terms
        int first = 0;                               // the first lane's oscillator in its part

        /** The lanes from oscillator `osc` of parts[0] on (and parts[1] for eight). */
        KOLVO_LANE_INLINE void begin (FourPhases* const* parts, double (* const* phases)[maxRun], const Terms* partTerms,
                                      const double* const* increments, int osc) noexcept
        {
            if constexpr (OneIncrement)
            {
                if constexpr (N <= 4)
                    held = D::splat (increments[0][0]);
                else
                    held = D::join (lanes::Doubles<4>::splat (increments[0][0]), lanes::Doubles<4>::splat (increments[1][0]));
            }
            first = osc;
#pragma GCC unroll 2
            for (int k = 0; k < partsHeld; ++k)
            {
                part[k] = parts[k];
                row[k] = phases != nullptr ? phases[k][first] : nullptr;
                terms[k] = partTerms + k;
            }

            const auto s = [this] (int j) noexcept -> const WTableOsc::Smoothing& { return part[(first + j) / 4]->smoothing[(first + j) % 4]; };
            if constexpr (N == 2)
            {
                p = D::load (&part[0]->phase[first]);
                y = F::load (&part[0]->jitter[first]);
                a = F::of (s (0).a, s (1).a);
            }
            else if constexpr (N == 4)
            {
                p = D::load (part[0]->phase);
                y = F::load (part[0]->jitter);
                a = F::of (s (0).a, s (1).a, s (2).a, s (3).a);
            }
            else
            {
                using Four = lanes::Doubles<4>;
                using FourF = lanes::Floats<4>;
                p = D::join (Four::load (part[0]->phase), Four::load (part[1]->phase));
                y = F::join (FourF::load (part[0]->jitter), FourF::load (part[1]->jitter));
                a = F::join (FourF::of (s (0).a, s (1).a, s (2).a, s (3).a), FourF::of (s (4).a, s (5).a, s (6).a, s (7).a));
            }
            if constexpr (OneIncrement)
            {
                const auto om = [&s] (int j) noexcept { return s (j).oneMinusA; };
                if constexpr (N == 2)
                    held1MinusA = D::of (om (0), om (1));
                else if constexpr (N == 4)
                    held1MinusA = D::of (om (0), om (1), om (2), om (3));
                else
                    held1MinusA = D::join (lanes::Doubles<4>::of (om (0), om (1), om (2), om (3)),
                                           lanes::Doubles<4>::of (om (4), om (5), om (6), om (7)));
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

        /** Each lane's phase into its row at sample i. */
        KOLVO_LANE_INLINE void storeRows (int i) const noexcept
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
        }

        /** The phases of samples i..i+3 (four lanes or more) into the rows: one transpose of
            the four registers, then a store per row. */
        KOLVO_LANE_INLINE void storeFourRows (const D (&at)[4], int i) const noexcept
        {
            static_assert (N >= 4, "a row of four samples per lane group of four");
            const D evens01 = interleaveEvens (at[0], at[1]), odds01 = interleaveOdds (at[0], at[1]);
            const D evens23 = interleaveEvens (at[2], at[3]), odds23 = interleaveOdds (at[2], at[3]);
            const D rows[4] = { lowPairs (evens01, evens23), lowPairs (odds01, odds23),
                                highPairs (evens01, evens23), highPairs (odds01, odds23) };
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k)
            {
                if constexpr (N == 4)
                {
                    rows[k].store (row[0] + k * maxRun + i);
                }
                else
                {
                    rows[k].low().store (row[0] + k * maxRun + i);
                    rows[k].high().store (row[1] + k * maxRun + i);
                }
            }
        }

        /** The step by increments[k][i] and the input terms of sample i (k the lane's part).
            With FloorWrap (steps that cannot leave 0..1) four lanes and more wrap by
            subtracting the phase's floor: for a phase in 0..2 that is the same subtraction,
            of 1 where the phase is 1 or more and of 0 below (where the phase is never -0), in
            one operation less than the comparison and its subtraction. */
        template <bool FloorWrap = false>
        KOLVO_LANE_INLINE void advance (const double* const* increments, int i) noexcept
        {
            D inc, term;
            if constexpr (N == 2)
            {
                if constexpr (! OneIncrement)
                    inc = D::splat (increments[0][i]);
                term = D::load (&(*terms[0])[i][first]);
            }
            else if constexpr (N == 4)
            {
                if constexpr (! OneIncrement)
                    inc = D::splat (increments[0][i]);
                term = D::load ((*terms[0])[i]);
            }
            else
            {
                using Four = lanes::Doubles<4>;
                if constexpr (! OneIncrement)
                    inc = D::join (Four::splat (increments[0][i]), Four::splat (increments[1][i]));
                term = D::join (Four::load ((*terms[0])[i]), Four::load ((*terms[1])[i]));
            }
            if constexpr (OneIncrement)
                inc = held;

            // WTableOsc::advance: the increment, smoothJitter, the jitter, and the wrap (one
            // less at 1 or more).
            p = p + inc;
            y = (term + (a * y).toDoubles()).toFloats();
            p = p + y.toDoubles();
            if constexpr (FloorWrap && N >= 4)
            {
                p = p - floor (p);
            }
            else
            {
                const D one = D::splat (1.0);
                p = subtractWhere (p >= one, p, one);
            }
        }

        /*  Whether no step at the held increment can take a lane's phase out of 0..1, so that
            the wrap is the one subtraction and the range need not be watched. With the phase
            in 0..1 and the smoother's weights a and 1 - a not negative and at most 1 together,
            the jitter y never grows past the larger of its start and a quarter increment (the
            raw jitter's bound) but for the roundings: under 1 + 2^-22 a step, 1.001 over a run.
            With that bound B, an increment inc >= B keeps p + inc + y at 0 or more, and
            inc + B < 0.99 keeps it below 2, where one subtraction of 1 is exact and lands
            inside 0..1. The increment stays far from the numbers too small to hold their
            precision. A lane that is not a number fails a comparison. */
        KOLVO_LANE_INLINE bool staysInside() const noexcept
        {
            static_assert (OneIncrement, "the bound holds for one increment");
            const D zero = D::splat (0.0), one = D::splat (1.0);
            const D jitter = y.toDoubles(), weight = a.toDoubles();
            const D bound = max (max (jitter, zero - jitter), held * 0.25) * 1.001 + D::splat (1.0e-35);
            const auto inside = (p >= zero) & (p < one) & (jitter < one) & (zero - jitter < one)
                              & (weight >= zero) & (held1MinusA >= zero) & (held1MinusA + weight < D::splat (1.0 + 0x1p-50))
                              & (held >= D::splat (1.0e-30)) & (held >= bound) & (held + bound < D::splat (0.99));
            return inside.bits() == (1 << N) - 1;
        }

        KOLVO_LANE_INLINE bool inRange() const noexcept
        {
            return ((p >= D::splat (0.0)) & (p < D::splat (1.0))).bits() == (1 << N) - 1;
        }

        /** The lowest and highest phase since keepRange started, and whether they and the
            phase now lie inside 0..1: a phase that is not a number stays so from step to step
            (max and min may pass it by), and the phase now shows it. */
        D lowest, highest;

        KOLVO_LANE_INLINE void keepRange() noexcept { keepRange (p, p); }

        /** keepRange for the lowest and highest of this register's phases and others'. */
        KOLVO_LANE_INLINE void keepRange (D low, D high) noexcept
        {
            lowest = min (lowest, low);
            highest = max (highest, high);
        }

        KOLVO_LANE_INLINE bool keptInRange() const noexcept
        {
            const D zero = D::splat (0.0), one = D::splat (1.0);
            return ((lowest >= zero) & (highest < one) & (p >= zero) & (p < one)).bits() == (1 << N) - 1;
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
        others': N = 8 takes the parts two at a time, the last odd one in four lanes. Without
        Rows (phases null) only the state moves. */
    template <int N, int parts, bool Rows = true, bool OneIncrement = false>
    KOLVO_LANE_INLINE void advanceLanes (FourPhases* const* four, const double* const* increments,
                                         const int (* const* draws)[4], int n, double (* const* phases)[maxRun]) noexcept
    {
        constexpr int perGroup = N / 4 > 0 ? N / 4 : 1; // parts a register holds (whole ones)
        constexpr int groupsPerPart = N < 4 ? 4 / N : 1;
        constexpr int groups = N < 4 ? parts * groupsPerPart : parts / perGroup;
        constexpr int rest = N < 4 ? 0 : parts - groups * perGroup; // parts left for four lanes
        const auto partOf = [] (int g) noexcept { return N < 4 ? g / groupsPerPart : g * perGroup; };

        alignas (64) Terms terms[(std::size_t) parts];
#pragma GCC unroll 4
        for (int k = 0; k < parts; ++k)
            inputTerms<N, OneIncrement> (*four[k], increments[k], draws[k], n, terms[k]);

        PhaseLanes<N, OneIncrement> wide[(std::size_t) (groups > 0 ? groups : 1)];
        PhaseLanes<4, OneIncrement> last[(std::size_t) (rest > 0 ? rest : 1)];
        const auto rowsFrom = [phases] (int k) noexcept { return Rows ? phases + k : nullptr; };
        const auto beginAll = [&] () KOLVO_LANE_LAMBDA
        {
#pragma GCC unroll 8
            for (int g = 0; g < groups; ++g)
                wide[g].begin (four + partOf (g), rowsFrom (partOf (g)), terms + partOf (g), increments + partOf (g),
                               N < 4 ? (g % groupsPerPart) * N : 0);
            if constexpr (rest > 0)
                last[0].begin (four + groups * perGroup, rowsFrom (groups * perGroup), terms + groups * perGroup,
                               increments + groups * perGroup, 0);
        };
        const auto stepAll = [&] (int i, auto floorWrap) KOLVO_LANE_LAMBDA
        {
            constexpr bool byFloor = decltype (floorWrap)::value;
#pragma GCC unroll 8
            for (int g = 0; g < groups; ++g)
                wide[g].template advance<byFloor> (increments + partOf (g), i);
            if constexpr (rest > 0)
                last[0].template advance<byFloor> (increments + groups * perGroup, i);
        };
        const auto storeAll = [&] (int i) KOLVO_LANE_LAMBDA
        {
            if constexpr (! Rows)
                return;
#pragma GCC unroll 8
            for (int g = 0; g < groups; ++g)
                wide[g].storeRows (i);
            if constexpr (rest > 0)
                last[0].storeRows (i);
        };
        // The wide registers keep one lowest and one highest among them all (in wide[0]): as
        // many comparisons as one pair each, and registers left for the chains.
        const auto keepRanges = [&] () KOLVO_LANE_LAMBDA
        {
            if constexpr (groups > 0)
            {
                lanes::Doubles<N> low = wide[0].p, high = wide[0].p;
#pragma GCC unroll 8
                for (int g = 1; g < groups; ++g)
                {
                    low = min (low, wide[g].p);
                    high = max (high, wide[g].p);
                }
                wide[0].keepRange (low, high);
            }
            if constexpr (rest > 0)
                last[0].keepRange();
        };
        const auto endAll = [&] () KOLVO_LANE_LAMBDA
        {
#pragma GCC unroll 8
            for (int g = 0; g < groups; ++g)
                wide[g].end();
            if constexpr (rest > 0)
                last[0].end();
        };

        // The steps without a check between them. Where the run's start shows that no step can
        // leave 0..1 (staysInside), that is all; else the range the phases keep is checked once
        // the run is done, and where one left 0..1 the run starts again below, mending each
        // phase where it happens. Four lanes and more store their rows four samples at once.
        const auto steps = [&] (auto keepingRange) KOLVO_LANE_LAMBDA
        {
            constexpr bool keeping = decltype (keepingRange)::value;
            const auto stepAndKeep = [&] (int at) KOLVO_LANE_LAMBDA
            {
                // Only steps proven to stay inside 0..1 go unwatched, and they wrap by the floor.
                stepAll (at, std::integral_constant<bool, ! keeping> {});
                if constexpr (keeping)
                    keepRanges();
            };
            int i = 0;
            if constexpr (N >= 4 && Rows)
            {
                for (; i + 4 <= n; i += 4)
                {
                    lanes::Doubles<N> at[(std::size_t) (groups > 0 ? groups : 1)][4];
                    lanes::Doubles<4> lastAt[4];
#pragma GCC unroll 4
                    for (int t = 0; t < 4; ++t)
                    {
#pragma GCC unroll 8
                        for (int g = 0; g < groups; ++g)
                            at[g][t] = wide[g].p;
                        if constexpr (rest > 0)
                            lastAt[t] = last[0].p;
                        stepAndKeep (i + t);
                    }
#pragma GCC unroll 8
                    for (int g = 0; g < groups; ++g)
                        wide[g].storeFourRows (at[g], i);
                    if constexpr (rest > 0)
                        last[0].storeFourRows (lastAt, i);
                }
            }
            if constexpr (! Rows)
            {
                // Four steps to a pass, as the rows' loop takes them.
                for (; i + 4 <= n; i += 4)
                {
#pragma GCC unroll 4
                    for (int t = 0; t < 4; ++t)
                        stepAndKeep (i + t);
                }
            }
            for (; i < n; ++i)
            {
                storeAll (i);
                stepAndKeep (i);
            }
        };

        beginAll();
        if constexpr (OneIncrement)
        {
            bool inside = true;
#pragma GCC unroll 8
            for (int g = 0; g < groups; ++g)
                inside &= wide[g].staysInside();
            if constexpr (rest > 0)
                inside &= last[0].staysInside();
            if (inside)
            {
                steps (std::false_type {});
                return endAll();
            }
        }
        if constexpr (groups > 0)
            wide[0].lowest = wide[0].highest = wide[0].p;
        if constexpr (rest > 0)
            last[0].lowest = last[0].highest = last[0].p;
        keepRanges(); // the start's phases among them
        steps (std::true_type {});

        bool inRange = true;
#pragma GCC unroll 8
        for (int g = 0; g < groups; ++g)
            inRange = inRange && (g == 0 ? wide[g].keptInRange() : wide[g].inRange());
        if constexpr (rest > 0)
            inRange = inRange && last[0].keptInRange();
        if (inRange)
            return endAll();

        beginAll();
        for (int i = 0; i < n; ++i)
        {
            storeAll (i);
            stepAll (i, std::false_type {});
            bool stepInRange = true;
#pragma GCC unroll 8
            for (int g = 0; g < groups; ++g)
                stepInRange &= wide[g].inRange();
            if constexpr (rest > 0)
                stepInRange &= last[0].inRange();

            if (! stepInRange) // rare: mend every register (mending leaves a phase inside 0..1 alone)
            {
#pragma GCC unroll 8
                for (int g = 0; g < groups; ++g)
                    wide[g].mend();
                if constexpr (rest > 0)
                    last[0].mend();
            }
        }
        endAll();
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

    /*  The group entries: every width takes a run of parts at a time, each instantiation a
        loop of its own count of registers. */
    template <bool Rows, bool OneIncrement>
    KOLVO_LANES_TWO void advancePairsGroup (FourPhases* const* four, const double* const* increments,
                                            const int (* const* draws)[4], int parts, int n,
                                            double (* const* phases)[maxRun]) noexcept
    {
        for (; parts >= 3; parts -= 3, four += 3, increments += 3, draws += 3, phases += Rows ? 3 : 0)
            advanceLanes<2, 3, Rows, OneIncrement> (four, increments, draws, n, phases);
        for (; parts > 0; --parts, ++four, ++increments, ++draws, phases += Rows ? 1 : 0)
            advanceLanes<2, 1, Rows, OneIncrement> (four, increments, draws, n, phases);
    }

    template <bool Rows, bool OneIncrement>
    KOLVO_LANES_FOUR void advanceQuadsGroup (FourPhases* const* four, const double* const* increments,
                                             const int (* const* draws)[4], int parts, int n,
                                             double (* const* phases)[maxRun]) noexcept
    {
        for (; parts >= 3; parts -= 3, four += 3, increments += 3, draws += 3, phases += Rows ? 3 : 0)
            advanceLanes<4, 3, Rows, OneIncrement> (four, increments, draws, n, phases);
        for (; parts > 0; --parts, ++four, ++increments, ++draws, phases += Rows ? 1 : 0)
            advanceLanes<4, 1, Rows, OneIncrement> (four, increments, draws, n, phases);
    }

    /** Six parts in three 512-bit registers; three in one of them and a 256-bit one; two in
        one; the last one alone in 256 bits. */
    template <bool Rows, bool OneIncrement>
    KOLVO_LANES_EIGHT void advanceEightsGroup (FourPhases* const* four, const double* const* increments,
                                               const int (* const* draws)[4], int parts, int n,
                                               double (* const* phases)[maxRun]) noexcept
    {
        for (; parts >= 6; parts -= 6, four += 6, increments += 6, draws += 6, phases += Rows ? 6 : 0)
            advanceLanes<8, 6, Rows, OneIncrement> (four, increments, draws, n, phases);
        if (parts >= 3)
        {
            advanceLanes<8, 3, Rows, OneIncrement> (four, increments, draws, n, phases);
            four += 3;
            increments += 3;
            draws += 3;
            if constexpr (Rows)
                phases += 3;
            parts -= 3;
        }
        if (parts == 2)
            advanceLanes<8, 2, Rows, OneIncrement> (four, increments, draws, n, phases);
        else if (parts == 1)
            advanceLanes<8, 1, Rows, OneIncrement> (four, increments, draws, n, phases);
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

void advanceGroup (FourPhases* const* four, const double* const* increments, const int (* const* draws)[4],
                   int parts, int n, double (* const* phases)[maxRun], bool oneIncrement) noexcept
{
    using vectorwidth::Width;
#if KOLVO_LANES
    const bool rows = phases != nullptr;
    #define KOLVO_PHASE_GROUP(entry)                                                                  \
        return rows ? (oneIncrement ? entry<true, true> (four, increments, draws, parts, n, phases)    \
                                    : entry<true, false> (four, increments, draws, parts, n, phases)) \
                    : (oneIncrement ? entry<false, true> (four, increments, draws, parts, n, phases)  \
                                    : entry<false, false> (four, increments, draws, parts, n, phases))
    if (vectorwidth::allows (Width::eight))
        KOLVO_PHASE_GROUP (advanceEightsGroup);
    if (vectorwidth::allows (Width::four))
        KOLVO_PHASE_GROUP (advanceQuadsGroup);
    if (vectorwidth::allows (Width::two))
        KOLVO_PHASE_GROUP (advancePairsGroup);
    #undef KOLVO_PHASE_GROUP
#endif
    for (int k = 0; k < parts; ++k)
        advancePlain (*four[k], increments[k], draws[k], n, phases != nullptr ? phases[k] : nullptr, oneIncrement);
}

void advanceThree (FourPhases* const (&four)[3], const double* const (&increments)[3],
                   const int (* const (&draws)[3])[4], int n, double (* const (&phases)[3])[maxRun]) noexcept
{
    advanceGroup (four, increments, draws, 3, n, phases);
}
}

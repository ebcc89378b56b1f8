#include "dsp/OscillatorReads.h"
#include "dsp/VectorPaths.h"
#include "dsp/VectorWidth.h"

#include "dsp/FastTanh.h"
#include "dsp/Lanes.h"
#include "dsp/WTableOsc.h"

namespace oscreads
{
namespace
{
    /*  The tables a run reads: one for every sample, or each sample its own (all of one
        length). `table (i)` is sample i's for the one-sample reads; `lanes<N> (i)` those of
        samples i..i+N-1 for the lane reads, which need a table (and the processor's vector
        paths) to run at all. A lane read takes the sample at k and the next in one load of
        two floats: the tables repeat their first two samples after the last (WaveTableEntry),
        so the k of a phase of 1 (the table's length, with a fraction of 0) reads the first
        sample and the second, as the one-sample read's wrap to 0 does, without the wrap. */
    struct OneTable
    {
        Table one;

        Table table (int) const noexcept { return one; }
        bool lanesRead() const noexcept { return one.samples != nullptr && one.length > 0; }
#if KOLVO_LANES
        template <int N>
        struct Lanes
        {
            const float* samples;
            lanes::Ints<N> length;

            KOLVO_LANE_INLINE lanes::Pairs<N> pairs (lanes::Ints<N> k) const noexcept { return lanes::Pairs<N>::load (samples, k); }
        };

        template <int N>
        KOLVO_LANE_INLINE Lanes<N> lanes (int) const noexcept { return { one.samples, lanes::Ints<N>::splat (one.length) }; }
#endif
    };

    struct TablePerSample
    {
        const float* const* tables;
        int length;

        Table table (int i) const noexcept { return { tables[i], length }; }
        bool lanesRead() const noexcept { return length > 0; }
#if KOLVO_LANES
        template <int N>
        struct Lanes
        {
            const float* const* tables; // lane k's is tables[k]
            lanes::Ints<N> length;

            KOLVO_LANE_INLINE lanes::Pairs<N> pairs (lanes::Ints<N> k) const noexcept { return lanes::Pairs<N>::load (tables, k); }
        };

        template <int N>
        KOLVO_LANE_INLINE Lanes<N> lanes (int i) const noexcept
        {
            return { tables + i, lanes::Ints<N>::splat (length) };
        }
#endif
    };

    /*  The three waves, each as one sample (`one`) and as N samples at once (`lanes`, every
        lane doing the operations of `one` in the same precision). */
    struct Saw
    {
        const double* phases;
        double* out;

        void one (Table table, int i) const noexcept { out[i] = readOne (table, phases[i]); }
#if KOLVO_LANES
        template <int N, typename Lookup>
        KOLVO_LANE_INLINE void lanes (const Lookup& t, int i) const noexcept;
#endif
    };

    struct Pwm
    {
        const double* phases;
        const float* widths;
        double* out;

        void one (Table table, int i) const noexcept { out[i] = pwmOne (table, phases[i], widths[i]); }
#if KOLVO_LANES
        template <int N, typename Lookup>
        KOLVO_LANE_INLINE void lanes (const Lookup& t, int i) const noexcept;
#endif
    };

    struct Sine
    {
        const double* phases;
        float peak;
        double* out;

        void one (Table table, int i) const noexcept { out[i] = sineOne (table, phases[i], peak); }
#if KOLVO_LANES
        template <int N, typename Lookup>
        KOLVO_LANE_INLINE void lanes (const Lookup& t, int i) const noexcept;
#endif
    };

#if KOLVO_LANES
    /** WTableOsc::read at N phases in 0..1. */
    template <int N, typename Lookup>
    KOLVO_LANE_INLINE lanes::Floats<N> readLanes (const Lookup& t, lanes::Doubles<N> x) noexcept
    {
        using I = lanes::Ints<N>;
        const lanes::Doubles<N> pos = t.length.toDoubles() * x;
        const I k = pos.truncated();
        const lanes::Doubles<N> fraction = pos - k.toDoubles();
        const lanes::Pairs<N> ab = t.pairs (k);
        const lanes::Doubles<N> a = ab.firsts();
        const lanes::Doubles<N> b = ab.seconds();
        return (a + (b - a) * fraction).toFloats();
    }

    template <int N, typename Lookup>
    KOLVO_LANE_INLINE void Saw::lanes (const Lookup& t, int i) const noexcept
    {
        readLanes<N> (t, lanes::Doubles<N>::load (phases + i)).toDoubles().store (out + i);
    }

    template <int N, typename Lookup>
    KOLVO_LANE_INLINE void Pwm::lanes (const Lookup& t, int i) const noexcept
    {
        // pwmOne: the width held to -1..1, the second phase wrapped once and held to 0..1. Each
        // hold is a max or min whose operand order gives the very value the comparison picks.
        using D = lanes::Doubles<N>;
        const D one = D::splat (1.0);
        const D x = D::load (phases + i);
        D w = lanes::Floats<N>::load (widths + i).toDoubles();
        w = max (D::splat (-1.0), min (one, w));
        D second = x + w;
        second = subtractWhere (second >= one, second, one);
        second = max (D::splat (0.0), min (one, second));
        (-(readLanes<N> (t, x) - readLanes<N> (t, second))).toDoubles().store (out + i);
    }

    template <int N, typename Lookup>
    KOLVO_LANE_INLINE void Sine::lanes (const Lookup& t, int i) const noexcept
    {
        using F = lanes::Floats<N>;
        const F tanh = stk::tanhSingleLanes<N> (F::splat (1.2f) * readLanes<N> (t, lanes::Doubles<N>::load (phases + i)));
        ((-tanh) * F::splat (peak)).toDoubles().store (out + i);
    }

    /** Samples from i on in lanes of N while N are left; returns where it stopped. The wave
        and the tables are copies of the callers' (locals that no store of the results can
        overwrite), so their pointers and lengths are read once, not once per step. */
    template <int N, typename Wave, typename Tables>
    KOLVO_LANE_INLINE int lanesRun (const Wave wave, const Tables tables, int i, int n) noexcept
    {
        for (; i + N <= n; i += N)
            wave.template lanes<N> (tables.template lanes<N> (i), i);
        return i;
    }
#endif

    template <typename Wave, typename Tables>
    void plainRun (const Wave& wave, const Tables& tables, int i, int n) noexcept
    {
        for (; i < n; ++i)
            wave.one (tables.table (i), i);
    }

#if KOLVO_LANES
    template <typename Wave, typename Tables>
    KOLVO_LANES_FOUR void runFours (const Wave& wave, const Tables& tables, int n) noexcept
    {
        plainRun (wave, tables, lanesRun<4> (wave, tables, 0, n), n);
    }

    /** Eight samples at a time, then four, then one. */
    template <typename Wave, typename Tables>
    KOLVO_LANES_EIGHT void runEights (const Wave& wave, const Tables& tables, int n) noexcept
    {
        plainRun (wave, tables, lanesRun<4> (wave, tables, lanesRun<8> (wave, tables, 0, n), n), n);
    }
#endif

    template <typename Wave, typename Tables>
    void run (const Wave& wave, const Tables& tables, int n) noexcept
    {
#if KOLVO_LANES
        using vectorwidth::Width;
        // Fewer samples than four lanes take (a block's first sample alone, while nobody hears
        // the rest) go one by one, as the lane entries would take them, without entering one.
        if (n >= 4 && tables.lanesRead())
        {
            if (vectorwidth::allows (Width::eight))
                return runEights (wave, tables, n);
            if (vectorwidth::allows (Width::four))
                return runFours (wave, tables, n);
        }
#endif
        plainRun (wave, tables, 0, n);
    }
}

void readRun (Table table, const double* phases, double* out, int n) noexcept
{
    run (Saw { phases, out }, OneTable { table }, n);
}

void readPwmRun (Table table, const double* phases, const float* widths, double* out, int n) noexcept
{
    run (Pwm { phases, widths, out }, OneTable { table }, n);
}

void readSineRun (Table table, const double* phases, float peak, double* out, int n) noexcept
{
    run (Sine { phases, peak, out }, OneTable { table }, n);
}

void readEachRun (const float* const* tables, int length, const double* phases, double* out, int n) noexcept
{
    run (Saw { phases, out }, TablePerSample { tables, length }, n);
}

void readPwmEachRun (const float* const* tables, int length, const double* phases, const float* widths,
                     double* out, int n) noexcept
{
    run (Pwm { phases, widths, out }, TablePerSample { tables, length }, n);
}

void readSineEachRun (const float* const* tables, int length, const double* phases, float peak,
                      double* out, int n) noexcept
{
    run (Sine { phases, peak, out }, TablePerSample { tables, length }, n);
}
}

// The three parts' phase advance written with Highway (Debian's libhwy-dev), for the bench
// that weighs it against our own lanes (LanesBench.cpp): the same operations and passes as
// oscphases::advanceThree's four-lane step, one part per four lanes.
#include "PhaseStepHighway.h"

#include "dsp/WTableOsc.h"

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this file again by this name for each target to be built, so the name
// must resolve on the include path. What stands between HWY_BEFORE_NAMESPACE and
// HWY_AFTER_NAMESPACE is compiled once per target.
#define HWY_TARGET_INCLUDE "PhaseStepHighway.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace phasestephwy
{
namespace HWY_NAMESPACE
{
    namespace hn = hwy::HWY_NAMESPACE;

#if HWY_MAX_BYTES < 32
    // A target of fewer than four doubles cannot hold a part in one register (Highway's lanes
    // are as wide as its target): ours runs there, and the bench never times it.
    void advanceThree (oscphases::FourPhases* const* four, const double* const* increments,
                       const int (* const* draws)[4], int n, double (* const* phases)[oscphases::maxRun])
    {
        // Only pointers are copied into these arrays, so ours still writes straight into the
        // caller's state and rows.
        oscphases::FourPhases* const f[3] = { four[0], four[1], four[2] };
        const double* const inc[3] = { increments[0], increments[1], increments[2] };
        const int (* const d[3])[4] = { draws[0], draws[1], draws[2] };
        double (* const ph[3])[oscphases::maxRun] = { phases[0], phases[1], phases[2] };
        oscphases::advanceThree (f, inc, d, n, ph);
    }
#else
    void advanceThree (oscphases::FourPhases* const* four, const double* const* increments,
                       const int (* const* draws)[4], int n, double (* const* phases)[oscphases::maxRun])
    {
        constexpr int parts = 3;
        const hn::FixedTag<double, 4> d;
        // Rebind keeps the count of four lanes and changes only their type, so the float and int
        // vectors are half as wide as the double ones.
        const hn::Rebind<float, decltype (d)> df;
        const hn::Rebind<int32_t, decltype (d)> di;
        using D = hn::Vec<decltype (d)>;
        using F = hn::Vec<decltype (df)>;
        const D one = hn::Set (d, 1.0), zero = hn::Zero (d);

        // The smoother's input terms of the whole run first (the exact quotient as a division).
        alignas (32) double terms[parts][oscphases::maxRun][4];
        F a[parts];
        for (int k = 0; k < parts; ++k)
        {
            const auto& sm = four[k]->smoothing;
            // The coefficients sit in four separate smoothers, so they are gathered into arrays
            // first, one lane per oscillator.
            const float as[4] = { sm[0].a, sm[1].a, sm[2].a, sm[3].a };
            const double bs[4] = { sm[0].oneMinusA, sm[1].oneMinusA, sm[2].oneMinusA, sm[3].oneMinusA };
            a[k] = hn::LoadU (df, as);
            const D oneMinusA = hn::LoadU (d, bs);
            for (int i = 0; i < n; ++i)
            {
                const D inc = hn::Set (d, increments[k][i]);
                const D unit = hn::Div (hn::PromoteTo (d, hn::LoadU (di, draws[k][i])), hn::Set (d, 32767.0));
                // Scales the draw to a quarter of the increment either way: with an increment of
                // 0.01, a draw of 0 gives -0.0025 and one of 32767 gives 0.0025. The result is
                // rounded to float here, before oneMinusA multiplies it as a double.
                const F raw = hn::DemoteTo (df, hn::Mul (hn::Sub (hn::Mul (unit, hn::Set (d, 0.5)), hn::Set (d, 0.25)), inc));
                hn::Store (hn::Mul (oneMinusA, hn::PromoteTo (d, raw)), d, terms[k][i]);
            }
        }

        D p[parts], lowest[parts], highest[parts];
        F y[parts];
        // Loads the state afresh from four, which stays unwritten until the very end, so a second
        // pass can start from the same point.
        const auto begin = [&] () {
            for (int k = 0; k < parts; ++k)
            {
                // The bounds start at the phase the run begins with, so a starting phase outside
                // 0..1 also sends the run to the checked pass.
                p[k] = lowest[k] = highest[k] = hn::LoadU (d, four[k]->phase);
                y[k] = hn::LoadU (df, four[k]->jitter);
            }
        };
        const auto step = [&] (int k, int i) {
            D q = hn::Add (p[k], hn::Set (d, increments[k][i]));
            // The product is rounded to float, the sum is taken in double and then rounded to
            // float again. Another order or a fused multiply-add could change the last bits.
            y[k] = hn::DemoteTo (df, hn::Add (hn::Load (d, terms[k][i]), hn::PromoteTo (d, hn::Mul (a[k], y[k]))));
            q = hn::Add (q, hn::PromoteTo (d, y[k]));
            // Wraps by one turn at most: 1.25 becomes 0.25, but 2.5 is left at 1.5 and a negative
            // phase stays negative. The range checks catch those.
            p[k] = hn::IfThenElse (hn::Ge (q, one), hn::Sub (q, one), q);
        };
        const auto storeRows = [&] (int k, int i) {
            alignas (32) double v[4];
            hn::Store (p[k], d, v);
            for (int o = 0; o < 4; ++o)
                phases[k][o][i] = v[o];
        };

        // No check between the steps: where the range the phases kept left 0..1, the run goes
        // again with a check and a mend at every step. Rows of four samples at once.
        begin();
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            D at[parts][4];
            for (int t = 0; t < 4; ++t)
                for (int k = 0; k < parts; ++k)
                {
                    // Kept before the step: a row's sample is the phase it starts from, and the
                    // phase after the last sample goes only into the state.
                    at[k][t] = p[k];
                    step (k, i + t);
                    lowest[k] = hn::Min (lowest[k], p[k]);
                    highest[k] = hn::Max (highest[k], p[k]);
                }
            for (int k = 0; k < parts; ++k)
            {
                // Turns four vectors of one moment each into four rows of one oscillator each.
                // Interleaving works within halves, so evens01 holds oscillator 0 at samples 0 and
                // 1, then oscillator 2 at the same samples; joining the lower halves of evens01
                // and evens23 gives oscillator 0 at samples 0 to 3.
                const D evens01 = hn::InterleaveLower (d, at[k][0], at[k][1]), odds01 = hn::InterleaveUpper (d, at[k][0], at[k][1]);
                const D evens23 = hn::InterleaveLower (d, at[k][2], at[k][3]), odds23 = hn::InterleaveUpper (d, at[k][2], at[k][3]);
                hn::StoreU (hn::ConcatLowerLower (d, evens23, evens01), d, phases[k][0] + i);
                hn::StoreU (hn::ConcatLowerLower (d, odds23, odds01), d, phases[k][1] + i);
                hn::StoreU (hn::ConcatUpperUpper (d, evens23, evens01), d, phases[k][2] + i);
                hn::StoreU (hn::ConcatUpperUpper (d, odds23, odds01), d, phases[k][3] + i);
            }
        }
        // The up to three samples left over: with n at 10, samples 8 and 9.
        for (; i < n; ++i)
            for (int k = 0; k < parts; ++k)
            {
                storeRows (k, i);
                step (k, i);
                lowest[k] = hn::Min (lowest[k], p[k]);
                highest[k] = hn::Max (highest[k], p[k]);
            }

        bool inRange = true;
        // The last phase is tested as well as the bounds because Min and Max may drop a NaN. A NaN
        // phase stays NaN through every later step, and its comparisons are false.
        for (int k = 0; k < parts; ++k)
            inRange = inRange && hn::AllTrue (d, hn::And (hn::And (hn::Ge (lowest[k], zero), hn::Lt (highest[k], one)),
                                                          hn::And (hn::Ge (p[k], zero), hn::Lt (p[k], one))));
        if (! inRange)
        {
            // The second pass overwrites every row of the first. The terms are still good, as they
            // depend on the inputs alone.
            begin();
            for (i = 0; i < n; ++i)
            {
                bool stepInRange = true;
                for (int k = 0; k < parts; ++k)
                {
                    storeRows (k, i);
                    step (k, i);
                    stepInRange = stepInRange && hn::AllTrue (d, hn::And (hn::Ge (p[k], zero), hn::Lt (p[k], one)));
                }
                // One lane out of range sends all three parts through mendPhase. The mended phase
                // is what the next sample stores and steps from; the jitter is left as it is.
                if (! stepInRange)
                    for (int k = 0; k < parts; ++k)
                    {
                        alignas (32) double v[4];
                        hn::Store (p[k], d, v);
                        for (auto& x : v)
                            x = WTableOsc::mendPhase (x);
                        p[k] = hn::Load (d, v);
                    }
            }
        }

        for (int k = 0; k < parts; ++k)
        {
            // Written back only once both passes are over, since begin() reads the old values.
            hn::StoreU (p[k], d, four[k]->phase);
            hn::StoreU (y[k], df, four[k]->jitter);
        }
    }
#endif
}
}
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace phasestephwy
{
    // HWY_ONCE holds in one pass only, after the other targets are compiled, so this table can
    // list every target's version.
    HWY_EXPORT (advanceThree);

    void advanceThree (oscphases::FourPhases* const* four, const double* const* increments,
                       const int (* const* draws)[4], int n, double (* const* phases)[oscphases::maxRun])
    {
        HWY_DYNAMIC_DISPATCH (advanceThree) (four, increments, draws, n, phases);
    }

    const char* targetName()
    {
        // Targets both compiled in and supported by the processor. With bits 10100, the mask
        // against the negative leaves 00100.
        const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
        return hwy::TargetName (targets & -targets); // the best: Highway's lowest bit
    }

    // A refused target also lifts any earlier limit, because the reset comes before the test.
    bool limitTo (int64_t target)
    {
        hwy::SetSupportedTargetsForTest (0); // what the processor has, before asking
        if ((hwy::SupportedTargets() & HWY_TARGETS & target) == 0)
            return false;
        hwy::SetSupportedTargetsForTest (target);
        return true;
    }

    void unlimit()
    {
        hwy::SetSupportedTargetsForTest (0);
    }
}
#endif

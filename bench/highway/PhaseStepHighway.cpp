// The three parts' phase advance written with Highway (Debian's libhwy-dev), for the bench
// that weighs it against our own lanes (LanesBench.cpp): the same operations as
// oscphases::advanceThree's four-lane step, one part per four lanes.
#include "PhaseStepHighway.h"

#include "dsp/WTableOsc.h"

#undef HWY_TARGET_INCLUDE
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
        const hn::Rebind<float, decltype (d)> df;
        const hn::Rebind<int32_t, decltype (d)> di;
        using D = hn::Vec<decltype (d)>;
        using F = hn::Vec<decltype (df)>;

        D p[parts], oneMinusA[parts];
        F y[parts], a[parts];
        for (int k = 0; k < parts; ++k)
        {
            const auto& sm = four[k]->smoothing;
            const float as[4] = { sm[0].a, sm[1].a, sm[2].a, sm[3].a };
            const double bs[4] = { sm[0].oneMinusA, sm[1].oneMinusA, sm[2].oneMinusA, sm[3].oneMinusA };
            a[k] = hn::LoadU (df, as);
            oneMinusA[k] = hn::LoadU (d, bs);
            p[k] = hn::LoadU (d, four[k]->phase);
            y[k] = hn::LoadU (df, four[k]->jitter);
        }

        const D one = hn::Set (d, 1.0), zero = hn::Zero (d);
        for (int i = 0; i < n; ++i)
        {
            bool inRange = true;
            for (int k = 0; k < parts; ++k)
            {
                alignas (32) double v[4];
                hn::Store (p[k], d, v);
                for (int o = 0; o < 4; ++o)
                    phases[k][o][i] = v[o];

                const D inc = hn::Set (d, increments[k][i]);
                const D r = hn::PromoteTo (d, hn::LoadU (di, draws[k][i]));
                D q = hn::Add (p[k], inc);
                const D quotient = hn::Mul (r, hn::Set (d, 1.0 / 32767.0));
                const D remainder = hn::Add (hn::Sub (r, hn::Mul (quotient, hn::Set (d, 32768.0))), quotient);
                const D unit = hn::Add (quotient, hn::Mul (remainder, hn::Set (d, 1.0 / 32767.0)));
                const F raw = hn::DemoteTo (df, hn::Mul (hn::Sub (hn::Mul (unit, hn::Set (d, 0.5)), hn::Set (d, 0.25)), inc));
                y[k] = hn::DemoteTo (df, hn::Add (hn::Mul (oneMinusA[k], hn::PromoteTo (d, raw)),
                                                  hn::PromoteTo (d, hn::Mul (a[k], y[k]))));
                q = hn::Add (q, hn::PromoteTo (d, y[k]));
                q = hn::IfThenElse (hn::Ge (q, one), hn::Sub (q, one), q);
                p[k] = q;
                inRange = inRange && hn::AllTrue (d, hn::And (hn::Ge (q, zero), hn::Lt (q, one)));
            }
            if (! inRange)
                for (int k = 0; k < parts; ++k)
                {
                    alignas (32) double v[4];
                    hn::Store (p[k], d, v);
                    for (auto& x : v)
                        x = WTableOsc::mendPhase (x);
                    p[k] = hn::Load (d, v);
                }
        }

        for (int k = 0; k < parts; ++k)
        {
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
    HWY_EXPORT (advanceThree);

    void advanceThree (oscphases::FourPhases* const* four, const double* const* increments,
                       const int (* const* draws)[4], int n, double (* const* phases)[oscphases::maxRun])
    {
        HWY_DYNAMIC_DISPATCH (advanceThree) (four, increments, draws, n, phases);
    }

    const char* targetName()
    {
        const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
        return hwy::TargetName (targets & -targets); // the best: Highway's lowest bit
    }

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

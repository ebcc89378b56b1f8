#pragma once

#include "dsp/Lanes.h"
#include "dsp/LaneInline.h"

#include <cmath>
#include <cstddef>

namespace stk
{
    /** The continued fraction of tanhSingle below, written once for doubles and for lanes of
        them: d p / q, every operation rounded on its own. */
    template <typename T>
    KOLVO_LANE_INLINE T tanhFraction (T d) noexcept
    {
        const T u = d * d;
        const T p = (((u + 990.0) * u + 135135.0) * u + 4729725.0) * u + 34459425.0;
        const T q = (((45.0 * u + 13860.0) * u + 945945.0) * u + 16216200.0) * u + 34459425.0;
        return d * p / q;
    }

    /** Single-precision hyperbolic tangent, evaluated in double precision and rounded once:
        the correctly rounded float for every input from -4 to 4 (the C library's tanhf is
        off by a unit in the last place for about one input in fourteen) at a fraction of
        its cost. The oscillators and the saturating filters call it every sample.

        Up to |x| = 1.25 it is Lambert's continued fraction cut after eight terms (relative
        error below 2e-15 there); beyond, one exponential. */
    inline float tanhSingle (float x) noexcept
    {
        const double d = x;
        const double magnitude = std::abs (d);

        if (magnitude <= 1.25)
            return (float) tanhFraction (d);

        if (magnitude > 20.0) // the float result is 1 long before this
            return d > 0.0 ? 1.0f : -1.0f;

        const double e = std::exp (2.0 * d);
        return (float) ((e - 1.0) / (e + 1.0));
    }

#if KOLVO_LANES
    /** tanhSingle of every lane at once: the same operations in double precision, so every
        lane gets the same float, with one division for all. Outside +-1.25 (or for NaN) in
        any lane it falls back to tanhSingle for each. */
    template <int N>
    KOLVO_LANE_INLINE lanes::Floats<N> tanhSingleLanes (lanes::Floats<N> x) noexcept
    {
        const lanes::Doubles<N> d = x.toDoubles();
        if (beyond (d, lanes::Doubles<N>::splat (1.25)).bits() != 0)
        {
            alignas (32) float v[(std::size_t) (N)];
            x.store (v);
            for (auto& f : v)
                f = tanhSingle (f);
            return lanes::Floats<N>::load (v);
        }
        return tanhFraction (d).toFloats();
    }
#endif
}

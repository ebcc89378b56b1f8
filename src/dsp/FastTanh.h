#pragma once

#include "dsp/VectorPaths.h"

#include <cmath>

#if KOLVO_VECTOR_PATHS && (defined(__SSE2__) || defined(_M_X64))
    #include <emmintrin.h>
    #define KOLVO_FAST_TANH_SSE2 1
#else
    #define KOLVO_FAST_TANH_SSE2 0
#endif

namespace stk
{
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
        {
            const double u = d * d;
            const double p = (((u + 990.0) * u + 135135.0) * u + 4729725.0) * u + 34459425.0;
            const double q = (((45.0 * u + 13860.0) * u + 945945.0) * u + 16216200.0) * u + 34459425.0;
            return (float) (d * p / q);
        }

        if (magnitude > 20.0) // the float result is 1 long before this
            return d > 0.0 ? 1.0f : -1.0f;

        const double e = std::exp (2.0 * d);
        return (float) ((e - 1.0) / (e + 1.0));
    }

#if KOLVO_FAST_TANH_SSE2
    /** tanhSingle of lanes 0 and 1 at once (lanes 2 and 3 of the result are 0): the same
        operations in two-lane double precision, so every result is the same float, with one
        division for the pair. Outside +-1.25 (or for NaN) in either lane it falls back to
        the single version for both. */
    inline __m128 tanhSinglePair (__m128 x) noexcept
    {
        const __m128d d = _mm_cvtps_pd (x);
        const __m128d magnitude = _mm_andnot_pd (_mm_set1_pd (-0.0), d);
        if (_mm_movemask_pd (_mm_cmpnle_pd (magnitude, _mm_set1_pd (1.25))) != 0)
        {
            const float a = _mm_cvtss_f32 (x);
            const float b = _mm_cvtss_f32 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
            return _mm_setr_ps (tanhSingle (a), tanhSingle (b), 0.0f, 0.0f);
        }

        const auto add = [] (__m128d v, double c) noexcept { return _mm_add_pd (v, _mm_set1_pd (c)); };
        const __m128d u = _mm_mul_pd (d, d);
        __m128d p = _mm_mul_pd (add (u, 990.0), u);
        p = _mm_mul_pd (add (p, 135135.0), u);
        p = _mm_mul_pd (add (p, 4729725.0), u);
        p = add (p, 34459425.0);
        __m128d q = _mm_mul_pd (add (_mm_mul_pd (_mm_set1_pd (45.0), u), 13860.0), u);
        q = _mm_mul_pd (add (q, 945945.0), u);
        q = _mm_mul_pd (add (q, 16216200.0), u);
        q = add (q, 34459425.0);
        return _mm_cvtpd_ps (_mm_div_pd (_mm_mul_pd (d, p), q));
    }
#endif
}

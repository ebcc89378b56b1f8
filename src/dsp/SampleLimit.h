#pragma once

#include "dsp/VectorPaths.h"

#if KOLVO_VECTOR_PATHS && defined(__SSE2__)
 #include <emmintrin.h>
#endif

/** The output limit of the per-voice filter modules, sample by sample and over a block. */
namespace samplelimit
{
    constexpr float kOutputLimit = 1.5f;

    /** Limits to +-kOutputLimit; a non-finite sample becomes silence rather than a full-scale step. */
    inline float limitOutput (float y) noexcept
    {
        if (y >= -kOutputLimit)
            return y <= kOutputLimit ? y : kOutputLimit;
        return y < -kOutputLimit ? -kOutputLimit : 0.0f;
    }

    /** out[i] = limitOutput ((float) (gain x samples[i])) for i below n. */
    inline void scaleAndLimit (float* out, const double* samples, double gain, int n) noexcept
    {
        int i = 0;
#if KOLVO_VECTOR_PATHS && defined(__SSE2__)
        // Four at a time (the compiler keeps limitOutput's comparisons as branches): maxps
        // (y, -limit) turns a NaN into -limit, minps (., limit) then treats every lane as the
        // comparisons do, and the ordered mask gives a NaN its 0.
        const __m128d g = _mm_set1_pd (gain);
        const __m128 lo = _mm_set1_ps (-kOutputLimit), hi = _mm_set1_ps (kOutputLimit);
        for (; i + 4 <= n; i += 4)
        {
            const __m128 low = _mm_cvtpd_ps (_mm_mul_pd (g, _mm_loadu_pd (samples + i)));
            const __m128 high = _mm_cvtpd_ps (_mm_mul_pd (g, _mm_loadu_pd (samples + i + 2)));
            const __m128 y = _mm_movelh_ps (low, high);
            const __m128 limited = _mm_min_ps (_mm_max_ps (y, lo), hi);
            _mm_storeu_ps (out + i, _mm_and_ps (limited, _mm_cmpord_ps (y, y)));
        }
#endif
        for (; i < n; ++i)
            out[i] = limitOutput ((float) (gain * samples[i]));
    }
}

#include "dsp/OscillatorReads.h"

#include "dsp/FastTanh.h"
#include "dsp/WTableOsc.h"

#include <atomic>

#if (defined(__x86_64__) || defined(_M_X64)) && defined(__GNUC__)
 #include <immintrin.h>
 #define KOLVO_WIDE_READS 1
#else
 #define KOLVO_WIDE_READS 0
#endif

namespace oscreads
{
namespace
{
    float readOne (Table table, double x) noexcept
    {
        WTableOsc::Running r;
        r.samples = table.samples;
        r.length = table.length;
        return WTableOsc::read (r, x);
    }

    float pwmOne (Table table, double x, float width) noexcept
    {
        WTableOsc::Running r;
        r.samples = table.samples;
        r.length = table.length;
        r.phase = x;
        return -WTableOsc::readTwoPhase (r, WTableOsc::clampWidth ((double) width));
    }

    float sineOne (Table table, double x, float peak) noexcept
    {
        return -stk::tanhSingle (1.2f * readOne (table, x)) * peak;
    }

    void plainRun (Table table, const double* phases, double* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = readOne (table, phases[i]);
    }

    void plainPwmRun (Table table, const double* phases, const float* widths, double* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = pwmOne (table, phases[i], widths[i]);
    }

    void plainSineRun (Table table, const double* phases, float peak, double* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = sineOne (table, phases[i], peak);
    }

#if KOLVO_WIDE_READS
 #define KOLVO_AVX2 __attribute__ ((target ("avx2")))

    /** One table, in registers. */
    struct WideTable
    {
        const float* w;
        __m256d length;
        __m128i lengthInt;
    };

    KOLVO_AVX2 inline WideTable wideOf (Table table) noexcept
    {
        return { table.samples, _mm256_set1_pd ((double) table.length), _mm_set1_epi32 (table.length) };
    }

    /** Four reads of WTableOsc::read, as floats. The phases lie in 0..1. */
    KOLVO_AVX2 inline __m128 readFour (const WideTable& t, __m256d x) noexcept
    {
        const __m256d pos = _mm256_mul_pd (t.length, x);
        __m128i k = _mm256_cvttpd_epi32 (pos);
        const __m256d fraction = _mm256_sub_pd (pos, _mm256_cvtepi32_pd (k));
        const __m128i one = _mm_set1_epi32 (1);
        k = _mm_sub_epi32 (k, _mm_and_si128 (_mm_cmpgt_epi32 (k, _mm_sub_epi32 (t.lengthInt, one)), t.lengthInt));
        __m128i next = _mm_add_epi32 (k, one);
        next = _mm_and_si128 (next, _mm_cmpgt_epi32 (t.lengthInt, next));
        const __m256d a = _mm256_cvtps_pd (_mm_i32gather_ps (t.w, k, 4));
        const __m256d b = _mm256_cvtps_pd (_mm_i32gather_ps (t.w, next, 4));
        return _mm256_cvtpd_ps (_mm256_add_pd (a, _mm256_mul_pd (_mm256_sub_pd (b, a), fraction)));
    }

    /** Where the mask is set, `yes`, else `no`. */
    KOLVO_AVX2 inline __m256d choose (__m256d mask, __m256d yes, __m256d no) noexcept
    {
        return _mm256_or_pd (_mm256_and_pd (mask, yes), _mm256_andnot_pd (mask, no));
    }

    /** Four PWM values (pwmOne) at phases x with the widths at `widths`. */
    KOLVO_AVX2 inline __m256d pwmFour (const WideTable& t, __m256d x, const float* widths) noexcept
    {
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d minusOne = _mm256_set1_pd (-1.0);
        const __m256d zero = _mm256_setzero_pd();

        __m256d w = _mm256_cvtps_pd (_mm_loadu_ps (widths));
        w = choose (_mm256_cmp_pd (w, minusOne, _CMP_LT_OQ), minusOne, choose (_mm256_cmp_pd (w, one, _CMP_GT_OQ), one, w));

        __m256d second = _mm256_add_pd (x, w);
        second = _mm256_sub_pd (second, _mm256_and_pd (_mm256_cmp_pd (second, one, _CMP_GE_OQ), one));
        second = choose (_mm256_cmp_pd (second, zero, _CMP_LT_OQ), zero, choose (_mm256_cmp_pd (second, one, _CMP_GT_OQ), one, second));

        const __m128 difference = _mm_sub_ps (readFour (t, x), readFour (t, second));
        return _mm256_cvtps_pd (_mm_xor_ps (difference, _mm_set1_ps (-0.0f)));
    }

    /** Four sine values (sineOne) at phases x; false where a value lies beyond the continued
        fraction's range (the caller then takes the scalar tanh). */
    KOLVO_AVX2 inline bool sineFour (const WideTable& t, __m256d x, float peak, __m256d& out) noexcept
    {
        const __m256d d = _mm256_cvtps_pd (_mm_mul_ps (_mm_set1_ps (1.2f), readFour (t, x)));
        const __m256d magnitude = _mm256_and_pd (d, _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL)));
        if (_mm256_movemask_pd (_mm256_cmp_pd (magnitude, _mm256_set1_pd (1.25), _CMP_LE_OQ)) != 15)
            return false;

        // stk::tanhSingle's continued fraction.
        const __m256d u = _mm256_mul_pd (d, d);
        __m256d p = _mm256_add_pd (u, _mm256_set1_pd (990.0));
        p = _mm256_add_pd (_mm256_mul_pd (p, u), _mm256_set1_pd (135135.0));
        p = _mm256_add_pd (_mm256_mul_pd (p, u), _mm256_set1_pd (4729725.0));
        p = _mm256_add_pd (_mm256_mul_pd (p, u), _mm256_set1_pd (34459425.0));
        __m256d q = _mm256_add_pd (_mm256_mul_pd (_mm256_set1_pd (45.0), u), _mm256_set1_pd (13860.0));
        q = _mm256_add_pd (_mm256_mul_pd (q, u), _mm256_set1_pd (945945.0));
        q = _mm256_add_pd (_mm256_mul_pd (q, u), _mm256_set1_pd (16216200.0));
        q = _mm256_add_pd (_mm256_mul_pd (q, u), _mm256_set1_pd (34459425.0));
        const __m128 tanh = _mm256_cvtpd_ps (_mm256_div_pd (_mm256_mul_pd (d, p), q));

        out = _mm256_cvtps_pd (_mm_mul_ps (_mm_xor_ps (tanh, _mm_set1_ps (-0.0f)), _mm_set1_ps (peak)));
        return true;
    }

    KOLVO_AVX2 void wideRun (Table table, const double* phases, double* out, int n) noexcept
    {
        const WideTable t = wideOf (table);
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm256_storeu_pd (out + i, _mm256_cvtps_pd (readFour (t, _mm256_loadu_pd (phases + i))));
        for (; i < n; ++i)
            out[i] = readOne (table, phases[i]);
    }

    KOLVO_AVX2 void widePwmRun (Table table, const double* phases, const float* widths, double* out, int n) noexcept
    {
        const WideTable t = wideOf (table);
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm256_storeu_pd (out + i, pwmFour (t, _mm256_loadu_pd (phases + i), widths + i));
        for (; i < n; ++i)
            out[i] = pwmOne (table, phases[i], widths[i]);
    }

    KOLVO_AVX2 void wideSineRun (Table table, const double* phases, float peak, double* out, int n) noexcept
    {
        const WideTable t = wideOf (table);
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            __m256d v;
            if (sineFour (t, _mm256_loadu_pd (phases + i), peak, v))
                _mm256_storeu_pd (out + i, v);
            else
                for (int j = i; j < i + 4; ++j)
                    out[j] = sineOne (table, phases[j], peak);
        }
        for (; i < n; ++i)
            out[i] = sineOne (table, phases[i], peak);
    }

    bool hasAvx2() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }

    const bool wideAvailable = hasAvx2();
#else
    const bool wideAvailable = false;
#endif

    std::atomic<bool> wide { wideAvailable };

    bool useWide (Table table) noexcept
    {
        return table.samples != nullptr && table.length > 0 && wide.load (std::memory_order_relaxed);
    }
}

void readRun (Table table, const double* phases, double* out, int n) noexcept
{
#if KOLVO_WIDE_READS
    if (useWide (table))
        return wideRun (table, phases, out, n);
#endif
    plainRun (table, phases, out, n);
}

void readPwmRun (Table table, const double* phases, const float* widths, double* out, int n) noexcept
{
#if KOLVO_WIDE_READS
    if (useWide (table))
        return widePwmRun (table, phases, widths, out, n);
#endif
    plainPwmRun (table, phases, widths, out, n);
}

void readSineRun (Table table, const double* phases, float peak, double* out, int n) noexcept
{
#if KOLVO_WIDE_READS
    if (useWide (table))
        return wideSineRun (table, phases, peak, out, n);
#endif
    plainSineRun (table, phases, peak, out, n);
}

bool hasWideReads() noexcept
{
    return wideAvailable;
}

bool useWideReads (bool useThem) noexcept
{
    if (useThem && ! wideAvailable)
        return false;
    wide.store (useThem, std::memory_order_relaxed);
    return true;
}
}

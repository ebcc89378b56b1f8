#include "dsp/OscillatorReads.h"
#include "dsp/VectorPaths.h"
#include "dsp/VectorWidth.h"

#include "dsp/FastTanh.h"
#include "dsp/WTableOsc.h"


#if KOLVO_LANES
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

#if KOLVO_WIDE_READS
 #define KOLVO_AVX2 __attribute__ ((target ("avx2")))

    /** One table for four lanes, in registers. */
    struct WideTable
    {
        const float* w;
        __m256d length;
        __m128i lengthInt;

        KOLVO_AVX2 __m128 gather (__m128i k) const noexcept { return _mm_i32gather_ps (w, k, 4); }
    };

    KOLVO_AVX2 inline WideTable wideOf (Table table) noexcept
    {
        return { table.samples, _mm256_set1_pd ((double) table.length), _mm_set1_epi32 (table.length) };
    }

    /** A table per lane, all of one length: the gathers take each lane's own address. */
    struct LaneTables
    {
        __m256i w; // the four tables' addresses
        __m256d length;
        __m128i lengthInt;

        KOLVO_AVX2 __m128 gather (__m128i k) const noexcept
        {
            const __m256i byteOffsets = _mm256_slli_epi64 (_mm256_cvtepi32_epi64 (k), 2);
            return _mm256_i64gather_ps (static_cast<const float*> (nullptr), _mm256_add_epi64 (w, byteOffsets), 1);
        }
    };

    /** The lane tables of samples i..i+3. */
    struct EachTable
    {
        const float* const* tables;
        __m256d length;
        __m128i lengthInt;

        KOLVO_AVX2 LaneTables at (int i) const noexcept
        {
            return { _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (tables + i)), length, lengthInt };
        }
    };

    KOLVO_AVX2 inline EachTable wideOf (const float* const* tables, int length) noexcept
    {
        static_assert (sizeof (const float*) == 8, "four table addresses fill one register");
        return { tables, _mm256_set1_pd ((double) length), _mm_set1_epi32 (length) };
    }

    /** The table of samples i..i+3: the same one throughout, or each sample's own. */
    KOLVO_AVX2 inline const WideTable& tableAt (const WideTable& t, int) noexcept { return t; }
    KOLVO_AVX2 inline LaneTables tableAt (const EachTable& t, int i) noexcept { return t.at (i); }

    /** Four reads of WTableOsc::read, as floats. The phases lie in 0..1. */
    template <typename Lookup>
    KOLVO_AVX2 inline __m128 readFour (const Lookup& t, __m256d x) noexcept
    {
        const __m256d pos = _mm256_mul_pd (t.length, x);
        __m128i k = _mm256_cvttpd_epi32 (pos);
        const __m256d fraction = _mm256_sub_pd (pos, _mm256_cvtepi32_pd (k));
        const __m128i one = _mm_set1_epi32 (1);
        k = _mm_sub_epi32 (k, _mm_and_si128 (_mm_cmpgt_epi32 (k, _mm_sub_epi32 (t.lengthInt, one)), t.lengthInt));
        __m128i next = _mm_add_epi32 (k, one);
        next = _mm_and_si128 (next, _mm_cmpgt_epi32 (t.lengthInt, next));
        const __m256d a = _mm256_cvtps_pd (t.gather (k));
        const __m256d b = _mm256_cvtps_pd (t.gather (next));
        return _mm256_cvtpd_ps (_mm256_add_pd (a, _mm256_mul_pd (_mm256_sub_pd (b, a), fraction)));
    }

    /** Where the mask is set, `yes`, else `no`. */
    KOLVO_AVX2 inline __m256d choose (__m256d mask, __m256d yes, __m256d no) noexcept
    {
        return _mm256_or_pd (_mm256_and_pd (mask, yes), _mm256_andnot_pd (mask, no));
    }

    /** Four PWM values (pwmOne) at phases x with the widths at `widths`. */
    template <typename Lookup>
    KOLVO_AVX2 inline __m256d pwmFour (const Lookup& t, __m256d x, const float* widths) noexcept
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
    template <typename Lookup>
    KOLVO_AVX2 inline bool sineFour (const Lookup& t, __m256d x, float peak, __m256d& out) noexcept
    {
        const __m256d d = _mm256_cvtps_pd (_mm_mul_ps (_mm_set1_ps (1.2f), readFour (t, x)));
        const __m256d magnitude = _mm256_and_pd (d, _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL)));
        if (_mm256_movemask_pd (_mm256_cmp_pd (magnitude, _mm256_set1_pd (1.25), _CMP_LE_OQ)) != 15)
            return false;

        // stk::tanhSingle's continued fraction.
        const __m128 tanh = stk::tanhFraction (lanes::Doubles<4> { d }).toFloats().v;

        out = _mm256_cvtps_pd (_mm_mul_ps (_mm_xor_ps (tanh, _mm_set1_ps (-0.0f)), _mm_set1_ps (peak)));
        return true;
    }

    /*  The loops take the tables as a WideTable (one for the run) or an EachTable (one per
        sample), and `tableOf (i)` gives sample i's table for the scalar tail. */
    template <typename Tables, typename TableOf>
    KOLVO_AVX2 void wideRun (const Tables& tables, TableOf tableOf, const double* phases, double* out, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm256_storeu_pd (out + i, _mm256_cvtps_pd (readFour (tableAt (tables, i), _mm256_loadu_pd (phases + i))));
        for (; i < n; ++i)
            out[i] = readOne (tableOf (i), phases[i]);
    }

    template <typename Tables, typename TableOf>
    KOLVO_AVX2 void widePwmRun (const Tables& tables, TableOf tableOf, const double* phases, const float* widths,
                                double* out, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            _mm256_storeu_pd (out + i, pwmFour (tableAt (tables, i), _mm256_loadu_pd (phases + i), widths + i));
        for (; i < n; ++i)
            out[i] = pwmOne (tableOf (i), phases[i], widths[i]);
    }

    template <typename Tables, typename TableOf>
    KOLVO_AVX2 void wideSineRun (const Tables& tables, TableOf tableOf, const double* phases, float peak,
                                 double* out, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            __m256d v;
            if (sineFour (tableAt (tables, i), _mm256_loadu_pd (phases + i), peak, v))
                _mm256_storeu_pd (out + i, v);
            else
                for (int j = i; j < i + 4; ++j)
                    out[j] = sineOne (tableOf (j), phases[j], peak);
        }
        for (; i < n; ++i)
            out[i] = sineOne (tableOf (i), phases[i], peak);
    }
#endif
}

namespace
{
    /** Sample i's table, for the scalar loops and tails. */
    struct OneTable
    {
        Table table;
        Table operator() (int) const noexcept { return table; }
    };

    struct TablePerSample
    {
        const float* const* tables;
        int length;
        Table operator() (int i) const noexcept { return { tables[i], length }; }
    };

    template <typename TableOf>
    void plainRun (TableOf tableOf, const double* phases, double* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = readOne (tableOf (i), phases[i]);
    }

    template <typename TableOf>
    void plainPwmRun (TableOf tableOf, const double* phases, const float* widths, double* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = pwmOne (tableOf (i), phases[i], widths[i]);
    }

    template <typename TableOf>
    void plainSineRun (TableOf tableOf, const double* phases, float peak, double* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = sineOne (tableOf (i), phases[i], peak);
    }

#if KOLVO_WIDE_READS
    bool useWide (int length) noexcept
    {
        return length > 0 && vectorwidth::allows (vectorwidth::Width::four); // four lanes have AVX2
    }

    bool useWide (Table table) noexcept
    {
        return table.samples != nullptr && useWide (table.length);
    }
#endif
}

void readRun (Table table, const double* phases, double* out, int n) noexcept
{
#if KOLVO_WIDE_READS
    if (useWide (table))
        return wideRun (wideOf (table), OneTable { table }, phases, out, n);
#endif
    plainRun (OneTable { table }, phases, out, n);
}

void readPwmRun (Table table, const double* phases, const float* widths, double* out, int n) noexcept
{
#if KOLVO_WIDE_READS
    if (useWide (table))
        return widePwmRun (wideOf (table), OneTable { table }, phases, widths, out, n);
#endif
    plainPwmRun (OneTable { table }, phases, widths, out, n);
}

void readSineRun (Table table, const double* phases, float peak, double* out, int n) noexcept
{
#if KOLVO_WIDE_READS
    if (useWide (table))
        return wideSineRun (wideOf (table), OneTable { table }, phases, peak, out, n);
#endif
    plainSineRun (OneTable { table }, phases, peak, out, n);
}

void readEachRun (const float* const* tables, int length, const double* phases, double* out, int n) noexcept
{
#if KOLVO_WIDE_READS
    if (useWide (length))
        return wideRun (wideOf (tables, length), TablePerSample { tables, length }, phases, out, n);
#endif
    plainRun (TablePerSample { tables, length }, phases, out, n);
}

void readPwmEachRun (const float* const* tables, int length, const double* phases, const float* widths,
                     double* out, int n) noexcept
{
#if KOLVO_WIDE_READS
    if (useWide (length))
        return widePwmRun (wideOf (tables, length), TablePerSample { tables, length }, phases, widths, out, n);
#endif
    plainPwmRun (TablePerSample { tables, length }, phases, widths, out, n);
}

void readSineEachRun (const float* const* tables, int length, const double* phases, float peak,
                      double* out, int n) noexcept
{
#if KOLVO_WIDE_READS
    if (useWide (length))
        return wideSineRun (wideOf (tables, length), TablePerSample { tables, length }, phases, peak, out, n);
#endif
    plainSineRun (TablePerSample { tables, length }, phases, peak, out, n);
}
}

#include "dsp/OscillatorPhases.h"
#include "dsp/VectorPaths.h"
#include "dsp/VectorWidth.h"

#include <atomic>
#include <cstring>

#if KOLVO_VECTOR_PATHS && (defined(__x86_64__) || defined(_M_X64))
 #include <immintrin.h>
 #define KOLVO_X86_VECTORS 1
#else
 #define KOLVO_X86_VECTORS 0
#endif

namespace oscphases
{
namespace
{
    using Advance = void (*) (FourPhases&, const double*, const int (*)[4], int, double (*)[maxRun]) noexcept;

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

#if KOLVO_X86_VECTORS
    void advancePairs (FourPhases& four, const double* increments, const int (*draws)[4], int n,
                       double (*phases)[maxRun]) noexcept
    {
        // Two oscillators per register: the same operations in the same precision, lane by lane.
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d zero = _mm_setzero_pd();
        const __m128d reciprocal = _mm_set1_pd (1.0 / 32767.0);
        const __m128d k32768 = _mm_set1_pd (32768.0);
        const __m128d half = _mm_set1_pd (0.5);
        const __m128d quarter = _mm_set1_pd (0.25);

        const auto& sm = four.smoothing;
        const __m128 aA = _mm_setr_ps (sm[0].a, sm[1].a, 0.0f, 0.0f);
        const __m128 aB = _mm_setr_ps (sm[2].a, sm[3].a, 0.0f, 0.0f);
        const __m128d oneMinusA_A = _mm_setr_pd (sm[0].oneMinusA, sm[1].oneMinusA);
        const __m128d oneMinusA_B = _mm_setr_pd (sm[2].oneMinusA, sm[3].oneMinusA);

        __m128d pA = _mm_loadu_pd (&four.phase[0]);
        __m128d pB = _mm_loadu_pd (&four.phase[2]);
        __m128 yA = _mm_setr_ps (four.jitter[0], four.jitter[1], 0.0f, 0.0f);
        __m128 yB = _mm_setr_ps (four.jitter[2], four.jitter[3], 0.0f, 0.0f);

        // WTableOsc::rawJitter, converted back to double as the smoother takes it.
        const auto rawJitter = [&] (__m128d r, __m128d inc) noexcept
        {
            const __m128d q = _mm_mul_pd (r, reciprocal);
            const __m128d remainder = _mm_add_pd (_mm_sub_pd (r, _mm_mul_pd (q, k32768)), q);
            const __m128d unit = _mm_add_pd (q, _mm_mul_pd (remainder, reciprocal));
            const __m128d raw = _mm_mul_pd (_mm_sub_pd (_mm_mul_pd (unit, half), quarter), inc);
            return _mm_cvtps_pd (_mm_cvtpd_ps (raw));
        };
        // WTableOsc::smoothJitter.
        const auto smooth = [] (__m128 y, __m128d raw, __m128 a, __m128d oneMinusA) noexcept
        {
            return _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (oneMinusA, raw), _mm_cvtps_pd (_mm_mul_ps (a, y))));
        };
        // WTableOsc::wrapOnce.
        const auto wrapOnce = [&] (__m128d p) noexcept
        {
            return _mm_sub_pd (p, _mm_and_pd (_mm_cmpge_pd (p, one), one));
        };
        const auto wrappedMask = [&] (__m128d p) noexcept
        {
            return _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (p, zero), _mm_cmplt_pd (p, one)));
        };

        for (int i = 0; i < n; ++i)
        {
            _mm_storel_pd (&phases[0][i], pA);
            _mm_storeh_pd (&phases[1][i], pA);
            _mm_storel_pd (&phases[2][i], pB);
            _mm_storeh_pd (&phases[3][i], pB);

            const __m128d inc = _mm_set1_pd (increments[i]);
            const __m128i r = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (draws[i]));
            pA = _mm_add_pd (pA, inc);
            pB = _mm_add_pd (pB, inc);
            yA = smooth (yA, rawJitter (_mm_cvtepi32_pd (r), inc), aA, oneMinusA_A);
            yB = smooth (yB, rawJitter (_mm_cvtepi32_pd (_mm_unpackhi_epi64 (r, r)), inc), aB, oneMinusA_B);
            pA = wrapOnce (_mm_add_pd (pA, _mm_cvtps_pd (yA)));
            pB = wrapOnce (_mm_add_pd (pB, _mm_cvtps_pd (yB)));

            if ((wrappedMask (pA) & wrappedMask (pB)) != 3)
            {
                double p[4];
                _mm_storeu_pd (&p[0], pA);
                _mm_storeu_pd (&p[2], pB);
                for (auto& v : p)
                    v = WTableOsc::mendPhase (v);
                pA = _mm_loadu_pd (&p[0]);
                pB = _mm_loadu_pd (&p[2]);
            }
        }

        _mm_storeu_pd (&four.phase[0], pA);
        _mm_storeu_pd (&four.phase[2], pB);
        float y[4];
        _mm_storeu_ps (y, yA);
        four.jitter[0] = y[0];
        four.jitter[1] = y[1];
        _mm_storeu_ps (y, yB);
        four.jitter[2] = y[0];
        four.jitter[3] = y[1];
    }

    /** All four oscillators in one register. Built for AVX whatever the build's target, and
        called only where the processor has it. */
#if defined(__GNUC__)
    __attribute__ ((target ("avx")))
#endif
    void advanceQuads (FourPhases& four, const double* increments, const int (*draws)[4], int n,
                       double (*phases)[maxRun]) noexcept
    {
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d zero = _mm256_setzero_pd();
        const __m256d reciprocal = _mm256_set1_pd (1.0 / 32767.0);
        const __m256d k32768 = _mm256_set1_pd (32768.0);
        const __m256d half = _mm256_set1_pd (0.5);
        const __m256d quarter = _mm256_set1_pd (0.25);

        const auto& sm = four.smoothing;
        const __m128 a = _mm_setr_ps (sm[0].a, sm[1].a, sm[2].a, sm[3].a);
        const __m256d oneMinusA = _mm256_setr_pd (sm[0].oneMinusA, sm[1].oneMinusA, sm[2].oneMinusA, sm[3].oneMinusA);

        __m256d p = _mm256_loadu_pd (four.phase);
        __m128 y = _mm_loadu_ps (four.jitter);

        for (int i = 0; i < n; ++i)
        {
            const __m128d low = _mm256_castpd256_pd128 (p);
            const __m128d high = _mm256_extractf128_pd (p, 1);
            _mm_storel_pd (&phases[0][i], low);
            _mm_storeh_pd (&phases[1][i], low);
            _mm_storel_pd (&phases[2][i], high);
            _mm_storeh_pd (&phases[3][i], high);

            const __m256d inc = _mm256_set1_pd (increments[i]);
            const __m256d r = _mm256_cvtepi32_pd (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (draws[i])));
            p = _mm256_add_pd (p, inc);

            // WTableOsc::rawJitter (the exact quotient, then the quarter increment), as float.
            const __m256d q = _mm256_mul_pd (r, reciprocal);
            const __m256d remainder = _mm256_add_pd (_mm256_sub_pd (r, _mm256_mul_pd (q, k32768)), q);
            const __m256d unit = _mm256_add_pd (q, _mm256_mul_pd (remainder, reciprocal));
            const __m128 raw = _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_sub_pd (_mm256_mul_pd (unit, half), quarter), inc));

            // WTableOsc::smoothJitter, then the wrap (one less where the phase reached 1).
            y = _mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (oneMinusA, _mm256_cvtps_pd (raw)),
                                                _mm256_cvtps_pd (_mm_mul_ps (a, y))));
            p = _mm256_add_pd (p, _mm256_cvtps_pd (y));
            p = _mm256_sub_pd (p, _mm256_and_pd (_mm256_cmp_pd (p, one, _CMP_GE_OQ), one));

            const __m256d wrapped = _mm256_and_pd (_mm256_cmp_pd (p, zero, _CMP_GE_OQ), _mm256_cmp_pd (p, one, _CMP_LT_OQ));
            if (_mm256_movemask_pd (wrapped) != 15)
            {
                double v[4];
                _mm256_storeu_pd (v, p);
                for (auto& x : v)
                    x = WTableOsc::mendPhase (x);
                p = _mm256_loadu_pd (v);
            }
        }

        _mm256_storeu_pd (four.phase, p);
        _mm_storeu_ps (four.jitter, y);
    }

#if defined(__GNUC__)
 #define KOLVO_AVX_PHASES __attribute__ ((target ("avx")))
#else
 #define KOLVO_AVX_PHASES
#endif

    /** One part's four phases of sample i, each into its oscillator's row. */
    KOLVO_AVX_PHASES inline void storeFour (double (*to)[maxRun], int i, __m256d p) noexcept
    {
        const __m128d low = _mm256_castpd256_pd128 (p);
        const __m128d high = _mm256_extractf128_pd (p, 1);
        _mm_storel_pd (&to[0][i], low);
        _mm_storeh_pd (&to[1][i], low);
        _mm_storel_pd (&to[2][i], high);
        _mm_storeh_pd (&to[3][i], high);
    }

    /** One part's step in four lanes: the phases p moved on by the increment and the smoothed
        jitter y of this sample's draws, wrapped once (mending out-of-range phases is left to
        the caller). */
    KOLVO_AVX_PHASES inline __m256d stepFour (__m256d p, __m128& y, __m128 a, __m256d oneMinusA,
                                              double increment, const int (&draw)[4]) noexcept
    {
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d reciprocal = _mm256_set1_pd (1.0 / 32767.0);
        const __m256d inc = _mm256_set1_pd (increment);
        const __m256d r = _mm256_cvtepi32_pd (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (draw)));
        __m256d q = _mm256_add_pd (p, inc);

        const __m256d quotient = _mm256_mul_pd (r, reciprocal);
        const __m256d remainder = _mm256_add_pd (_mm256_sub_pd (r, _mm256_mul_pd (quotient, _mm256_set1_pd (32768.0))), quotient);
        const __m256d unit = _mm256_add_pd (quotient, _mm256_mul_pd (remainder, reciprocal));
        const __m128 raw = _mm256_cvtpd_ps (_mm256_mul_pd (_mm256_sub_pd (_mm256_mul_pd (unit, _mm256_set1_pd (0.5)),
                                                                          _mm256_set1_pd (0.25)), inc));

        y = _mm256_cvtpd_ps (_mm256_add_pd (_mm256_mul_pd (oneMinusA, _mm256_cvtps_pd (raw)),
                                            _mm256_cvtps_pd (_mm_mul_ps (a, y))));
        q = _mm256_add_pd (q, _mm256_cvtps_pd (y));
        return _mm256_sub_pd (q, _mm256_and_pd (_mm256_cmp_pd (q, one, _CMP_GE_OQ), one));
    }

    /** A bit for each of the four lanes whose phase lies outside 0..1. */
    KOLVO_AVX_PHASES inline int lanesOutOfRange (__m256d q) noexcept
    {
        const __m256d one = _mm256_set1_pd (1.0);
        const __m256d inRange = _mm256_and_pd (_mm256_cmp_pd (q, _mm256_setzero_pd(), _CMP_GE_OQ), _mm256_cmp_pd (q, one, _CMP_LT_OQ));
        return _mm256_movemask_pd (inRange) ^ 15;
    }

    /** advanceQuads for three parts in one loop: every part's lanes do exactly its own steps. */
    KOLVO_AVX_PHASES void advanceQuadsThree (FourPhases* const (&four)[3], const double* const (&increments)[3],
                            const int (* const (&draws)[3])[4], int n, double (* const (&phases)[3])[maxRun]) noexcept
    {
        constexpr int parts = 3;

        __m128 a[parts];
        __m256d oneMinusA[parts];
        __m256d p[parts];
        __m128 y[parts];
        for (int k = 0; k < parts; ++k)
        {
            const auto& sm = four[k]->smoothing;
            a[k] = _mm_setr_ps (sm[0].a, sm[1].a, sm[2].a, sm[3].a);
            oneMinusA[k] = _mm256_setr_pd (sm[0].oneMinusA, sm[1].oneMinusA, sm[2].oneMinusA, sm[3].oneMinusA);
            p[k] = _mm256_loadu_pd (four[k]->phase);
            y[k] = _mm_loadu_ps (four[k]->jitter);
        }

        for (int i = 0; i < n; ++i)
        {
            int unwrapped = 0;
            for (int k = 0; k < parts; ++k)
            {
                storeFour (phases[k], i, p[k]);
                p[k] = stepFour (p[k], y[k], a[k], oneMinusA[k], increments[k][i], draws[k][i]);
                unwrapped |= lanesOutOfRange (p[k]) << (4 * k);
            }

            if (unwrapped != 0)
            {
                for (int k = 0; k < parts; ++k)
                {
                    if (((unwrapped >> (4 * k)) & 15) == 0)
                        continue;
                    double v[4];
                    _mm256_storeu_pd (v, p[k]);
                    for (auto& x : v)
                        x = WTableOsc::mendPhase (x);
                    p[k] = _mm256_loadu_pd (v);
                }
            }
        }

        for (int k = 0; k < parts; ++k)
        {
            _mm256_storeu_pd (four[k]->phase, p[k]);
            _mm_storeu_ps (four[k]->jitter, y[k]);
        }
    }

#if defined(__GNUC__)
 #define KOLVO_AVX512 __attribute__ ((target ("avx512f")))

    inline void mend (double* v, int count) noexcept
    {
        for (int j = 0; j < count; ++j)
            v[j] = WTableOsc::mendPhase (v[j]);
    }

    /** advanceQuadsThree with the first two parts side by side in one 512-bit register and
        the third in a 256-bit one: every lane still does exactly its own oscillator's steps. */
    KOLVO_AVX512 void advanceEightsThree (FourPhases* const (&four)[3], const double* const (&increments)[3],
                                          const int (* const (&draws)[3])[4], int n, double (* const (&phases)[3])[maxRun]) noexcept
    {
        const __m512d one8 = _mm512_set1_pd (1.0);
        const __m512d zero8 = _mm512_setzero_pd();
        const __m512d reciprocal8 = _mm512_set1_pd (1.0 / 32767.0);
        const __m512d k32768_8 = _mm512_set1_pd (32768.0);
        const __m512d half8 = _mm512_set1_pd (0.5);
        const __m512d quarter8 = _mm512_set1_pd (0.25);

        // Lanes 0..3 the first part's oscillators, 4..7 the second's.
        const auto& s0 = four[0]->smoothing;
        const auto& s1 = four[1]->smoothing;
        const auto& s2 = four[2]->smoothing;
        const __m256 aPair = _mm256_setr_ps (s0[0].a, s0[1].a, s0[2].a, s0[3].a, s1[0].a, s1[1].a, s1[2].a, s1[3].a);
        const __m512d oneMinusAPair = _mm512_setr_pd (s0[0].oneMinusA, s0[1].oneMinusA, s0[2].oneMinusA, s0[3].oneMinusA,
                                                      s1[0].oneMinusA, s1[1].oneMinusA, s1[2].oneMinusA, s1[3].oneMinusA);
        const __m128 aThird = _mm_setr_ps (s2[0].a, s2[1].a, s2[2].a, s2[3].a);
        const __m256d oneMinusAThird = _mm256_setr_pd (s2[0].oneMinusA, s2[1].oneMinusA, s2[2].oneMinusA, s2[3].oneMinusA);

        // The two parts' phases through memory: the compiler's casts between 256- and 512-bit
        // registers read lanes it reports as never written.
        double pairPhases[8];
        std::memcpy (pairPhases, four[0]->phase, sizeof (four[0]->phase));
        std::memcpy (pairPhases + 4, four[1]->phase, sizeof (four[1]->phase));
        __m512d pPair = _mm512_loadu_pd (pairPhases);
        __m256 yPair = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (four[0]->jitter)),
                                             _mm_loadu_ps (four[1]->jitter), 1);
        __m256d pThird = _mm256_loadu_pd (four[2]->phase);
        __m128 yThird = _mm_loadu_ps (four[2]->jitter);

        for (int i = 0; i < n; ++i)
        {
            storeFour (phases[0], i, _mm512_castpd512_pd256 (pPair));
            storeFour (phases[1], i, _mm512_extractf64x4_pd (pPair, 1));
            storeFour (phases[2], i, pThird);

            // The first two parts.
            {
                const __m512d inc = _mm512_insertf64x4 (_mm512_castpd256_pd512 (_mm256_set1_pd (increments[0][i])),
                                                        _mm256_set1_pd (increments[1][i]), 1);
                const __m256i drawn = _mm256_inserti128_si256 (
                    _mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (draws[0][i]))),
                    _mm_loadu_si128 (reinterpret_cast<const __m128i*> (draws[1][i])), 1);
                const __m512d r = _mm512_cvtepi32_pd (drawn);
                __m512d q = _mm512_add_pd (pPair, inc);

                const __m512d quotient = _mm512_mul_pd (r, reciprocal8);
                const __m512d remainder = _mm512_add_pd (_mm512_sub_pd (r, _mm512_mul_pd (quotient, k32768_8)), quotient);
                const __m512d unit = _mm512_add_pd (quotient, _mm512_mul_pd (remainder, reciprocal8));
                const __m256 raw = _mm512_cvtpd_ps (_mm512_mul_pd (_mm512_sub_pd (_mm512_mul_pd (unit, half8), quarter8), inc));

                yPair = _mm512_cvtpd_ps (_mm512_add_pd (_mm512_mul_pd (oneMinusAPair, _mm512_cvtps_pd (raw)),
                                                        _mm512_cvtps_pd (_mm256_mul_ps (aPair, yPair))));
                q = _mm512_add_pd (q, _mm512_cvtps_pd (yPair));
                q = _mm512_mask_sub_pd (q, _mm512_cmp_pd_mask (q, one8, _CMP_GE_OQ), q, one8);
                pPair = q;

                const __mmask8 wrapped = _mm512_cmp_pd_mask (q, zero8, _CMP_GE_OQ) & _mm512_cmp_pd_mask (q, one8, _CMP_LT_OQ);
                if (wrapped != 0xff)
                {
                    double v[8];
                    _mm512_storeu_pd (v, pPair);
                    mend (v, 8);
                    pPair = _mm512_loadu_pd (v);
                }
            }

            // The third, as advanceQuadsThree runs it.
            {
                pThird = stepFour (pThird, yThird, aThird, oneMinusAThird, increments[2][i], draws[2][i]);
                if (lanesOutOfRange (pThird) != 0)
                {
                    double v[4];
                    _mm256_storeu_pd (v, pThird);
                    mend (v, 4);
                    pThird = _mm256_loadu_pd (v);
                }
            }
        }

        _mm512_storeu_pd (pairPhases, pPair);
        std::memcpy (four[0]->phase, pairPhases, sizeof (four[0]->phase));
        std::memcpy (four[1]->phase, pairPhases + 4, sizeof (four[1]->phase));
        _mm_storeu_ps (four[0]->jitter, _mm256_castps256_ps128 (yPair));
        _mm_storeu_ps (four[1]->jitter, _mm256_extractf128_ps (yPair, 1));
        _mm256_storeu_pd (four[2]->phase, pThird);
        _mm_storeu_ps (four[2]->jitter, yThird);
    }

    bool hasAvx512() noexcept { return vectorwidth::processor().avx512f; }
#else
    bool hasAvx512() noexcept { return false; }
#endif

    bool hasAvx() noexcept { return vectorwidth::processor().avx; }
#endif

    Advance implementationOf (Way way) noexcept
    {
        switch (way)
        {
#if KOLVO_X86_VECTORS
            case Way::pairs: return &advancePairs;
            case Way::quads: return hasAvx() ? &advanceQuads : nullptr;
#else
            case Way::pairs:
            case Way::quads: return nullptr;
#endif
            case Way::plain: return &advancePlain;
        }
        return nullptr;
    }

    Advance widest() noexcept
    {
        for (Way way : { Way::quads, Way::pairs, Way::plain })
            if (Advance f = implementationOf (way))
                return f;
        return &advancePlain;
    }

    std::atomic<Advance> current { widest() };

#if KOLVO_X86_VECTORS
    const bool eightLanesAvailable = hasAvx512();
#else
    const bool eightLanesAvailable = false;
#endif
    std::atomic<bool> eightLanes { eightLanesAvailable };
}

void advance (FourPhases& four, const double* increments, const int (*draws)[4], int n, double (*phases)[maxRun]) noexcept
{
    current.load (std::memory_order_relaxed) (four, increments, draws, n, phases);
}

bool isAvailable (Way way) noexcept
{
    return implementationOf (way) != nullptr;
}

bool use (Way way) noexcept
{
    const Advance f = implementationOf (way);
    if (f == nullptr)
        return false;
    current.store (f, std::memory_order_relaxed);
    return true;
}

void advanceThree (FourPhases* const (&four)[3], const double* const (&increments)[3],
                   const int (* const (&draws)[3])[4], int n, double (* const (&phases)[3])[maxRun]) noexcept
{
    const Advance f = current.load (std::memory_order_relaxed);
#if KOLVO_X86_VECTORS
    if (f == &advanceQuads)
    {
 #if defined(__GNUC__)
        if (eightLanes.load (std::memory_order_relaxed))
            return advanceEightsThree (four, increments, draws, n, phases);
 #endif
        advanceQuadsThree (four, increments, draws, n, phases);
        return;
    }
#endif
    for (int k = 0; k < 3; ++k)
        f (*four[k], increments[k], draws[k], n, phases[k]);
}

bool hasEightLanes() noexcept
{
    return eightLanesAvailable;
}

bool useEightLanes (bool useThem) noexcept
{
    if (useThem && ! eightLanesAvailable)
        return false;
    eightLanes.store (useThem, std::memory_order_relaxed);
    return true;
}
}

#pragma once

#include "dsp/LaneInline.h"
#include "dsp/VectorPaths.h"

/*  The sound code's vector lanes: Doubles<N>, Floats<N>, Ints<N> and Int64s<N> (64-bit
    integers, such as a double's bits) hold N lanes (N = 2, 4 or 8) in one SSE2, AVX or
    AVX-512 register, with the few operations the kernels use, each a single instruction but
    for the table reads (a multiply and an add stay two: no lane ever fuses them, and
    -ffp-contract=off keeps the compiler from doing so). A kernel is written once as a
    template on N and instantiated per width in an entry marked KOLVO_LANES_TWO,
    KOLVO_LANES_FOUR or KOLVO_LANES_EIGHT: the entry is built for that width's instruction
    set and takes every lane operation inline (the operations carry their own target, so
    they may only be inlined into an entry of that width or wider). Which entry runs is
    chosen through vectorwidth (VectorWidth.h). Four lanes run only where the processor also
    has AVX2, so their entries are built for it.

    Every function between an entry and the lane operations that takes or returns lanes is
    KOLVO_LANE_INLINE: built for no target of its own, a copy of it that was called would
    pass AVX registers the way a processor without them does, and the entry would not.

    Why these rather than Highway (one source for SSE2 to AVX-512 with run-time dispatch):
    on the three parts' phase advance (kolvo_bench "lanes:") both give the same bits and, a
    part to four lanes, the same speed within the noise (ours 1.3 ns per oscillator and sample;
    Highway 1.4 at AVX2, 1.3 at AVX-512; ours 1.0 with two parts to eight lanes), but
    Highway's lanes are as wide as its target, while our kernels lay lanes out by what they
    hold (a part's four oscillators, a filter's two integrators side by side): four doubles
    do not exist on its 128-bit targets, which start at SSSE3 (an SSE2-only machine gets its
    scalar emulation). It would also bring its include-per-target machinery and a library to
    build and ship, for the few dozen operations below.
*/
namespace lanes
{
    /** yes where `where` holds, else no: Doubles' select for a plain number, so that a step
        with a choice in it can be written once for doubles and for lanes of them (call it
        unqualified after `using lanes::select;`). */
    KOLVO_LANE_INLINE double select (bool where, double yes, double no) noexcept { return where ? yes : no; }
}

#if KOLVO_VECTOR_PATHS && defined(__GNUC__) && defined(__x86_64__)
    #define KOLVO_LANES 1
    #include <immintrin.h>

    #include <cstring>
    #include <cstdint>
    // Vectors passed between inlined lane operations never cross a real call.
    #pragma GCC diagnostic ignored "-Wpsabi"
    #define KOLVO_LANES_AVX __attribute__ ((target ("avx")))
    #define KOLVO_LANES_AVX2 __attribute__ ((target ("avx2")))
    #define KOLVO_LANES_AVX512 __attribute__ ((target ("avx512f")))
    #define KOLVO_LANES_TWO __attribute__ ((flatten))
    #define KOLVO_LANES_FOUR __attribute__ ((target ("avx2"), flatten))
    #define KOLVO_LANES_EIGHT __attribute__ ((target ("avx512f"), flatten))
#else
    #define KOLVO_LANES 0
#endif

#if KOLVO_LANES
namespace lanes
{
    /** The two floats from p on, as one 64-bit value (the first in its low half). */
    inline long long pairAt (const float* p) noexcept
    {
        long long both;
        std::memcpy (&both, p, sizeof both);
        return both;
    }

    template <int N> struct Doubles;
    template <int N> struct Floats;
    template <int N> struct Ints;
    /** N pairs of floats, each pair in 64 bits: a table's sample and the next, read out as doubles. */
    template <int N> struct Pairs;
    /** The result of comparing Doubles<N>: a lane's bit set where the comparison holds. */
    template <int N> struct Mask;
    /** N 64-bit integers, each in a lane as wide as a double's. */
    template <int N> struct Int64s;

    //==========================================================================
    template <> struct Mask<2>
    {
        __m128d v;
        friend inline Mask operator& (Mask a, Mask b) noexcept { return { _mm_and_pd (a.v, b.v) }; }
        friend inline Mask operator| (Mask a, Mask b) noexcept { return { _mm_or_pd (a.v, b.v) }; }
        inline int bits() const noexcept { return _mm_movemask_pd (v); }
    };

    template <> struct Doubles<2>
    {
        __m128d v;
        static inline Doubles splat (double x) noexcept { return { _mm_set1_pd (x) }; }
        static inline Doubles load (const double* p) noexcept { return { _mm_loadu_pd (p) }; }
        static inline Doubles of (double a, double b) noexcept { return { _mm_setr_pd (a, b) }; }
        inline void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
        /** The low lane into *first, the high one into *second. */
        inline void storeEach (double* first, double* second) const noexcept
        {
            _mm_storel_pd (first, v);
            _mm_storeh_pd (second, v);
        }
        /** Lane k into to[k * stride]. */
        inline void storeRows (double* to, int stride) const noexcept
        {
            _mm_storel_pd (to, v);
            _mm_storeh_pd (to + stride, v);
        }
        friend inline Doubles operator+ (Doubles a, Doubles b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
        friend inline Doubles operator- (Doubles a, Doubles b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
        friend inline Doubles operator* (Doubles a, Doubles b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
        friend inline Doubles operator/ (Doubles a, Doubles b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
        friend inline Mask<2> operator>= (Doubles a, Doubles b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }
        friend inline Mask<2> operator< (Doubles a, Doubles b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
        /** Lanes where a != b holds (NaN in either included). */
        friend inline Mask<2> operator!= (Doubles a, Doubles b) noexcept { return { _mm_cmpneq_pd (a.v, b.v) }; }
        /** Lanes where |a| <= b fails (NaN included). */
        friend inline Mask<2> beyond (Doubles a, Doubles b) noexcept
        {
            return { _mm_cmpnle_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), a.v), b.v) };
        }
        /** The lanes less `amount` where `where` holds. */
        friend inline Doubles subtractWhere (Mask<2> where, Doubles a, Doubles amount) noexcept
        {
            return { _mm_sub_pd (a.v, _mm_and_pd (where.v, amount.v)) };
        }
        /** 0 in the lanes whose magnitude is below `level` (a NaN is kept). */
        friend inline Doubles zeroBelow (Doubles x, Doubles level) noexcept
        {
            return { _mm_andnot_pd (_mm_cmplt_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), x.v), level.v), x.v) };
        }
        /** Each even lane copied to the odd lane above it, and each odd lane to the even below. */
        inline Doubles evens() const noexcept { return { _mm_unpacklo_pd (v, v) }; }
        inline Doubles odds() const noexcept { return { _mm_unpackhi_pd (v, v) }; }
        /** The even lanes replaced by x. */
        inline Doubles withEvens (double x) const noexcept { return { _mm_move_sd (v, _mm_set1_pd (x)) }; }
        inline Floats<2> toFloats() const noexcept;
        /** The larger and the smaller of each lane, as maxpd and minpd: b where either is NaN. */
        friend inline Doubles max (Doubles a, Doubles b) noexcept { return { _mm_max_pd (a.v, b.v) }; }
        friend inline Doubles min (Doubles a, Doubles b) noexcept { return { _mm_min_pd (a.v, b.v) }; }
        /** x where it is a number, else otherwise. */
        friend inline Doubles numberOr (Doubles x, Doubles otherwise) noexcept
        {
            const __m128d isNumber = _mm_cmpeq_pd (x.v, x.v);
            return { _mm_or_pd (_mm_and_pd (isNumber, x.v), _mm_andnot_pd (isNumber, otherwise.v)) };
        }
        /** yes where `where` holds, else no. */
        friend inline Doubles select (Mask<2> where, Doubles yes, Doubles no) noexcept
        {
            return { _mm_or_pd (_mm_and_pd (where.v, yes.v), _mm_andnot_pd (where.v, no.v)) };
        }
        /** The even lanes of a and b in turn (a0 b0 a2 b2 ...), and the odd ones (a1 b1 a3 b3 ...). */
        friend inline Doubles interleaveEvens (Doubles a, Doubles b) noexcept { return { _mm_unpacklo_pd (a.v, b.v) }; }
        friend inline Doubles interleaveOdds (Doubles a, Doubles b) noexcept { return { _mm_unpackhi_pd (a.v, b.v) }; }
    };

    template <> struct Floats<2>
    {
        __m128 v; // the low two of four
        static inline Floats splat (float x) noexcept { return { _mm_set1_ps (x) }; }
        static inline Floats of (float a, float b) noexcept { return { _mm_setr_ps (a, b, 0.0f, 0.0f) }; }
        // (Two floats through a double, copied so the floats are read and written as floats.)
        static inline Floats load (const float* p) noexcept
        {
            double both;
            std::memcpy (&both, p, sizeof both);
            return { _mm_castpd_ps (_mm_set_sd (both)) };
        }
        inline void store (float* p) const noexcept
        {
            const double both = _mm_cvtsd_f64 (_mm_castps_pd (v));
            std::memcpy (p, &both, sizeof both);
        }
        friend inline Floats operator+ (Floats a, Floats b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend inline Floats operator- (Floats a, Floats b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
        friend inline Floats operator* (Floats a, Floats b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
        friend inline Floats operator/ (Floats a, Floats b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
        /** x where it is finite, else otherwise. */
        friend inline Floats finiteOr (Floats x, Floats otherwise) noexcept
        {
            const __m128 finite = _mm_cmpord_ps (_mm_sub_ps (x.v, x.v), _mm_setzero_ps());
            return { _mm_or_ps (_mm_and_ps (finite, x.v), _mm_andnot_ps (finite, otherwise.v)) };
        }
        inline Doubles<2> toDoubles() const noexcept { return { _mm_cvtps_pd (v) }; }
        /** The larger and the smaller of each lane, as maxps and minps: b where either is NaN. */
        friend inline Floats max (Floats a, Floats b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
        friend inline Floats min (Floats a, Floats b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
    };

    inline Floats<2> Doubles<2>::toFloats() const noexcept { return { _mm_cvtpd_ps (v) }; }

    template <> struct Ints<2>
    {
        __m128i v; // the low two of four
        static inline Ints load (const int* p) noexcept { return { _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)) }; }
        inline Doubles<2> toDoubles() const noexcept { return { _mm_cvtepi32_pd (v) }; }
    };


    /*  N 64-bit unsigned integers (a double's bits, say) in one register: shifts are logical,
        sums wrap, as on std::uint64_t. */
    template <> struct Int64s<2>
    {
        __m128i v;
        static inline Int64s splat (std::uint64_t x) noexcept { return { _mm_set1_epi64x ((long long) x) }; }
        static inline Int64s load (const std::uint64_t* p) noexcept { return { _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)) }; }
        inline void store (std::uint64_t* p) const noexcept { _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), v); }
        /** Each lane's bits, as memcpy from a double gives them, and back. */
        static inline Int64s bitsOf (Doubles<2> x) noexcept { return { _mm_castpd_si128 (x.v) }; }
        inline Doubles<2> asDoubles() const noexcept { return { _mm_castsi128_pd (v) }; }
        friend inline Int64s operator+ (Int64s a, Int64s b) noexcept { return { _mm_add_epi64 (a.v, b.v) }; }
        friend inline Int64s operator& (Int64s a, Int64s b) noexcept { return { _mm_and_si128 (a.v, b.v) }; }
        /** Every lane shifted by 0..63 bits (a constant, where the kernels use them). */
        friend inline Int64s operator>> (Int64s a, int bits) noexcept { return { _mm_srli_epi64 (a.v, bits) }; }
        friend inline Int64s operator<< (Int64s a, int bits) noexcept { return { _mm_slli_epi64 (a.v, bits) }; }
        /** table[index[k]] in lane k, for indices 0..31. */
        friend inline Doubles<2> lookup (const double (&table)[32], Int64s index) noexcept
        {
            return { _mm_setr_pd (table[_mm_cvtsi128_si64 (index.v)], table[_mm_cvtsi128_si64 (_mm_unpackhi_epi64 (index.v, index.v))]) };
        }
    };
    //==========================================================================
    template <> struct Mask<4>
    {
        __m256d v;
        KOLVO_LANES_AVX friend inline Mask operator& (Mask a, Mask b) noexcept { return { _mm256_and_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Mask operator| (Mask a, Mask b) noexcept { return { _mm256_or_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX inline int bits() const noexcept { return _mm256_movemask_pd (v); }
    };

    template <> struct Doubles<4>
    {
        __m256d v;
        KOLVO_LANES_AVX static inline Doubles splat (double x) noexcept { return { _mm256_set1_pd (x) }; }
        KOLVO_LANES_AVX static inline Doubles load (const double* p) noexcept { return { _mm256_loadu_pd (p) }; }
        KOLVO_LANES_AVX static inline Doubles of (double a, double b, double c, double d) noexcept
        {
            return { _mm256_setr_pd (a, b, c, d) };
        }
        KOLVO_LANES_AVX static inline Doubles join (Doubles<2> low, Doubles<2> high) noexcept
        {
            return { _mm256_set_m128d (high.v, low.v) };
        }
        KOLVO_LANES_AVX inline Doubles<2> low() const noexcept { return { _mm256_castpd256_pd128 (v) }; }
        KOLVO_LANES_AVX inline Doubles<2> high() const noexcept { return { _mm256_extractf128_pd (v, 1) }; }
        KOLVO_LANES_AVX inline void store (double* p) const noexcept { _mm256_storeu_pd (p, v); }
        KOLVO_LANES_AVX inline void storeRows (double* to, int stride) const noexcept
        {
            low().storeRows (to, stride);
            high().storeRows (to + 2 * stride, stride);
        }
        KOLVO_LANES_AVX friend inline Doubles operator+ (Doubles a, Doubles b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Doubles operator- (Doubles a, Doubles b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Doubles operator* (Doubles a, Doubles b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Doubles operator/ (Doubles a, Doubles b) noexcept { return { _mm256_div_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Mask<4> operator>= (Doubles a, Doubles b) noexcept
        {
            return { _mm256_cmp_pd (a.v, b.v, _CMP_GE_OQ) };
        }
        KOLVO_LANES_AVX friend inline Mask<4> operator< (Doubles a, Doubles b) noexcept
        {
            return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OQ) };
        }
        KOLVO_LANES_AVX friend inline Mask<4> operator!= (Doubles a, Doubles b) noexcept
        {
            return { _mm256_cmp_pd (a.v, b.v, _CMP_NEQ_UQ) };
        }
        KOLVO_LANES_AVX friend inline Mask<4> beyond (Doubles a, Doubles b) noexcept
        {
            return { _mm256_cmp_pd (_mm256_andnot_pd (_mm256_set1_pd (-0.0), a.v), b.v, _CMP_NLE_UQ) };
        }
        KOLVO_LANES_AVX friend inline Doubles subtractWhere (Mask<4> where, Doubles a, Doubles amount) noexcept
        {
            return { _mm256_sub_pd (a.v, _mm256_and_pd (where.v, amount.v)) };
        }
        /** Each lane as std::floor takes it. */
        KOLVO_LANES_AVX friend inline Doubles floor (Doubles x) noexcept { return { _mm256_floor_pd (x.v) }; }
        KOLVO_LANES_AVX friend inline Doubles zeroBelow (Doubles x, Doubles level) noexcept
        {
            const __m256d small = _mm256_cmp_pd (_mm256_andnot_pd (_mm256_set1_pd (-0.0), x.v), level.v, _CMP_LT_OQ);
            return { _mm256_andnot_pd (small, x.v) };
        }
        KOLVO_LANES_AVX inline Doubles evens() const noexcept { return { _mm256_unpacklo_pd (v, v) }; }
        KOLVO_LANES_AVX inline Doubles odds() const noexcept { return { _mm256_unpackhi_pd (v, v) }; }
        KOLVO_LANES_AVX inline Doubles withEvens (double x) const noexcept
        {
            return { _mm256_blend_pd (v, _mm256_set1_pd (x), 0x5) };
        }
        // (blendvpd, one instruction for and, andnot and or: it takes each lane's sign, which
        // the compiler can test on four lanes only with AVX2, else lane by lane; every entry
        // that runs four lanes is built for AVX2.)
        KOLVO_LANES_AVX friend inline Doubles select (Mask<4> where, Doubles yes, Doubles no) noexcept
        {
            return { _mm256_blendv_pd (no.v, yes.v, where.v) };
        }
        KOLVO_LANES_AVX inline Floats<4> toFloats() const noexcept;
        /** Each lane as (int) takes it: towards zero. */
        KOLVO_LANES_AVX inline Ints<4> truncated() const noexcept;
        /** As maxpd and minpd: a > b ? a : b and a < b ? a : b, so b where either is NaN. */
        KOLVO_LANES_AVX friend inline Doubles max (Doubles a, Doubles b) noexcept { return { _mm256_max_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Doubles min (Doubles a, Doubles b) noexcept { return { _mm256_min_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Doubles numberOr (Doubles x, Doubles otherwise) noexcept
        {
            const __m256d isNumber = _mm256_cmp_pd (x.v, x.v, _CMP_EQ_OQ);
            return { _mm256_or_pd (_mm256_and_pd (isNumber, x.v), _mm256_andnot_pd (isNumber, otherwise.v)) };
        }
        /** The steps of a transpose: a0 b0 a2 b2 and a1 b1 a3 b3 (unpcklpd, unpckhpd), then
            a0 a1 b0 b1 and a2 a3 b2 b3 (vperm2f128). */
        KOLVO_LANES_AVX friend inline Doubles interleaveEvens (Doubles a, Doubles b) noexcept { return { _mm256_unpacklo_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Doubles interleaveOdds (Doubles a, Doubles b) noexcept { return { _mm256_unpackhi_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Doubles lowPairs (Doubles a, Doubles b) noexcept { return { _mm256_permute2f128_pd (a.v, b.v, 0x20) }; }
        KOLVO_LANES_AVX friend inline Doubles highPairs (Doubles a, Doubles b) noexcept { return { _mm256_permute2f128_pd (a.v, b.v, 0x31) }; }
    };

    template <> struct Floats<4>
    {
        __m128 v;
        static inline Floats splat (float x) noexcept { return { _mm_set1_ps (x) }; }
        static inline Floats of (float a, float b, float c, float d) noexcept { return { _mm_setr_ps (a, b, c, d) }; }
        static inline Floats load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
        inline void store (float* p) const noexcept { _mm_storeu_ps (p, v); }
        friend inline Floats operator* (Floats a, Floats b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }
        KOLVO_LANES_AVX inline Doubles<4> toDoubles() const noexcept { return { _mm256_cvtps_pd (v) }; }
        /** Two lanes each from low and high, in that order. */
        static inline Floats join (Floats<2> low, Floats<2> high) noexcept { return { _mm_movelh_ps (low.v, high.v) }; }
        /** The larger and the smaller of each lane, as maxps and minps: b where either is NaN. */
        friend inline Floats max (Floats a, Floats b) noexcept { return { _mm_max_ps (a.v, b.v) }; }
        friend inline Floats min (Floats a, Floats b) noexcept { return { _mm_min_ps (a.v, b.v) }; }
        /** x where `of` is a number, else 0. */
        friend inline Floats whereNumber (Floats of, Floats x) noexcept { return { _mm_and_ps (x.v, _mm_cmpord_ps (of.v, of.v)) }; }
        friend inline Floats operator+ (Floats a, Floats b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend inline Floats operator- (Floats a, Floats b) noexcept { return { _mm_sub_ps (a.v, b.v) }; }
        friend inline Floats operator/ (Floats a, Floats b) noexcept { return { _mm_div_ps (a.v, b.v) }; }
        friend inline Floats finiteOr (Floats x, Floats otherwise) noexcept
        {
            const __m128 finite = _mm_cmpord_ps (_mm_sub_ps (x.v, x.v), _mm_setzero_ps());
            return { _mm_or_ps (_mm_and_ps (finite, x.v), _mm_andnot_ps (finite, otherwise.v)) };
        }
        /** Rows to columns: lane k of row j becomes lane j of row k. */
        static inline void transpose (Floats& a, Floats& b, Floats& c, Floats& d) noexcept { _MM_TRANSPOSE4_PS (a.v, b.v, c.v, d.v); }
        /** yes where a < b, else no. */
        friend inline Floats whereLess (Floats a, Floats b, Floats yes, Floats no) noexcept
        {
            const __m128 less = _mm_cmplt_ps (a.v, b.v);
            return { _mm_or_ps (_mm_and_ps (less, yes.v), _mm_andnot_ps (less, no.v)) };
        }
        /** The first two lanes and the last two. */
        inline Floats<2> low() const noexcept { return { v }; }
        inline Floats<2> high() const noexcept { return { _mm_movehl_ps (v, v) }; }
        /** Every lane with its sign flipped. */
        inline Floats operator-() const noexcept { return { _mm_xor_ps (v, _mm_set1_ps (-0.0f)) }; }
        /** Four registers as a 4 x 4 matrix, rows into columns: lane k of register j goes to
            lane j of register k. */
        static inline void transpose (Floats (&r)[4]) noexcept { _MM_TRANSPOSE4_PS (r[0].v, r[1].v, r[2].v, r[3].v); }
    };

    KOLVO_LANES_AVX inline Floats<4> Doubles<4>::toFloats() const noexcept { return { _mm256_cvtpd_ps (v) }; }

    template <> struct Ints<4>
    {
        __m128i v;
        static inline Ints splat (int x) noexcept { return { _mm_set1_epi32 (x) }; }
        static inline Ints load (const int* p) noexcept { return { _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)) }; }
        inline void store (int* p) const noexcept { _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), v); }
        KOLVO_LANES_AVX inline Doubles<4> toDoubles() const noexcept { return { _mm256_cvtepi32_pd (v) }; }
        friend inline Ints operator+ (Ints a, Ints b) noexcept { return { _mm_add_epi32 (a.v, b.v) }; }
        friend inline Ints operator- (Ints a, Ints b) noexcept { return { _mm_sub_epi32 (a.v, b.v) }; }
        friend inline Ints operator& (Ints a, Ints b) noexcept { return { _mm_and_si128 (a.v, b.v) }; }
        /** Every bit set in the lanes where a > b, none in the others. */
        friend inline Ints operator> (Ints a, Ints b) noexcept { return { _mm_cmpgt_epi32 (a.v, b.v) }; }
    };

    KOLVO_LANES_AVX inline Ints<4> Doubles<4>::truncated() const noexcept { return { _mm256_cvttpd_epi32 (v) }; }

    template <> struct Int64s<4>
    {
        __m256i v;
        KOLVO_LANES_AVX static inline Int64s splat (std::uint64_t x) noexcept { return { _mm256_set1_epi64x ((long long) x) }; }
        KOLVO_LANES_AVX static inline Int64s load (const std::uint64_t* p) noexcept { return { _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)) }; }
        KOLVO_LANES_AVX inline void store (std::uint64_t* p) const noexcept { _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), v); }
        KOLVO_LANES_AVX static inline Int64s bitsOf (Doubles<4> x) noexcept { return { _mm256_castpd_si256 (x.v) }; }
        KOLVO_LANES_AVX inline Doubles<4> asDoubles() const noexcept { return { _mm256_castsi256_pd (v) }; }
        KOLVO_LANES_AVX2 friend inline Int64s operator+ (Int64s a, Int64s b) noexcept { return { _mm256_add_epi64 (a.v, b.v) }; }
        KOLVO_LANES_AVX2 friend inline Int64s operator& (Int64s a, Int64s b) noexcept { return { _mm256_and_si256 (a.v, b.v) }; }
        KOLVO_LANES_AVX2 friend inline Int64s operator>> (Int64s a, int bits) noexcept { return { _mm256_srli_epi64 (a.v, bits) }; }
        KOLVO_LANES_AVX2 friend inline Int64s operator<< (Int64s a, int bits) noexcept { return { _mm256_slli_epi64 (a.v, bits) }; }
        /** Four loads, each lane's index taken out of the register (as Pairs<4>, rather than
            a gather). */
        KOLVO_LANES_AVX2 friend inline Doubles<4> lookup (const double (&table)[32], Int64s index) noexcept
        {
            const __m128i low = _mm256_castsi256_si128 (index.v), high = _mm256_extracti128_si256 (index.v, 1);
            return { _mm256_setr_pd (table[_mm_cvtsi128_si64 (low)], table[_mm_extract_epi64 (low, 1)],
                                     table[_mm_cvtsi128_si64 (high)], table[_mm_extract_epi64 (high, 1)]) };
        }
    };

    /*  A table's sample at each lane's index and the one after it, in one 64-bit load per lane:
        N loads rather than a gather instruction, which took about four times as long on the
        machine it was measured on (an AMD Zen 5). The four pairs stay in two halves, lanes 0
        and 2 in one, 1 and 3 in the other: each half widens to doubles (a0 b0 a2 b2 and
        a1 b1 a3 b3), and one in-lane unpack of the two gives the firsts in lane order, another
        the seconds, with no permute across the halves (and no register of 256 bits to build
        from the loads first). */
    template <> struct Pairs<4>
    {
        __m128i evens, odds;
        /** The pairs at base + index[k] for lane k, or at tables[k] + index[k]. The indices
            are never negative: taken as unsigned, they need no widening to address. */
        KOLVO_LANES_AVX static inline Pairs load (const float* base, Ints<4> index) noexcept
        {
            alignas (16) int k[4];
            index.store (k);
            return { _mm_set_epi64x (pairAt (base + (unsigned) k[2]), pairAt (base + (unsigned) k[0])),
                     _mm_set_epi64x (pairAt (base + (unsigned) k[3]), pairAt (base + (unsigned) k[1])) };
        }
        KOLVO_LANES_AVX static inline Pairs load (const float* const* tables, Ints<4> index) noexcept
        {
            alignas (16) int k[4];
            index.store (k);
            return { _mm_set_epi64x (pairAt (tables[2] + (unsigned) k[2]), pairAt (tables[0] + (unsigned) k[0])),
                     _mm_set_epi64x (pairAt (tables[3] + (unsigned) k[3]), pairAt (tables[1] + (unsigned) k[1])) };
        }
        /** The first float of every pair, and the second, each as a double (exactly). */
        KOLVO_LANES_AVX inline Doubles<4> firsts() const noexcept
        {
            return { _mm256_unpacklo_pd (_mm256_cvtps_pd (_mm_castsi128_ps (evens)), _mm256_cvtps_pd (_mm_castsi128_ps (odds))) };
        }
        KOLVO_LANES_AVX inline Doubles<4> seconds() const noexcept
        {
            return { _mm256_unpackhi_pd (_mm256_cvtps_pd (_mm_castsi128_ps (evens)), _mm256_cvtps_pd (_mm_castsi128_ps (odds))) };
        }
    };

    //==========================================================================
    template <> struct Mask<8>
    {
        __mmask8 v;
        friend inline Mask operator& (Mask a, Mask b) noexcept { return { (__mmask8) (a.v & b.v) }; }
        friend inline Mask operator| (Mask a, Mask b) noexcept { return { (__mmask8) (a.v | b.v) }; }
        inline int bits() const noexcept { return (int) v; }
    };

    // (Shuffles of the compiler's own vectors, and conversions with a mask of every lane, rather
    // than the intrinsics that take an unused pass-through operand, which the compiler reports
    // as read uninitialised; a widening conversion of the compiler's own vectors comes out as
    // two halves.)
    template <> struct Doubles<8>
    {
        __m512d v;
        KOLVO_LANES_AVX512 static inline Doubles splat (double x) noexcept { return { _mm512_set1_pd (x) }; }
        KOLVO_LANES_AVX512 static inline Doubles load (const double* p) noexcept { return { _mm512_loadu_pd (p) }; }
        KOLVO_LANES_AVX512 static inline Doubles join (Doubles<4> low, Doubles<4> high) noexcept
        {
            return { (__m512d) __builtin_shufflevector (low.v, high.v, 0, 1, 2, 3, 4, 5, 6, 7) };
        }
        KOLVO_LANES_AVX512 inline Doubles<4> low() const noexcept { return { (__m256d) __builtin_shufflevector (v, v, 0, 1, 2, 3) }; }
        KOLVO_LANES_AVX512 inline Doubles<4> high() const noexcept { return { _mm512_maskz_extractf64x4_pd ((__mmask8) 0xff, v, 1) }; }
        KOLVO_LANES_AVX512 inline void store (double* p) const noexcept { _mm512_storeu_pd (p, v); }
        KOLVO_LANES_AVX512 inline void storeRows (double* to, int stride) const noexcept
        {
            low().storeRows (to, stride);
            high().storeRows (to + 4 * stride, stride);
        }
        KOLVO_LANES_AVX512 friend inline Doubles operator+ (Doubles a, Doubles b) noexcept { return { _mm512_add_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX512 friend inline Doubles operator- (Doubles a, Doubles b) noexcept { return { _mm512_sub_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX512 friend inline Doubles operator* (Doubles a, Doubles b) noexcept { return { _mm512_mul_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX512 friend inline Doubles operator/ (Doubles a, Doubles b) noexcept { return { _mm512_div_pd (a.v, b.v) }; }
        KOLVO_LANES_AVX512 friend inline Mask<8> operator>= (Doubles a, Doubles b) noexcept
        {
            return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_GE_OQ) };
        }
        KOLVO_LANES_AVX512 friend inline Mask<8> operator< (Doubles a, Doubles b) noexcept
        {
            return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_LT_OQ) };
        }
        KOLVO_LANES_AVX512 friend inline Mask<8> operator!= (Doubles a, Doubles b) noexcept
        {
            return { _mm512_cmp_pd_mask (a.v, b.v, _CMP_NEQ_UQ) };
        }
        KOLVO_LANES_AVX512 friend inline Mask<8> beyond (Doubles a, Doubles b) noexcept
        {
            return { _mm512_cmp_pd_mask (_mm512_abs_pd (a.v), b.v, _CMP_NLE_UQ) };
        }
        KOLVO_LANES_AVX512 friend inline Doubles select (Mask<8> where, Doubles yes, Doubles no) noexcept
        {
            return { _mm512_mask_blend_pd (where.v, no.v, yes.v) };
        }
        KOLVO_LANES_AVX512 friend inline Doubles subtractWhere (Mask<8> where, Doubles a, Doubles amount) noexcept
        {
            return { _mm512_mask_sub_pd (a.v, where.v, a.v, amount.v) };
        }
        /** Each lane as std::floor takes it. */
        KOLVO_LANES_AVX512 friend inline Doubles floor (Doubles x) noexcept
        {
            return { _mm512_roundscale_pd (x.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC) };
        }
        KOLVO_LANES_AVX512 friend inline Doubles zeroBelow (Doubles x, Doubles level) noexcept
        {
            const __mmask8 kept = (__mmask8) ~_mm512_cmp_pd_mask (_mm512_abs_pd (x.v), level.v, _CMP_LT_OQ);
            return { _mm512_maskz_mov_pd (kept, x.v) };
        }
        KOLVO_LANES_AVX512 inline Doubles evens() const noexcept { return { _mm512_unpacklo_pd (v, v) }; }
        KOLVO_LANES_AVX512 inline Doubles odds() const noexcept { return { _mm512_unpackhi_pd (v, v) }; }
        KOLVO_LANES_AVX512 inline Doubles withEvens (double x) const noexcept
        {
            return { _mm512_mask_blend_pd (0x55, v, _mm512_set1_pd (x)) };
        }
        KOLVO_LANES_AVX512 inline Floats<8> toFloats() const noexcept;
        KOLVO_LANES_AVX512 inline Ints<8> truncated() const noexcept;
        KOLVO_LANES_AVX512 friend inline Doubles max (Doubles a, Doubles b) noexcept { return { _mm512_maskz_max_pd ((__mmask8) 0xff, a.v, b.v) }; }
        KOLVO_LANES_AVX512 friend inline Doubles min (Doubles a, Doubles b) noexcept { return { _mm512_maskz_min_pd ((__mmask8) 0xff, a.v, b.v) }; }
        /** Doubles<4>'s transposing steps in each half of four lanes. */
        KOLVO_LANES_AVX512 friend inline Doubles interleaveEvens (Doubles a, Doubles b) noexcept
        {
            return { _mm512_maskz_unpacklo_pd ((__mmask8) 0xff, a.v, b.v) };
        }
        KOLVO_LANES_AVX512 friend inline Doubles interleaveOdds (Doubles a, Doubles b) noexcept
        {
            return { _mm512_maskz_unpackhi_pd ((__mmask8) 0xff, a.v, b.v) };
        }
        KOLVO_LANES_AVX512 friend inline Doubles lowPairs (Doubles a, Doubles b) noexcept
        {
            return { _mm512_permutex2var_pd (a.v, _mm512_setr_epi64 (0, 1, 8, 9, 4, 5, 12, 13), b.v) };
        }
        KOLVO_LANES_AVX512 friend inline Doubles highPairs (Doubles a, Doubles b) noexcept
        {
            return { _mm512_permutex2var_pd (a.v, _mm512_setr_epi64 (2, 3, 10, 11, 6, 7, 14, 15), b.v) };
        }
    };

    template <> struct Floats<8>
    {
        __m256 v;
        KOLVO_LANES_AVX static inline Floats splat (float x) noexcept { return { _mm256_set1_ps (x) }; }
        KOLVO_LANES_AVX static inline Floats join (Floats<4> low, Floats<4> high) noexcept
        {
            return { _mm256_set_m128 (high.v, low.v) };
        }
        KOLVO_LANES_AVX static inline Floats load (const float* p) noexcept { return { _mm256_loadu_ps (p) }; }
        KOLVO_LANES_AVX inline void store (float* p) const noexcept { _mm256_storeu_ps (p, v); }
        KOLVO_LANES_AVX inline Floats<4> low() const noexcept { return { _mm256_castps256_ps128 (v) }; }
        KOLVO_LANES_AVX inline Floats<4> high() const noexcept { return { _mm256_extractf128_ps (v, 1) }; }
        KOLVO_LANES_AVX friend inline Floats operator* (Floats a, Floats b) noexcept { return { _mm256_mul_ps (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Floats operator- (Floats a, Floats b) noexcept { return { _mm256_sub_ps (a.v, b.v) }; }
        KOLVO_LANES_AVX inline Floats operator-() const noexcept { return { _mm256_xor_ps (v, _mm256_set1_ps (-0.0f)) }; }
        KOLVO_LANES_AVX512 inline Doubles<8> toDoubles() const noexcept { return { _mm512_maskz_cvtps_pd ((__mmask8) 0xff, v) }; }
        KOLVO_LANES_AVX friend inline Floats operator+ (Floats a, Floats b) noexcept { return { _mm256_add_ps (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Floats operator/ (Floats a, Floats b) noexcept { return { _mm256_div_ps (a.v, b.v) }; }
        KOLVO_LANES_AVX friend inline Floats finiteOr (Floats x, Floats otherwise) noexcept
        {
            const __m256 finite = _mm256_cmp_ps (_mm256_sub_ps (x.v, x.v), _mm256_setzero_ps(), _CMP_ORD_Q);
            return { _mm256_or_ps (_mm256_and_ps (finite, x.v), _mm256_andnot_ps (finite, otherwise.v)) };
        }
        /** Eight registers as an 8 x 8 matrix, rows into columns. */
        KOLVO_LANES_AVX static inline void transpose (Floats (&r)[8]) noexcept
        {
            const __m256 t0 = _mm256_unpacklo_ps (r[0].v, r[1].v), t1 = _mm256_unpackhi_ps (r[0].v, r[1].v);
            const __m256 t2 = _mm256_unpacklo_ps (r[2].v, r[3].v), t3 = _mm256_unpackhi_ps (r[2].v, r[3].v);
            const __m256 t4 = _mm256_unpacklo_ps (r[4].v, r[5].v), t5 = _mm256_unpackhi_ps (r[4].v, r[5].v);
            const __m256 t6 = _mm256_unpacklo_ps (r[6].v, r[7].v), t7 = _mm256_unpackhi_ps (r[6].v, r[7].v);
            const __m256 s0 = _mm256_shuffle_ps (t0, t2, 0x44), s1 = _mm256_shuffle_ps (t0, t2, 0xee);
            const __m256 s2 = _mm256_shuffle_ps (t1, t3, 0x44), s3 = _mm256_shuffle_ps (t1, t3, 0xee);
            const __m256 s4 = _mm256_shuffle_ps (t4, t6, 0x44), s5 = _mm256_shuffle_ps (t4, t6, 0xee);
            const __m256 s6 = _mm256_shuffle_ps (t5, t7, 0x44), s7 = _mm256_shuffle_ps (t5, t7, 0xee);
            r[0].v = _mm256_permute2f128_ps (s0, s4, 0x20);
            r[1].v = _mm256_permute2f128_ps (s1, s5, 0x20);
            r[2].v = _mm256_permute2f128_ps (s2, s6, 0x20);
            r[3].v = _mm256_permute2f128_ps (s3, s7, 0x20);
            r[4].v = _mm256_permute2f128_ps (s0, s4, 0x31);
            r[5].v = _mm256_permute2f128_ps (s1, s5, 0x31);
            r[6].v = _mm256_permute2f128_ps (s2, s6, 0x31);
            r[7].v = _mm256_permute2f128_ps (s3, s7, 0x31);
        }
    };

    KOLVO_LANES_AVX512 inline Floats<8> Doubles<8>::toFloats() const noexcept
    {
        return { (__m256) __builtin_convertvector ((__v8df) v, __v8sf) };
    }

    template <> struct Ints<8>
    {
        __m256i v;
        KOLVO_LANES_AVX static inline Ints join (Ints<4> low, Ints<4> high) noexcept { return { _mm256_set_m128i (high.v, low.v) }; }
        KOLVO_LANES_AVX512 inline Doubles<8> toDoubles() const noexcept { return { _mm512_maskz_cvtepi32_pd ((__mmask8) 0xff, v) }; }
        KOLVO_LANES_AVX static inline Ints splat (int x) noexcept { return { _mm256_set1_epi32 (x) }; }
        KOLVO_LANES_AVX static inline Ints load (const int* p) noexcept { return { _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (p)) }; }
        KOLVO_LANES_AVX inline void store (int* p) const noexcept { _mm256_storeu_si256 (reinterpret_cast<__m256i*> (p), v); }
        KOLVO_LANES_AVX2 friend inline Ints operator+ (Ints a, Ints b) noexcept { return { _mm256_add_epi32 (a.v, b.v) }; }
        KOLVO_LANES_AVX2 friend inline Ints operator- (Ints a, Ints b) noexcept { return { _mm256_sub_epi32 (a.v, b.v) }; }
        KOLVO_LANES_AVX2 friend inline Ints operator& (Ints a, Ints b) noexcept { return { _mm256_and_si256 (a.v, b.v) }; }
        KOLVO_LANES_AVX2 friend inline Ints operator> (Ints a, Ints b) noexcept { return { _mm256_cmpgt_epi32 (a.v, b.v) }; }
    };

    KOLVO_LANES_AVX512 inline Ints<8> Doubles<8>::truncated() const noexcept { return { _mm512_maskz_cvttpd_epi32 ((__mmask8) 0xff, v) }; }

    template <> struct Int64s<8>
    {
        __m512i v;
        KOLVO_LANES_AVX512 static inline Int64s splat (std::uint64_t x) noexcept { return { _mm512_set1_epi64 ((long long) x) }; }
        KOLVO_LANES_AVX512 static inline Int64s load (const std::uint64_t* p) noexcept { return { _mm512_loadu_si512 (p) }; }
        KOLVO_LANES_AVX512 inline void store (std::uint64_t* p) const noexcept { _mm512_storeu_si512 (p, v); }
        KOLVO_LANES_AVX512 static inline Int64s bitsOf (Doubles<8> x) noexcept { return { _mm512_castpd_si512 (x.v) }; }
        KOLVO_LANES_AVX512 inline Doubles<8> asDoubles() const noexcept { return { _mm512_castsi512_pd (v) }; }
        KOLVO_LANES_AVX512 friend inline Int64s operator+ (Int64s a, Int64s b) noexcept { return { _mm512_add_epi64 (a.v, b.v) }; }
        KOLVO_LANES_AVX512 friend inline Int64s operator& (Int64s a, Int64s b) noexcept { return { _mm512_and_si512 (a.v, b.v) }; }
        KOLVO_LANES_AVX512 friend inline Int64s operator>> (Int64s a, int bits) noexcept { return { _mm512_maskz_srli_epi64 ((__mmask8) 0xff, a.v, (unsigned) bits) }; }
        KOLVO_LANES_AVX512 friend inline Int64s operator<< (Int64s a, int bits) noexcept { return { _mm512_maskz_slli_epi64 ((__mmask8) 0xff, a.v, (unsigned) bits) }; }
        /** The table held in four registers: two two-register permutes by the low four bits,
            and a choice between them by the fifth. */
        KOLVO_LANES_AVX512 friend inline Doubles<8> lookup (const double (&table)[32], Int64s index) noexcept
        {
            const __m512d low = _mm512_permutex2var_pd (_mm512_loadu_pd (table), index.v, _mm512_loadu_pd (table + 8));
            const __m512d high = _mm512_permutex2var_pd (_mm512_loadu_pd (table + 16), index.v, _mm512_loadu_pd (table + 24));
            return { _mm512_mask_blend_pd (_mm512_test_epi64_mask (index.v, _mm512_set1_epi64 (16)), low, high) };
        }
    };

    template <> struct Pairs<8>
    {
        __m512i v;
        KOLVO_LANES_AVX512 static inline Pairs load (const float* base, Ints<8> index) noexcept
        {
            alignas (32) int k[8];
            index.store (k);
            return { _mm512_setr_epi64 (pairAt (base + (unsigned) k[0]), pairAt (base + (unsigned) k[1]),
                                        pairAt (base + (unsigned) k[2]), pairAt (base + (unsigned) k[3]),
                                        pairAt (base + (unsigned) k[4]), pairAt (base + (unsigned) k[5]),
                                        pairAt (base + (unsigned) k[6]), pairAt (base + (unsigned) k[7])) };
        }
        KOLVO_LANES_AVX512 static inline Pairs load (const float* const* tables, Ints<8> index) noexcept
        {
            alignas (32) int k[8];
            index.store (k);
            return { _mm512_setr_epi64 (pairAt (tables[0] + (unsigned) k[0]), pairAt (tables[1] + (unsigned) k[1]),
                                        pairAt (tables[2] + (unsigned) k[2]), pairAt (tables[3] + (unsigned) k[3]),
                                        pairAt (tables[4] + (unsigned) k[4]), pairAt (tables[5] + (unsigned) k[5]),
                                        pairAt (tables[6] + (unsigned) k[6]), pairAt (tables[7] + (unsigned) k[7])) };
        }
        KOLVO_LANES_AVX512 inline Doubles<8> firsts() const noexcept
        {
            return Floats<8> { _mm256_castsi256_ps (_mm512_maskz_cvtepi64_epi32 ((__mmask8) 0xff, v)) }.toDoubles();
        }
        KOLVO_LANES_AVX512 inline Doubles<8> seconds() const noexcept
        {
            return Floats<8> { _mm256_castsi256_ps (_mm512_maskz_cvtepi64_epi32 ((__mmask8) 0xff, _mm512_srli_epi64 (v, 32))) }.toDoubles();
        }
    };

    //==========================================================================
    // A plain number on either side of an operation stands for itself in every lane, so a
    // step can be written once for doubles and for lanes of them.
    template <int N> KOLVO_LANE_INLINE Doubles<N> operator+ (Doubles<N> a, double b) noexcept { return a + Doubles<N>::splat (b); }
    template <int N> KOLVO_LANE_INLINE Doubles<N> operator- (Doubles<N> a, double b) noexcept { return a - Doubles<N>::splat (b); }
    template <int N> KOLVO_LANE_INLINE Doubles<N> operator* (Doubles<N> a, double b) noexcept { return a * Doubles<N>::splat (b); }
    template <int N> KOLVO_LANE_INLINE Doubles<N> operator* (double a, Doubles<N> b) noexcept { return Doubles<N>::splat (a) * b; }
    template <int N> KOLVO_LANE_INLINE Doubles<N> operator- (double a, Doubles<N> b) noexcept { return Doubles<N>::splat (a) - b; }
    template <int N> KOLVO_LANE_INLINE Doubles<N> operator/ (double a, Doubles<N> b) noexcept { return Doubles<N>::splat (a) / b; }
    template <int N> KOLVO_LANE_INLINE Mask<N> operator< (Doubles<N> a, double b) noexcept { return a < Doubles<N>::splat (b); }
    template <int N> KOLVO_LANE_INLINE Mask<N> operator< (double a, Doubles<N> b) noexcept { return Doubles<N>::splat (a) < b; }
    template <int N> KOLVO_LANE_INLINE Doubles<N> select (Mask<N> where, double yes, Doubles<N> no) noexcept
    {
        return select (where, Doubles<N>::splat (yes), no);
    }
    // The same for 64-bit integer lanes, so a step on a double's bits reads as it does on a
    // std::uint64_t.
    template <int N> KOLVO_LANE_INLINE Int64s<N> operator+ (Int64s<N> a, std::uint64_t b) noexcept { return a + Int64s<N>::splat (b); }
    template <int N> KOLVO_LANE_INLINE Int64s<N> operator& (Int64s<N> a, std::uint64_t b) noexcept { return a & Int64s<N>::splat (b); }
}
#endif

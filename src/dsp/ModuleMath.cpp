// The four- and eight-lane instances are always inlined into AVX2 and AVX-512 code: the note
// on passing such vectors without those features concerns calls that are never made.
#if defined(__clang__)
    #pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
    #pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "dsp/ModuleMath.h"
#include "dsp/VectorPaths.h"
#include "dsp/VectorWidth.h"

#include <cstring>

namespace modmath
{
namespace
{
#if KOLVO_VECTOR_PATHS && defined(__GNUC__)
    #define KOLVO_POWER_VECTORS 1

    /** exp2Steps[bits & 31] in every lane: lane by lane, or (GCC) in eight lanes from the
        table held in four registers, by two two-register permutes and a choice between them. */
    template <typename Doubles, typename Bits, int lanes>
    inline __attribute__ ((always_inline)) Doubles stepsOf (Bits bits) noexcept
    {
        Doubles steps;
 #if ! defined(__clang__)
        if constexpr (lanes == 8)
        {
            Doubles quarter[4];
            std::memcpy (quarter, detail::exp2Steps, sizeof quarter);
            const Bits within = bits & 15;
            const Doubles low = __builtin_shuffle (quarter[0], quarter[1], within);
            const Doubles high = __builtin_shuffle (quarter[2], quarter[3], within);
            steps = (bits & 16) != 0 ? high : low;
        }
        else
 #endif
        {
            double each[(std::size_t) lanes];
            for (int k = 0; k < lanes; ++k)
                each[k] = detail::exp2Steps[bits[k] & 31];
            std::memcpy (&steps, each, sizeof steps);
        }
        return steps;
    }

    /** FloatPower's exp2ToFloat on `lanes` exponents at once: the same operations on each lane. */
    template <typename Floats, typename Doubles, typename Bits, int lanes>
    inline __attribute__ ((always_inline)) void powerLanes (const float* x, float* out, int n, double log2Base, int& done) noexcept
    {
        int i = done; // (a local: the caller's counter would go through memory every step)
        for (; i + lanes <= n; i += lanes)
        {
            Floats exponents;
            std::memcpy (&exponents, x + i, sizeof exponents);
            const Doubles t = detail::exponentInRange (__builtin_convertvector (exponents, Doubles) * log2Base);
            const Doubles shifted = t * 32.0 + detail::roundingShift;
            const Doubles m = shifted - detail::roundingShift;
            const Bits bits = (Bits) shifted;
            const Doubles scale = (Doubles) (((bits >> 5) + 1023) << 52);
            const Doubles steps = stepsOf<Doubles, Bits, lanes> (bits);
            const Floats y = __builtin_convertvector (detail::exp2Fraction (t - m * 0.03125) * steps * scale, Floats);
            std::memcpy (out + i, &y, sizeof y);
        }
        done = i;
    }

    typedef float Float2 __attribute__ ((vector_size (8)));
    typedef double Double2 __attribute__ ((vector_size (16)));
    typedef std::uint64_t Bits2 __attribute__ ((vector_size (16)));

 #if defined(__x86_64__)
    typedef float Float4 __attribute__ ((vector_size (16)));
    typedef double Double4 __attribute__ ((vector_size (32)));
    typedef std::uint64_t Bits4 __attribute__ ((vector_size (32)));

    __attribute__ ((target ("avx2"))) void powerFours (const float* x, float* out, int n, double log2Base, int& i) noexcept
    {
        powerLanes<Float4, Double4, Bits4, 4> (x, out, n, log2Base, i);
    }

    const bool processorHasAvx2 = vectorwidth::processor().avx2;

    typedef float Float8 __attribute__ ((vector_size (32)));
    typedef double Double8 __attribute__ ((vector_size (64)));
    typedef std::uint64_t Bits8 __attribute__ ((vector_size (64)));

    __attribute__ ((target ("avx512f"))) void powerEights (const float* x, float* out, int n, double log2Base, int& i) noexcept
    {
        powerLanes<Float8, Double8, Bits8, 8> (x, out, n, log2Base, i);
    }

    const bool processorHasAvx512 = vectorwidth::processor().avx512f;
 #endif
#else
    #define KOLVO_POWER_VECTORS 0
#endif
}

void FloatPower::block (const float* x, float* out, int n) noexcept
{
    if (n <= 0)
        return;
    int same = 1;
    while (same < n && x[same] == x[0])
        ++same;
    if (same == n)
    {
        const float y = (*this) (x[0]);
        for (int i = 0; i < n; ++i)
            out[i] = y;
        return;
    }

    int i = 0;
#if KOLVO_POWER_VECTORS
 #if defined(__x86_64__)
    if (processorHasAvx512 && vectorwidth::allows (vectorwidth::Width::eight))
        powerEights (x, out, n, log2Base, i);
    if (processorHasAvx2 && vectorwidth::allows (vectorwidth::Width::four))
        powerFours (x, out, n, log2Base, i);
 #endif
    powerLanes<Float2, Double2, Bits2, 2> (x, out, n, log2Base, i);
#endif
    for (; i < n; ++i)
        out[i] = detail::exp2ToFloat ((double) x[i] * log2Base);
    lastX = x[n - 1];
    lastY = out[n - 1];
}
}

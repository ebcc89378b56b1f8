#include "dsp/ModuleMath.h"
#include "dsp/Lanes.h"
#include "dsp/VectorWidth.h"

namespace modmath
{
namespace
{
#if KOLVO_LANES
    /** exponentInRange on every lane: min (1000, t) is t > 1000 ? 1000 : t, and max (-1000, .)
        then the lower limit, a NaN passing through both as it does there. */
    template <int N>
    KOLVO_LANE_INLINE lanes::Doubles<N> exponentsInRange (lanes::Doubles<N> t) noexcept
    {
        using D = lanes::Doubles<N>;
        return max (D::splat (-1000.0), min (D::splat (1000.0), t));
    }

    /** FloatPower's exp2ToFloat on N exponents at once: the same operations on each lane. */
    template <int N>
    KOLVO_LANE_INLINE void powerLanes (const float* x, float* out, int n, double log2Base, int& done) noexcept
    {
        using Bits = lanes::Int64s<N>;
        int i = done; // (a local: the caller's counter would go through memory every step)
        for (; i + N <= n; i += N)
        {
            const lanes::Doubles<N> t = exponentsInRange (lanes::Floats<N>::load (x + i).toDoubles() * log2Base);
            const lanes::Doubles<N> shifted = t * 32.0 + detail::roundingShift;
            const lanes::Doubles<N> m = shifted - detail::roundingShift;
            const Bits bits = Bits::bitsOf (shifted);
            const lanes::Doubles<N> scale = detail::wholePowerBits (bits).asDoubles();
            const lanes::Doubles<N> steps = lookup (detail::exp2Steps, bits & 31);
            (detail::exp2Fraction (t - m * 0.03125) * steps * scale).toFloats().store (out + i);
        }
        done = i;
    }

    KOLVO_LANES_TWO void powerTwos (const float* x, float* out, int n, double log2Base, int& i) noexcept
    {
        powerLanes<2> (x, out, n, log2Base, i);
    }

    KOLVO_LANES_FOUR void powerFours (const float* x, float* out, int n, double log2Base, int& i) noexcept
    {
        powerLanes<4> (x, out, n, log2Base, i);
    }

    KOLVO_LANES_EIGHT void powerEights (const float* x, float* out, int n, double log2Base, int& i) noexcept
    {
        powerLanes<8> (x, out, n, log2Base, i);
    }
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
#if KOLVO_LANES
    // The widest lanes allowed first, the rest in narrower ones, the last few one by one.
    using vectorwidth::Width;
    if (vectorwidth::allows (Width::eight))
        powerEights (x, out, n, log2Base, i);
    if (vectorwidth::allows (Width::four))
        powerFours (x, out, n, log2Base, i);
    if (vectorwidth::allows (Width::two))
        powerTwos (x, out, n, log2Base, i);
#endif
    for (; i < n; ++i)
        out[i] = detail::exp2ToFloat ((double) x[i] * log2Base);
    lastX = x[n - 1];
    lastY = out[n - 1];
}
}

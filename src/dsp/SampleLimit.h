#pragma once

#include "dsp/Lanes.h"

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
#if KOLVO_LANES
        // Four at a time (the compiler keeps limitOutput's comparisons as branches): max
        // (y, -limit) turns a NaN into -limit, min (., limit) then treats every lane as the
        // comparisons do, and a NaN gets its 0 at the end.
        using Two = lanes::Doubles<2>;
        using Four = lanes::Floats<4>;
        const Two g = Two::splat (gain);
        const Four lo = Four::splat (-kOutputLimit), hi = Four::splat (kOutputLimit);
        for (; i + 4 <= n; i += 4)
        {
            const Four y = Four::join ((g * Two::load (samples + i)).toFloats(), (g * Two::load (samples + i + 2)).toFloats());
            whereNumber (y, min (max (y, lo), hi)).store (out + i);
        }
#endif
        for (; i < n; ++i)
            out[i] = limitOutput ((float) (gain * samples[i]));
    }
}

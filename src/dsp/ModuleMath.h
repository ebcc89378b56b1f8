#pragma once

#include "engine/Ports.h"

#include <cmath>

/** Small numeric guards shared by the per-voice oscillator and filter modules. */
namespace modmath
{
    /** Clamps to lo..hi; NaN gives lo, so nothing non-finite passes. */
    template <typename T>
    inline T clampOrLow (T x, T lo, T hi) noexcept
    {
        return x >= lo ? (x <= hi ? x : hi) : lo;
    }

    /** A usable rate for any value a host or a corrupt state could hand over. */
    inline double sanitiseSampleRate (double rate) noexcept
    {
        if (! std::isfinite (rate) || rate <= 0.0)
            return 44100.0;
        return clampOrLow (rate, 8000.0, 768000.0);
    }

    /** base^x, recomputed only when x changes: modulation often holds still for many samples,
        and the cached result is the very value the power would give. */
    template <typename T>
    struct PowerCache
    {
        explicit PowerCache (T b) noexcept : base (b) {}

        T operator() (T x) noexcept
        {
            if (x != lastX)
            {
                lastX = x;
                lastY = std::pow (base, x);
            }
            return lastY;
        }

        T base;
        T lastX = T (0);
        T lastY = T (1);
    };

    /** Number of counted connections of an input, kept inside the readable slots. */
    inline int liveCount (const InputPort& in) noexcept
    {
        return clampOrLow<int> (in.count, 0, ports::kMaxRead);
    }
}

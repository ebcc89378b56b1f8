#pragma once

#include <cmath>

namespace vcovcf
{
    /** 1.059463094 raised to x: the semitone ratio the oscillator and the filter kernels share.
        The constant is the synth's own rounded value, not 2^(1/12); its tuning depends on it. */
    inline double semitoneRatio (double semitones) noexcept
    {
        return std::pow (1.059463094, semitones);
    }

    /** Callable form, held by the modules so the kernels call one function object. */
    struct SemitoneRatio
    {
        double operator() (double semitones) const noexcept { return semitoneRatio (semitones); }
    };
}

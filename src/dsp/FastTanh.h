#pragma once

#include <cmath>

namespace stk
{
    /** Single-precision hyperbolic tangent, evaluated in double precision through one
        exponential and rounded once. It is more accurate than the C library's tanhf
        (which it may differ from by a unit or two in the last place) and several times
        cheaper: the oscillators and the saturating filters call it every sample. */
    inline float tanhSingle (float x) noexcept
    {
        const double d = x;
        const double magnitude = std::abs (d);

        if (magnitude < 1.0e-4) // where e^2x - 1 would lose digits
            return (float) (d - d * d * d / 3.0);
        if (magnitude > 20.0)   // far past where the float result reaches 1
            return d > 0.0 ? 1.0f : -1.0f;

        const double e = std::exp (2.0 * d);
        return (float) ((e - 1.0) / (e + 1.0));
    }
}

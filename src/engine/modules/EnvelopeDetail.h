#pragma once

#include <cmath>

// Small helpers shared by the envelope's setup and stage code.

namespace envelopedetail
{
    constexpr double kStageFlush = 1e-38;

    inline double flushStage (double v) noexcept { return std::fabs (v) < kStageFlush ? 0.0 : v; }

    /** 1 - exp(-1 / (ms x samples per ms)), 1 for a time that is not positive. */
    inline float timeCoefficient (double ms, float rate) noexcept
    {
        const double d = ms * (double) rate;
        return d > 0.0 ? (float) (1.0 - std::exp (-1.0 / d)) : 1.0f;
    }
}

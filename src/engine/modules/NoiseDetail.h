#pragma once

#include "engine/modules/NoiseModule.h"

#include <algorithm>
#include <cmath>

// Constants and helpers shared by the noise module's setup and rendering code.

namespace noisedetail
{
    constexpr double kPi = 3.141592653589793;
    constexpr double kSemitone = 1.059463094;
    constexpr double kGeneratorBase = 0.999999999999999;

    inline double clampGenerator (double x) noexcept { return std::clamp (x, 1e-16, 0.9999999999999999); }
    constexpr double kStateFlush = 1e-38;
    inline double flushState (double v) noexcept { return std::fabs (v) < kStateFlush ? 0.0 : v; }

    // Output factor per type code 7..11: white, pink, gradient, none, fractal.
    constexpr float kTypeDivisor[5] = { 1.0f, 1.1f, 1.2f, 1.0f, 1.15f };

    inline bool isValidType (int code) noexcept { return code >= NoiseModule::typeWhite && code <= NoiseModule::typeFractal; }
}

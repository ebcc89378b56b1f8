#pragma once

#include "dsp/VectorPaths.h"

#include <cmath>

// Per-voice filters computed for several voices at once: a Double2 holds one state of two
// voices (a Float4 one of four), and every lane goes through exactly the IEEE operations, in
// the same order, that the one-voice code applies (the build never fuses them), so the output
// is the same sample for sample. The one-voice kernels use plain double or float through the
// same helpers; a compiler without vector types runs every kernel one voice at a time.

namespace voicelanes
{
#if KOLVO_VECTOR_PATHS && defined(__GNUC__)
    typedef double Double2 __attribute__ ((vector_size (16)));
    typedef float Float4 __attribute__ ((vector_size (16)));
#else
    using Double2 = double;
    using Float4 = float;
#endif

    template <typename V> struct Lanes;

    template <> struct Lanes<double>
    {
        static constexpr int count = 1;
        static double splat (double v) noexcept { return v; }
        static double make (const double* v) noexcept { return v[0]; }
        static double lane (double v, int) noexcept { return v; }
        static double load (const double* const* p, int i) noexcept { return p[0][i]; }
        static void store (double* const* p, int i, double v) noexcept { p[0][i] = v; }
        /** Values below `level` in magnitude become 0. */
        static double flush (double v, double level) noexcept { return std::fabs (v) < level ? 0.0 : v; }
    };

    template <> struct Lanes<float>
    {
        static constexpr int count = 1;
        static float splat (float v) noexcept { return v; }
        static float make (const float* v) noexcept { return v[0]; }
        static float lane (float v, int) noexcept { return v; }
        /** Narrows each voice's double sample to float. */
        static float load (const double* const* p, int i) noexcept { return (float) p[0][i]; }
    };

#if KOLVO_VECTOR_PATHS && defined(__GNUC__)
    template <> struct Lanes<Double2>
    {
        static constexpr int count = 2;
        static Double2 splat (double v) noexcept { return Double2 { v, v }; }
        static Double2 make (const double* v) noexcept { return Double2 { v[0], v[1] }; }
        static double lane (Double2 v, int k) noexcept { return v[k]; }
        static Double2 load (const double* const* p, int i) noexcept { return Double2 { p[0][i], p[1][i] }; }
        static void store (double* const* p, int i, Double2 v) noexcept
        {
            p[0][i] = v[0];
            p[1][i] = v[1];
        }
        static Double2 flush (Double2 v, double level) noexcept { return (v < level && v > -level) ? splat (0.0) : v; }
    };

    template <> struct Lanes<Float4>
    {
        static constexpr int count = 4;
        static Float4 splat (float v) noexcept { return Float4 { v, v, v, v }; }
        static Float4 make (const float* v) noexcept { return Float4 { v[0], v[1], v[2], v[3] }; }
        static float lane (Float4 v, int k) noexcept { return v[k]; }
        static Float4 load (const double* const* p, int i) noexcept
        {
            return Float4 { (float) p[0][i], (float) p[1][i], (float) p[2][i], (float) p[3][i] };
        }
    };
#endif
}

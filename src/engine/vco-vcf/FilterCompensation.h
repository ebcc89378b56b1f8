#pragma once

#include "engine/SharedLookupTables.h"

#include <array>

// Corrections the filter kernels apply to their resonant loop as cutoff and resonance move:
// the cutoff actually designed into the low-pass sections, the factor on the loop feedback and
// the gain on the input. Three 20 x 20 grids over one cutoff axis (Hz at the kernels' eightfold
// rate) and one resonance axis, read by bilinear interpolation; plus the arctangent saturation
// read from shared table 1.

namespace vcovcf::compensation
{
    constexpr int kPoints = 20;

    constexpr std::array<float, kPoints> kCutoffAxis {
        50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1500, 2000, 2250, 2325, 2500
    };
    constexpr std::array<float, kPoints> kResonanceAxis {
        0.0f, 0.1f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.1f, 3.2f, 3.3f, 3.4f, 3.5f, 3.6f, 3.7f, 3.8f, 3.9f, 3.95f, 3.98f, 4.0f
    };

    using Row = std::array<float, kPoints>;
    using Grid = std::array<Row, kPoints>;   // [resonance row][cutoff column]

    const Grid& correctedCutoffGrid() noexcept;
    const Grid& feedbackGrid() noexcept;
    const Grid& inputGainGrid() noexcept;

    /** Where a cutoff (>= 50) and a resonance (0..4.14) fall on the grid. */
    struct Position
    {
        int i = 0, j = 0;        // cutoff column, resonance row: 0..18
        float wc = 0, wr = 0;    // weights toward column i + 1 and row j + 1, 0..1
    };
    Position locate (float cutoff, float resonance) noexcept;

    float bilinear (const Grid& g, int j, int i, float wr, float wc) noexcept;

    /** Corrected cutoff as an angular frequency (rad/s): the one place 2 pi is applied. */
    double lookupCutoffCorrection (int j, int i, float wr, float wc) noexcept;
    double lookupFeedbackCorrection (int j, int i, float wr, float wc) noexcept;
    double lookupGainCorrection (int j, int i, float wr, float wc) noexcept;

    /** atan(v) from shared table 1 (16385 points over -14..14), held at its end values beyond
        +-13.99. Inline: the kernels call it twice per sub-step. */
    inline double atanTableLookup (double v, const LookupTable& table) noexcept
    {
        const double* d = table.data;
        const int last = (int) table.count - 1;
        if (v != v)
            return 0.0;
        if (v < -13.99)
            return d[0];
        if (v > 13.99)
            return d[last];
        const double p = v * 585.1428571428571 + 8192.0;
        int n = (int) p;
        n = n < 0 ? 0 : (n > last - 1 ? last - 1 : n);
        const double f = p - (double) n;
        return (1.0 - f) * d[n] + f * d[n + 1];
    }
}

/*
 * Turns a cutoff and a resonance into the corrected cutoff, feedback factor and input gain the
 * filter kernels design with. A few measured rows per quantity are expanded at compile time into
 * full constant grids, so callers share them without locking. At run time locate finds the grid
 * cell and its weights once, and the three lookups take that position and blend the four
 * surrounding points through bilinear. Positions beyond the axes are held at the edge values.
 */
#include "engine/vco-vcf/FilterCompensation.h"

#include <algorithm>

namespace vcovcf::compensation
{
    namespace
    {
        // The rows that tune the kernels, as measured for them. The rows between are filled by
        // interpolating along the resonance axis between the measured neighbours, which keeps
        // their shape: identity and unit factors at r = 0, cutoffs rising along each row,
        // factors between 0.8 and 1.
        struct Anchor
        {
            // Index into kResonanceAxis, not a resonance: row 10 stands for r = 3.3.
            int row;
            Row values;
        };

        constexpr Row kOnes { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };

        constexpr Anchor kCutoffAnchors[] {
            { 0, { 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1510, 2030, 2290, 2370.5f, 2550 } },
            { 10, { 50, 60, 70, 80, 90, 100, 202, 304, 408, 511, 618, 725, 830, 939.5f, 1049.2f, 1614.1f, 2210, 2519.5f, 2616.5f, 2840.2f } },
            { 19, { 50.1f, 60, 70, 80, 90, 100, 202, 305, 409, 513, 619, 726, 834, 943, 1054.1f, 1624.5f, 2228.1f, 2543.6f, 2639.8f, 2868.5f } },
        };
        // The factor returns to 1 at r = 4, so row 18 has its own anchor: in the last column the
        // lookup climbs from 0.801 at 3.98 to 1 at 4.0.
        constexpr Anchor kFeedbackAnchors[] {
            { 0, kOnes },
            { 10, { 1, 1, 1, 1, 0.99f, 0.99f, 0.98f, 0.97f, 0.965f, 0.955f, 0.945f, 0.94f, 0.93f, 0.919f, 0.911f, 0.871f, 0.84f, 0.823f, 0.816f, 0.806f } },
            { 18, { 1, 1, 1, 0.99f, 0.98f, 0.98f, 0.98f, 0.97f, 0.96f, 0.95f, 0.94f, 0.932f, 0.925f, 0.917f, 0.908f, 0.869f, 0.832f, 0.816f, 0.813f, 0.801f } },
            { 19, kOnes },
        };
        constexpr Anchor kGainAnchors[] {
            { 0, kOnes },
            { 10, { 1, 1, 1, 1, 1, 1, 1, 0.99f, 0.98f, 0.97f, 0.97f, 0.97f, 0.96f, 0.948f, 0.945f, 0.921f, 0.9f, 0.889f, 0.884f, 0.878f } },
            { 19, { 1, 1, 1, 1, 1, 1, 0.99f, 0.98f, 0.975f, 0.97f, 0.96f, 0.96f, 0.95f, 0.945f, 0.94f, 0.914f, 0.889f, 0.878f, 0.876f, 0.869f } },
        };

        // Anchors must ascend by row, starting at row 0 and ending at row 19; a row outside their
        // span would stay zero.
        template <size_t N>
        constexpr Grid fill (const Anchor (&anchors)[N])
        {
            Grid g {};
            for (size_t a = 0; a + 1 < N; ++a)
            {
                const Anchor& lo = anchors[a];
                const Anchor& hi = anchors[a + 1];
                const float r0 = kResonanceAxis[(size_t) lo.row], r1 = kResonanceAxis[(size_t) hi.row];
                for (int row = lo.row; row <= hi.row; ++row)
                {
                    // Weights follow resonance, not row number: row 5 is r = 2.0, so between rows
                    // 0 and 10 t is 2.0 / 3.3, about 0.606, and a cutoff of 1510 becomes about
                    // 1573.1.
                    const float t = (kResonanceAxis[(size_t) row] - r0) / (r1 - r0);
                    for (size_t c = 0; c < (size_t) kPoints; ++c)
                        g[(size_t) row][c] = row == lo.row ? lo.values[c]
                                           : row == hi.row ? hi.values[c]
                                                           : lo.values[c] + (hi.values[c] - lo.values[c]) * t;
                }
            }
            return g;
        }

        constexpr Grid kCutoffGrid = fill (kCutoffAnchors);
        constexpr Grid kFeedbackGrid = fill (kFeedbackAnchors);
        constexpr Grid kGainGrid = fill (kGainAnchors);

        // Largest index 0..18 whose breakpoint is at or below v, and the weight toward the next.
        inline void segmentOf (const std::array<float, kPoints>& axis, float v, int& index, float& weight) noexcept
        {
            int k = 0;
            // Stopping at 18 keeps k + 1 on the axis. A cutoff of 750 stops at 11 (700) with
            // weight 0.5; a resonance of 4.14 stops at 18 and is held at weight 1.
            while (k < kPoints - 2 && axis[(size_t) k + 1] <= v)
                ++k;
            index = k;
            const float w = (v - axis[(size_t) k]) / (axis[(size_t) k + 1] - axis[(size_t) k]);
            weight = w > 0.0f ? (w < 1.0f ? w : 1.0f) : 0.0f;   // NaN reads the lower breakpoint
        }
    }

    const Grid& correctedCutoffGrid() noexcept { return kCutoffGrid; }
    const Grid& feedbackGrid() noexcept { return kFeedbackGrid; }
    const Grid& inputGainGrid() noexcept { return kGainGrid; }

    Position locate (float cutoff, float resonance) noexcept
    {
        Position p;
        segmentOf (kCutoffAxis, cutoff, p.i, p.wc);
        segmentOf (kResonanceAxis, resonance, p.j, p.wr);
        return p;
    }

    float bilinear (const Grid& g, int j, int i, float wr, float wc) noexcept
    {
        // Clamped so the + 1 reads stay inside the grid; the weights are used as given and must be
        // 0..1.
        j = std::clamp (j, 0, kPoints - 2);
        i = std::clamp (i, 0, kPoints - 2);
        const Row& a = g[(size_t) j];
        const Row& b = g[(size_t) j + 1];
        const float va = (1.0f - wc) * a[(size_t) i] + wc * a[(size_t) i + 1];
        const float vb = (1.0f - wc) * b[(size_t) i] + wc * b[(size_t) i + 1];
        return (1.0f - wr) * va + wr * vb;
    }

    double lookupCutoffCorrection (int j, int i, float wr, float wc) noexcept
    {
        return (double) bilinear (kCutoffGrid, j, i, wr, wc) * 6.283185307179586;
    }

    double lookupFeedbackCorrection (int j, int i, float wr, float wc) noexcept
    {
        return (double) bilinear (kFeedbackGrid, j, i, wr, wc);
    }

    double lookupGainCorrection (int j, int i, float wr, float wc) noexcept
    {
        return (double) bilinear (kGainGrid, j, i, wr, wc);
    }
}

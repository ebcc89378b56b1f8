#include "engine/vco-vcf/BandLimitedTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vcovcf
{
    namespace
    {
        // Per rate range: stride, table length and centre in ticks, event delay in samples, and
        // the kernel's cutoff in cycles per sample. The half width is what the centre and the
        // event delay leave room for (see stepHalfWidth).
        struct Design
        {
            int32_t stride, length, centre, eventDelay;
            double cutoff;
        };

        constexpr Design kDesigns[3] {
            { 512, 22028, 8192, 11, 0.45 },    // fs <= 44.1 kHz
            { 1024, 45056, 16384, 12, 0.45 },  // fs <= 48 kHz
            { 2048, 81920, 16384, 24, 0.30 },  // above: keep the audio band, the rest is above 20 kHz
        };

        constexpr double kPi = 3.141592653589793;
        constexpr double kKaiserBeta = 7.5;   // about 75 dB stop-band

        double besselI0 (double x)
        {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 40; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
                if (term < 1e-17 * sum)
                    break;
            }
            return sum;
        }

        int halfWidthOf (const Design& d) { return std::min (d.centre / d.stride, d.eventDelay - 1); }

        struct Built
        {
            std::vector<float> step, ramp;
            StepTables tables;
        };

        void build (Built& b, const Design& d)
        {
            const int H = halfWidthOf (d);
            const size_t n = (size_t) d.length;

            // Windowed-sinc impulse, sampled every tick, integrated with the midpoint rule so that
            // the step is exactly 0.5 at the centre and the pairs around it sum to 1.
            std::vector<double> h (n, 0.0);
            const double i0Beta = besselI0 (kKaiserBeta);
            double total = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                const double t = ((double) i - (double) d.centre) / (double) d.stride;   // samples
                if (std::fabs (t) >= (double) H)
                    continue;
                const double x = 2.0 * d.cutoff * t;
                const double sinc = x == 0.0 ? 1.0 : std::sin (kPi * x) / (kPi * x);
                const double r = t / (double) H;
                h[i] = 2.0 * d.cutoff * sinc * besselI0 (kKaiserBeta * std::sqrt (1.0 - r * r)) / i0Beta;
                total += h[i];
            }

            b.step.assign (n, 0.0f);
            b.ramp.assign (n, 0.0f);
            double below = 0.0;        // integral of h before index i
            double stepBelow = 0.0;    // integral of the step before index i
            const double rampScale = 1.0 / (double) (d.length - d.centre);
            for (size_t i = 0; i < n; ++i)
            {
                const double s = (below + 0.5 * h[i]) / total;
                b.step[i] = (float) s;
                b.ramp[i] = (float) ((stepBelow + 0.5 * s) * rampScale);
                below += h[i];
                stepBelow += s;
            }

            b.tables = StepTables { d.stride, d.length, d.centre, d.eventDelay, b.step.data(), b.ramp.data() };
        }

        const StepTables& tablesAt (int which)
        {
            // One function-local static per range: built on first use, thread-safe.
            switch (which)
            {
                case 0: { static Built b; static bool done = (build (b, kDesigns[0]), true); (void) done; return b.tables; }
                case 1: { static Built b; static bool done = (build (b, kDesigns[1]), true); (void) done; return b.tables; }
                default: { static Built b; static bool done = (build (b, kDesigns[2]), true); (void) done; return b.tables; }
            }
        }
    }

    const StepTables& stepTablesFor (float sampleRate)
    {
        if (sampleRate <= 44100.0f)
            return tablesAt (0);
        if (sampleRate <= 48000.0f)
            return tablesAt (1);
        return tablesAt (2);
    }

    int stepHalfWidth (const StepTables& t) noexcept
    {
        return t.stride > 0 ? std::min (t.centre / t.stride, t.eventDelay - 1) : 0;
    }
}

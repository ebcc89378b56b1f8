#include "engine/vco-vcf/BandLimitedTables.h"

#include <cmath>
#include <vector>

namespace vcovcf
{
    namespace
    {
        constexpr double kPi = 3.141592653589793;

        // One band-limited transition: a windowed sinc of `cutoff` cycles per sample, `halfWidth`
        // samples either side of `middle` samples after the table's centre, integrated per tick.
        struct Transition
        {
            double middle, cutoff, kaiserBeta, halfWidth;
        };

        // A smooth touch-up of the step around one tick, so that it reads exactly `value` there.
        struct Anchor
        {
            int tick;
            double value;
        };

        struct Design
        {
            int32_t stride, length, centre, eventDelay;
            Transition step;
            double stepEnd;   // where the step settles: its last entry
            Transition ramp;  // the ramp is the integral of this transition, 1 at its last entry
            std::vector<Anchor> anchors;
            double anchorWidth; // of the touch-ups, in samples
        };

        // The step crosses 0.5 about 1.05, 1.13 and 2.23 samples after the event and dips to
        // about -0.036 just before it; the ramp's corner sits at the event.
        const Design& design (int which)
        {
            static const Design designs[3] {
                { 512, 22028, 8192, 11, { 1.1063184, 0.38505543, 6.0, 14.0 }, 1.001276,
                  { 0.0, 0.44773078, 20.0, 14.0 },
                  { { 8192, -0.013008 }, { 8704, 0.465613 }, { 9216, 0.953496 } }, 0.48288617 },
                { 1024, 45056, 16384, 12, { 1.13, 0.38505543, 6.0, 14.0 }, 1.015316,
                  { 0.0, 0.44773078, 20.0, 14.0 }, {}, 0.0 },
                { 2048, 81920, 16384, 24, { 2.23, 0.2, 6.0, 10.0 }, 1.011690,
                  { 0.0, 0.2, 20.0, 8.0 }, {}, 0.0 },
            };
            return designs[which];
        }

        double besselI0 (double x)
        {
            double sum = 1.0, term = 1.0;
            for (int k = 1; k < 60; ++k)
            {
                term *= (x / (2.0 * k)) * (x / (2.0 * k));
                sum += term;
                if (term < 1e-17 * sum)
                    break;
            }
            return sum;
        }

        /** The transition's unit step per tick: the impulse summed with the midpoint rule. */
        std::vector<double> unitStep (const Design& d, const Transition& t)
        {
            const size_t n = (size_t) d.length;
            std::vector<double> h (n, 0.0);
            const double i0Beta = besselI0 (t.kaiserBeta);
            double total = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                const double s = ((double) i - (double) d.centre) / (double) d.stride - t.middle; // samples
                if (std::fabs (s) >= t.halfWidth)
                    continue;
                const double x = 2.0 * t.cutoff * s;
                const double sinc = x == 0.0 ? 1.0 : std::sin (kPi * x) / (kPi * x);
                const double r = s / t.halfWidth;
                h[i] = 2.0 * t.cutoff * sinc * besselI0 (t.kaiserBeta * std::sqrt (1.0 - r * r)) / i0Beta;
                total += h[i];
            }

            std::vector<double> step (n, 0.0);
            double below = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                step[i] = (below + 0.5 * h[i]) / total;
                below += h[i];
            }
            return step;
        }

        /** Solves the small dense system a x = b in place (partial pivoting). */
        void solve (std::vector<std::vector<double>>& a, std::vector<double>& b)
        {
            const size_t n = b.size();
            for (size_t col = 0; col < n; ++col)
            {
                size_t pivot = col;
                for (size_t row = col + 1; row < n; ++row)
                    if (std::fabs (a[row][col]) > std::fabs (a[pivot][col]))
                        pivot = row;
                std::swap (a[col], a[pivot]);
                std::swap (b[col], b[pivot]);
                for (size_t row = col + 1; row < n; ++row)
                {
                    const double f = a[row][col] / a[col][col];
                    for (size_t k = col; k < n; ++k)
                        a[row][k] -= f * a[col][k];
                    b[row] -= f * b[col];
                }
            }
            for (size_t col = n; col-- > 0;)
            {
                for (size_t k = col + 1; k < n; ++k)
                    b[col] -= a[col][k] * b[k];
                b[col] /= a[col][col];
            }
        }

        struct Built
        {
            std::vector<float> step, ramp;
            StepTables tables;
        };

        void build (Built& b, const Design& d)
        {
            const size_t n = (size_t) d.length;

            std::vector<double> step = unitStep (d, d.step);
            for (auto& v : step)
                v *= d.stepEnd;

            // Gaussian touch-ups, sized so that the step passes through every anchor.
            if (! d.anchors.empty())
            {
                const size_t k = d.anchors.size();
                const double width = d.anchorWidth * (double) d.stride;
                const auto bump = [width] (double at, double tick) { return std::exp (-0.5 * ((tick - at) / width) * ((tick - at) / width)); };
                std::vector<std::vector<double>> a (k, std::vector<double> (k));
                std::vector<double> rhs (k);
                for (size_t row = 0; row < k; ++row)
                {
                    for (size_t col = 0; col < k; ++col)
                        a[row][col] = bump ((double) d.anchors[col].tick, (double) d.anchors[row].tick);
                    rhs[row] = d.anchors[row].value - step[(size_t) d.anchors[row].tick];
                }
                solve (a, rhs);
                for (size_t i = 0; i < n; ++i)
                    for (size_t col = 0; col < k; ++col)
                        step[i] += rhs[col] * bump ((double) d.anchors[col].tick, (double) i);
            }

            const std::vector<double> rampStep = unitStep (d, d.ramp);
            std::vector<double> ramp (n, 0.0);
            double below = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                ramp[i] = below + 0.5 * rampStep[i];
                below += rampStep[i];
            }
            const double rampEnd = ramp[n - 1];

            b.step.assign (n, 0.0f);
            b.ramp.assign (n, 0.0f);
            for (size_t i = 0; i < n; ++i)
            {
                b.step[i] = (float) step[i];
                b.ramp[i] = (float) (ramp[i] / rampEnd);
            }

            b.tables = StepTables { d.stride, d.length, d.centre, d.eventDelay, b.step.data(), b.ramp.data() };
        }

        const StepTables& tablesAt (int which)
        {
            // One function-local static per range: built on first use, thread-safe.
            switch (which)
            {
                case 0: { static Built b; static bool done = (build (b, design (0)), true); (void) done; return b.tables; }
                case 1: { static Built b; static bool done = (build (b, design (1)), true); (void) done; return b.tables; }
                default: { static Built b; static bool done = (build (b, design (2)), true); (void) done; return b.tables; }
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
}

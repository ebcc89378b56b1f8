#include "dsp/FilterBlock.h"

#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace filterblocks
{
    namespace
    {
        constexpr double kSmoothingHz = 10.0; // cutoff and resonance smoothers, and the DC blocker
    }

    FilterBlock::FilterBlock (DSPContext* ctx)
        : IBlock (ctx),
          inputGain (0.25118864f), // 10^-0.6
          dcBlocker (ctx),
          current (&transistorLadder),
          transistorLadder (ctx),
          diodeLadder (ctx),
          otaCascade (ctx),
          svFilter (ctx),
          sallenKey (ctx),
          cutoffSmoother (ctx),
          resonanceSmoother (ctx)
    {
        const double fs = ctx->sampleRate;
        dcBlocker.setCutoff (kSmoothingHz, fs);
        cutoffSmoother.setCutoff (kSmoothingHz, fs);
        resonanceSmoother.setCutoff (kSmoothingHz, fs);
        ctx->addClient (this);
    }

    FilterBlock::~FilterBlock()
    {
        context->removeClient (this);
    }

    void FilterBlock::setModel (int model) noexcept
    {
        if (model == modelIndex)
            return;

        modelIndex = model;
        switch (model)
        {
            case diodeLadderModel: current = &diodeLadder; break;
            case otaCascadeModel:  current = &otaCascade; break;
            case svFilterModel:    current = &svFilter; break;
            case sallenKeyModel:   current = &sallenKey; break;
            default:               current = &transistorLadder; break;
        }
    }

    void FilterBlock::sampleRateChanged (double, double)
    {
        payTune(); // at the rate it was owed for
        appliedModel = -1; // the models recompute at the new rate
        const double fs = context->sampleRate;
        dcBlocker.setCutoff (kSmoothingHz, fs);
        cutoffSmoother.setCutoff (kSmoothingHz, fs);
        resonanceSmoother.setCutoff (kSmoothingHz, fs);
    }

    void FilterBlock::stepSettings() noexcept
    {
        cutoffSmoother.step (cutoffTarget);
        resonanceSmoother.step (resonanceTarget);
    }

    // The models are final, so these calls are direct: no virtual call per sample.
    template <typename ModelType>
    double FilterBlock::runModel (ModelType& model, float x) noexcept
    {
        // The model keeps its coefficients for unchanged settings; skipping the call while
        // the smoothers stand still saves its cost as well.
        if (cutoffSmoother.y != appliedCutoff || resonanceSmoother.y != appliedResonance || modelIndex != appliedModel)
        {
            model.setCutoffResonance ((double) cutoffSmoother.y, (double) resonanceSmoother.y);
            appliedCutoff = cutoffSmoother.y;
            appliedResonance = resonanceSmoother.y;
            appliedModel = modelIndex;
        }

        const float h = x - dcBlocker.stepState (x);
        const float low = model.tick (h);

        float y;
        switch (mode)
        {
            case bandpassMode: y = model.bandpassOut(); break;
            case highpassMode: y = model.highpassOut(); break;
            case notchMode:    y = model.notchOut(); break;
            default:           y = low; break;
        }
        return (double) (y / inputGain);
    }

    double FilterBlock::filterGained (float x) noexcept
    {
        // A sample that is not finite would poison the filter state for good.
        if (! std::isfinite (x))
            x = 0.0f;

        switch (modelIndex)
        {
            case diodeLadderModel: return runModel (diodeLadder, x);
            case otaCascadeModel:  return runModel (otaCascade, x);
            case svFilterModel:    return runModel (svFilter, x);
            case sallenKeyModel:   return runModel (sallenKey, x);
            default:               return runModel (transistorLadder, x);
        }
    }

    void FilterBlock::processSample (double& sample) noexcept
    {
        payTune();
        stepSettings();
        sample = filterGained ((float) ((double) inputGain * sample));
    }

    void FilterBlock::processBlock (double* samples, int n, const float* cutoffs, const float* resonances,
                                    bool perSample) noexcept
    {
        if (samples == nullptr || n <= 0)
            return;

        // Without both target arrays the targets stay as they are.
        if (cutoffs == nullptr || resonances == nullptr)
        {
            cutoffs = &cutoffTarget;
            resonances = &resonanceTarget;
            perSample = false;
        }

        if (modelIndex != svFilterModel)
        {
            for (int i = 0; i < n; ++i)
            {
                if (perSample || i == 0)
                {
                    setCutoffTarget (cutoffs[perSample ? i : 0]);
                    setResonanceTarget (resonances[perSample ? i : 0]);
                }
                processSample (samples[i]);
            }
            return;
        }

        if (! perSample)
        {
            setCutoffTarget (cutoffs[0]);
            setResonanceTarget (resonances[0]);
        }

        runStateVariable (samples, n, cutoffs, resonances, perSample);
    }

    namespace
    {
        // By the bits: with denormals read as zeros a tiny value compares equal to zero, but
        // the step would leave a zero where it is.
        bool isPositiveZero (float v) noexcept
        {
            std::uint32_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            return bits == 0;
        }

        bool isPositiveZero (double v) noexcept
        {
            std::uint64_t bits;
            std::memcpy (&bits, &v, sizeof bits);
            return bits == 0;
        }

        /** Whether n samples are zeros, of either sign (a loop the compiler runs on vectors). */
        bool zerosAlone (const double* samples, int n) noexcept
        {
            std::uint64_t bits = 0;
            for (int i = 0; i < n; ++i)
            {
                std::uint64_t sample;
                std::memcpy (&sample, samples + i, sizeof sample);
                bits |= sample << 1;
            }
            return bits == 0;
        }

        /** Whether n zeros are all -0. */
        bool negativeZeros (const double* samples, int n) noexcept
        {
            std::uint64_t bits = ~std::uint64_t { 0 };
            for (int i = 0; i < n; ++i)
            {
                std::uint64_t sample;
                std::memcpy (&sample, samples + i, sizeof sample);
                bits &= sample;
            }
            return (bits >> 63) != 0;
        }

        /** Whether an integrator's value keeps its size through the products of a step:
            zero, or finite and far from the smallest doubles. */
        bool isQuietValue (double v) noexcept
        {
            const double m = std::abs (v);
            return m == 0.0 || (m >= 0x1p-400 && m < 1.0);
        }

        /** The largest |alpha + beta g| / (g^2 + rho g + 1) for g from gLow to gHigh
            (rho > -2, so the denominator is positive): at an end, or where the derivative
            vanishes, beta g^2 + 2 alpha g + alpha rho - beta = 0. */
        double largestRatio (double alpha, double beta, double rho, double gLow, double gHigh) noexcept
        {
            const auto at = [=] (double g) noexcept { return std::abs (alpha + beta * g) / ((g + rho) * g + 1.0); };
            double most = std::max (at (gLow), at (gHigh));
            const double discriminant = alpha * alpha - alpha * beta * rho + beta * beta;
            if (beta != 0.0 && discriminant >= 0.0)
            {
                const double root = std::sqrt (discriminant);
                const double g1 = (root - alpha) / beta, g2 = (-root - alpha) / beta;
                if (g1 > gLow && g1 < gHigh)
                    most = std::max (most, at (g1));
                if (g2 > gLow && g2 < gHigh)
                    most = std::max (most, at (g2));
            }
            return most;
        }
    }

    /** A smoother's steps through a block, as the state-variable run takes them: y
        towards each sample's target (with perSample, a target that is not finite keeps
        the last one), and the least and the most y of the block. */
    struct FilterBlock::SmootherSteps
    {
        float y, target, a;
        double b;
        float least, most;

        /** A smoother at y, heading for target, with its coefficient a. */
        static SmootherSteps from (float y, float target, float a) noexcept
        {
            return { y, target, a, 1.0 - (double) a, y, y };
        }

        /** Where the targets come to stand still at the last one, for good (0 for a block
            of one target, n where the last is not finite). */
        static int stillFrom (const float* targets, int n, bool perSample) noexcept
        {
            if (! perSample)
                return 0;
            const float last = targets[n - 1];
            if (! std::isfinite (last))
                return n;
            // A finite target equal to the last with the same sign has its bits. A block
            // at one target all through (as a resonance mostly is) says so in one pass the
            // compiler runs on vectors; one that starts elsewhere is looked for from the end.
            std::uint32_t lastBits, firstBits;
            std::memcpy (&lastBits, &last, sizeof lastBits);
            std::memcpy (&firstBits, targets, sizeof firstBits);
            if (firstBits == lastBits)
            {
                std::uint32_t differences = 0;
                for (int i = 1; i < n; ++i)
                {
                    std::uint32_t bits;
                    std::memcpy (&bits, targets + i, sizeof bits);
                    differences |= bits ^ lastBits;
                }
                if (differences == 0)
                    return 0;
            }
            int still = n - 1;
            while (still > 0 && targets[still - 1] == last && std::signbit (targets[still - 1]) == std::signbit (last))
                --still;
            return still;
        }

        void take (float t) noexcept
        {
            if (std::isfinite (t))
                target = t;
        }

        /** take of a target known to be finite. */
        template <bool finite>
        void takeKnown (float t) noexcept
        {
            if (finite)
                target = t;
            else
                take (t);
        }

        void step() noexcept
        {
            y = (float) (b * (double) target + (double) (a * y));
            least = std::min (least, y);
            most = std::max (most, y);
        }

        /** Up to count steps towards a target that stands still. */
        void settle (int count) noexcept
        {
            const double scaled = b * (double) target;
            for (int i = 0; i < count; ++i)
            {
                const float next = (float) (scaled + (double) (a * y));
                if (next == y && std::signbit (next) == std::signbit (y))
                    break;
                y = next;
                least = std::min (least, y);
                most = std::max (most, y);
            }
        }

        /** One smoother's block: its steps, its targets and where they stand still. */
        struct Run
        {
            SmootherSteps* steps;
            const float* targets;
            int n, still;
            bool perSample;
            bool finite; // every target is finite (the caller knows)
            bool holds;  // every target is the same value (the caller knows)
        };

        /** The steps of the runs from sample `from` up to `to`, side by side. */
        template <bool finite, std::size_t... m>
        static void movingWith (Run* const* runs, int from, int to, std::index_sequence<m...>) noexcept
        {
            SmootherSteps each[] = { *runs[m]->steps... };
            const float* const targets[] = { runs[m]->targets... };
            for (int i = from; i < to; ++i)
            {
                (each[m].template takeKnown<finite> (targets[m][i]), ...);
                (each[m].step(), ...);
            }
            ((*runs[m]->steps = each[m]), ...);
        }

        template <std::size_t... m>
        static void movingTogether (Run* const* runs, int from, int to, std::index_sequence<m...> order) noexcept
        {
            if ((runs[m]->finite && ...))
                movingWith<true> (runs, from, to, order);
            else
                movingWith<false> (runs, from, to, order);
        }

#if KOLVO_LANES
        /** Whether targets[from] to targets[to - 1] are all finite, by their exponents' bits
            (a loop the compiler runs on vectors). */
        static bool finiteFrom (const float* targets, int from, int to) noexcept
        {
            std::uint32_t infinite = 0;
            for (int i = from; i < to; ++i)
            {
                std::uint32_t bits;
                std::memcpy (&bits, targets + i, sizeof bits);
                infinite |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
            }
            return infinite == 0;
        }

        /** movingTogether of two runs, in the two lanes of one register: the same steps
            (the first product in double, the second in single precision, rounded once to
            single) with half the instructions. */
        static void movingPair (Run* const* runs, int from, int to) noexcept
        {
            using Two = lanes::Floats<2>;
            using TwoDoubles = lanes::Doubles<2>;
            SmootherSteps& p = *runs[0]->steps;
            SmootherSteps& q = *runs[1]->steps;
            const float* const pTargets = runs[0]->targets;
            const float* const qTargets = runs[1]->targets;
            const Two a = Two::of (p.a, q.a);
            const TwoDoubles b = TwoDoubles::of (p.b, q.b);
            Two y = Two::of (p.y, q.y), target = Two::of (p.target, q.target);
            Two least = Two::of (p.least, q.least), most = Two::of (p.most, q.most);
            const auto step = [&] (Two next) noexcept
            {
                y = (b * next.toDoubles() + (a * y).toDoubles()).toFloats();
                least = min (y, least); // std::min (least, y), as step takes it
                most = max (y, most);
                return next;
            };
            if ((runs[0]->finite || finiteFrom (pTargets, from, to)) && (runs[1]->finite || finiteFrom (qTargets, from, to)))
            {
                // Every target is taken (a filter module's are held to their ranges).
                for (int i = from; i < to; ++i)
                    target = step (Two::of (pTargets[i], qTargets[i]));
            }
            else
            {
                for (int i = from; i < to; ++i)
                    target = step (finiteOr (Two::of (pTargets[i], qTargets[i]), target));
            }
            float ys[2], targets[2], leasts[2], mosts[2];
            y.store (ys);
            target.store (targets);
            least.store (leasts);
            most.store (mosts);
            p.y = ys[0], q.y = ys[1];
            p.target = targets[0], q.target = targets[1];
            p.least = leasts[0], q.least = leasts[1];
            p.most = mosts[0], q.most = mosts[1];
        }
#endif

        /** count runs through their blocks. The steps of each wait for the ones before, so
            the time goes in those chains: up to four runs that move take their steps in one
            loop, where the chains overlap (the runs that move longest together). A run whose
            targets stand still from the start only settles: a step that leaves y where it is
            (its sign too) leaves it there for good, so its steps stop there. */
        static void runTogether (Run* runs, int count) noexcept
        {
            Run* order[2 * maxRests];
            int sorted = 0;
            for (int k = 0; k < count; ++k)
            {
                Run& run = runs[k];
                run.still = run.holds ? 0 : stillFrom (run.targets, run.n, run.perSample);
                if (run.still == 0)
                    continue;
                // One that moves takes its steps to the end of its block beside the others
                // rather than settling alone after them: where its targets stand still each
                // is the last, taken as settling takes it, and a step past the place where
                // settling would stop leaves y, least and most as they are.
                run.still = run.n;
                int j = sorted++;
                for (; j > 0 && order[j - 1]->still < run.still; --j)
                    order[j] = order[j - 1];
                order[j] = &run;
            }
            for (int first = 0; first < sorted; first += 4)
            {
                Run* const* group = order + first;
                const int size = std::min (4, sorted - first);
                // Longest first: the first m runs move from the m + 1st's end to the mth's.
                for (int m = size; m >= 1; --m)
                {
                    const int from = m < size ? group[m]->still : 0, to = group[m - 1]->still;
                    switch (m)
                    {
                        case 4:  movingTogether (group, from, to, std::make_index_sequence<4>()); break;
                        case 3:  movingTogether (group, from, to, std::make_index_sequence<3>()); break;
#if KOLVO_LANES
                        case 2:  movingPair (group, from, to); break;
#else
                        case 2:  movingTogether (group, from, to, std::make_index_sequence<2>()); break;
#endif
                        default: movingTogether (group, from, to, std::make_index_sequence<1>()); break;
                    }
                }
            }
            for (int k = 0; k < count; ++k)
            {
                Run& run = runs[k];
                if (run.perSample)
                    run.steps->take (run.targets[run.n - 1]);
                run.steps->settle (run.n - run.still);
            }
        }
    };


    bool FilterBlock::isAtRest() const noexcept
    {
        // With both integrators and the DC blocker at +0, a zero input (of either sign) gives
        // +0 at every step of the state-variable model: its coefficients h, hg, hg2 are positive.
        return modelIndex == svFilterModel && isPositiveZero (svFilter.s1) && isPositiveZero (svFilter.s2)
               && isPositiveZero (dcBlocker.y);
    }

    bool FilterBlock::isQuiet() const noexcept
    {
        // The integrators may hold tiny values, or zeros of any sign; the DC blocker a zero.
        return modelIndex == svFilterModel && dcBlocker.y == 0.0f && isQuietValue (svFilter.s1)
               && isQuietValue (svFilter.s2);
    }

    bool FilterBlock::restBlock (const double* samples, int n, const float* cutoffs, const float* resonances,
                                 bool perSample) noexcept
    {
        FilterBlock* const self = this;
        bool rested = false;
        restBlocks (&self, &samples, &cutoffs, &resonances, &perSample, &n, &rested, 1);
        return rested;
    }

    bool FilterBlock::mayRest (const double* samples, int n, const float* cutoffs, const float* resonances) const noexcept
    {
        if (samples == nullptr || n <= 0 || cutoffs == nullptr || resonances == nullptr || ! isQuiet())
            return false;
        if (! (std::isfinite (cutoffSmoother.y) && std::isfinite (resonanceSmoother.y)))
            return false;

        // A tuning owed is one a rest at resonance below 1.99 took, at a rate where 0.49 fs is
        // at least 20 Hz, whose coefficients are positive and finite: the tangent of an angle
        // from 20 Hz to 0.49 fs is, and the denominator is at least 0.0199 there (the
        // integrators are +0 while it is owed).
        if (tuneOwed)
            return true;
        const double s1 = svFilter.s1, s2 = svFilter.s2;
        const bool stateZero = s1 == 0.0 && s2 == 0.0;
        const double h = svFilter.h, hg = svFilter.hg, hg2 = svFilter.hg2;
        // A state of zeros keeps its signs through products with coefficients that are not
        // negative, whatever their size; tiny integrators need positive ones, bounded below.
        return h >= 0.0 && hg >= 0.0 && hg2 >= 0.0 && std::isfinite (h + hg + hg2) && (stateZero || hg > 0.0);
    }

    void FilterBlock::restBlocks (FilterBlock* const* blocks, const double* const* samples, const float* const* cutoffs,
                                  const float* const* resonances, const bool* perSample, const int* sizes, bool* rested,
                                  int count, bool targetsFinite, const bool* resonanceHolds) noexcept
    {
        // The blocks in turns of maxRests: first which may rest, then their smoothers' steps,
        // side by side, then each one's bounds and its state through the block.
        for (int first = 0; first < count; first += maxRests)
        {
            const int turn = std::min (maxRests, count - first);
            SmootherSteps::Run runs[2 * maxRests];
            SmootherSteps steps[2 * maxRests];
            int taking[maxRests], size = 0;
            for (int j = first; j < first + turn; ++j)
            {
                rested[j] = false;
                FilterBlock& block = *blocks[j];
                if (! block.mayRest (samples[j], sizes[j], cutoffs[j], resonances[j]))
                    continue;
                // The smoothers' steps, as the state-variable run takes them (targets that are not
                // finite keep the last).
                SmootherSteps& cutoff = steps[2 * size];
                SmootherSteps& resonance = steps[2 * size + 1];
                cutoff = SmootherSteps::from (block.cutoffSmoother.y, block.cutoffTarget, block.cutoffSmoother.a);
                resonance = SmootherSteps::from (block.resonanceSmoother.y, block.resonanceTarget, block.resonanceSmoother.a);
                if (! perSample[j])
                {
                    cutoff.take (cutoffs[j][0]);
                    resonance.take (resonances[j][0]);
                }
                const bool holds = resonanceHolds != nullptr && resonanceHolds[j];
                runs[2 * size] = { &cutoff, cutoffs[j], sizes[j], 0, perSample[j], targetsFinite, false };
                runs[2 * size + 1] = { &resonance, resonances[j], sizes[j], 0, perSample[j], targetsFinite, holds };
                taking[size++] = j;
            }
            SmootherSteps::runTogether (runs, 2 * size);
            for (int k = 0; k < size; ++k)
            {
                const int j = taking[k];
                rested[j] = blocks[j]->finishRest (steps[2 * k], steps[2 * k + 1], samples[j], sizes[j]);
            }
        }
    }

    bool FilterBlock::finishRest (const SmootherSteps& cutoff, const SmootherSteps& resonance, const double* samples,
                                  int n) noexcept
    {
        const double s1 = svFilter.s1, s2 = svFilter.s2;
        const bool stateZero = s1 == 0.0 && s2 == 0.0;
        if (! stateZero)
            payTune(); // (never owed there: the integrators stay +0 while it is)
        const double h = svFilter.h, hg = svFilter.hg, hg2 = svFilter.hg2;
        if (stateZero)
        {
            // Near resonance 2 a tuning may be refused and keep older coefficients.
            if (! (resonance.most < 1.99f))
                return false;
        }
        else
        {
            /*  Tiny integrators: with D = g^2 + R2 g + 1 (g = tan (pi c / fs), R2 = 2 - 2
                resonance), h = 1 / D, hg = g / D and hg2 = g^2 / D, the step's sums on a
                zero input are z = s1 h - s2 hg = (s1 - s2 g) / D and
                z = s1 hg + s2 - s2 hg2 = (s2 + (s1 + R2 s2) g) / D. Over the block's range of
                g (at least the angle, at most the tangent of the largest) and of R2 the
                largest of each is bounded, and so is each with the coefficients held (used
                until the settings first change). Where (float) z * 0.125f is a zero for the
                bound (rounded, or flushed with denormals off) it is a zero for every sample,
                so is the tangent of it, and the step becomes s = 16 (+-0) - s: each
                integrator changes sign (so the sums keep their sizes), and one that is a zero
                takes the sign the signs alone decide (the coefficients are positive).
                Resonance -1 to 1.5 only (R2 from -1 to 4): D is at least 3/4 there, so every
                tuning is taken, and the coefficients are far from underflowing products. */
            if (! (resonance.most <= 1.5f && resonance.least >= -1.0f))
                return false;
            const double fs = svFilter.rateF32();

            // In units of |s1| + |s2|, which the roundings of the sums and the coefficients
            // change by far less than the slack.
            const double size = std::abs (s1) + std::abs (s2);
            const double u1 = s1 / size, u2 = s2 / size;
            const double heldSlack = 1.0e-12 * (1.0 + h + hg + hg2);
            const double heldBand = std::abs (u1 * h - u2 * hg) + heldSlack;
            const double heldLow = std::abs (u1 * hg + u2 - u2 * hg2) + heldSlack;
            const auto zeros = [size] (double band, double low) noexcept
            {
                band = (band * (1.0 + 1.0e-9) + 1.0e-12) * size;
                low = (low * (1.0 + 1.0e-9) + 1.0e-12) * size;
                // The step's own rounding, in the floating-point mode of the moment.
                return (float) band * 0.125f == 0.0f && (float) low * 0.125f == 0.0f;
            };

            // First the bounds over every setting a rest takes (20 Hz to 0.49 fs, resonance -1
            // to 1.5), which hold for any block's: they stand while the integrators keep their
            // sizes (changing sign together changes none of them), which at rest is for good.
            const double key1 = std::abs (s1), key2 = std::signbit (s1) ? -s2 : s2;
            if (! (key1 == wideBounds.s1 && key2 == wideBounds.s2 && fs == wideBounds.rate))
            {
                const double gLeast = filtermath::pi * 20.0 / fs * (1.0 - 1.0e-6);
                const double gMost = filtermath::tanBelowHalfPi (filtermath::pi * (0.49 * fs) / fs) * (1.0 + 1.0e-6);
                const double v1 = key1 / size, v2 = key2 / size;
                wideBounds.band = largestRatio (v1, -v2, -1.0, gLeast, gMost);
                wideBounds.low = std::max (largestRatio (v2, v1 - v2, -1.0, gLeast, gMost),
                                           largestRatio (v2, v1 + 4.0 * v2, -1.0, gLeast, gMost));
                wideBounds.s1 = key1;
                wideBounds.s2 = key2;
                wideBounds.rate = fs;
            }
            if (! zeros (std::max (wideBounds.band, heldBand), std::max (wideBounds.low, heldLow)))
            {
                // The block's own range of g (at least the angle, at most the tangent of the
                // largest) and of R2.
                const double angleLow = filtermath::pi * SVFilter::clampCutoff ((double) cutoff.least, 0.49 * fs) / fs;
                const double angleHigh = filtermath::pi * SVFilter::clampCutoff ((double) cutoff.most, 0.49 * fs) / fs;
                const double gLow = angleLow * (1.0 - 1.0e-9); // tan v >= v
                const double gHigh = filtermath::tanBelowHalfPi (angleHigh) * (1.0 + 1.0e-9);
                const double r2Low = 2.0 - 2.0 * (double) resonance.most, r2High = 2.0 - 2.0 * (double) resonance.least;
                const double band = largestRatio (u1, -u2, r2Low, gLow, gHigh);
                const double low = std::max (largestRatio (u2, u1 + r2Low * u2, r2Low, gLow, gHigh),
                                             largestRatio (u2, u1 + r2High * u2, r2Low, gLow, gHigh));
                if (! zeros (std::max (band, heldBand), std::max (low, heldLow)))
                    return false;
            }
        }

        cutoffTarget = cutoff.target;
        resonanceTarget = resonance.target;
        cutoffSmoother.y = cutoff.y;
        resonanceSmoother.y = resonance.y;

        // The DC blocker and the integrators through the block, on zeros and signs alone.
        const double gain = (double) inputGain;
        double x = 0.0;
        const bool atRest = isAtRest();
        if (atRest)
        {
            // Everything stays +0; the filter's input is the sample's zero.
            x = (double) (float) (gain * samples[n - 1]);
        }
        else if (const float da = dcBlocker.a; s1 != 0.0 && s2 != 0.0 && da > 0.0f && 1.0 - (double) da > 0.0
                                                 && zerosAlone (samples, n))
        {
            /*  Both integrators tiny, neither a zero: each step leaves +-0 - s = -s, whatever the
                signs of the zeros, so they change sign every sample. The rest is signs: the inputs
                are the samples' zeros (the gain is positive), the DC blocker's step a sum of
                zeros with those signs (its coefficients are positive), which is -0 only where
                both are (a blocker read as a zero gives a zero of its sign), so it ends -0 only
                where it was negative and every sample is -0; the filter's input is the last
                zero less it. */
            const float dy = std::signbit (dcBlocker.y) && negativeZeros (samples, n) ? -0.0f : 0.0f;
            const float in = std::signbit (samples[n - 1]) ? -0.0f : 0.0f;
            x = (double) (in - dy);
            dcBlocker.y = dy;
            if (n % 2 != 0)
            {
                svFilter.s1 = -s1;
                svFilter.s2 = -s2;
            }
        }
        else
        {
            const double db = 1.0 - (double) da;
            float dy = dcBlocker.y;
            double a = s1, b = s2;
            for (int i = 0; i < n; ++i)
            {
                const float in = (float) (gain * samples[i]);
                dy = (float) (db * (double) in + (double) (da * dy));
                x = (double) (in - dy);
                // The step's sums with every coefficient 1 have the signs the true ones have
                // wherever an integrator is a zero (the only place their signs matter).
                const double zb = a + (x - b);
                const double zl = (a + b) + (x - b);
                a = std::copysign (0.0, zb) - a;
                b = std::copysign (0.0, zl) - b;
            }
            dcBlocker.y = dy;
            svFilter.s1 = a;
            svFilter.s2 = b;
        }

        // Every tuning is taken in these ranges, so the run's coefficients are those of its
        // last settings: tuning once for them leaves what tuning every sample would. At rest
        // nothing reads them until the rest ends, so the tuning is owed till then (a later
        // rest's replacing it) where it is surely taken.
        const float cy = cutoff.y, ry = resonance.y;
        if (appliedModel != modelIndex || cy != appliedCutoff || ry != appliedResonance)
        {
            const double fs = svFilter.rateF32();
            if (atRest && ry < 1.99f && std::isfinite (cy) && std::isfinite (ry) && 0.49 * fs >= 20.0
                && (! tuneOwed || owedRate == fs))
            {
                tuneOwed = true;
                owedCutoff = cy;
                owedResonance = ry;
                owedRate = fs;
            }
            else
            {
                payTune();
                svFilter.retuneAt ((double) cy, (double) ry, fs);
            }
            appliedCutoff = cy;
            appliedResonance = ry;
            appliedModel = modelIndex;
        }
        svFilter.x = x;
        svFilter.band = svFilter.low = 0.0;
        return true;
    }

    double FilterBlock::process (const TickInfo& tick)
    {
        if (tick.tickId == lastTickId)
            return lastOutput;

        lastTickId = tick.tickId;
        lastOutput = 0.0;
        payTune();

        for (auto* modulation : modulationInputs)
            if (modulation != nullptr)
                modulation->process (tick);

        if (input == nullptr)
            return 0.0;

        stepSettings();
        lastOutput = filterGained ((float) ((double) inputGain * input->process (tick)));
        return lastOutput;
    }

    double TapBlock::pull (const TickInfo& tick)
    {
        if (tick.tickId == lastTickId)
            return cached;

        lastTickId = tick.tickId;
        block->process (tick);
        cached = (double) ((block->currentModel().*tap)() / block->getInputGain());
        return cached;
    }
}

// The filter block's loops for the state-variable model: processSample's operations in the
// same order and precision, with the smoothers, the DC blocker and the filter's state and
// coefficients in locals for the block. Two, four or eight blocks can run side by side.

#include "dsp/FilterBlock.h"
#include "dsp/Lanes.h"
#include "dsp/VectorPaths.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if KOLVO_VECTOR_PATHS && defined(__GNUC__) && (defined(__SSE2__) || defined(__aarch64__))
    // Two samples' coefficients at once, in the compiler's two-lane double vectors.
    #define KOLVO_FILTER_VECTORS 1
#else
    #define KOLVO_FILTER_VECTORS 0
#endif

#if KOLVO_LANES
    // Two filters' steps in the four lanes of one AVX register, where the processor has AVX.
    #define KOLVO_FILTER_AVX 1
#else
    #define KOLVO_FILTER_AVX 0
#endif

#if defined(__GNUC__)
    #define KOLVO_ALWAYS_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
    #define KOLVO_ALWAYS_INLINE __forceinline
#else
    #define KOLVO_ALWAYS_INLINE inline
#endif

namespace filterblocks
{
#if KOLVO_FILTER_VECTORS
    typedef double Double2 __attribute__ ((vector_size (16)));
#endif
#if KOLVO_FILTER_AVX
    typedef double Double4 __attribute__ ((vector_size (32)));

    namespace
    {
        // Whether the AVX paths run: four lanes and wider have AVX.
        bool avxPaths() noexcept { return vectorwidth::allows (vectorwidth::Width::four); }
    }
#endif

    /** One block's state-variable run: its settings and filter state in locals. */
    struct FilterBlock::StateVariableRun
    {
        explicit StateVariableRun (FilterBlock& owner) noexcept
            : block (owner), f (owner.svFilter), mode (owner.mode), gainF (owner.inputGain), gain ((double) owner.inputGain),
              cTarget (owner.cutoffTarget), rTarget (owner.resonanceTarget),
              ca (owner.cutoffSmoother.a), ra (owner.resonanceSmoother.a), da (owner.dcBlocker.a),
              cb (1.0 - (double) ca), rb (1.0 - (double) ra), db (1.0 - (double) da),
              cy (owner.cutoffSmoother.y), ry (owner.resonanceSmoother.y), dy (owner.dcBlocker.y),
              lastCutoff (owner.appliedCutoff), lastResonance (owner.appliedResonance),
              stale (owner.appliedModel != owner.modelIndex),
              fs (f.rateF32()), h (f.h), hg (f.hg), hg2 (f.hg2), R2 (f.R2), x (f.x), band (f.band), low (f.low)
        {
#if KOLVO_LANES
            state = lanes::Doubles<2>::of (f.s1, f.s2);
#else
            s1 = f.s1;
            s2 = f.s2;
#endif
        }

        /** Sets the targets as setCutoffTarget and setResonanceTarget do. */
        KOLVO_ALWAYS_INLINE void setTargets (float cutoff, float resonance) noexcept
        {
            if (std::isfinite (cutoff))
                cTarget = cutoff;
            if (std::isfinite (resonance))
                rTarget = resonance;
        }

        // processSample on a chunk of samples in three steps: the one-pole settings and the
        // DC-blocked input, which depend on earlier samples only through the one-pole steps;
        // the coefficients those settings ask for, several samples at once; then the filter
        // itself, one long chain of dependent operations (of a pair or four filters, their
        // chains side by side).
        static constexpr int chunk = 64;

        // The one-pole steps are chains of dependent operations too: settling two or four
        // filters, their samples go side by side (beginSettle, settleSample for each sample
        // of the chunk, endSettle).

        /** The settings and the filter's input for count samples, then their coefficients.
            With perSample the targets are read for every sample, else they stay. */
        KOLVO_ALWAYS_INLINE void settle (const double* samples, const float* cutoffs, const float* resonances,
                                         int count, bool perSample) noexcept
        {
            beginSettle();
            for (int i = 0; i < count; ++i)
            {
                if (perSample)
                    setTargets (cutoffs[i], resonances[i]);
                settleSample (i, samples[i]);
            }
            endSettle (count);
        }

        KOLVO_ALWAYS_INLINE void beginSettle() noexcept
        {
            moving = stale;
            previousCutoff = lastCutoff;
            previousResonance = lastResonance;
        }

        KOLVO_ALWAYS_INLINE void settleSample (int i, double sample) noexcept
        {
            cy = (float) (cb * (double) cTarget + (double) (ca * cy));
            ry = (float) (rb * (double) rTarget + (double) (ra * ry));
            moving = moving || cy != previousCutoff || ry != previousResonance;
            previousCutoff = cy;
            previousResonance = ry;
            cys[i] = cy;
            rys[i] = ry;

            float in = (float) (gain * sample);
            if (! std::isfinite (in))
                in = 0.0f;
            dy = (float) (db * (double) in + (double) (da * dy));
            xs[i] = (double) (in - dy);
        }

        /** The chunk's coefficients, once its settings are known. */
        KOLVO_ALWAYS_INLINE void endSettle (int count) noexcept
        {
            if (moving)
                retune (count);
            else
                for (int i = 0; i < count; ++i)
                    store (i, h, hg, hg2, R2);
        }

        KOLVO_ALWAYS_INLINE void store (int i, double newH, double newHg, double newHg2, double newR2) noexcept
        {
            hHg[i][0] = newH;
            hHg[i][1] = newHg;
            hgHg2[i][0] = newHg;
            hgHg2[i][1] = newHg2;
            R2s[i] = newR2;
        }

        /** Every sample's coefficients as retuneAt would leave them, sample after sample. */
        void retune (int count) noexcept
        {
            // The candidates first: what each sample's settings give, ignoring what retuneAt
            // keeps (settings that did not change or cannot be tuned).
            std::uint64_t rejected = 0;
            bool anyNotFinite = false;
            candidates (count, rejected, anyNotFinite);

            int lastTuned = -1;
            if (rejected == 0 && ! anyNotFinite && ! stale && f.lastInputsAre ((double) lastCutoff, (double) lastResonance, fs))
            {
                // The usual case, shortened: every change of settings is tuned for, as the
                // filter's last inputs are the settings this run started from.
                for (int i = 0; i < count; ++i)
                {
                    const float c = cys[i], r = rys[i];
                    if (c != lastCutoff || r != lastResonance)
                    {
                        lastCutoff = c;
                        lastResonance = r;
                        h = hHg[i][0];
                        hg = hHg[i][1];
                        hg2 = hgHg2[i][1];
                        R2 = R2s[i];
                        lastTuned = i;
                    }
                    else
                    {
                        store (i, h, hg, hg2, R2);
                    }
                }
                if (lastTuned >= 0)
                    f.noteInputs ((double) lastCutoff, (double) lastResonance, fs);
            }
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    const float c = cys[i], r = rys[i];
                    if (c != lastCutoff || r != lastResonance || stale)
                    {
                        lastCutoff = c;
                        lastResonance = r;
                        stale = false;
                        if (std::isfinite (c) && std::isfinite (r) && ! f.unchanged ((double) c, (double) r, fs)
                            && ((rejected >> i) & 1) == 0)
                        {
                            h = hHg[i][0];
                            hg = hHg[i][1];
                            hg2 = hgHg2[i][1];
                            R2 = R2s[i];
                            lastTuned = i;
                            continue;
                        }
                    }
                    store (i, h, hg, hg2, R2);
                }
            }

            if (lastTuned >= 0)
            {
                f.cutoff = SVFilter::clampCutoff ((double) cys[lastTuned], 0.49 * fs);
                f.g = gs[lastTuned];
                f.h = h;
                f.hg = hg;
                f.hg2 = hg2;
                f.R2 = R2;
            }
        }

        /** Each sample's coefficients into hHg, hgHg2, R2s and gs; a bit in rejected for each
            denominator retuneAt would refuse, and anyNotFinite set where a setting is not finite. */
        void candidates (int count, std::uint64_t& rejected, bool& anyNotFinite) noexcept
        {
#if KOLVO_FILTER_AVX
            if (avxPaths())
            {
                candidatesAvx (count, rejected, anyNotFinite);
                return;
            }
#endif
#if KOLVO_FILTER_VECTORS
            candidateGroups<Double2, 2> (count, rejected, anyNotFinite);
#else
            for (int i = 0; i < count; ++i)
            {
                anyNotFinite = anyNotFinite || ! (std::isfinite (cys[i]) && std::isfinite (rys[i]));
                const double angle = filtermath::pi * SVFilter::clampCutoff ((double) cys[i], 0.49 * fs) / fs;
                const double g = filtermath::tanBelowHalfPi (angle);
                double newR2, denominator, newH, newHg, newHg2;
                SVFilter::coefficientsFor (g, (double) rys[i], newR2, denominator, newH, newHg, newHg2);
                store (i, newH, newHg, newHg2, newR2);
                gs[i] = g;
                if (SVFilter::rejects (denominator))
                    rejected |= std::uint64_t { 1 } << i;
            }
#endif
        }

#if KOLVO_FILTER_AVX
        KOLVO_LANES_AVX void candidatesAvx (int count, std::uint64_t& rejected, bool& anyNotFinite) noexcept
        {
            candidateGroups<Double4, 4> (count, rejected, anyNotFinite);
        }
#endif

        /** candidates, `lanes` samples at a time in vectors of doubles; the last group's spare
            lanes repeat the last sample and are never read back. */
        template <typename Vector, int lanes>
        KOLVO_ALWAYS_INLINE void candidateGroups (int count, std::uint64_t& rejected, bool& anyNotFinite) noexcept
        {
            for (int i = count; i % lanes != 0; ++i)
            {
                cys[i] = cys[count - 1];
                rys[i] = rys[count - 1];
            }
            const Vector upper = Vector {} + 0.49 * fs;
            Vector finiteCheck {};
            for (int i = 0; i < count; i += lanes)
            {
                Vector cutoff, resonance;
                for (int k = 0; k < lanes; ++k)
                {
                    cutoff[k] = (double) cys[i + k];
                    resonance[k] = (double) rys[i + k];
                }
                const Vector angle = filtermath::pi * SVFilter::clampCutoff (cutoff, upper) / fs;
                finiteCheck += (cutoff - cutoff) + (resonance - resonance); // stays 0 while both are finite

                bool firstQuarter = true;
                for (int k = 0; k < lanes; ++k)
                    firstQuarter = firstQuarter && angle[k] >= 0.0 && angle[k] <= 0.7853981633974483;
                Vector g;
                if (firstQuarter)
                {
                    g = filtermath::tanQuarterPi (angle);
                }
                else
                {
                    static_assert (lanes <= 4, "the widest vector has four lanes");
                    double each[4];
                    for (int k = 0; k < lanes; ++k)
                        each[k] = filtermath::tanBelowHalfPi (angle[k]);
                    std::memcpy (&g, each, sizeof g);
                }

                Vector newR2, denominator, newH, newHg, newHg2;
                SVFilter::coefficientsFor (g, resonance, newR2, denominator, newH, newHg, newHg2);
                for (int k = 0; k < lanes; ++k)
                {
                    store (i + k, newH[k], newHg[k], newHg2[k], newR2[k]);
                    gs[i + k] = g[k];
                    if (SVFilter::rejects (denominator[k]))
                        rejected |= std::uint64_t { 1 } << (i + k);
                }
            }
            double check = 0.0;
            for (int k = 0; k < lanes; ++k)
                check += finiteCheck[k];
            anyNotFinite = anyNotFinite || check != 0.0;
        }

        /** One sample through the filter: its two taps into taps[i]. */
        KOLVO_ALWAYS_INLINE void filter (int i) noexcept
        {
#if KOLVO_LANES
            using Two = lanes::Doubles<2>;
            SVFilter::stepLanes (Two::splat (xs[i]), Two::load (hHg[i]), Two::load (hgHg2[i]), state).store (taps[i]);
#else
            SVFilter::step (xs[i], hHg[i][0], hHg[i][1], hgHg2[i][1], s1, s2, taps[i][0], taps[i][1]);
#endif
        }

        /** The chunk's output from its taps, as the model's highpassOut, bandpassOut and
            notchOut give them, divided by the input gain. */
        void writeOutputs (double* out, int count) noexcept
        {
            switch (mode)
            {
                case bandpassMode:
                    for (int i = 0; i < count; ++i)
                        out[i] = (double) ((float) taps[i][0] / gainF);
                    break;
                case highpassMode:
                    for (int i = 0; i < count; ++i)
                        out[i] = (double) ((float) (xs[i] - R2s[i] * taps[i][0] - taps[i][1]) / gainF);
                    break;
                case notchMode:
                    for (int i = 0; i < count; ++i)
                        out[i] = (double) ((float) (xs[i] - R2s[i] * taps[i][0]) / gainF);
                    break;
                default:
                    for (int i = 0; i < count; ++i)
                        out[i] = (double) ((float) taps[i][1] / gainF);
                    break;
            }
            x = xs[count - 1];
            band = taps[count - 1][0];
            low = taps[count - 1][1];
        }

#if KOLVO_FILTER_AVX
        /** beginSettle, then setTargets and settleSample for each sample, of four runs with
            each run in a lane of the vectors: the same operations on each lane. */
        KOLVO_LANES_AVX static void settleFour (StateVariableRun* const (&runs)[4], double* const (&samples)[4],
                                                 const float* const* cutoffs, const float* const* resonances,
                                                 int start, int count) noexcept
        {
            typedef float Float4 __attribute__ ((vector_size (16)));
            typedef int Mask4 __attribute__ ((vector_size (16)));
            // (Macros rather than lambdas here: a lambda is not compiled for AVX.)
            #define KOLVO_FOUR_LANES(Vector, member) Vector { runs[0]->member, runs[1]->member, runs[2]->member, runs[3]->member }
            #define KOLVO_TO_DOUBLES(...) __builtin_convertvector ((__VA_ARGS__), Double4)
            #define KOLVO_TO_FLOATS(...) __builtin_convertvector ((__VA_ARGS__), Float4)

            Float4 cTarget = KOLVO_FOUR_LANES (Float4, cTarget), rTarget = KOLVO_FOUR_LANES (Float4, rTarget);
            Float4 cy = KOLVO_FOUR_LANES (Float4, cy), ry = KOLVO_FOUR_LANES (Float4, ry), dy = KOLVO_FOUR_LANES (Float4, dy);
            const Float4 ca = KOLVO_FOUR_LANES (Float4, ca), ra = KOLVO_FOUR_LANES (Float4, ra), da = KOLVO_FOUR_LANES (Float4, da);
            const Double4 cb = KOLVO_FOUR_LANES (Double4, cb), rb = KOLVO_FOUR_LANES (Double4, rb), db = KOLVO_FOUR_LANES (Double4, db);
            const Double4 gain = KOLVO_FOUR_LANES (Double4, gain);
            Float4 previousCutoff = KOLVO_FOUR_LANES (Float4, lastCutoff);
            Float4 previousResonance = KOLVO_FOUR_LANES (Float4, lastResonance);
            Mask4 moving = { -(int) runs[0]->stale, -(int) runs[1]->stale, -(int) runs[2]->stale, -(int) runs[3]->stale };
            #undef KOLVO_FOUR_LANES

            for (int i = 0; i < count; ++i)
            {
                // setTargets: a target that is not finite (its difference from itself is not
                // 0) leaves the one before.
                const Float4 cutoff = { cutoffs[0][start + i], cutoffs[1][start + i], cutoffs[2][start + i], cutoffs[3][start + i] };
                const Float4 resonance = { resonances[0][start + i], resonances[1][start + i],
                                           resonances[2][start + i], resonances[3][start + i] };
                cTarget = (cutoff - cutoff) == 0.0f ? cutoff : cTarget;
                rTarget = (resonance - resonance) == 0.0f ? resonance : rTarget;

                cy = KOLVO_TO_FLOATS (cb * KOLVO_TO_DOUBLES (cTarget) + KOLVO_TO_DOUBLES (ca * cy));
                ry = KOLVO_TO_FLOATS (rb * KOLVO_TO_DOUBLES (rTarget) + KOLVO_TO_DOUBLES (ra * ry));
                moving |= (cy != previousCutoff) | (ry != previousResonance);
                previousCutoff = cy;
                previousResonance = ry;

                Float4 in = KOLVO_TO_FLOATS (gain * Double4 { samples[0][i], samples[1][i], samples[2][i], samples[3][i] });
                in = (in - in) == 0.0f ? in : Float4 {};
                dy = KOLVO_TO_FLOATS (db * KOLVO_TO_DOUBLES (in) + KOLVO_TO_DOUBLES (da * dy));
                const Double4 x = KOLVO_TO_DOUBLES (in - dy);

                for (int k = 0; k < 4; ++k)
                {
                    runs[k]->cys[i] = cy[k];
                    runs[k]->rys[i] = ry[k];
                    runs[k]->xs[i] = x[k];
                }
            }

            for (int k = 0; k < 4; ++k)
            {
                StateVariableRun& run = *runs[k];
                run.cTarget = cTarget[k];
                run.rTarget = rTarget[k];
                run.cy = cy[k];
                run.ry = ry[k];
                run.dy = dy[k];
                run.moving = moving[k] != 0;
            }
            #undef KOLVO_TO_DOUBLES
            #undef KOLVO_TO_FLOATS
        }

        /** filter (i) over count samples of `pairs` pairs of runs (1, 2 or 4), each pair's
            two steps side by side in one register, the pairs' chains side by side. */
        KOLVO_LANES_FOUR static void filterPairs (StateVariableRun* const* runs, int pairs, int count) noexcept
        {
            switch (pairs)
            {
                case 1: filterSideBySide<1> (runs, count); break;
                case 2: filterSideBySide<2> (runs, count); break;
                default: filterSideBySide<4> (runs, count); break;
            }
        }

        /** The end of a PairChain. */
        struct ChainEnd
        {
            KOLVO_ALWAYS_INLINE explicit ChainEnd (StateVariableRun* const*) noexcept {}
            KOLVO_ALWAYS_INLINE void step (int) noexcept {}
            KOLVO_ALWAYS_INLINE void keep() noexcept {}
        };

        /** `pairs` pairs of runs, each pair's filter states in one register: a chain of
            fields rather than arrays, so the compiler keeps every one in a register. */
        template <int pairs>
        struct PairChain
        {
            using Four = lanes::Doubles<4>;
            using Two = lanes::Doubles<2>;

            KOLVO_ALWAYS_INLINE explicit PairChain (StateVariableRun* const* runs) noexcept
                : a (*runs[0]), b (*runs[1]), state (Four::join (a.state, b.state)), rest (runs + 2) {}

            KOLVO_ALWAYS_INLINE void step (int i) noexcept
            {
                const Four input = Four::join (Two::splat (a.xs[i]), Two::splat (b.xs[i]));
                const Four hHg = Four::join (Two::load (a.hHg[i]), Two::load (b.hHg[i]));
                const Four hgHg2 = Four::join (Two::load (a.hgHg2[i]), Two::load (b.hgHg2[i]));
                const Four taps = SVFilter::stepLanes (input, hHg, hgHg2, state);
                taps.low().store (a.taps[i]);
                taps.high().store (b.taps[i]);
                rest.step (i);
            }

            KOLVO_ALWAYS_INLINE void keep() noexcept
            {
                a.state = state.low();
                b.state = state.high();
                rest.keep();
            }

            StateVariableRun& a;
            StateVariableRun& b;
            Four state;
            std::conditional_t<(pairs > 1), PairChain<pairs - 1>, ChainEnd> rest;
        };

        template <int pairs>
        KOLVO_ALWAYS_INLINE static void filterSideBySide (StateVariableRun* const* runs, int count) noexcept
        {
            PairChain<pairs> chain (runs);
            for (int i = 0; i < count; ++i)
                chain.step (i);
            chain.keep();
        }
#endif

        /** Hands the locals back to the block. */
        void finish() noexcept
        {
            block.cutoffTarget = cTarget;
            block.resonanceTarget = rTarget;
            block.cutoffSmoother.y = cy;
            block.resonanceSmoother.y = ry;
            block.dcBlocker.y = dy;
            block.appliedCutoff = lastCutoff;
            block.appliedResonance = lastResonance;
            if (! stale)
                block.appliedModel = block.modelIndex;
#if KOLVO_LANES
            double states[2];
            state.store (states);
            f.s1 = states[0];
            f.s2 = states[1];
#else
            f.s1 = s1;
            f.s2 = s2;
#endif
            f.x = x;
            f.band = band;
            f.low = low;
        }

        FilterBlock& block;
        SVFilter& f;
        const int mode;
        const float gainF;
        const double gain;
        float cTarget, rTarget;
        const float ca, ra, da;
        const double cb, rb, db;
        float cy, ry, dy;
        float lastCutoff, lastResonance;
        bool stale;
        bool moving = false; // whether the settings change within the chunk being settled
        float previousCutoff = 0.0f, previousResonance = 0.0f;
        const double fs; // the model's rate, which stays for the block
        double h, hg, hg2, R2, x, band, low;
#if KOLVO_LANES
        lanes::Doubles<2> state;
#else
        double s1, s2;
#endif
        // Room for a vector's spare lanes after the last sample.
        static constexpr int spare = 3;
        alignas (16) double hHg[chunk + spare][2];
        alignas (16) double hgHg2[chunk + spare][2];
        alignas (16) double taps[chunk][2]; // band and low
        double R2s[chunk + spare], xs[chunk], gs[chunk + spare];
        float cys[chunk + spare], rys[chunk + spare];
    };

    void FilterBlock::runStateVariable (double* samples, int n, const float* cutoffs, const float* resonances,
                                        bool perSample) noexcept
    {
        StateVariableRun run (*this);
        if (! perSample)
            run.setTargets (cutoffs[0], resonances[0]);

        for (int start = 0; start < n; start += StateVariableRun::chunk)
        {
            const int count = std::min (StateVariableRun::chunk, n - start);
            double* out = samples + start;
            run.settle (out, cutoffs + (perSample ? start : 0), resonances + (perSample ? start : 0), count, perSample);
            for (int i = 0; i < count; ++i)
                run.filter (i);
            run.writeOutputs (out, count);
        }
        run.finish();
    }

    bool FilterBlock::canRunTogether (FilterBlock* const* blocks, double* const* samples, const float* const* cutoffs,
                                      const float* const* resonances, int count, int n) noexcept
    {
        bool together = n > 0;
        for (int k = 0; k < count && together; ++k)
        {
            together = blocks[k] != nullptr && blocks[k]->modelIndex == svFilterModel
                       && samples[k] != nullptr && cutoffs[k] != nullptr && resonances[k] != nullptr;
            for (int j = 0; j < k && together; ++j)
                together = blocks[j] != blocks[k];
        }
        return together;
    }

    template <std::size_t... k>
    void FilterBlock::runSideBySide (FilterBlock* const* blocks, double* const* samples, const float* const* cutoffs,
                                     const float* const* resonances, int n, std::index_sequence<k...>) noexcept
    {
        constexpr int size = (int) sizeof... (k);
        static_assert (size == 2 || size == 4 || size == 8, "pairs of runs, in one, two or four registers");
        StateVariableRun runs[sizeof... (k)] = { StateVariableRun (*blocks[k])... };
        StateVariableRun* const each[sizeof... (k)] = { &runs[k]... };
#if KOLVO_FILTER_AVX
        const bool avx = avxPaths();
#endif
        for (int start = 0; start < n; start += StateVariableRun::chunk)
        {
            const int count = std::min (StateVariableRun::chunk, n - start);
            double* const outs[sizeof... (k)] = { (samples[k] + start)... };

            // The settings: four runs at a time in the lanes of one register where there are
            // four, else each run's chain beside the others'.
#if KOLVO_FILTER_AVX
            if (avx && size >= 4)
            {
                for (int first = 0; first < size; first += 4)
                {
                    StateVariableRun* const four[4] = { each[first], each[first + 1], each[first + 2], each[first + 3] };
                    double* const fourOuts[4] = { outs[first], outs[first + 1], outs[first + 2], outs[first + 3] };
                    StateVariableRun::settleFour (four, fourOuts, cutoffs + first, resonances + first, start, count);
                }
            }
            else
#endif
            {
                for (auto* run : each)
                    run->beginSettle();
                for (int i = 0; i < count; ++i)
                    for (int j = 0; j < size; ++j)
                    {
                        each[j]->setTargets (cutoffs[j][start + i], resonances[j][start + i]);
                        each[j]->settleSample (i, outs[j][i]);
                    }
            }
            for (auto* run : each)
                run->endSettle (count);

            // The filters' chains side by side: each pair's two in one register where the
            // processor has AVX.
#if KOLVO_FILTER_AVX
            if (avx)
                StateVariableRun::filterPairs (each, size / 2, count);
            else
#endif
                for (int i = 0; i < count; ++i)
                    for (auto* run : each)
                        run->filter (i);

            for (int j = 0; j < size; ++j)
                each[j]->writeOutputs (outs[j], count);
        }
        for (auto* run : each)
            run->finish();
    }

    void FilterBlock::processBlocks (FilterBlock* const* blocks, double* const* samples, const float* const* cutoffs,
                                     const float* const* resonances, int count, int n) noexcept
    {
        // Groups of eight where the processor has AVX, four and two where they can run
        // together; the rest one at a time.
#if KOLVO_FILTER_AVX
        const int widest = avxPaths() ? 8 : 4;
#else
        const int widest = 4;
#endif
        for (int k = 0; k < count;)
        {
            int size = 1;
            for (int s = widest; s >= 2 && size == 1; s /= 2)
                if (k + s <= count && canRunTogether (blocks + k, samples + k, cutoffs + k, resonances + k, s, n))
                    size = s;

            if (size == 8)
                runSideBySide (blocks + k, samples + k, cutoffs + k, resonances + k, n, std::make_index_sequence<8>());
            else if (size == 4)
                runSideBySide (blocks + k, samples + k, cutoffs + k, resonances + k, n, std::make_index_sequence<4>());
            else if (size == 2)
                runSideBySide (blocks + k, samples + k, cutoffs + k, resonances + k, n, std::make_index_sequence<2>());
            else if (blocks[k] != nullptr)
                blocks[k]->processBlock (samples[k], n, cutoffs[k], resonances[k], true);
            k += size;
        }
    }
}

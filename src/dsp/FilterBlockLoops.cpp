// The filter block's loops for the state-variable model: processSample's operations in the
// same order and precision, with the smoothers, the DC blocker and the filter's state and
// coefficients in locals for the block. Two to sixteen blocks can run side by side, each in
// a lane of the vectors.

#include "dsp/FilterBlock.h"
#include "dsp/Lanes.h"
#include "dsp/VectorPaths.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__GNUC__)
    #define KOLVO_ALWAYS_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
    #define KOLVO_ALWAYS_INLINE __forceinline
#else
    #define KOLVO_ALWAYS_INLINE inline
#endif

namespace filterblocks
{
    /** One block's settings and filter state in locals, for a run over a block of samples. */
    struct FilterBlock::RunSettings
    {
        explicit RunSettings (FilterBlock& owner) noexcept
            : block (paid (owner)), f (owner.svFilter), mode (owner.mode), gainF (owner.inputGain), gain ((double) owner.inputGain),
              cTarget (owner.cutoffTarget), rTarget (owner.resonanceTarget),
              ca (owner.cutoffSmoother.a), ra (owner.resonanceSmoother.a), da (owner.dcBlocker.a),
              cb (1.0 - (double) ca), rb (1.0 - (double) ra), db (1.0 - (double) da),
              cy (owner.cutoffSmoother.y), ry (owner.resonanceSmoother.y), dy (owner.dcBlocker.y),
              lastCutoff (owner.appliedCutoff), lastResonance (owner.appliedResonance),
              stale (owner.appliedModel != owner.modelIndex),
              fs (f.rateF32()), h (f.h), hg (f.hg), hg2 (f.hg2), R2 (f.R2), x (f.x), band (f.band), low (f.low),
              s1 (f.s1), s2 (f.s2)
        {
        }

        /** The block with a tuning owed paid first: the run starts from its coefficients. */
        static FilterBlock& paid (FilterBlock& owner) noexcept
        {
            owner.payTune();
            return owner;
        }

        /** The filter's coefficients and tuned settings after a run that last tuned for
            cutoff c with tangent g (h, hg, hg2 and R2 already taken). */
        void tuned (float c, double g) noexcept
        {
            f.cutoff = SVFilter::clampCutoff ((double) c, 0.49 * fs);
            f.g = g;
            f.h = h;
            f.hg = hg;
            f.hg2 = hg2;
            f.R2 = R2;
        }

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
            f.s1 = s1;
            f.s2 = s2;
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
        const double fs; // the model's rate, which stays for the block
        double h, hg, hg2, R2, x, band, low, s1, s2;
    };

    /** One block's state-variable run, alone. */
    struct FilterBlock::StateVariableRun : RunSettings
    {
        explicit StateVariableRun (FilterBlock& owner) noexcept : RunSettings (owner)
        {
#if KOLVO_LANES
            state = lanes::Doubles<2>::of (s1, s2);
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
        // itself, one long chain of dependent operations.
        static constexpr int chunk = 64;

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
                tuned (cys[lastTuned], gs[lastTuned]);
        }

        /** Each sample's coefficients into hHg, hgHg2, R2s and gs; a bit in rejected for each
            denominator retuneAt would refuse, and anyNotFinite set where a setting is not finite. */
        void candidates (int count, std::uint64_t& rejected, bool& anyNotFinite) noexcept
        {
#if KOLVO_LANES
            using vectorwidth::Width;
            if (vectorwidth::allows (Width::eight))
                candidatesEight (count, rejected, anyNotFinite);
            else if (vectorwidth::allows (Width::four))
                candidatesFour (count, rejected, anyNotFinite);
            else if (vectorwidth::allows (Width::two))
                candidatesTwo (count, rejected, anyNotFinite);
            else
#endif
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
        }

#if KOLVO_LANES
        KOLVO_LANES_TWO void candidatesTwo (int count, std::uint64_t& rejected, bool& anyNotFinite) noexcept
        {
            candidateGroups<2> (count, rejected, anyNotFinite);
        }

        KOLVO_LANES_FOUR void candidatesFour (int count, std::uint64_t& rejected, bool& anyNotFinite) noexcept
        {
            candidateGroups<4> (count, rejected, anyNotFinite);
        }

        KOLVO_LANES_EIGHT void candidatesEight (int count, std::uint64_t& rejected, bool& anyNotFinite) noexcept
        {
            candidateGroups<8> (count, rejected, anyNotFinite);
        }

        /** candidates, N samples at a time in lanes; the last group's spare lanes (still in
            the chunk, which holds whole groups) repeat the last sample and are never read back. */
        template <int N>
        KOLVO_LANE_INLINE void candidateGroups (int count, std::uint64_t& rejected, bool& anyNotFinite) noexcept
        {
            using Doubles = lanes::Doubles<N>;
            static_assert (chunk % N == 0, "a chunk holds whole groups");
            for (int i = count; i % N != 0; ++i)
            {
                cys[i] = cys[count - 1];
                rys[i] = rys[count - 1];
            }
            const Doubles rate = Doubles::splat (fs), upper = Doubles::splat (0.49 * fs);
            Doubles finiteCheck = Doubles::splat (0.0);
            for (int i = 0; i < count; i += N)
            {
                const Doubles cutoff = lanes::Floats<N>::load (cys + i).toDoubles();
                const Doubles resonance = lanes::Floats<N>::load (rys + i).toDoubles();
                finiteCheck = finiteCheck + ((cutoff - cutoff) + (resonance - resonance)); // stays 0 while both are finite
                const Doubles g = filtermath::tanBelowHalfPi (filtermath::pi * SVFilter::clampCutoff (cutoff, upper) / rate);

                Doubles newR2, denominator, newH, newHg, newHg2;
                SVFilter::coefficientsFor (g, resonance, newR2, denominator, newH, newHg, newHg2);
                rejected |= (std::uint64_t) SVFilter::rejects (denominator).bits() << i;
                newR2.store (R2s + i);
                g.store (gs + i);
                alignas (64) double each[3][(std::size_t) N];
                newH.store (each[0]);
                newHg.store (each[1]);
                newHg2.store (each[2]);
                for (int k = 0; k < N; ++k)
                {
                    hHg[i + k][0] = each[0][k];
                    hHg[i + k][1] = each[1][k];
                    hgHg2[i + k][0] = each[1][k];
                    hgHg2[i + k][1] = each[2][k];
                }
            }
            anyNotFinite = anyNotFinite || (finiteCheck != Doubles::splat (0.0)).bits() != 0;
        }
#endif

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

        /** Hands the locals back to the block. */
        void finish() noexcept
        {
#if KOLVO_LANES
            double states[2];
            state.store (states);
            s1 = states[0];
            s2 = states[1];
#endif
            RunSettings::finish();
        }

        bool moving = false; // whether the settings change within the chunk being settled
        float previousCutoff = 0.0f, previousResonance = 0.0f;
#if KOLVO_LANES
        lanes::Doubles<2> state;
#endif
        alignas (16) double hHg[chunk][2];
        alignas (16) double hgHg2[chunk][2];
        alignas (16) double taps[chunk][2]; // band and low
        double R2s[chunk], xs[chunk], gs[chunk];
        float cys[chunk], rys[chunk];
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

#if KOLVO_LANES
    /** sets x N runs side by side, each in a lane of a set, a chunk of samples at a time:
        first, set by set, every lane's settings, filter input and the coefficients retuneAt
        would compute for those settings; then, run by run, which coefficients the filter
        keeps (retuneAt's rules); then the filters of all sets, sample by sample, each set's
        runs in two registers (their first integrators in one, their second in the other),
        so that the chains of dependent operations overlap. Runs whose settings stand still
        through the chunk take the last lanes, and a set of them only moves its DC blockers. */
    template <int N, int sets>
    struct FilterBlock::LaneRuns
    {
        using Doubles = lanes::Doubles<N>;
        using Floats = lanes::Floats<N>;
        using Mask = lanes::Mask<N>;
        static constexpr int chunk = StateVariableRun::chunk;
        // (Array sizes.)
        static constexpr std::size_t lanesInSet = (std::size_t) N;
        static constexpr std::size_t setCount = (std::size_t) sets;

        /** One set's chunk, sample by sample and lane by lane. */
        struct Set
        {
            RunSettings* run[lanesInSet];
            double* samples[lanesInSet];
            const float* cutoffs[lanesInSet];
            const float* resonances[lanesInSet];
            alignas (64) float cys[chunk][lanesInSet];
            alignas (64) float rys[chunk][lanesInSet];
            alignas (64) double xs[chunk][lanesInSet];
            // Each sample's coefficients: those the filter had before the chunk until the
            // settings first change, then the candidates (retuneAt's for the settings).
            alignas (64) double hs[chunk][lanesInSet];
            alignas (64) double hgs[chunk][lanesInSet];
            alignas (64) double hg2s[chunk][lanesInSet];
            alignas (64) double R2s[chunk][lanesInSet];
            int moving = 0, rejected = 0, notFinite = 0; // a bit for each lane
        };

        template <typename M>
        KOLVO_LANE_INLINE static Floats floatsOf (RunSettings* const (&run)[lanesInSet], M member) noexcept
        {
            float each[lanesInSet];
            for (int k = 0; k < N; ++k)
                each[k] = run[k]->*member;
            return Floats::load (each);
        }

        template <typename M>
        KOLVO_LANE_INLINE static Doubles doublesOf (RunSettings* const (&run)[lanesInSet], M member) noexcept
        {
            alignas (64) double each[lanesInSet];
            for (int k = 0; k < N; ++k)
                each[k] = (double) (run[k]->*member);
            return Doubles::load (each);
        }

        KOLVO_LANE_INLINE static void spread (Floats v, float RunSettings::*member, RunSettings* const (&run)[lanesInSet]) noexcept
        {
            alignas (32) float each[lanesInSet];
            v.store (each);
            for (int k = 0; k < N; ++k)
                run[k]->*member = each[k];
        }

        KOLVO_LANE_INLINE static Doubles gather (double* const (&from)[lanesInSet], int i) noexcept
        {
            if constexpr (N == 2)
                return Doubles::of (from[0][i], from[1][i]);
            else if constexpr (N == 4)
                return Doubles::of (from[0][i], from[1][i], from[2][i], from[3][i]);
            else
                return Doubles::join (lanes::Doubles<4>::of (from[0][i], from[1][i], from[2][i], from[3][i]),
                                      lanes::Doubles<4>::of (from[4][i], from[5][i], from[6][i], from[7][i]));
        }

        /** Lane k into to[k][i]. */
        KOLVO_LANE_INLINE static void scatter (Doubles v, double* const (&to)[lanesInSet], int i) noexcept
        {
            if constexpr (N == 2)
            {
                v.storeEach (to[0] + i, to[1] + i);
            }
            else if constexpr (N == 4)
            {
                v.low().storeEach (to[0] + i, to[1] + i);
                v.high().storeEach (to[2] + i, to[3] + i);
            }
            else
            {
                const lanes::Doubles<4> low = v.low(), high = v.high();
                low.low().storeEach (to[0] + i, to[1] + i);
                low.high().storeEach (to[2] + i, to[3] + i);
                high.low().storeEach (to[4] + i, to[5] + i);
                high.high().storeEach (to[6] + i, to[7] + i);
            }
        }

        /** The tangent retuneAt takes for a cutoff, alone. */
        static double tangentFor (float c, double fs) noexcept
        {
            return filtermath::tanBelowHalfPi (filtermath::pi * SVFilter::clampCutoff ((double) c, 0.49 * fs) / fs);
        }

        /** setTargets and settleSample of a set's runs for every sample of the chunk, and every
            sample's coefficients; the lanes' bits of moving, rejected and notFinite as each
            run's own settle and candidates would find them (rejected for the samples from the
            first change on, the only ones it matters for). begin, step for each sample, end. */
        struct Settling
        {
            KOLVO_LANE_INLINE explicit Settling (Set& owner) noexcept
                : set (owner),
                  cTarget (floatsOf (owner.run, &RunSettings::cTarget)), rTarget (floatsOf (owner.run, &RunSettings::rTarget)),
                  cy (floatsOf (owner.run, &RunSettings::cy)), ry (floatsOf (owner.run, &RunSettings::ry)),
                  dy (floatsOf (owner.run, &RunSettings::dy)),
                  ca (floatsOf (owner.run, &RunSettings::ca)), ra (floatsOf (owner.run, &RunSettings::ra)),
                  da (floatsOf (owner.run, &RunSettings::da)),
                  cb (doublesOf (owner.run, &RunSettings::cb)), rb (doublesOf (owner.run, &RunSettings::rb)),
                  db (doublesOf (owner.run, &RunSettings::db)),
                  gain (doublesOf (owner.run, &RunSettings::gain)), fs (doublesOf (owner.run, &RunSettings::fs)),
                  heldH (doublesOf (owner.run, &RunSettings::h)), heldHg (doublesOf (owner.run, &RunSettings::hg)),
                  heldHg2 (doublesOf (owner.run, &RunSettings::hg2)), heldR2 (doublesOf (owner.run, &RunSettings::R2)),
                  upper (0.49 * fs),
                  previousCutoff (doublesOf (owner.run, &RunSettings::lastCutoff)),
                  previousResonance (doublesOf (owner.run, &RunSettings::lastResonance)),
                  // Whether a lane's settings have changed yet (a stale model takes its first ones).
                  moving (doublesOf (owner.run, &RunSettings::stale) >= Doubles::splat (1.0))
            {
                // (The arrays' addresses in locals, which no store to the set can change.)
                for (int k = 0; k < N; ++k)
                    samples[k] = owner.samples[k];
            }

            KOLVO_LANE_INLINE void step (int i) noexcept
            {
                // setTargets: a target that is not finite leaves the one before.
                cTarget = finiteOr (Floats::load (set.cys[i]), cTarget);
                rTarget = finiteOr (Floats::load (set.rys[i]), rTarget);

                cy = (cb * cTarget.toDoubles() + (ca * cy).toDoubles()).toFloats();
                ry = (rb * rTarget.toDoubles() + (ra * ry).toDoubles()).toFloats();
                cy.store (set.cys[i]);
                ry.store (set.rys[i]);
                const Doubles cutoff = cy.toDoubles(), resonance = ry.toDoubles();
                moving = moving | (cutoff != previousCutoff) | (resonance != previousResonance);
                previousCutoff = cutoff;
                previousResonance = resonance;

                const Floats in = finiteOr ((gain * gather (samples, i)).toFloats(), Floats::splat (0.0f));
                dy = (db * in.toDoubles() + (da * dy).toDoubles()).toFloats();
                (in - dy).toDoubles().store (set.xs[i]);

                // The coefficients retuneAt computes for these settings where they have moved
                // (elsewhere the lowest cutoff stands in, whose tangent is quick), else those
                // from before the chunk.
                const Doubles clamped = select (moving, SVFilter::clampCutoff (cutoff, upper), Doubles::splat (20.0));
                const Doubles g = filtermath::tanBelowHalfPi (filtermath::pi * clamped / fs);
                Doubles newR2, denominator, newH, newHg, newHg2;
                SVFilter::coefficientsFor (g, resonance, newR2, denominator, newH, newHg, newHg2);
                rejected |= (moving & SVFilter::rejects (denominator)).bits();
                select (moving, newH, heldH).store (set.hs[i]);
                select (moving, newHg, heldHg).store (set.hgs[i]);
                select (moving, newHg2, heldHg2).store (set.hg2s[i]);
                select (moving, newR2, heldR2).store (set.R2s[i]);
            }

            KOLVO_LANE_INLINE void end() noexcept
            {
                RunSettings* const (&run)[lanesInSet] = set.run;
                spread (cTarget, &RunSettings::cTarget, run);
                spread (rTarget, &RunSettings::rTarget, run);
                spread (cy, &RunSettings::cy, run);
                spread (ry, &RunSettings::ry, run);
                spread (dy, &RunSettings::dy, run);
                // A smoother that reaches a value that is not finite stays there: the last
                // settings tell whether any was.
                set.notFinite = 0;
                for (int k = 0; k < N; ++k)
                    set.notFinite |= std::isfinite (run[k]->cy) && std::isfinite (run[k]->ry) ? 0 : 1 << k;
                set.moving = moving.bits();
                set.rejected = rejected;
            }

            Set& set;
            Floats cTarget, rTarget, cy, ry, dy;
            const Floats ca, ra, da;
            const Doubles cb, rb, db, gain, fs, heldH, heldHg, heldHg2, heldR2, upper;
            Doubles previousCutoff, previousResonance;
            Mask moving;
            int rejected = 0;
            double* samples[lanesInSet];
        };

        /** Every lane's targets of the chunk in the set's rows of settings (cys[i][k] the
            cutoff target of lane k's sample i, rys the resonance's), where Settling reads a
            sample's row and writes the settings in its place: N samples of N lanes at a time
            turned from lanes into rows where there are four or eight. */
        KOLVO_LANE_INLINE static void targetRows (Set& set, int count) noexcept
        {
            int i = 0;
            if constexpr (N > 2)
            {
                for (; i + N <= count; i += N)
                {
                    Floats c[lanesInSet], r[lanesInSet];
                    for (int k = 0; k < N; ++k)
                    {
                        c[k] = Floats::load (set.cutoffs[k] + i);
                        r[k] = Floats::load (set.resonances[k] + i);
                    }
                    Floats::transpose (c);
                    Floats::transpose (r);
                    for (int j = 0; j < N; ++j)
                    {
                        c[j].store (set.cys[i + j]);
                        r[j].store (set.rys[i + j]);
                    }
                }
            }
            for (; i < count; ++i)
                for (int k = 0; k < N; ++k)
                {
                    set.cys[i][k] = set.cutoffs[k][i];
                    set.rys[i][k] = set.resonances[k][i];
                }
        }

        /** Settling of one or two sets through the chunk, side by side (their chains of
            dependent operations overlap). */
        template <typename... Settlings>
        KOLVO_LANE_INLINE static void settle (int count, Settlings&&... each) noexcept
        {
            for (int i = 0; i < count; ++i)
                (each.step (i), ...);
            (each.end(), ...);
        }

        /** Each run's coefficients for every sample of the chunk, as retuneAt would leave
            them sample after sample. */
        static void choose (Set& set, int count) noexcept
        {
            for (int k = 0; k < N; ++k)
            {
                RunSettings& run = *set.run[k];
                const int lane = 1 << k;
                if ((set.moving & lane) == 0)
                    continue; // every sample keeps the coefficients
                if ((set.rejected & lane) == 0 && (set.notFinite & lane) == 0 && ! run.stale
                    && run.f.lastInputsAre ((double) run.lastCutoff, (double) run.lastResonance, run.fs))
                    takeChanges (set, k, count, run);
                else
                    retuneEach (set, k, count, run);
            }
        }

        /** The usual case: the filter's last inputs are the settings the run started from and
            every change of settings is tuned for. The samples before the first change keep the
            coefficients, every later one has its candidates (a sample that repeats its
            settings has the candidates of the one before), and the filter ends tuned for the
            last change. */
        static void takeChanges (Set& set, int k, int count, RunSettings& run) noexcept
        {
            int last = count - 1;
            while (last > 0 && set.cys[last][k] == set.cys[last - 1][k] && set.rys[last][k] == set.rys[last - 1][k])
                --last;
            if (last == 0 && set.cys[0][k] == run.lastCutoff && set.rys[0][k] == run.lastResonance)
                return;

            run.lastCutoff = set.cys[last][k];
            run.lastResonance = set.rys[last][k];
            run.h = set.hs[last][k];
            run.hg = set.hgs[last][k];
            run.hg2 = set.hg2s[last][k];
            run.R2 = set.R2s[last][k];
            run.f.noteInputs ((double) run.lastCutoff, (double) run.lastResonance, run.fs);
            run.tuned (run.lastCutoff, tangentFor (run.lastCutoff, run.fs));
        }

        /** Any other case, sample after sample as retuneAt decides, every sample's coefficients
            written in place of its candidates. */
        static void retuneEach (Set& set, int k, int count, RunSettings& run) noexcept
        {
            int lastTuned = -1;
            double lastG = 0.0;
            for (int i = 0; i < count; ++i)
            {
                const float c = set.cys[i][k], r = set.rys[i][k];
                if (c != run.lastCutoff || r != run.lastResonance || run.stale)
                {
                    run.lastCutoff = c;
                    run.lastResonance = r;
                    run.stale = false;
                    if (std::isfinite (c) && std::isfinite (r) && ! run.f.unchanged ((double) c, (double) r, run.fs))
                    {
                        const double g = tangentFor (c, run.fs);
                        const double newR2 = set.R2s[i][k];
                        if (! SVFilter::rejects ((newR2 + g) * g + 1.0))
                        {
                            run.h = set.hs[i][k];
                            run.hg = set.hgs[i][k];
                            run.hg2 = set.hg2s[i][k];
                            run.R2 = newR2;
                            lastTuned = i;
                            lastG = g;
                        }
                    }
                }
                set.hs[i][k] = run.h;
                set.hgs[i][k] = run.hg;
                set.hg2s[i][k] = run.hg2;
                set.R2s[i][k] = run.R2;
            }
            if (lastTuned >= 0)
                run.tuned (set.cys[lastTuned][k], lastG);
        }

        /** One set's filters through a chunk: every run's s1 in one register and its s2 in
            another, lane k run k's (as SVFilter::stepSplitTogether takes them), so that a
            sample's rows of input and coefficients go in as they are. */
        struct SetFilter
        {
            KOLVO_LANE_INLINE explicit SetFilter (Set& owner) noexcept
                : set (owner), s1 (doublesOf (owner.run, &RunSettings::s1)), s2 (doublesOf (owner.run, &RunSettings::s2))
            {
                alignas (64) double modes[lanesInSet];
                needsDamping = false;
                for (int k = 0; k < N; ++k)
                {
                    modes[k] = (double) set.run[k]->mode;
                    needsDamping = needsDamping || set.run[k]->mode == highpassMode || set.run[k]->mode == notchMode;
                }
                const Doubles modeLanes = Doubles::load (modes);
                isBand = (modeLanes >= Doubles::splat (1.0)) & (modeLanes < Doubles::splat (2.0));
                isHigh = (modeLanes >= Doubles::splat (2.0)) & (modeLanes < Doubles::splat (3.0));
                isNotch = modeLanes >= Doubles::splat (3.0);
                gain = floatsOf (set.run, &RunSettings::gainF);
            }

            /** Sample i's input and coefficients. */
            KOLVO_LANE_INLINE void take (int i, Doubles& x, Doubles& h, Doubles& hg, Doubles& hg2) const noexcept
            {
                x = Doubles::load (set.xs[i]);
                h = Doubles::load (set.hs[i]);
                hg = Doubles::load (set.hgs[i]);
                hg2 = Doubles::load (set.hg2s[i]);
            }

            /** Sample i's output from its taps, as the model's taps give it, divided by the
                input gain, in place of the sample. */
            KOLVO_LANE_INLINE void give (int i, Doubles band, Doubles low) const noexcept
            {
                Doubles y = select (isBand, band, low);
                if (needsDamping)
                {
                    const Doubles notch = Doubles::load (set.xs[i]) - Doubles::load (set.R2s[i]) * band;
                    y = select (isNotch, notch, select (isHigh, notch - low, y));
                }
                scatter ((y.toFloats() / gain).toDoubles(), set.samples, i);
            }

            /** Hands the filter state and the last sample's taps back to the runs. */
            KOLVO_LANE_INLINE void keep (int count, Doubles band, Doubles low) noexcept
            {
                alignas (64) double s1s[lanesInSet], s2s[lanesInSet], bands[lanesInSet], lows[lanesInSet];
                s1.store (s1s);
                s2.store (s2s);
                band.store (bands);
                low.store (lows);
                for (int k = 0; k < N; ++k)
                {
                    set.run[k]->s1 = s1s[k];
                    set.run[k]->s2 = s2s[k];
                    set.run[k]->x = set.xs[count - 1][k];
                    set.run[k]->band = bands[k];
                    set.run[k]->low = lows[k];
                }
            }

            Set& set;
            Doubles s1, s2;
            Mask isBand, isHigh, isNotch;
            Floats gain;
            bool needsDamping;
        };

        /** The chunk's filters, every set's registers stepped together; the outputs go in
            place of the samples once every set's samples are read (a sample array given twice
            ends with the later run's output). */
        KOLVO_LANE_INLINE static void filter (Set (&all)[setCount], int count) noexcept
        {
            filterAll (all, count, std::make_index_sequence<setCount>());
        }

        template <std::size_t... s>
        KOLVO_LANE_INLINE static void filterAll (Set (&all)[setCount], int count, std::index_sequence<s...>) noexcept
        {
            static_assert (sets >= 1 && sets <= 4, "one to four sets side by side");
            filterSets (count, SetFilter (all[s])...);
        }

        template <typename... Filters>
        KOLVO_LANE_INLINE static void filterSets (int count, Filters&&... each) noexcept
        {
            constexpr std::size_t K = sizeof... (Filters);
            SetFilter* const filters[K] = { &each... };
            Doubles s1[K], s2[K], band[K], low[K];
            for (std::size_t s = 0; s < K; ++s)
            {
                s1[s] = filters[s]->s1;
                s2[s] = filters[s]->s2;
            }
            for (int i = 0; i < count; ++i)
            {
                Doubles input[K], h[K], hg[K], hg2[K];
                for (std::size_t s = 0; s < K; ++s)
                    filters[s]->take (i, input[s], h[s], hg[s], hg2[s]);
                SVFilter::stepSplitTogether (input, h, hg, hg2, s1, s2, band, low);
                for (std::size_t s = 0; s < K; ++s)
                    filters[s]->give (i, band[s], low[s]);
            }
            for (std::size_t s = 0; s < K; ++s)
            {
                filters[s]->s1 = s1[s];
                filters[s]->s2 = s2[s];
                filters[s]->keep (count, band[s], low[s]);
            }
        }

        static bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof a) == 0; }
        /** Whether a run's settings stand still through the chunk: every target the same finite
            value, the smoothers where a step towards it leaves them, at the settings the filter
            was last given, and the model not stale. Its coefficients then stay as they are. */
        static bool standsStill (const RunSettings& run, const float* cutoffs, const float* resonances, int count) noexcept
        {
            const float c = cutoffs[0], r = resonances[0];
            if (run.stale || ! (std::isfinite (c) && std::isfinite (r)) || run.cy != run.lastCutoff || run.ry != run.lastResonance
                || ! sameBits ((float) (run.cb * (double) c + (double) (run.ca * run.cy)), run.cy)
                || ! sameBits ((float) (run.rb * (double) r + (double) (run.ra * run.ry)), run.ry))
                return false;
            // Every target's bits those of the first (a loop the compiler runs on vectors).
            std::uint32_t first[2], differences = 0;
            std::memcpy (&first[0], &c, sizeof c);
            std::memcpy (&first[1], &r, sizeof r);
            for (int i = 1; i < count; ++i)
            {
                std::uint32_t bits[2];
                std::memcpy (&bits[0], cutoffs + i, sizeof bits[0]);
                std::memcpy (&bits[1], resonances + i, sizeof bits[1]);
                differences |= (bits[0] ^ first[0]) | (bits[1] ^ first[1]);
            }
            return differences == 0;
        }

        /** settle for a set of runs whose settings stand still: only the DC blocker and the
            filter's input move, and every sample keeps the coefficients. */
        KOLVO_LANE_INLINE static void settleStill (Set& set, int count) noexcept
        {
            RunSettings* const (&run)[lanesInSet] = set.run;
            Floats dy = floatsOf (run, &RunSettings::dy);
            const Floats da = floatsOf (run, &RunSettings::da);
            const Doubles db = doublesOf (run, &RunSettings::db), gain = doublesOf (run, &RunSettings::gain);
            const Doubles h = doublesOf (run, &RunSettings::h), hg = doublesOf (run, &RunSettings::hg);
            const Doubles hg2 = doublesOf (run, &RunSettings::hg2), R2 = doublesOf (run, &RunSettings::R2);
            double* samples[lanesInSet];
            for (int k = 0; k < N; ++k)
                samples[k] = set.samples[k];

            for (int i = 0; i < count; ++i)
            {
                const Floats in = finiteOr ((gain * gather (samples, i)).toFloats(), Floats::splat (0.0f));
                dy = (db * in.toDoubles() + (da * dy).toDoubles()).toFloats();
                (in - dy).toDoubles().store (set.xs[i]);
                h.store (set.hs[i]);
                hg.store (set.hgs[i]);
                hg2.store (set.hg2s[i]);
                R2.store (set.R2s[i]);
            }

            spread (dy, &RunSettings::dy, run);
            for (int k = 0; k < N; ++k)
            {
                run[k]->cTarget = set.cutoffs[k][0];
                run[k]->rTarget = set.resonances[k][0];
            }
            set.moving = set.rejected = set.notFinite = 0;
        }

        KOLVO_LANE_INLINE static void run (RunSettings* const* runs, double* const* samples, const float* const* cutoffs,
                                           const float* const* resonances, int n) noexcept
        {
            Set all[setCount];
            constexpr int count = N * sets;
            constexpr std::size_t runCount = lanesInSet * setCount;
            for (int start = 0; start < n; start += chunk)
            {
                const int length = std::min (chunk, n - start);

                // The runs whose settings stand still go last, so that the sets made only of them
                // skip the settings' steps; which run takes which lane changes nothing.
                int order[runCount], still = 0;
                bool isStill[runCount];
                for (int j = 0; j < count; ++j)
                {
                    isStill[j] = standsStill (*runs[j], cutoffs[j] + start, resonances[j] + start, length);
                    still += isStill[j] ? 1 : 0;
                }
                for (int j = 0, moving = 0, last = count - still; j < count; ++j)
                    order[isStill[j] ? last++ : moving++] = j;

                for (int s = 0; s < sets; ++s)
                {
                    Set& set = all[s];
                    for (int k = 0; k < N; ++k)
                    {
                        const int j = order[s * N + k];
                        set.run[k] = runs[j];
                        set.samples[k] = samples[j] + start;
                        set.cutoffs[k] = cutoffs[j] + start;
                        set.resonances[k] = resonances[j] + start;
                    }
                }
                // The sets whose settings move, two side by side where there are two (a
                // settling's locals fill the registers of two).
                const int movingSets = sets - still / N;
                for (int s = 0; s < movingSets; ++s)
                    targetRows (all[s], length);
                for (int s = 0; s < movingSets; s += 2)
                {
                    if constexpr (sets > 1) // (a single set has no second to pair)
                    {
                        if (s + 1 < movingSets)
                        {
                            settle (length, Settling (all[s]), Settling (all[s + 1]));
                            continue;
                        }
                    }
                    settle (length, Settling (all[s]));
                }
                for (int s = 0; s < sets; ++s)
                {
                    if (s < movingSets)
                        choose (all[s], length);
                    else
                        settleStill (all[s], length);
                }
                filter (all, length);
            }
        }
    };

    /** The side-by-side runs' entries, one for each width. */
    struct FilterBlock::SideBySide
    {
        template <int N, int sets, std::size_t... k>
        KOLVO_LANE_INLINE static void runAll (FilterBlock* const* blocks, double* const* samples, const float* const* cutoffs,
                                              const float* const* resonances, int n, std::index_sequence<k...>) noexcept
        {
            RunSettings runs[sizeof... (k)] = { RunSettings (*blocks[k])... };
            RunSettings* const each[sizeof... (k)] = { &runs[k]... };
            LaneRuns<N, sets>::run (each, samples, cutoffs, resonances, n);
            for (auto* run : each)
                run->finish();
        }

        /** Four, eight or sixteen blocks, four in each set. */
        KOLVO_LANES_FOUR static void fourLanes (FilterBlock* const* blocks, double* const* samples, const float* const* cutoffs,
                                                const float* const* resonances, int size, int n) noexcept
        {
            if (size == 16)
                runAll<4, 4> (blocks, samples, cutoffs, resonances, n, std::make_index_sequence<16>());
            else if (size == 8)
                runAll<4, 2> (blocks, samples, cutoffs, resonances, n, std::make_index_sequence<8>());
            else
                runAll<4, 1> (blocks, samples, cutoffs, resonances, n, std::make_index_sequence<4>());
        }

        /** Eight or sixteen blocks, eight in each set. */
        KOLVO_LANES_EIGHT static void eightLanes (FilterBlock* const* blocks, double* const* samples, const float* const* cutoffs,
                                                  const float* const* resonances, int size, int n) noexcept
        {
            if (size == 16)
                runAll<8, 2> (blocks, samples, cutoffs, resonances, n, std::make_index_sequence<16>());
            else
                runAll<8, 1> (blocks, samples, cutoffs, resonances, n, std::make_index_sequence<8>());
        }

        /** Two or four blocks, two in each set. */
        KOLVO_LANES_TWO static void twoLanes (FilterBlock* const* blocks, double* const* samples, const float* const* cutoffs,
                                              const float* const* resonances, int size, int n) noexcept
        {
            if (size == 4)
                runAll<2, 2> (blocks, samples, cutoffs, resonances, n, std::make_index_sequence<4>());
            else
                runAll<2, 1> (blocks, samples, cutoffs, resonances, n, std::make_index_sequence<2>());
        }
    };
#endif

    void FilterBlock::processBlocks (FilterBlock* const* blocks, double* const* samples, const float* const* cutoffs,
                                     const float* const* resonances, int count, int n) noexcept
    {
        // Groups of sixteen where the processor has AVX-512 (two registers of eight lanes in
        // each step, whose chains of dependent operations overlap), of eight where it has AVX,
        // else of four; smaller groups where the larger cannot run together; the rest one at
        // a time.
#if KOLVO_LANES
        using vectorwidth::Width;
        const bool eight = vectorwidth::allows (Width::eight), four = vectorwidth::allows (Width::four);
        const int widest = eight || four ? 16 : (vectorwidth::allows (Width::two) ? 4 : 1);
#else
        const int widest = 1;
#endif
        for (int k = 0; k < count;)
        {
            int size = 1;
            for (int s = widest; s >= 2 && size == 1; s /= 2)
                if (k + s <= count && canRunTogether (blocks + k, samples + k, cutoffs + k, resonances + k, s, n))
                    size = s;

#if KOLVO_LANES
            if (size >= 8 && eight)
                SideBySide::eightLanes (blocks + k, samples + k, cutoffs + k, resonances + k, size, n);
            else if (size >= 4 && four)
                SideBySide::fourLanes (blocks + k, samples + k, cutoffs + k, resonances + k, size, n);
            else if (size >= 2)
                SideBySide::twoLanes (blocks + k, samples + k, cutoffs + k, resonances + k, size, n);
            else
#endif
            if (blocks[k] != nullptr)
                blocks[k]->processBlock (samples[k], n, cutoffs[k], resonances[k], true);
            k += size;
        }
    }
}

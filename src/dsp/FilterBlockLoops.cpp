// The filter block's loops for the state-variable model: processSample's operations in the
// same order and precision, with the smoothers, the DC blocker and the filter's state and
// coefficients in locals for the block. Two or four blocks can run side by side in one loop.
#include "dsp/FilterBlock.h"

#include <algorithm>

#if defined(__GNUC__)
    #define KOLVO_ALWAYS_INLINE inline __attribute__ ((always_inline))
#elif defined(_MSC_VER)
    #define KOLVO_ALWAYS_INLINE __forceinline
#else
    #define KOLVO_ALWAYS_INLINE inline
#endif

namespace filterblocks
{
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
#if KOLVO_FAST_TANH_SSE2
            state = _mm_setr_pd (f.s1, f.s2);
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

        // processSample on one sample in two steps: first the settings, coefficients and
        // DC-blocked input, which depend on earlier samples only through the one-pole steps,
        // then the filter itself, one long chain of dependent operations. One filter alone
        // runs fastest with both steps in one loop; a pair runs the first step over a chunk,
        // then both filters' chains side by side.
        static constexpr int chunk = 64;

        KOLVO_ALWAYS_INLINE void settle (int i, double sample) noexcept
        {
            cy = (float) (cb * (double) cTarget + (double) (ca * cy));
            ry = (float) (rb * (double) rTarget + (double) (ra * ry));

            float in = (float) (gain * sample);
            if (! std::isfinite (in))
                in = 0.0f;

            if (cy != lastCutoff || ry != lastResonance || stale)
            {
                f.retuneAt ((double) cy, (double) ry, fs);
                lastCutoff = cy;
                lastResonance = ry;
                stale = false;
                h = f.h;
                hg = f.hg;
                hg2 = f.hg2;
                R2 = f.R2;
            }
            hHg[i][0] = h;
            hHg[i][1] = hg;
            hgHg2[i][0] = hg;
            hgHg2[i][1] = hg2;
            R2s[i] = R2;

            dy = (float) (db * (double) in + (double) (da * dy));
            xs[i] = (double) (in - dy);
        }

        KOLVO_ALWAYS_INLINE double filter (int i) noexcept
        {
            x = xs[i];
#if KOLVO_FAST_TANH_SSE2
            const __m128d taps = SVFilter::stepPair (x, _mm_load_pd (hHg[i]), _mm_load_pd (hgHg2[i]), state);
            band = _mm_cvtsd_f64 (taps);
            low = _mm_cvtsd_f64 (_mm_unpackhi_pd (taps, taps));
#else
            SVFilter::step (x, hHg[i][0], hHg[i][1], hgHg2[i][1], s1, s2, band, low);
#endif

            // The taps as the model's highpassOut, bandpassOut and notchOut give them.
            float y;
            switch (mode)
            {
                case bandpassMode: y = (float) band; break;
                case highpassMode: y = (float) (x - R2s[i] * band - low); break;
                case notchMode:    y = (float) (x - R2s[i] * band); break;
                default:           y = (float) low; break;
            }
            return (double) (y / gainF);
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
#if KOLVO_FAST_TANH_SSE2
            f.s1 = _mm_cvtsd_f64 (state);
            f.s2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (state, state));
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
        const double fs; // the model's rate, which stays for the block
        double h, hg, hg2, R2, x, band, low;
#if KOLVO_FAST_TANH_SSE2
        __m128d state;
#else
        double s1, s2;
#endif
        alignas (16) double hHg[chunk][2];
        alignas (16) double hgHg2[chunk][2];
        double R2s[chunk], xs[chunk];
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
            for (int i = 0; i < count; ++i)
            {
                if (perSample)
                    run.setTargets (cutoffs[start + i], resonances[start + i]);
                run.settle (i, out[i]);
                out[i] = run.filter (i);
            }
        }
        run.finish();
    }

    void FilterBlock::processBlockPair (FilterBlock& a, double* samplesA, const float* cutoffsA, const float* resonancesA,
                                        FilterBlock& b, double* samplesB, const float* cutoffsB, const float* resonancesB,
                                        int n) noexcept
    {
        const bool runTogether = &a != &b && a.modelIndex == svFilterModel && b.modelIndex == svFilterModel
                                 && samplesA != nullptr && samplesB != nullptr && n > 0
                                 && cutoffsA != nullptr && resonancesA != nullptr && cutoffsB != nullptr && resonancesB != nullptr;
        if (! runTogether)
        {
            a.processBlock (samplesA, n, cutoffsA, resonancesA, true);
            b.processBlock (samplesB, n, cutoffsB, resonancesB, true);
            return;
        }

        StateVariableRun runA (a), runB (b);
        for (int start = 0; start < n; start += StateVariableRun::chunk)
        {
            const int count = std::min (StateVariableRun::chunk, n - start);
            double* outA = samplesA + start;
            double* outB = samplesB + start;
            for (int i = 0; i < count; ++i)
            {
                runA.setTargets (cutoffsA[start + i], resonancesA[start + i]);
                runA.settle (i, outA[i]);
            }
            for (int i = 0; i < count; ++i)
            {
                runB.setTargets (cutoffsB[start + i], resonancesB[start + i]);
                runB.settle (i, outB[i]);
            }
            // The two filters' chains side by side.
            for (int i = 0; i < count; ++i)
            {
                outA[i] = runA.filter (i);
                outB[i] = runB.filter (i);
            }
        }
        runA.finish();
        runB.finish();
    }
    void FilterBlock::processBlockQuad (FilterBlock* const blocks[4], double* const samples[4],
                                        const float* const cutoffs[4], const float* const resonances[4], int n) noexcept
    {
        bool runTogether = n > 0;
        for (int k = 0; k < 4 && runTogether; ++k)
        {
            runTogether = blocks[k] != nullptr && blocks[k]->modelIndex == svFilterModel
                          && samples[k] != nullptr && cutoffs[k] != nullptr && resonances[k] != nullptr;
            for (int j = 0; j < k && runTogether; ++j)
                runTogether = blocks[j] != blocks[k];
        }
        if (! runTogether)
        {
            for (int k = 0; k < 4; k += 2)
            {
                if (blocks[k] != nullptr && blocks[k + 1] != nullptr)
                    processBlockPair (*blocks[k], samples[k], cutoffs[k], resonances[k],
                                      *blocks[k + 1], samples[k + 1], cutoffs[k + 1], resonances[k + 1], n);
                else
                    for (int j = k; j < k + 2; ++j)
                        if (blocks[j] != nullptr)
                            blocks[j]->processBlock (samples[j], n, cutoffs[j], resonances[j], true);
            }
            return;
        }

        StateVariableRun runA (*blocks[0]), runB (*blocks[1]), runC (*blocks[2]), runD (*blocks[3]);
        const auto settleChunk = [] (StateVariableRun& run, const double* out, const float* c, const float* r, int count) noexcept
        {
            for (int i = 0; i < count; ++i)
            {
                run.setTargets (c[i], r[i]);
                run.settle (i, out[i]);
            }
        };
        for (int start = 0; start < n; start += StateVariableRun::chunk)
        {
            const int count = std::min (StateVariableRun::chunk, n - start);
            double* outA = samples[0] + start;
            double* outB = samples[1] + start;
            double* outC = samples[2] + start;
            double* outD = samples[3] + start;
            settleChunk (runA, outA, cutoffs[0] + start, resonances[0] + start, count);
            settleChunk (runB, outB, cutoffs[1] + start, resonances[1] + start, count);
            settleChunk (runC, outC, cutoffs[2] + start, resonances[2] + start, count);
            settleChunk (runD, outD, cutoffs[3] + start, resonances[3] + start, count);
            // The four filters' chains side by side.
            for (int i = 0; i < count; ++i)
            {
                outA[i] = runA.filter (i);
                outB[i] = runB.filter (i);
                outC[i] = runC.filter (i);
                outD[i] = runD.filter (i);
            }
        }
        runA.finish();
        runB.finish();
        runC.finish();
        runD.finish();
    }
}

// The filter block's loops for the state-variable model: processSample's operations in the
// same order and precision, with the smoothers, the DC blocker and the filter's state and
// coefficients in locals for the block. Two blocks can run side by side in one loop.
#include "dsp/FilterBlock.h"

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
              h (f.h), hg (f.hg), hg2 (f.hg2), R2 (f.R2), x (f.x), band (f.band), low (f.low)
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

        /** processSample on one sample. */
        KOLVO_ALWAYS_INLINE double step (double sample) noexcept
        {
            cy = (float) (cb * (double) cTarget + (double) (ca * cy));
            ry = (float) (rb * (double) rTarget + (double) (ra * ry));

            float in = (float) (gain * sample);
            if (! std::isfinite (in))
                in = 0.0f;

            if (cy != lastCutoff || ry != lastResonance || stale)
            {
                f.retune ((double) cy, (double) ry);
                lastCutoff = cy;
                lastResonance = ry;
                stale = false;
                h = f.h;
                hg = f.hg;
                hg2 = f.hg2;
                R2 = f.R2;
            }

            dy = (float) (db * (double) in + (double) (da * dy));
            x = (double) (in - dy);
#if KOLVO_FAST_TANH_SSE2
            const __m128d taps = SVFilter::stepPair (x, _mm_setr_pd (h, hg), _mm_setr_pd (hg, hg2), state);
            band = _mm_cvtsd_f64 (taps);
            low = _mm_cvtsd_f64 (_mm_unpackhi_pd (taps, taps));
#else
            SVFilter::step (x, h, hg, hg2, s1, s2, band, low);
#endif

            // The taps as the model's highpassOut, bandpassOut and notchOut give them.
            float y;
            switch (mode)
            {
                case bandpassMode: y = (float) band; break;
                case highpassMode: y = (float) (x - R2 * band - low); break;
                case notchMode:    y = (float) (x - R2 * band); break;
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
        double h, hg, hg2, R2, x, band, low;
#if KOLVO_FAST_TANH_SSE2
        __m128d state;
#else
        double s1, s2;
#endif
    };

    void FilterBlock::runStateVariable (double* samples, int n, const float* cutoffs, const float* resonances,
                                        bool perSample) noexcept
    {
        StateVariableRun run (*this);
        if (perSample)
        {
            for (int i = 0; i < n; ++i)
            {
                run.setTargets (cutoffs[i], resonances[i]);
                samples[i] = run.step (samples[i]);
            }
        }
        else
        {
            run.setTargets (cutoffs[0], resonances[0]);
            for (int i = 0; i < n; ++i)
                samples[i] = run.step (samples[i]);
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
        for (int i = 0; i < n; ++i)
        {
            runA.setTargets (cutoffsA[i], resonancesA[i]);
            runB.setTargets (cutoffsB[i], resonancesB[i]);
            samplesA[i] = runA.step (samplesA[i]);
            samplesB[i] = runB.step (samplesB[i]);
        }
        runA.finish();
        runB.finish();
    }
}

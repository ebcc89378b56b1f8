#include "dsp/FilterBlock.h"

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
        stepSettings();
        sample = filterGained ((float) ((double) inputGain * sample));
    }

    // The state-variable model's taps, as its highpassOut, bandpassOut and notchOut give them.
    template <int Mode>
    inline float outputFor (double x, double R2, double band, double low) noexcept
    {
        if (Mode == FilterBlock::bandpassMode)
            return (float) band;
        if (Mode == FilterBlock::highpassMode)
            return (float) (x - R2 * band - low);
        if (Mode == FilterBlock::notchMode)
            return (float) (x - R2 * band);
        return (float) low;
    }

    // The state-variable model over a block: processSample's operations in the same order and
    // precision, with the smoothers, the DC blocker and the filter's state and coefficients
    // in locals and the mode chosen once.
    template <int Mode, bool PerSample>
    void FilterBlock::stateVariableBlock (double* samples, int n, const float* cutoffs, const float* resonances) noexcept
    {
        SVFilter& f = svFilter;
        const float gainF = inputGain;
        const double gain = (double) gainF;

        float cTarget = cutoffTarget, rTarget = resonanceTarget;
        const float ca = cutoffSmoother.a, ra = resonanceSmoother.a, da = dcBlocker.a;
        const double cb = 1.0 - (double) ca, rb = 1.0 - (double) ra, db = 1.0 - (double) da;
        float cy = cutoffSmoother.y, ry = resonanceSmoother.y, dy = dcBlocker.y;

        float lastCutoff = appliedCutoff, lastResonance = appliedResonance;
        bool stale = appliedModel != modelIndex;
        double h = f.h, hg = f.hg, hg2 = f.hg2, R2 = f.R2;
        double s1 = f.s1, s2 = f.s2, x = f.x, band = f.band, low = f.low;

#if KOLVO_FAST_TANH_SSE2
        __m128d state = _mm_setr_pd (s1, s2);
#endif
        for (int i = 0; i < n; ++i)
        {
            if (PerSample)
            {
                if (std::isfinite (cutoffs[i]))
                    cTarget = cutoffs[i];
                if (std::isfinite (resonances[i]))
                    rTarget = resonances[i];
            }
            cy = (float) (cb * (double) cTarget + (double) (ca * cy));
            ry = (float) (rb * (double) rTarget + (double) (ra * ry));

            float in = (float) (gain * samples[i]);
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
            samples[i] = (double) (outputFor<Mode> (x, R2, band, low) / gainF);
        }
#if KOLVO_FAST_TANH_SSE2
        s1 = _mm_cvtsd_f64 (state);
        s2 = _mm_cvtsd_f64 (_mm_unpackhi_pd (state, state));
#endif

        cutoffTarget = cTarget;
        resonanceTarget = rTarget;
        cutoffSmoother.y = cy;
        resonanceSmoother.y = ry;
        dcBlocker.y = dy;
        appliedCutoff = lastCutoff;
        appliedResonance = lastResonance;
        if (! stale)
            appliedModel = modelIndex;
        f.s1 = s1;
        f.s2 = s2;
        f.x = x;
        f.band = band;
        f.low = low;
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

        using Block = void (FilterBlock::*) (double*, int, const float*, const float*) noexcept;
        static constexpr Block blocks[2][4] = {
            { &FilterBlock::stateVariableBlock<lowpassMode, false>, &FilterBlock::stateVariableBlock<bandpassMode, false>,
              &FilterBlock::stateVariableBlock<highpassMode, false>, &FilterBlock::stateVariableBlock<notchMode, false> },
            { &FilterBlock::stateVariableBlock<lowpassMode, true>, &FilterBlock::stateVariableBlock<bandpassMode, true>,
              &FilterBlock::stateVariableBlock<highpassMode, true>, &FilterBlock::stateVariableBlock<notchMode, true> }
        };
        (this->*blocks[perSample ? 1 : 0][mode]) (samples, n, cutoffs, resonances);
    }

    double FilterBlock::process (const TickInfo& tick)
    {
        if (tick.tickId == lastTickId)
            return lastOutput;

        lastTickId = tick.tickId;
        lastOutput = 0.0;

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

#include "dsp/FilterBlock.h"

#include <cmath>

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
        bool isPositiveZero (double v) noexcept { return v == 0.0 && ! std::signbit (v); }
    }

    bool FilterBlock::isAtRest() const noexcept
    {
        // With both integrators and the DC blocker at +0, a zero input (of either sign) gives
        // +0 at every step of the state-variable model: its coefficients h, hg, hg2 are positive.
        return modelIndex == svFilterModel && isPositiveZero (svFilter.s1) && isPositiveZero (svFilter.s2)
               && isPositiveZero ((double) dcBlocker.y);
    }

    bool FilterBlock::restBlock (int n, const float* cutoffs, const float* resonances, bool perSample) noexcept
    {
        if (n <= 0 || cutoffs == nullptr || resonances == nullptr || ! isAtRest())
            return false;

        float cy = cutoffSmoother.y, ry = resonanceSmoother.y;
        if (! (std::isfinite (cy) && std::isfinite (ry) && ry < 2.0f))
            return false;

        // The targets as processBlock takes them (one that is not finite keeps the last).
        const auto take = [] (float v, float& target) noexcept
        {
            if (std::isfinite (v))
                target = v;
        };
        float cTarget = cutoffTarget, rTarget = resonanceTarget;
        if (! perSample)
        {
            take (cutoffs[0], cTarget);
            take (resonances[0], rTarget);
        }
        {
            float r = rTarget;
            if (! (r < 2.0f))
                return false;
            for (int i = 0; perSample && i < n; ++i)
            {
                take (resonances[i], r);
                if (! (r < 2.0f))
                    return false;
            }
        }

        // The smoothers' steps, as the state-variable run takes them.
        const float ca = cutoffSmoother.a, ra = resonanceSmoother.a;
        const double cb = 1.0 - (double) ca, rb = 1.0 - (double) ra;
        for (int i = 0; i < n; ++i)
        {
            if (perSample)
            {
                take (cutoffs[i], cTarget);
                take (resonances[i], rTarget);
            }
            cy = (float) (cb * (double) cTarget + (double) (ca * cy));
            ry = (float) (rb * (double) rTarget + (double) (ra * ry));
        }
        cutoffTarget = cTarget;
        resonanceTarget = rTarget;
        cutoffSmoother.y = cy;
        resonanceSmoother.y = ry;

        // Below resonance 2 every tuning is taken, so the run's coefficients are those of its
        // last settings: tuning once for them leaves what tuning every sample would.
        if (appliedModel != modelIndex || cy != appliedCutoff || ry != appliedResonance)
        {
            svFilter.retuneAt ((double) cy, (double) ry, svFilter.rateF32());
            appliedCutoff = cy;
            appliedResonance = ry;
            appliedModel = modelIndex;
        }
        svFilter.x = svFilter.band = svFilter.low = 0.0;
        return true;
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

#pragma once

#include "dsp/FilterModels.h"

#include <cmath>

/** What a pull graph hands every block for one sample; blocks only read the tick id. */
struct TickInfo
{
    int tickId = 0;
};

/** A block of a small pull graph: each asks its inputs for this tick's value once. */
class IBlock : public stk::DSPClient
{
public:
    explicit IBlock (DSPContext* ctx) noexcept : stk::DSPClient (ctx) {}

    virtual double process (const TickInfo& tick) = 0;
    virtual double lastOut() = 0;
    virtual double auxOut() { return 0.0; }
};

namespace filterblocks
{
    /*  Holds one of each filter model and runs the selected one in the selected mode on a
        gain-staged, DC-blocked input, with its cutoff and resonance smoothed at 10 Hz.
        The direct path (processSample) is what the filter modules use; the pull path and
        the three tap adapters exist for graphs, which nothing builds yet.
    */
    class FilterBlock final : public IBlock
    {
    public:
        enum Model { transistorLadderModel = 0, diodeLadderModel, otaCascadeModel, svFilterModel, sallenKeyModel };
        enum Mode { lowpassMode = 0, bandpassMode, highpassMode, notchMode };

        explicit FilterBlock (DSPContext* ctx);
        ~FilterBlock() override;

        /** 0-4 pick a model, anything else the transistor ladder. The new model continues
            from the state it had. */
        void setModel (int model) noexcept;
        int getModel() const noexcept { return modelIndex; }

        /** 0 low-pass, 1 band-pass, 2 high-pass, 3 notch; anything else low-pass. */
        void setMode (int newMode) noexcept { mode = ((unsigned) newMode <= 3u) ? newMode : 0; }
        int getMode() const noexcept { return mode; }

        /** Targets of the 10 Hz smoothers. Values that are not finite are ignored. */
        void setCutoffTarget (float hz) noexcept
        {
            if (std::isfinite (hz))
                cutoffTarget = hz;
        }
        void setResonanceTarget (float value) noexcept
        {
            if (std::isfinite (value))
                resonanceTarget = value;
        }
        float getCutoffTarget() const noexcept { return cutoffTarget; }
        float getResonanceTarget() const noexcept { return resonanceTarget; }
        float getSmoothedCutoff() const noexcept { return cutoffSmoother.y; }

        /** The direct path: filters one sample in place. */
        void processSample (double& sample) noexcept;

        /** The direct path over n samples in place, the same as setting the targets and
            calling processSample for each sample in turn. With perSample the targets are
            read for every sample (cutoffs[i], resonances[i]), else once from cutoffs[0]
            and resonances[0] for the whole block. */
        void processBlock (double* samples, int n, const float* cutoffs, const float* resonances,
                           bool perSample) noexcept;

        /** Whether silence leaves the filter's state as it is: the state-variable model with
            its state and the DC blocker's at +0. */
        bool isAtRest() const noexcept;

        /** Whether restBlock may take the next block: the state-variable model with the DC
            blocker at zero and integrators that are zeros or tiny. */
        bool isQuiet() const noexcept;

        /** processBlock over n samples of silence (any zeros) for a quiet filter: the
            smoothers, the coefficients, the DC blocker and the integrators move exactly as
            processBlock would move them, where the filter's step rounds (or flushes) its
            integrators' sums to zeros, which change no integrator but its sign. The samples
            stay zeros (their signs aside), and the taps are zeros. False, with nothing done,
            where that cannot be promised: not quiet, sums the step keeps, or smoothed
            resonances outside the range the bounds hold for (-1 to 1.5 for tiny
            integrators; below 1.99 for zeros, as a tuning may be refused near 2). */
        bool restBlock (const double* samples, int n, const float* cutoffs, const float* resonances,
                        bool perSample) noexcept;

        /** The most blocks restBlocks takes side by side (more go in turns of this many). */
        static constexpr int maxRests = 16;

        /** restBlock of each of count different blocks, block j over sizes[j] samples, with
            the same results in rested[j]: the smoothers of those that may rest take their
            steps side by side, where their chains of dependent operations overlap. A caller
            that knows may say that every target is finite (targetsFinite), and that block j's
            resonances are one value all through (resonanceHolds[j]); the targets are then
            not looked at for that. */
        static void restBlocks (FilterBlock* const* blocks, const double* const* samples, const float* const* cutoffs,
                                const float* const* resonances, const bool* perSample, const int* sizes, bool* rested,
                                int count, bool targetsFinite = false, const bool* resonanceHolds = nullptr) noexcept;

        /** count blocks over n samples each with per-sample targets, the same as processBlock
            on each in turn: state-variable models run side by side in one loop, sixteen at a
            time where the processor has AVX-512, eight where it has AVX, else four or two, so
            their chains of dependent operations overlap. A block given more than once, or
            another model, runs alone. */
        static void processBlocks (FilterBlock* const* blocks, double* const* samples, const float* const* cutoffs,
                                   const float* const* resonances, int count, int n) noexcept;

        double process (const TickInfo& tick) override;
        double lastOut() override { return lastOutput; }
        void sampleRateChanged (double newRate, double oldRate) override;

        /** The selected model, to read (the block alone sets and runs it). */
        const VCFilter& currentModel() const noexcept
        {
            payTune();
            return *current;
        }
        float getInputGain() const noexcept { return inputGain; }

        void setInput (IBlock* block) noexcept { input = block; }
        void setModulationInput (int index, IBlock* block) noexcept
        {
            if (index >= 0 && index < 3)
                modulationInputs[index] = block;
        }

    private:
        template <typename ModelType>
        double runModel (ModelType& model, float x) noexcept;
        // restBlock in three steps: whether the filter may rest at all, its smoothers' steps
        // through the block, then the bounds on those steps and the state through the block.
        struct SmootherSteps;
        bool mayRest (const double* samples, int n, const float* cutoffs, const float* resonances) const noexcept;
        bool finishRest (const SmootherSteps& cutoff, const SmootherSteps& resonance, const double* samples, int n) noexcept;
        double filterGained (float x) noexcept;
        void stepSettings() noexcept;
        // The state-variable model's block loops (FilterBlockLoops.cpp): one block's settings
        // in locals, its run alone, and runs side by side in the lanes of vectors.
        struct RunSettings;
        struct StateVariableRun;
        template <int N, int sets>
        struct LaneRuns;
        struct SideBySide;
        /** Whether count blocks can share one side-by-side loop: all different, all the
            state-variable model, every array there, and samples to filter. */
        static bool canRunTogether (FilterBlock* const* blocks, double* const* samples, const float* const* cutoffs,
                                    const float* const* resonances, int count, int n) noexcept;
        void runStateVariable (double* samples, int n, const float* cutoffs, const float* resonances, bool perSample) noexcept;

        float inputGain;
        OnePoleHP dcBlocker;
        int modelIndex = 0;
        int mode = 0;
        VCFilter* current;
        TransistorLadder transistorLadder;
        DiodeLadder diodeLadder;
        OTACascade otaCascade;
        mutable SVFilter svFilter; // mutable for payTune alone
        SallenKeyFilter sallenKey;
        float cutoffTarget = 0.0f;
        float resonanceTarget = 0.0f;
        IBlock* input = nullptr;
        IBlock* modulationInputs[3] = { nullptr, nullptr, nullptr };
        double lastOutput = 0.0;
        int lastTickId = -1;
        OnePoleLP cutoffSmoother;
        OnePoleLP resonanceSmoother;
        float appliedCutoff = -1.0f, appliedResonance = -1.0f; // last settings handed to the model
        int appliedModel = -1;
        /** A tuning a rest has left owed: the state-variable model's coefficients are those of
            retuneAt (owedCutoff, owedResonance, owedRate) once paid. Owed only while the filter
            is at rest (its state +0, which no coefficient changes) and for a tuning that is
            taken: then tuning for the last settings alone leaves what tuning after every rest
            would. Every reader of the model's coefficients pays first. */
        mutable bool tuneOwed = false;
        float owedCutoff = 0.0f, owedResonance = 0.0f;
        double owedRate = 0.0;
        void payTune() const noexcept
        {
            if (tuneOwed)
            {
                tuneOwed = false;
                svFilter.retuneAt ((double) owedCutoff, (double) owedResonance, owedRate);
            }
        }
        /** restBlock's bounds on tiny integrators' sums over every setting it takes, in units
            of |s1| + |s2|, and the integrators (s1 made positive) and rate they are for. */
        struct WideBounds
        {
            double s1 = -1.0, s2 = 0.0, rate = 0.0, band = 0.0, low = 0.0;
        };
        WideBounds wideBounds;
    };

    /** Exposes one of the state-variable model's extra taps to a pull graph. */
    class TapBlock : public IBlock
    {
    public:
        double lastOut() override { return cached; }

    protected:
        using Tap = float (VCFilter::*)() const;

        TapBlock (FilterBlock& owner, Tap whichTap) noexcept
            : IBlock (owner.getContext()), block (&owner), tap (whichTap) {}

        double pull (const TickInfo& tick);

    private:
        FilterBlock* block;
        Tap tap;
        double cached = 0.0;
        int lastTickId = -1;
    };

    class HighpassBlock final : public TapBlock
    {
    public:
        explicit HighpassBlock (FilterBlock& owner) noexcept : TapBlock (owner, &VCFilter::highpassOut) {}
        double process (const TickInfo& tick) override { return pull (tick); }
    };

    class BandpassBlock final : public TapBlock
    {
    public:
        explicit BandpassBlock (FilterBlock& owner) noexcept : TapBlock (owner, &VCFilter::bandpassOut) {}
        double process (const TickInfo& tick) override { return pull (tick); }
    };

    class NotchpassBlock final : public TapBlock
    {
    public:
        explicit NotchpassBlock (FilterBlock& owner) noexcept : TapBlock (owner, &VCFilter::notchOut) {}
        double process (const TickInfo& tick) override { return pull (tick); }
    };
}

/** The filter part of a DspChain: a context, one filter block and its three tap adapters. */
class FilterPart
{
public:
    FilterPart() : block (&context), highpass (block), bandpass (block), notch (block) {}

    FilterPart (const FilterPart&) = delete;
    FilterPart& operator= (const FilterPart&) = delete;

    DSPContext context;
    filterblocks::FilterBlock block;
    filterblocks::HighpassBlock highpass;
    filterblocks::BandpassBlock bandpass;
    filterblocks::NotchpassBlock notch;
};

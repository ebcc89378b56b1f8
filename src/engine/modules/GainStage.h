#pragma once

#include "dsp/Lanes.h"
#include "dsp/LaneInline.h"
#include "engine/ports/Ports.h"
#include "engine/ports/InputReading.h"
#include "engine/ports/ModuleOutputs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace modules
{
    /** What the gain stage and the output amplifier share: a fixed set of inputs, the first
        `Controls` of them control inputs read into blocks, one output block, the 2 ms glide
        and per-block amount coefficients, the spread factor, the prepared/on/use flags and
        the render's choice of width. The modules (`Stage`) add their levels, their reading
        rule and their block's work, renderBlock(). */
    template <class Stage, int Inputs, int Controls>
    class GainStage
    {
    public:
        GainStage() = default;
        GainStage (const GainStage&) = delete;
        GainStage& operator= (const GainStage&) = delete;

        void releaseBuffers()
        {
            outputBlock.release();
            for (auto& b : controlBlock)
                b.release();
            glide2ms.decay.clear();
            silent.resize (0);
            for (auto& in : inputs)
                in.clear (&silent.port);
            output = OutputPort {};
            prepared = 0;
        }

        /** The spread-scaled levels take 1 - 0.1 x n of their targets. */
        void setSpread (float n) noexcept
        {
            if (std::isfinite (n))
                spreadFactor = 1.0f - 0.1f * n;
        }

        /** True while the output is in use. */
        int isActive() const noexcept { return use.inUse; }

        int connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept
        {
            return connectInput (inputAt (inputs, input), source, key, mode, flags);
        }

        void disconnect (int input, uint32_t key) noexcept { disconnectInput (inputAt (inputs, input), key); }

        void setAmount (uint32_t key, int input, float amount) noexcept
        {
            setInputAmount (inputAt (inputs, input), key, amount);
        }

        const OutputPort* getOutput() noexcept
        {
            use.take();
            return &output;
        }

        void releaseOutput() noexcept { use.give(); }

        /** The stage's renderBlock(), built for four lanes' instruction set where the processor
            has it (its loops are plain loops the compiler runs as wide as it is allowed).
            Defined in GainStageRender.h, which each stage's own file instantiates. */
        void render() noexcept;

        /** render() of each stage of `stages[0..count)` whose output is in use, in order,
            all in one call (the voice's stages, without a call and a width check each). */
        static void renderInUse (Stage* stages, int count) noexcept;

    protected:
        ~GainStage() = default;

        /** Sizes the blocks, empties the inputs and resets the flags; the owner sets the rate next. */
        void prepareBlocks (int newBlockSize, int32_t polarity)
        {
            blockSize = std::max (newBlockSize, 1);
            glide2ms.allocate (blockSize);
            spreadFactor = 1.0f;

            silent.resize (blockSize);
            outputBlock.allocate (blockSize);
            for (auto& b : controlBlock)
                b.allocate (blockSize);
            for (auto& c : controlState)
                c = {};
            for (auto& in : inputs)
                in.clear (&silent.port);

            initOutput (output, outputBlock, ports::ratePerSample, polarity);
            use.reset();
            prepared = 1;
            on = 0;
        }

        /** Takes a positive finite rate and its coefficients; false (nothing changed) otherwise. */
        bool acceptSampleRate (float newSampleRate) noexcept
        {
            if (! (newSampleRate > 0.0f) || ! std::isfinite (newSampleRate))
                return false;
            sampleRate = newSampleRate;
            rate = sampleRate / 1000.0f;
            k2ms = portreading::coefficient (1.0f, 2.0f, rate);
            glide2ms.update (k2ms);
            kBlock = portreading::coefficient ((float) std::max (blockSize, 1), 10.0f, rate);
            return true;
        }

        /** The first `count` controls (all by default). Only while prepared (every control
            block is allocated then). */
        void readControls (portreading::Rule rule, int count = Controls) noexcept
        {
            for (int i = 0; i < count; ++i)
                readControl (rule, i);
        }

        void readControl (portreading::Rule rule, int i) noexcept
        {
            portreading::readControl (inputs[i], rule, controlState[i], controlBlock[i].data(), blockSize, glide2ms);
        }

        /** Stores the on flag; on to off zeroes the output. True when the stage has just been
            switched on: the owner then brings its amounts, levels and controls up to date. */
        bool switchOnOff (int newOn) noexcept
        {
            const int32_t wanted = newOn != 0 ? 1 : 0;
            const bool switchedOn = wanted != 0 && on == 0;
            if (wanted == 0 && on != 0)
                outputBlock.clear();
            on = wanted;
            return switchedOn;
        }

        /** out[s] = valueAt (s) for every sample s of [0, n): eight samples at a time, each
            eight worked out before any is stored, and a block's last samples as the eight that
            end it, which overlap the eight before. Only for values that depend on nothing but
            their own sample's inputs, none of them in `out`: a sample worked out twice then
            comes out the same, and the block runs in whole vectors with no remainder to step
            through. Blocks shorter than eight go sample by sample. */
        template <typename ValueAt>
        KOLVO_LANE_INLINE static void fillInEights (float* out, int n, ValueAt&& valueAt) noexcept
        {
            constexpr int kEight = 8;
            if (n < kEight)
            {
                for (int s = 0; s < n; ++s)
                    out[s] = valueAt (s);
                return;
            }
            auto eightFrom = [out, &valueAt] (int start) KOLVO_LANE_LAMBDA {
                float eight[kEight];
                for (int j = 0; j < kEight; ++j)
                    eight[j] = valueAt (start + j);
                for (int j = 0; j < kEight; ++j)
                    out[start + j] = eight[j];
            };
            const int whole = n - n % kEight;
            for (int start = 0; start < whole; start += kEight)
                eightFrom (start);
            if (whole < n)
                eightFrom (n - kEight);
        }

        /** Brings the output and control blocks to rest. */
        void clearBlocks() noexcept
        {
            outputBlock.clear();
            for (auto& b : controlBlock)
                b.clear();
        }

        float rate = 44.1f, sampleRate = 44100.0f;
        int blockSize = 0;
        float spreadFactor = 1.0f;

        InputPort inputs[(size_t) Inputs];
        SilentOutput silent;
        FloatBlock controlBlock[(size_t) Controls];
        portreading::ControlState controlState[(size_t) Controls];

        portreading::GlideTable glide2ms;
        float k2ms = 1.0f, kBlock = 1.0f;

        int32_t prepared = 0, on = 0;
        UseCount use;

        OutputPort output;
        FloatBlock outputBlock;

    private:
#if KOLVO_LANES
        KOLVO_LANES_FOUR static void renderFour (Stage& stage) noexcept;
        KOLVO_LANES_FOUR static void renderInUseFour (Stage* stages, int count) noexcept;
#endif
    };
}

#pragma once

#include "dsp/DspContext.h"
#include "dsp/ParameterSmoother.h"

namespace stk
{
    /*  Delay line with linear interpolation, an output tap and optional smoothing of its
        delay toward a target. The line lives in the filter base's `inputs` frames.

        Configuration calls (setDelay, setTargetDelay, setMaximumDelay) warn through the
        context when they clamp; the per-sample path (tick, setTargetDelayQuietly) clamps
        silently.
    */
    class DelayL final : public Filter
    {
    public:
        /** Throws StkError for a negative delay, a zero maximum or a delay above it. */
        DelayL (DSPContext* ctx, double delay = 0.0, unsigned long maxDelay = 4095);

        void prepare (const juce::dsp::ProcessSpec& setup);

        void setDelay (double delay);
        void setTargetDelay (double delay);
        void setTargetDelayQuietly (double newDelay) noexcept
        {
            if (! std::isfinite (newDelay))
                return;
            targetDelay = newDelay;
            if (! smoothDelay)
                applyDelay (newDelay);
        }

        /** Grows the line to maxDelay + 1 zeros; a smaller value keeps it as it is. */
        void setMaximumDelay (unsigned maxDelay);

        double tick (double input) noexcept
        {
            if (smoothDelay)
                applyDelay (delaySmoother.next (targetDelay));

            const auto length = (uint32_t) inputs.size();
            inputs[inPoint] = input * gain;
            if (++inPoint == length)
                inPoint = 0;

            if (doNextOut)
            {
                const uint32_t after = outPoint + 1 < length ? outPoint + 1 : 0;
                nextOutput = inputs[outPoint] * omAlpha + inputs[after] * alpha;
            }

            lastFrame_[0] = nextOutput;
            if (++outPoint == length)
                outPoint = 0;
            doNextOut = true;
            return lastFrame_[0];
        }

        void tick (StkFrames& frames, unsigned channel) override;

        /** The element tapDelay samples before the latest input (tapOut(0) is the latest). */
        double tapOut (uint32_t tapDelay) const noexcept
        {
            const auto length = (int64_t) inputs.size();
            int64_t index = ((int64_t) inPoint - (int64_t) tapDelay - 1) % length;
            if (index < 0)
                index += length;
            return inputs[(size_t) index];
        }

        double getDelay() const noexcept { return delay; }
        double getTargetDelay() const noexcept { return targetDelay; }
        uint64_t getLength() const noexcept { return inputs.size(); }
        size_t memoryBytes() const noexcept { return (size_t) inputs.capacity() * sizeof (double); }

        bool smoothDelay = false;

    private:
        /** setDelay's clamping without the warnings. */
        void applyDelay (double newDelay) noexcept
        {
            const double length = (double) inputs.size();
            double p;
            if (! std::isfinite (newDelay))
                return;
            if (newDelay + 1.0 > length)
            {
                p = (double) inPoint + 1.0;
                delay = length - 1.0;
            }
            else if (newDelay < 0.0)
            {
                p = (double) inPoint;
                delay = 0.0;
            }
            else
            {
                p = (double) inPoint - newDelay;
                delay = newDelay;
            }
            place (p);
        }

        void place (double p) noexcept
        {
            const double length = (double) inputs.size();
            while (p < 0.0)
                p += length;
            outPoint = (uint32_t) p;
            if (outPoint >= (uint32_t) inputs.size())
                outPoint = 0;
            alpha = p - (double) (uint32_t) p;
            omAlpha = 1.0 - alpha;
        }

        juce::dsp::ProcessSpec setup { 44100.0, 256, 1 };
        uint32_t inPoint = 0;
        uint32_t outPoint = 0;
        double delay = 0.0;
        double alpha = 0.0;
        double omAlpha = 1.0;
        double nextOutput = 0.0;
        bool doNextOut = true;
        ParameterSmoother delaySmoother;
        double targetDelay = 0.0;
    };
}

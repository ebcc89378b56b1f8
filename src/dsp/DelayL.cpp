/*
 * Keeps a circular line of samples with a write position and a read position that trails it by the
 * delay. Setting a delay places the read position and its interpolation weights; each tick then
 * writes one input, reads one output and advances both positions. With smoothing on, a new target
 * is only stored, and tick moves the delay toward it.
 */
#include "dsp/DelayL.h"

namespace stk
{
    DelayL::DelayL (DSPContext* ctx, double initialDelay, unsigned long maxDelay)
        : Filter (ctx)
    {
        if (initialDelay < 0.0 || maxDelay == 0)
            context->handleError ("DelayL::DelayL: delay must be >= 0.0, maxDelay must be > 0!", 5);

        if (initialDelay > (double) maxDelay)
            context->handleError ("DelayL::DelayL: maxDelay must be > than delay argument!", 5);

        // The extra element lets a delay of exactly maxDelay fit, since the longest delay accepted
        // is the length minus one.
        if ((uint64_t) maxDelay + 1 > inputs.size())
            inputs.resize ((uint64_t) maxDelay + 1, 1, 0.0);

        inPoint = 0;
        targetDelay = initialDelay;
        setDelay (initialDelay);
        doNextOut = true;
    }

    void DelayL::prepare (const juce::dsp::ProcessSpec& newSpec)
    {
        setup = newSpec;
        delaySmoother.prepare (newSpec);
        delaySmoother.setTime ((double) 0.001f);
    }

    void DelayL::setDelay (double newDelay)
    {
        if (! std::isfinite (newDelay))
            return;

        // These branches only warn, as type 1 does not throw; applyDelay repeats the tests and
        // does the clamping.
        if (newDelay + 1.0 > (double) inputs.size())
            context->handleError ("DelayL::setDelay: argument too big ... setting to maximum!", 1);
        else if (newDelay < 0.0)
            context->handleError ("DelayL::setDelay: argument less than zero ... setting to zero!", 1);

        applyDelay (newDelay);
    }

    void DelayL::setTargetDelay (double newDelay)
    {
        if (! std::isfinite (newDelay))
            return;

        targetDelay = newDelay;
        if (! smoothDelay)
            setDelay (newDelay);
    }

    void DelayL::setMaximumDelay (unsigned maxDelay)
    {
        if ((uint64_t) maxDelay < inputs.size())
            return;

        if (delay > (double) maxDelay)
        {
            context->handleError ("DelayL::setMaximumDelay too large.", 1);
            return;
        }

        // This overwrites the whole line with zeros, so the samples stored so far are lost.
        inputs.resize ((uint64_t) maxDelay + 1, 1, 0.0);

        // The read position was wrapped on the old length: place it again on the new one.
        if (inPoint >= inputs.size())
            inPoint = 0;
        applyDelay (delay);
    }

    void DelayL::tick (StkFrames& frames, unsigned channel)
    {
        if (smoothDelay)
            applyDelay (delaySmoother.next (targetDelay));

        const auto length = (uint32_t) inputs.size();
        const unsigned step = frames.channels();
        if (channel >= step)
            return;

        for (uint64_t i = 0; i < frames.frames(); ++i)
        {
            double& sample = frames[(size_t) (i * step + channel)];
            // The input is written before the output is read, so a delay of 0 returns the current
            // sample.
            inputs[inPoint] = sample * gain;
            if (++inPoint == length)
                inPoint = 0;

            // Blends two neighbours. With delay 2.25 and the write position at 10, the read
            // position is 7.75: element 7 weighs 0.25 and element 8 weighs 0.75.
            const uint32_t after = outPoint + 1 < length ? outPoint + 1 : 0;
            sample = inputs[outPoint] * omAlpha + inputs[after] * alpha;
            lastFrame_[0] = sample;
            if (++outPoint == length)
                outPoint = 0;
        }
        doNextOut = true;
    }
}

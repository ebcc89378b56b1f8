#pragma once

#include "engine/ports/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Port bookkeeping shared by the voice modules: owned sample blocks, output records, the
// use counting that decides whether a module renders at all, and input wiring.

namespace modules
{
    /** One block of floats owned by a module; allocated by prepare only. */
    struct FloatBlock
    {
        std::vector<float> samples;

        void allocate (int n) { samples.assign ((size_t) std::max (n, 1), 0.0f); }
        void release() { std::vector<float>().swap (samples); }
        float* data() noexcept { return samples.data(); }
        const float* data() const noexcept { return samples.data(); }
        void clear() noexcept { std::fill (samples.begin(), samples.end(), 0.0f); }
        void fill (float v) noexcept { std::fill (samples.begin(), samples.end(), v); }
        bool empty() const noexcept { return samples.empty(); }
    };

    /** A fresh output record of one owned block. */
    inline void initOutput (OutputPort& port, FloatBlock& block, int32_t rate, int32_t polarity) noexcept
    {
        port = OutputPort::over (block.data(), rate, polarity);
    }

    /** Whole-module use counting: total users, the in-use flag and the clear-once flag. */
    struct UseCount
    {
        int32_t total = 0;
        int32_t inUse = 0;
        int32_t needsClearing = 0;

        void reset() noexcept { total = 0; inUse = 0; needsClearing = 0; }

        void take (int32_t* perOutput = nullptr) noexcept
        {
            if (perOutput != nullptr)
                ++*perOutput;
            ++total;
            inUse = 1;
            needsClearing = 1;
        }

        void give (int32_t* perOutput = nullptr) noexcept
        {
            if (perOutput != nullptr && *perOutput > 0)
                --*perOutput;
            if (--total < 1)
            {
                total = 0;
                inUse = 0;
            }
        }

        /** True once after the module stopped being used: it should bring its outputs to rest. */
        bool takeClearRequest() noexcept
        {
            if (needsClearing == 0)
                return false;
            needsClearing = 0;
            return true;
        }
    };

    /** The input with local number `input` in an array whose entries are numbered from
        `first`; null outside the array. */
    template <size_t N>
    InputPort* inputFrom (InputPort (&inputs)[N], int first, int input) noexcept
    {
        return input >= first && input - first < (int) N ? &inputs[input - first] : nullptr;
    }

    /** A module's input by local number from 0; null outside its fixed input array. */
    template <size_t N>
    InputPort* inputAt (InputPort (&inputs)[N], int index) noexcept
    {
        return inputFrom (inputs, 0, index);
    }

    /** Appends a source to an input; a missing input or a source without data connects nothing
        (0): readers dereference every live slot's samples. */
    inline int connectInput (InputPort* in, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept
    {
        if (in == nullptr || source == nullptr || source->data == nullptr)
            return 0;
        return in->append (key, source, mode, flags);
    }

    inline void disconnectInput (InputPort* in, uint32_t key) noexcept
    {
        if (in != nullptr)
            in->removeSource (key);
    }

    inline void setInputAmount (InputPort* in, uint32_t key, float amount) noexcept
    {
        if (in != nullptr)
            in->setSourceAmount (key, amount);
    }

    /** Replaces a non-finite setter value so that nothing from outside poisons the DSP. */
    inline float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
}

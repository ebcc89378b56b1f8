/*
 * Shared helpers for the module tests: a constant signal source whose port can be connected to a
 * module, and checks on the blocks that modules write.
 */
#pragma once

#include "engine/ports/Ports.h"
#include "engine/ports/SoundLimits.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace moduletest
{
    constexpr float kRate = 44100.0f;
    constexpr int kBlock = soundlimits::kEngineBlock;

    /** A source output the test writes directly: one constant over the block, per-sample or one value. */
    struct Source
    {
        explicit Source (float value = 0.0f, int rate = ports::ratePerSample, int polarity = ports::polarityUnipolar)
            : block ((size_t) kBlock, value)
        {
            port.rate = rate;
            port.polarity = polarity;
            port.data = block.data();
            port.buffer = block.data();
        }

        /* Overwrites the samples in place, so the addresses already stored in the port stay valid.
           A connected module meets the new value without being patched again. */
        void set (float v) { std::fill (block.begin(), block.end(), v); }

        std::vector<float> block;
        OutputPort port;
    };

    inline std::vector<float> copyBlock (const OutputPort* p, int n = kBlock)
    {
        return std::vector<float> (p->data, p->data + n);
    }

    inline bool allFinite (const float* d, int n)
    {
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (d[i]))
                return false;
        return true;
    }
}

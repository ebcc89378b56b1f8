#pragma once

#include "engine/ports/Ports.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <vector>

/** One keyboard output: an owned block, its port record and, for signals rendered only
    while read, a use count and a written flag. Every keyboard signal is one value per
    block (rate 2): readers take the first sample. */
struct KeyboardSignal
{
    std::vector<float> block;
    OutputPort port;
    int32_t useCount = 0;
    bool written = false;
    /** The whole block holds `filledWith` (its bits) from the last fill, nothing written since:
        a fill with the same value has nothing to change. */
    bool filled = false;
    uint32_t filledWith = 0;

    void allocate (int blockSize, int32_t polarity)
    {
        block.assign ((size_t) (blockSize > 0 ? blockSize : 0), 0.0f);
        port = OutputPort::over (block.empty() ? nullptr : block.data(), ports::ratePerBlock, polarity);
        useCount = 0;
        written = false;
        filled = false;
    }

    void free()
    {
        std::vector<float>().swap (block);
        port.data = nullptr;
        port.buffer = nullptr;
        filled = false;
    }

    bool hasBlock() const noexcept { return ! block.empty(); }
    float first() const noexcept { return block.empty() ? 0.0f : block[0]; }
    void setFirst (float v) noexcept
    {
        if (! block.empty())
            block[0] = v;
        filled = false;
    }

    void fill (float v) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        if (filled && bits == filledWith)
            return;
        for (auto& x : block)
            x = v;
        filled = true;
        filledWith = bits;
    }

    /** The block to write sample by sample (a later fill then writes it all again). */
    float* writeBlock() noexcept
    {
        filled = false;
        return block.data();
    }

    void clear() noexcept { fill (0.0f); }

    void acquire() noexcept { ++useCount; }
    void releaseUse() noexcept { useCount = useCount > 1 ? useCount - 1 : 0; }
};

/** The per-voice keyboard outputs (owned by KeyboardModule, written by its core). */
struct KeyboardVoiceSignals
{
    KeyboardSignal pressure;     // signal 0
    KeyboardSignal velocity;     // signal 2
    KeyboardSignal trigger;      // signal 3
    KeyboardSignal gate;         // signal 4
    KeyboardSignal keyPitch[4];  // signals 5-8
    float pressureTarget = 0.0f;
    float pressureSmoothed = 0.0f;
};

#pragma once

// Work that nobody hears is left out: a voice's oscillators while the voice is silent and no
// route reads them, its LFOs' per-sample output blocks while nothing reads them, a filter
// whose state and input are all zero. What is left out never changes a sample, now or later;
// the switch turns the skipping off so tests (and the bench) can compare both ways.
#include <atomic>

namespace silentwork
{
    inline std::atomic<bool>& skippingFlag() noexcept
    {
        static std::atomic<bool> flag { true };
        return flag;
    }

    /** Whether silent work is skipped (from start-up it is). */
    inline bool skipping() noexcept { return skippingFlag().load (std::memory_order_relaxed); }

    /** For tests and the bench: every module does all its work when off. */
    inline void setSkipping (bool on) noexcept { skippingFlag().store (on, std::memory_order_relaxed); }
}

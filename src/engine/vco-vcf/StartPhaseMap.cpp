/*
 * Keeps one process-wide chaotic value and advances it without locks, so concurrent callers each
 * step from the latest stored value.
 */
#include "engine/vco-vcf/StartPhaseMap.h"

#include <algorithm>
#include <atomic>

namespace vcovcf::startPhaseMap
{
    namespace
    {
        std::atomic<double>& state() noexcept
        {
            static std::atomic<double> x { 0.2 };
            return x;
        }
        static_assert (std::atomic<double>::is_always_lock_free, "the start-phase map runs on the audio thread");
    }

    double advance (double scale, double lo, double hi) noexcept
    {
        auto& s = state();
        double x = s.load (std::memory_order_relaxed);
        double next;
        do
        {
            // Recomputed on each retry because a failed exchange reloads x. With scale 1, 0.2
            // gives 0.64, then 0.9216; a lo above 0 keeps the map from sticking at 0.
            next = std::clamp (4.0 * scale * x * (1.0 - x), lo, hi);
            if (! (next == next)) // a NaN scale must not poison every oscillator
                next = 0.2;
        } while (! s.compare_exchange_weak (x, next, std::memory_order_relaxed));
        return next;
    }

    double current() noexcept { return state().load (std::memory_order_relaxed); }

    void reset (double value) noexcept
    {
        state().store (std::clamp (value == value ? value : 0.2, 0.0, 1.0), std::memory_order_relaxed);
    }
}

/*
 * Finds out which vector widths this build and processor can run, and keeps the widest one allowed
 * in a shared atomic. The first question asked through allows settles that value from the probe,
 * and force replaces it at any time.
 */
#include "dsp/VectorWidth.h"
#include "dsp/Lanes.h"
#include "dsp/VectorPaths.h"

#include <atomic>
#include <initializer_list>

namespace vectorwidth
{
    namespace
    {
        Features probe() noexcept
        {
            // All features start as false and stay so where the probe below is not compiled in.
            Features f;
#if KOLVO_VECTOR_PATHS && (defined(__x86_64__) || defined(_M_X64)) && defined(__GNUC__)
            // Fills the record the queries below read, which may still be empty if the probe runs
            // during early static set-up.
            __builtin_cpu_init();
            f.avx = __builtin_cpu_supports ("avx") != 0;
            f.avx2 = __builtin_cpu_supports ("avx2") != 0;
            f.avx512f = __builtin_cpu_supports ("avx512f") != 0;
#endif
            return f;
        }

    }

    const Features& processor() noexcept
    {
        // Initialised once, even when several threads make the first call together.
        static const Features features = probe();
        return features;
    }

    const char* nameOf (Width width) noexcept
    {
        switch (width)
        {
            case Width::plain: return "plain";
            case Width::two: return "two lanes";
            case Width::four: return "four lanes";
            case Width::eight: return "eight lanes";
        }
        return "?";
    }

    bool isAvailable (Width width) noexcept
    {
        switch (width)
        {
            case Width::plain: return true;
            // The lanes (Lanes.h); four of them also gather with AVX2.
            case Width::two: return KOLVO_LANES != 0;
            case Width::four: return KOLVO_LANES != 0 && processor().avx && processor().avx2;
            // Eight lanes also require four, so the available widths have no gaps and one number
            // can stand for all of them.
            case Width::eight: return isAvailable (Width::four) && processor().avx512f;
        }
        return false;
    }

    Width widest() noexcept
    {
        for (Width width : { Width::eight, Width::four, Width::two })
            if (isAvailable (width))
                return width;
        return Width::plain;
    }

    bool force (Width width) noexcept
    {
        if (! isAvailable (width))
            return false;
        // The value is an upper bound: forcing two still allows plain, but refuses four and eight.
        detail::allowed.store ((int) width, std::memory_order_relaxed);
        return true;
    }

    int detail::settleAllowed() noexcept
    {
        // The widest at start-up, unless a width was forced meanwhile.
        int unset = -1;
        // Only -1 is replaced, so a width forced by another thread in the meantime survives, and
        // the load returns whichever value won.
        allowed.compare_exchange_strong (unset, (int) widest(), std::memory_order_relaxed);
        return allowed.load (std::memory_order_relaxed);
    }
}

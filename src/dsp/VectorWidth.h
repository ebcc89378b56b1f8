#pragma once

#include <atomic>

// The sound code's one view of the processor's vector units: what it has (probed once, here
// only) and how wide the vector paths may run. Every path gives the same bits at every width;
// tests and the benchmark force a width to compare them.
namespace vectorwidth
{
    struct Features
    {
        bool avx = false, avx2 = false, avx512f = false;
    };

    /** This processor's features (none in a build without the vector paths). */
    const Features& processor() noexcept;

    /** Lanes per register of the paths: plain C++, SSE2's two doubles, AVX's four, AVX-512's eight. */
    enum class Width { plain, two, four, eight };

    const char* nameOf (Width width) noexcept;
    bool isAvailable (Width width) noexcept;
    Width widest() noexcept;

    /** Every vector path set to this width from now on; false (nothing changed) where the
        processor lacks it. At start-up the widest runs. */
    bool force (Width width) noexcept;

    namespace detail
    {
        /** The widest width allowed now, or -1 until the first question settles it. */
        inline std::atomic<int> allowed { -1 };
        int settleAllowed() noexcept;
    }

    /** Whether paths of this width may run now (the kernels ask it every run: inline). */
    inline bool allows (Width width) noexcept
    {
        int widestAllowed = detail::allowed.load (std::memory_order_relaxed);
        if (widestAllowed < 0)
            widestAllowed = detail::settleAllowed();
        return (int) width <= widestAllowed;
    }
}

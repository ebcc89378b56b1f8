#pragma once

#include <atomic>

namespace vcovcf
{
    /** Live instances of one module type, for the tests that check none leak. Voices are
        built on the message thread, but instances may come and go on several threads; the
        count never drops below 0. */
    class InstanceCount
    {
    public:
        void add() noexcept { live.fetch_add (1, std::memory_order_relaxed); }

        void remove() noexcept
        {
            int n = live.load (std::memory_order_relaxed);
            while (n > 0 && ! live.compare_exchange_weak (n, n - 1, std::memory_order_relaxed))
            {
            }
        }

        int get() const noexcept { return live.load (std::memory_order_relaxed); }

    private:
        std::atomic<int> live { 0 };
    };
}

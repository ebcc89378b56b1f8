#include "engine/vco-vcf/WindowFilterBlock.h"

#include <atomic>

namespace
{
    // Voices are built on the message thread, but instances may come and go on several threads.
    std::atomic<int> instanceCount { 0 };
}

WindowFilterBlock::WindowFilterBlock() noexcept
{
    instanceCount.fetch_add (1, std::memory_order_relaxed);
}

WindowFilterBlock::~WindowFilterBlock()
{
    int n = instanceCount.load (std::memory_order_relaxed);
    while (n > 0 && ! instanceCount.compare_exchange_weak (n, n - 1, std::memory_order_relaxed))
    {
    }
}

int WindowFilterBlock::getInstanceCount() noexcept
{
    return instanceCount.load (std::memory_order_relaxed);
}

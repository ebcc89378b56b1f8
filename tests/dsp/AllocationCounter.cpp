/*
 * Replaces the program's global operator new and delete with versions built on malloc and free
 * that add one to a per-thread count for each request. Scope reads that count when it opens and
 * again in count, and reports the difference.
 */
#include "dsp/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    // One count per thread keeps other threads' allocations out of a measurement and needs no
    // locking.
    thread_local size_t allocationsOnThisThread = 0;

    void* allocate (size_t size)
    {
        ++allocationsOnThisThread;
        // malloc may return null for size 0, but operator new must not, so one byte is requested.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }
}

size_t allocations::countOnThisThread() noexcept { return allocationsOnThisThread; }

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    // Counted before the attempt, so a failed request that returns null counts too.
    ++allocationsOnThisThread;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    ++allocationsOnThisThread;
    return std::malloc (size == 0 ? 1 : size);
}
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

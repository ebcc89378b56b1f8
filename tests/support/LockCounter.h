#pragma once

#include <cstddef>

/*  Counts the calls made on the calling thread, while a scope is open, to the POSIX
    functions that lock or wait (mutexes, read-write locks, condition variables, semaphores,
    spin locks), so a test can require that a processing call never blocks. The counting
    versions live in LockCounter.cpp: linked into a test binary they take the place of the C
    library's for every caller in the process (JUCE's critical sections and std::mutex
    included) and hand each call on to the real function.
*/
namespace locks
{
    size_t countOnThisThread() noexcept;

    class Scope
    {
    public:
        Scope() noexcept : start (countOnThisThread()) {}
        size_t count() const noexcept { return countOnThisThread() - start; }

    private:
        size_t start;
    };
}

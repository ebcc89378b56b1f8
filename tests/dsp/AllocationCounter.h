#pragma once

#include <cstddef>

/*  Counts calls of the global operator new made on the calling thread while a scope is
    open, so a test can require that a processing call allocates nothing. The counting
    operators live in AllocationCounter.cpp, linked once into the sound test binary.
*/
namespace allocations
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

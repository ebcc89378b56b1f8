/*
 * Collects the measured paths before main runs: KOLVO_BENCH defines a static object whose
 * constructor appends the body that follows to one shared list, which main then walks.
 */
#pragma once

#include <chrono>
#include <functional>
#include <vector>

namespace bench
{
    struct Entry
    {
        const char* name;
        std::function<void()> run;
    };

    inline std::vector<Entry>& registry()
    {
        /* Created on first use, so a registration in another source file can append whatever order
           the statics are initialised in. */
        static std::vector<Entry> entries;
        return entries;
    }

    struct Register
    {
        Register (const char* name, std::function<void()> fn) { registry().push_back ({ name, std::move (fn) }); }
    };

    /** Seconds taken by fn(). */
    template <typename Fn>
    double secondsFor (Fn&& fn)
    {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    }
}

#define KOLVO_BENCH(id, name) \
    static void id(); \
    static bench::Register id##_registration (name, id); \
    static void id()

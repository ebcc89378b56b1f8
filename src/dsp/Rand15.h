#pragma once

#include <cstdint>

/** A small seedable generator with the classic 15-bit range 0..32767.

    It stands in for the C run-time's rand()/srand() wherever the sound depends on
    them (phase jitter, plate noise): glibc's rand has a 31-bit range and a global
    lock, neither of which belongs on the audio thread. Each owner keeps its own.
*/
class Rand15
{
public:
    static constexpr int maxValue = 32767;

    explicit Rand15 (uint32_t seed = 1) noexcept : state (seed) {}

    void seed (uint32_t s) noexcept { state = s; }

    /** Next value in 0..32767. */
    int next() noexcept
    {
        state = state * 214013u + 2531011u;
        return (int) ((state >> 16) & 0x7fffu);
    }

    /** Next value scaled to 0..1 inclusive, as rand() / RAND_MAX. */
    double nextUnit() noexcept { return (double) next() / (double) maxValue; }

private:
    uint32_t state;
};

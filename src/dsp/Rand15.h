#pragma once

#include <cstdint>

namespace rand15jumps
{
    constexpr uint32_t multiplier = 214013u, increment = 2531011u;
    constexpr int count = 256;

    /** j + 1 steps of the generator in one: state -> multiplier[j] * state + increment[j]. */
    struct Jumps
    {
        uint32_t multiplier[count];
        uint32_t increment[count];
    };

    constexpr Jumps compose() noexcept
    {
        Jumps j {};
        uint32_t a = multiplier, c = increment;
        for (int k = 0; k < count; ++k)
        {
            j.multiplier[k] = a;
            j.increment[k] = c;
            a = a * multiplier;
            c = c * multiplier + increment;
        }
        return j;
    }

    inline constexpr Jumps table = compose();
}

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
        state = state * multiplier + increment;
        return (int) ((state >> 16) & 0x7fffu);
    }

    /** The next four values, exactly as four calls of next() give them. Each comes straight
        from the current state (the steps are composed in advance), so they do not wait on
        one another: for owners drawing several values per sample. */
    void nextFour (int out[4]) noexcept
    {
        constexpr uint32_t a1 = multiplier, c1 = increment;
        constexpr uint32_t a2 = a1 * a1, c2 = a1 * c1 + c1;
        constexpr uint32_t a3 = a2 * a1, c3 = a1 * c2 + c1;
        constexpr uint32_t a4 = a3 * a1, c4 = a1 * c3 + c1;
        const uint32_t s = state;
        out[0] = (int) (((a1 * s + c1) >> 16) & 0x7fffu);
        out[1] = (int) (((a2 * s + c2) >> 16) & 0x7fffu);
        out[2] = (int) (((a3 * s + c3) >> 16) & 0x7fffu);
        out[3] = (int) (((a4 * s + c4) >> 16) & 0x7fffu);
        state = a4 * s + c4;
    }

    static constexpr int maxBlock = rand15jumps::count;

    /** The next `count` (0..maxBlock) values, exactly as `count` calls of next() give them.
        Like nextFour, each comes straight from the current state through the composed
        steps, so a vectorising compiler takes several at once. */
    void nextBlock (int* out, int count) noexcept
    {
        const uint32_t s = state;
        for (int j = 0; j < count; ++j)
            out[j] = (int) (((rand15jumps::table.multiplier[j] * s + rand15jumps::table.increment[j]) >> 16) & 0x7fffu);
        if (count > 0)
            state = rand15jumps::table.multiplier[count - 1] * s + rand15jumps::table.increment[count - 1];
    }

    /** Next value scaled to 0..1 inclusive, as rand() / RAND_MAX. */
    double nextUnit() noexcept { return (double) next() / (double) maxValue; }

private:
    static constexpr uint32_t multiplier = rand15jumps::multiplier, increment = rand15jumps::increment;


    uint32_t state;
};

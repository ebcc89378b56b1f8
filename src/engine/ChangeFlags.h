#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

/** One change flag per index (a parameter, a route) that any thread may raise and the
    audio thread collects at the start of its next block.

    Lock-free and wait-free, with a fixed capacity and no queue that could overflow:
    an index raised several times before the audio thread looks is collected once, and
    the collector reads the latest value from wherever the raiser stored it. Store the
    value before raising the flag; the flag's release/acquire pair makes it visible.
*/
class ChangeFlags
{
public:
    explicit ChangeFlags (int numIndices)
        : size (numIndices > 0 ? numIndices : 0),
          numWords ((size + 63) / 64),
          words (new std::atomic<uint64_t>[(size_t) (numWords > 0 ? numWords : 1)])
    {
        for (int w = 0; w < numWords; ++w)
            words[(size_t) w].store (0);
    }

    /** Raises the flag of index; false (and nothing raised) when it is out of range. */
    bool raise (int index) noexcept
    {
        if (index < 0 || index >= size)
            return false;
        words[(size_t) (index >> 6)].fetch_or (uint64_t { 1 } << (index & 63), std::memory_order_release);
        return true;
    }

    void raiseAll() noexcept
    {
        for (int i = 0; i < size; ++i)
            raise (i);
    }

    /** Lowers every flag without collecting it. */
    void clear() noexcept
    {
        for (int w = 0; w < numWords; ++w)
            words[(size_t) w].store (0, std::memory_order_relaxed);
    }

    /** Calls collect(index) for every raised flag, in index order, lowering each first so
        that a change arriving meanwhile is collected next time. Returns the count. */
    template <typename Collect>
    int collect (Collect&& collectIndex) noexcept
    {
        int collected = 0;
        for (int w = 0; w < numWords; ++w)
        {
            if (words[(size_t) w].load (std::memory_order_relaxed) == 0)
                continue;

            uint64_t bits = words[(size_t) w].exchange (0, std::memory_order_acquire);
            while (bits != 0)
            {
                const int bit = __builtin_ctzll (bits);
                bits &= bits - 1;
                collectIndex (w * 64 + bit);
                ++collected;
            }
        }
        return collected;
    }

    int getSize() const noexcept { return size; }

private:
    const int size;
    const int numWords;
    std::unique_ptr<std::atomic<uint64_t>[]> words;
};

/*
 * Checks a set of index flags that raise() sets and collect() drains, calling back with each
 * raised index and lowering it. The first test pins range, order and duplicates on one thread. The
 * second races two writers against a collecting thread and compares what was collected with the
 * last values written.
 */
#include "engine/ChangeFlags.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST (ChangeFlags, CollectsEachRaisedIndexOnceInIndexOrder)
{
    ChangeFlags flags (300);
    // Eight raises name six distinct indices, as 5 comes three times; raising a flag that is
    // already up still returns true.
    for (int i : { 299, 5, 64, 5, 63, 128, 0, 5 })
        EXPECT_TRUE (flags.raise (i));
    EXPECT_FALSE (flags.raise (300));
    EXPECT_FALSE (flags.raise (-1));

    std::vector<int> got;
    EXPECT_EQ (flags.collect ([&got] (int i) { got.push_back (i); }), 6);
    EXPECT_EQ (got, (std::vector<int> { 0, 5, 63, 64, 128, 299 }));
    EXPECT_EQ (flags.collect ([] (int) { FAIL(); }), 0) << "collected flags are lowered";
}

TEST (ChangeFlags, NoChangeIsLostBetweenThreads)
{
    // Writers store a value and raise its flag; the collector must end up with every
    // writer's last value, whatever the interleaving.
    constexpr int numIndices = 263, rounds = 3000;
    ChangeFlags flags (numIndices);
    std::vector<std::atomic<int>> values (numIndices);
    for (auto& v : values)
        v.store (-1);
    std::vector<int> seen (numIndices, -1);

    std::atomic<bool> stop { false };
    auto writer = [&] (int first) {
        for (int r = 0; r < rounds; ++r)
            for (int i = first; i < numIndices; i += 2)
            {
                // The value must be stored before its flag is raised: a collector that took the
                // flag first could read the old value and see no further flag.
                values[(size_t) i].store (r, std::memory_order_relaxed);
                flags.raise (i);
            }
    };

    std::thread collector ([&] {
        while (! stop.load())
            flags.collect ([&] (int i) { seen[(size_t) i] = values[(size_t) i].load (std::memory_order_relaxed); });
    });
    std::thread a (writer, 0), b (writer, 1);
    a.join();
    b.join();
    stop.store (true);
    collector.join();
    // Picks up flags raised after the collector's last pass. Joining first also leaves seen to
    // this thread alone.
    flags.collect ([&] (int i) { seen[(size_t) i] = values[(size_t) i].load (std::memory_order_relaxed); });

    for (int i = 0; i < numIndices; ++i)
        EXPECT_EQ (seen[(size_t) i], rounds - 1) << "index " << i;
}

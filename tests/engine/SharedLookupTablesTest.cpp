/*
 * Checks lookup tables that are reached through static calls and kept alive by counting instances.
 * Constructing an object raises the count, and destroying the last one leaves the data pointers
 * null, so table contents may be read only while some instance lives. The tests cover this
 * lifetime, known values in several tables, and instances created and destroyed on several
 * threads. Each expects the count to be back at 0 when it ends.
 */
#include "engine/SharedLookupTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

TEST (SharedLookupTables, SharedByEnginesAndFreedByTheLast)
{
    ASSERT_EQ (SharedLookupTables::getReferenceCount(), 0);
    {
        auto first = std::make_unique<SharedLookupTables>();
        const double* data = SharedLookupTables::getTable (0)->data;
        SharedLookupTables second;
        EXPECT_EQ (SharedLookupTables::getReferenceCount(), 2);
        EXPECT_EQ (SharedLookupTables::getTable (0)->data, data) << "a second engine must not rebuild";
        // Destroyed before second, so the tables must outlive the instance that was constructed
        // first.
        first.reset();
        EXPECT_EQ (SharedLookupTables::getReferenceCount(), 1);
        EXPECT_DOUBLE_EQ (SharedLookupTables::getTable (0)->data[2048], 1.0);
    }
    EXPECT_EQ (SharedLookupTables::getReferenceCount(), 0);
    EXPECT_EQ (SharedLookupTables::getTable (0)->data, nullptr);
}

TEST (SharedLookupTables, ContentsAtKnownPoints)
{
    SharedLookupTables tables;
    const auto* sine = SharedLookupTables::getTable (0);
    EXPECT_EQ (sine->count, 8192u);
    EXPECT_EQ (sine->last, 8191u);
    // A quarter of the 8192-entry cycle: sin(pi/2) = 1.
    EXPECT_DOUBLE_EQ (sine->data[2048], 1.0);
    EXPECT_EQ (sine->data[8192], sine->data[0]);

    const auto* atan14 = SharedLookupTables::getTable (1);
    EXPECT_EQ (atan14->count, 16385u);
    EXPECT_DOUBLE_EQ (atan14->data[8192], 0.0);
    // The last entry is the upper end of the range, atan(14), about 1.4995.
    EXPECT_NEAR (atan14->data[16384], 1.4995, 1e-4);
    EXPECT_DOUBLE_EQ (atan14->invFullRange, 1.0 / 28.0);
    EXPECT_DOUBLE_EQ (atan14->halfRange, 14.0);
    EXPECT_DOUBLE_EQ (atan14->lowValue, -1.0);
    EXPECT_DOUBLE_EQ (atan14->highValue, 1.0);

    const auto* atanOffset = SharedLookupTables::getTable (2);
    // Centre 0.2 and full width 1 give the ends 0.2 - 0.5 = -0.3 and 0.2 + 0.5 = 0.7.
    EXPECT_DOUBLE_EQ (atanOffset->lowValue, std::atan (-0.3));
    EXPECT_DOUBLE_EQ (atanOffset->highValue, std::atan (0.7));
    EXPECT_DOUBLE_EQ (atanOffset->invFullRange, 1.0);
    EXPECT_DOUBLE_EQ (atanOffset->offset, 0.2);

    const auto* semis = SharedLookupTables::getTable (4);
    EXPECT_DOUBLE_EQ (semis->data[8192], 1.0);
    // 8192 entries span 192 semitones, so 512 entries are 12, an octave: ratio 2.
    EXPECT_NEAR (semis->data[8192 + 512], 2.0, 1e-6);
    EXPECT_DOUBLE_EQ (semis->halfRange, 192.0);
    EXPECT_DOUBLE_EQ (semis->invFullRange, 1.0 / 384.0);

    const auto* sine64k = SharedLookupTables::getTable (6);
    EXPECT_EQ (sine64k->count, 65536u);
    EXPECT_EQ (sine64k->data[65536], sine64k->data[0]);

    EXPECT_EQ (SharedLookupTables::getTable (7), nullptr);
    EXPECT_EQ (SharedLookupTables::getTable (-1), nullptr);
}

TEST (SharedLookupTables, ReferenceCountSafeAcrossThreads)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([] {
            for (int i = 0; i < 20; ++i)
            {
                // Lives for one iteration, so the count can reach 0 and rise again while other
                // threads run.
                SharedLookupTables tables;
                ASSERT_NE (SharedLookupTables::getTable (0)->data, nullptr);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (SharedLookupTables::getReferenceCount(), 0);
}

/*
 * These tests exercise the bookkeeping of an input's source list: appending, setting amounts by
 * key, removing by key and the limit of 15 counted sources. The fixture gives each source a
 * distinct constant, so the sum over counted slots shows which connections are heard, while the
 * key list shows their order. A slot beyond the count can still hold a connection and accept an
 * amount without being read. The last test covers the output record on its own.
 */
#include "engine/ports/Ports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // A list with numbered sources whose blocks hold their own key, so reads show who is heard.
    struct ListFixture : ::testing::Test
    {
        SilentOutput silent { 4 };
        // The sources keep pointers into this vector, so it must not be resized once SetUp has
        // run.
        std::vector<float> values = std::vector<float> (20);
        OutputPort sources[20];
        InputPort in;

        void SetUp() override
        {
            in.clear (&silent.port);
            for (int i = 0; i < 20; ++i)
            {
                values[(size_t) i] = (float) (i + 1);
                sources[i].data = &values[(size_t) i];
                sources[i].rate = ports::ratePerBlock;
            }
        }

        // Uses target amounts, so no smoothing pass is needed before reading. Slots at or past the
        // count are left out even when they hold a source.
        float sumOfCounted() const
        {
            float s = 0.0f;
            for (int i = 0; i < in.count; ++i)
                s += in.slots[i].targetAmount * in.slots[i].source->valueAt (0);
            return s;
        }

        std::vector<uint32_t> countedKeys() const
        {
            std::vector<uint32_t> k;
            for (int i = 0; i < in.count; ++i)
                k.push_back (in.slots[i].sourceId);
            return k;
        }
    };
}

TEST_F (ListFixture, EmptySlotsPointAtTheSilentOutput)
{
    // Walks the whole slot array and not just the counted part, because unused slots must also be
    // readable without a null check.
    for (const auto& slot : in.slots)
    {
        EXPECT_EQ (slot.sourceId, ports::kEmptyKey);
        ASSERT_EQ (slot.source, &silent.port);
        EXPECT_EQ (slot.source->data[0], 0.0f);
    }
    EXPECT_FALSE (in.isConnected());
}

TEST_F (ListFixture, NewConnectionIsSilentUntilItsAmountIsSet)
{
    in.setSourceAmount (1, 1.0f); // before connect: no effect on the later connection
    EXPECT_EQ (in.append (1, &sources[0], 1, 0), 0);
    // The connection is already counted here; the sum is 0 because its amount still is, which also
    // shows that the earlier amount was not kept.
    EXPECT_EQ (sumOfCounted(), 0.0f);
    in.setSourceAmount (1, 0.5f);
    EXPECT_FLOAT_EQ (sumOfCounted(), 0.5f);
}

TEST_F (ListFixture, SixteenthConnectReportsFullAndIsNotRead)
{
    for (int i = 0; i < 15; ++i)
    {
        EXPECT_EQ (in.append ((uint32_t) i, &sources[i], 0, 0), 0) << i;
        in.setSourceAmount ((uint32_t) i, 1.0f);
    }
    // Sources 0 to 14 hold 1 to 15, so this is 120. Reading the sixteenth at amount 1 would make
    // it 136.
    const float fifteen = sumOfCounted();
    EXPECT_EQ (in.append (15, &sources[15], 0, 0), 1);
    EXPECT_EQ (in.count, 15);
    in.setSourceAmount (15, 1.0f); // reaches the unread slot 15
    EXPECT_EQ (in.slots[15].targetAmount, 1.0f);
    EXPECT_EQ (sumOfCounted(), fifteen);

    EXPECT_EQ (in.append (16, &sources[16], 0, 0), 1); // a 17th replaces slot 15, still unheard
    EXPECT_EQ (in.slots[15].sourceId, 16u);
    EXPECT_EQ (in.count, 15);

    in.removeSource (0u); // the unread connection moves to slot 14 and stays unread
    EXPECT_EQ (in.count, 14);
    EXPECT_EQ (in.slots[14].sourceId, 16u);
    EXPECT_EQ (in.slots[15].sourceId, 16u) << "slot 15 keeps its old content";
}

TEST_F (ListFixture, RemovingAKeyKeepsTheOthersInOrder)
{
    const uint32_t keys[7] = { 10, 11, 99, 12, 13, 99, 14 };
    // Both entries with key 99 take a slot of their own: append does not merge equal keys.
    for (int i = 0; i < 7; ++i)
        in.append (keys[i], &sources[i], 0, 0);
    in.removeSource (99u);
    EXPECT_EQ (countedKeys(), (std::vector<uint32_t> { 10, 11, 12, 13, 14 }));

    in.removeSource (1234u); // absent key: nothing changes
    EXPECT_EQ (in.count, 5);
}

TEST_F (ListFixture, AdjacentDuplicatesAreAllRemoved)
{
    // After the first 5 goes, the second moves into its slot. A loop that stepped on at once would
    // skip it, so the slot has to be checked again.
    const uint32_t keys[4] = { 5, 5, 6, 5 };
    for (int i = 0; i < 4; ++i)
        in.append (keys[i], &sources[i], 0, 0);
    // The static form works on a bare slot array and count, and takes a null first argument here.
    InputPort::removeSource (nullptr, in.slots, &in.count, 5u);
    EXPECT_EQ (countedKeys(), (std::vector<uint32_t> { 6 }));
}

TEST_F (ListFixture, PatchAndRouteFromOneOutputKeepSeparateAmounts)
{
    // Both connections read the same output, so only the key offset lets an amount or a removal
    // reach one without the other.
    const uint32_t patch = 24, route = 24 + ports::kRouteKeyOffset;
    in.append (patch, &sources[3], 1, 0);
    in.append (route, &sources[3], 2, 0);
    in.setSourceAmount (patch, 1.0f);
    in.setSourceAmount (route, -0.25f);
    EXPECT_EQ (in.slots[0].targetAmount, 1.0f);
    EXPECT_EQ (in.slots[1].targetAmount, -0.25f);
    in.removeSource (route);
    ASSERT_EQ (in.count, 1);
    EXPECT_EQ (in.slots[0].sourceId, patch);
}

TEST_F (ListFixture, NonFiniteAmountIsIgnored)
{
    in.append (3, &sources[0], 0, 0);
    in.setSourceAmount (3, 0.75f);
    in.setSourceAmount (3, std::numeric_limits<float>::quiet_NaN());
    in.setSourceAmount (3, std::numeric_limits<float>::infinity());
    EXPECT_EQ (in.slots[0].targetAmount, 0.75f);
}

TEST_F (ListFixture, CorruptCountNeverIndexesOutsideTheSlots)
{
    // append brings the count into range before using it: 99 is treated as a full list and becomes
    // 15, while -4 is treated as empty, so the new source makes it 1.
    in.count = 99;
    EXPECT_EQ (in.append (1, &sources[0], 0, 0), 1);
    EXPECT_EQ (in.count, 15);
    in.count = -4;
    EXPECT_EQ (in.append (2, &sources[1], 0, 0), 0);
    EXPECT_EQ (in.count, 1);
}

TEST (OutputPort, FreshRecordAndOneValueReading)
{
    OutputPort p;
    EXPECT_EQ (p.kind, ports::kindSignal);
    EXPECT_EQ (p.polarity, ports::polarityUnset);
    EXPECT_EQ (p.trigger, nullptr);
    EXPECT_EQ (p.scaleA, 1.0f);
    EXPECT_EQ (p.scaleB, 1.0f);
    EXPECT_EQ (p.tag, -1);

    // The first sample differs from the rest, so reading index 3 shows whether the rate or the
    // index picked the sample.
    float block[4] = { 0.25f, 9.0f, 9.0f, 9.0f };
    p.data = block;
    p.rate = ports::ratePerBlock;
    EXPECT_EQ (p.valueAt (3), 0.25f);
    p.rate = ports::ratePerSample;
    EXPECT_EQ (p.valueAt (3), 9.0f);
}

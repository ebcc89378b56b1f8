/*
 * Checks the note queue from push() to drain(): which events are accepted, which come out, and in
 * what order. Range rules act at two places, since a bad note-on is refused by push() while a bad
 * note-off is stored and dropped by drain(). The other tests cover the ring itself: wrapping,
 * overflow and reset.
 */
#include "engine/MidiEventQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<NoteEvent> drainAll (MidiEventQueue& q)
    {
        std::vector<NoteEvent> out;
        q.drain ([&out] (const NoteEvent& e) { out.push_back (e); });
        return out;
    }
}

TEST (MidiEventQueue, WriteAndReadRules)
{
    // `written` is what push() returns, `reaches` whether the drain passes the event on. push()
    // takes channel before velocity, NoteEvent holds them the other way round: (60, true, 3, 100)
    // comes out as { 60, 1, 100, 3 }.
    struct Case { int note; bool on; int channel; int velocity; bool written; NoteEvent drained; bool reaches; };
    const Case cases[] = {
        { 60, true, 3, 100, true, { 60, 1, 100, 3 }, true },
        { 0, true, 0, 1, true, { 0, 1, 1, 0 }, true },          // note 0 is a real note
        { 0, false, 0, 0, true, { 0, 0, 0, 0 }, true },
        { 128, true, 0, 90, false, {}, false },                 // note-on out of range: not written
        { -1, true, 0, 90, false, {}, false },
        { -1, false, 5, 0, true, { -1, 0, 0, 5 }, true },       // all notes off on channel 5
        { -1, false, -1, 0, true, { -1, 0, 0, -1 }, true },     // transport stop: any channel
        { 200, false, 2, 0, true, {}, false },                  // written, dropped at the drain
    };

    for (const auto& c : cases)
    {
        MidiEventQueue q;
        EXPECT_EQ (q.push (c.note, c.on, c.channel, c.velocity), c.written) << "note " << c.note;
        const auto out = drainAll (q);
        ASSERT_EQ (out.size(), c.reaches ? 1u : 0u) << "note " << c.note;
        if (c.reaches)
        {
            EXPECT_EQ (out[0], c.drained) << "note " << c.note;
        }
        // Holds for the dropped note 200 too: the drain uses up an entry even when it does not
        // pass it on.
        EXPECT_TRUE (q.isEmpty());
    }
}

TEST (MidiEventQueue, KeepsOrderAcrossTheWrap)
{
    MidiEventQueue q;
    std::vector<NoteEvent> expected, got;
    for (int round = 0; round < 10; ++round)
    {
        // 40 entries fit below the limit of 63, so nothing is dropped, and the second round
        // already runs past slot 64 (40 + 40 = 80).
        for (int i = 0; i < 40; ++i)
        {
            const int note = (round * 40 + i) % 128;
            ASSERT_TRUE (q.push (note, true, round % 16, 1 + i));
            expected.push_back ({ note, 1, 1 + i, round % 16 });
        }
        q.drain ([&got] (const NoteEvent& e) { got.push_back (e); });
    }
    EXPECT_EQ (got, expected);
    EXPECT_EQ (q.getDroppedCount(), 0u);
}

TEST (MidiEventQueue, FullQueueDropsTheNewestAndCountsIt)
{
    MidiEventQueue q;
    for (int i = 0; i < 63; ++i)
        ASSERT_TRUE (q.push (i, true, 0, 100));
    EXPECT_EQ (q.size(), 63);

    // A 64th entry would make the ring look empty: it is dropped instead.
    EXPECT_FALSE (q.push (100, true, 0, 100));
    // Note-offs get no reserved room: a full queue drops and counts them like note-ons.
    EXPECT_FALSE (q.push (101, false, 0, 0));
    EXPECT_EQ (q.getDroppedCount(), 2u);
    EXPECT_EQ (q.size(), 63);

    const auto out = drainAll (q);
    ASSERT_EQ (out.size(), 63u);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ (out[(size_t) i].note, i) << "the oldest entries survive in order";

    EXPECT_TRUE (q.push (5, true, 0, 1)) << "room again after the drain";
}

TEST (MidiEventQueue, ResetEmptiesTheRing)
{
    MidiEventQueue q;
    for (int i = 0; i < 10; ++i)
        q.push (60 + i, true, 0, 100);
    q.reset();
    EXPECT_TRUE (q.isEmpty());
    // Draining as well shows that none of the ten old notes can still come out.
    EXPECT_TRUE (drainAll (q).empty());
}

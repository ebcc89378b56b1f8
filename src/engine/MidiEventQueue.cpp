/*
 * Fills the ring that drain() empties: push() builds the entry aside and moves writeIndex only
 * after storing it.
 */
#include "engine/MidiEventQueue.h"

void MidiEventQueue::reset() noexcept
{
    for (auto& e : entries)
        e = Entry {};

    writeIndex = 0;
    readIndex = 0;
}

bool MidiEventQueue::push (int note, bool on, int channel, int velocity) noexcept
{
    Entry e;
    e.note = note;
    e.velocity = velocity;
    e.channel = channel;

    if (on)
    {
        if (note < 0 || note > 127)
            return false;
        e.kind = Kind::noteOn;
    }
    else
    {
        // Another out-of-range note-off, such as 200, is still queued and holds a slot until
        // drain() discards it.
        e.kind = note == -1 ? Kind::allNotesOff : Kind::noteOff;
    }

    const int next = (writeIndex + 1) % capacity;
    if (next == readIndex)
    {
        ++dropped;
        return false;
    }

    entries[writeIndex] = e;
    writeIndex = next;
    return true;
}

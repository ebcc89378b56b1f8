#pragma once

#include "engine/NoteEvent.h"

#include <cstdint>

/** The note events released by a host block, waiting for the next engine block.

    A ring of 64 entries: equal indices mean empty, so at most 63 can wait. Host blocks
    shorter than an engine block, or a dense burst at one offset, can release more than
    that before the next drain; a full queue then drops the newest entry (and counts it)
    rather than overwrite waiting ones and wrap into looking empty.

    Written and drained on the audio thread only.
*/
class MidiEventQueue
{
public:
    static constexpr int capacity = 64;

    enum class Kind : int32_t { noteOn, noteOff, allNotesOff };

    struct Entry
    {
        Kind kind = Kind::allNotesOff;
        int32_t note = 0;
        int32_t velocity = 0;
        int32_t channel = -1;
    };

    MidiEventQueue() noexcept { reset(); }

    /** Both indices 0 and every entry back to {all notes off, velocity 0, channel -1}. */
    void reset() noexcept;

    /** Writes one entry by the write rule: a note-on outside 0..127 is not written;
        a note-off of note -1 becomes all notes off. Returns false when nothing was
        written (out of range, or the queue was full). */
    bool push (int note, bool on, int channel, int velocity) noexcept;

    /** Hands every waiting entry, oldest first, to sink (a callable taking a NoteEvent);
        a note-off outside 0..127 is dropped. */
    template <typename Sink>
    void drain (Sink&& sink) noexcept
    {
        while (readIndex != writeIndex)
        {
            const Entry& e = entries[readIndex];
            readIndex = (readIndex + 1) % capacity;

            switch (e.kind)
            {
                case Kind::noteOn:      sink (NoteEvent { e.note, 1, e.velocity, e.channel }); break;
                case Kind::allNotesOff: sink (NoteEvent { -1, 0, e.velocity, e.channel }); break;
                case Kind::noteOff:
                    if (e.note >= 0 && e.note <= 127)
                        sink (NoteEvent { e.note, 0, e.velocity, e.channel });
                    break;
            }
        }
    }

    int size() const noexcept { return (writeIndex - readIndex + capacity) % capacity; }
    bool isEmpty() const noexcept { return readIndex == writeIndex; }

    /** Entries dropped because the queue was full, since construction. */
    uint32_t getDroppedCount() const noexcept { return dropped; }

private:
    Entry entries[capacity];
    int writeIndex = 0;
    int readIndex = 0;
    uint32_t dropped = 0;
};

#pragma once

#include <cstdint>

/** One buffered MIDI event of the current host block, released at its sample offset. */
struct TimedMidiEvent
{
    int32_t note = 0;       // 0..127, or -1 for events without a note (sustain, all notes off)
    int32_t velocity = 0;   // 0 for note-offs and events without a note
    int32_t offset = 0;     // sample offset inside the host block
    int32_t channel = 0;    // status & 0x0F
    int32_t sustain = -1;   // -1 no sustain change, 0 pedal up, 1 pedal down
};

/** The timed events (notes, sustain, all-notes-off) of one host block, in arrival order.

    128 slots, of which at most 127 are released: later events of a crowded block land
    in the last slot, beyond the count, and are lost (counted in getOverflowCount).
    Events are released strictly in buffer order through a cursor; the scan stops at the
    first event that is not yet due, so an unsorted block holds later events back.

    Audio thread only.
*/
class TimedMidiBuffer
{
public:
    static constexpr int slots = 128;
    static constexpr int maxReleased = slots - 1;

    TimedMidiBuffer() noexcept { clear(); }

    void add (const TimedMidiEvent& e) noexcept;

    /** Drops every event and rewinds the cursor. */
    void clear() noexcept;

    /** Rewinds the release cursor to the first event. */
    void rewind() noexcept { cursor = 0; }

    /** True when the event under the cursor is due at position p. */
    bool hasDue (int position) const noexcept { return cursor < count && events[cursor].offset <= position; }
    bool hasUnreleased() const noexcept { return cursor < count; }

    /** The event under the cursor; advances it. Only valid while hasUnreleased(). */
    const TimedMidiEvent& takeNext() noexcept { return events[cursor++]; }

    /** Keeps the unreleased events for the next host block, due at its start. */
    void carryOverToNextBlock() noexcept;

    int size() const noexcept { return count; }
    const TimedMidiEvent& operator[] (int i) const noexcept { return events[i < 0 ? 0 : (i < slots ? i : slots - 1)]; }

    /** Events lost to a full buffer, since construction. */
    uint32_t getOverflowCount() const noexcept { return overflow; }

private:
    TimedMidiEvent events[slots];
    int count = 0;
    int cursor = 0;
    uint32_t overflow = 0;
};

/*
 * Fills, empties and carries over the block's events, with count held at 127 or below so the last
 * slot is never released.
 */
#include "engine/TimedMidiBuffer.h"

void TimedMidiBuffer::add (const TimedMidiEvent& e) noexcept
{
    if (count >= maxReleased)
        ++overflow;

    events[count] = e;
    if (++count >= slots)
        count = maxReleased;
}

void TimedMidiBuffer::clear() noexcept
{
    for (auto& e : events)
        e = TimedMidiEvent { 0, 0, 0, 0, -1 };

    count = 0;
    cursor = 0;
}

void TimedMidiBuffer::carryOverToNextBlock() noexcept
{
    int kept = 0;
    // Copying down in place works because kept never passes i.
    for (int i = cursor; i < count; ++i)
    {
        TimedMidiEvent e = events[i];
        e.offset = 0;
        events[kept++] = e;
    }

    count = kept;
    cursor = 0;
}

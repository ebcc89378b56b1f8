#pragma once

#include <cstdint>

/** One keyboard event as the engine's keyboard receives it: four 32-bit words.

    note is 0..127, or -1 for "all notes"; on is 1 for a note-on, 0 for a note-off
    (or for all notes off); channel is 0..15, or -1 for any channel.
*/
struct NoteEvent
{
    int32_t note = -1;
    int32_t on = 0;
    int32_t velocity = 0;
    int32_t channel = -1;
};

inline bool operator== (const NoteEvent& a, const NoteEvent& b) noexcept
{
    return a.note == b.note && a.on == b.on && a.velocity == b.velocity && a.channel == b.channel;
}

inline bool operator!= (const NoteEvent& a, const NoteEvent& b) noexcept { return ! (a == b); }

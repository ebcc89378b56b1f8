#pragma once

#include <cstdint>

/** One note event as the keyboard receives it: note -1 means every note, channel -1 any channel. */
struct NoteEvent
{
    int32_t note = -1;      // 0-127, or -1 for all notes
    int32_t on = 0;         // nonzero: note on
    int32_t velocity = 0;   // 0-127
    int32_t channel = -1;   // -1: any channel
};

inline bool operator== (const NoteEvent& a, const NoteEvent& b) noexcept
{
    return a.note == b.note && a.on == b.on && a.velocity == b.velocity && a.channel == b.channel;
}

inline bool operator!= (const NoteEvent& a, const NoteEvent& b) noexcept { return ! (a == b); }

#pragma once

#include <cstdint>

namespace vcovcf
{
    /** The band-limited step and ramp the oscillator adds at every edge and corner, for one
        range of sample rates. Both are indexed in ticks (1/stride of a sample); index `centre`
        is the instant of the event.

        step: about 0 before the event (small ripples), rising through 0.5 a little more than
              one sample after it (two at the highest rates) and settling near 1, its last
              entry slightly above.
        ramp: about 0 before the event, then rising almost linearly to exactly 1 at its last
              entry: a unit slope per (length - centre) ticks whose corner is band-limited.
    */
    struct StepTables
    {
        int32_t stride = 0;       // ticks per sample
        int32_t length = 0;       // entries (ticks)
        int32_t centre = 0;       // ticks
        int32_t eventDelay = 0;   // samples the generator waits before it applies an event
        const float* step = nullptr;
        const float* ramp = nullptr;
    };

    /** The tables for a sample rate: up to 44.1 kHz, up to 48 kHz, or above. Each set is built
        once per process on first use (call from prepare, not from the audio thread). */
    const StepTables& stepTablesFor (float sampleRate);
}

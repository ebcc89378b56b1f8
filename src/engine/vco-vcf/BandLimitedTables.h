#pragma once

#include <cstdint>

namespace vcovcf
{
    /** The band-limited step and ramp the oscillator adds at every edge and corner, for one
        range of sample rates. Both are indexed in ticks (1/stride of a sample); index `centre`
        is the instant of the event.

        step: 0 before the event, 1 after it, band-limited in between (0.5 at the event).
        ramp: 0 before the event, then (index - centre) / (length - centre): a unit slope per
              (length - centre) ticks whose corner is band-limited the same way.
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

    /** Samples on either side of the event over which the step rises: it must fit before the
        centre and be settled before the event is applied, so ramps are exact afterwards. */
    int stepHalfWidth (const StepTables& t) noexcept;
}

#pragma once

// The conversions between a parameter's plain value and what the engine takes. Plain
// functions, so that the edge values can be checked one by one.
namespace paramdispatch
{
    constexpr float mutedOscillatorLevelDb = -40.0f;
    constexpr float mutedNoiseLevelDb = -90.0f;   // the bottom of the Noise Level range
    constexpr float mutedNoiseResonance = 0.707f;

    /** 0..1 onto 0..1 in two segments: 0.7 gives 0.2 (a 1.5 power below, a square above). */
    float twoSegmentCurve (float x) noexcept;

    /** A modulation amount (-1000..1000) as the engine takes it: / 1000, and for LFOs onto
        oscillator pitch the signed 1.5 power; 0 for a non-finite value. */
    float engineAmount (float amount, bool curved) noexcept;

    /** Index into the arpeggiator's (21) and the LFOs' (30) tempo-sync multipliers. */
    int arpSyncIndex (float rate) noexcept;
    int lfoSyncIndex (float rate) noexcept;

    /** ARP Mode onto the keyboard's direction: 1 and 2 swap, any other value is 0. */
    int arpDirection (float mode) noexcept;

    /** VCO3 Range onto a range choice (0-4 as they are, else 1) and VCO3 Shape onto a wave
        position (0, 0.33, 0.66, 1; else 0). */
    int oscillator3RangeChoice (float range) noexcept;
    float oscillator3Wave (float shape) noexcept;

    /** Plate 0..100 onto the plate amount: the square root curve, 25 gives 50. */
    float plateAmount (float percent) noexcept;

    /** Playing Mode and Unison onto the engine's voice mode, voice count and the output
        multiplier that keeps unison from getting louder. */
    int voiceModeFor (float playingMode) noexcept;
    int voiceCountFor (float unison) noexcept;
    double voiceGainFor (float playingMode, float unison) noexcept;

    /** Skew of an LFO rate's range: linear while tempo-synced. */
    float rateSkewFor (bool synced) noexcept;
}

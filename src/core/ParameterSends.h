#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// What a parameter change sends and which mute switch silences it: the dispatch facts each
// row of the parameter table carries.
namespace paramdispatch
{
    // The editor's per-control mute switches (Ctrl+Alt), in flag order. While a flag is off
    // its parameter keeps its value but the sound gets the muted one.
    enum EnableFlag
    {
        vco1GainFlag, vco2GainFlag, vco3GainFlag, noiseLevelFlag, lfo1DepthFlag, lfo2DepthFlag,
        outputLevelFlag, plateFlag, vcf1EnvAmountFlag, vcf2EnvAmountFlag, vcf1KeyTrackFlag,
        vcf2KeyTrackFlag, fmAmountFlag, noiseHpfResFlag, noiseLpfResFlag, numEnableFlags
    };

    using EnableFlags = std::array<std::atomic<bool>, numEnableFlags>;

    /** A row muted by no flag. */
    constexpr int noFlag = -1;

    // What a change sends. A group re-sends all of its parameters from their slots.
    enum class Send : std::uint8_t
    {
        nothing,          // stored only (Bypass and VCA OUT are read by the audio callback)
        envelope,         // unit: envelope 0-2
        range,            // unit: oscillator 0-1
        oscillatorGain,   // unit: oscillator 0-2
        tune,             // unit: oscillator 0-2
        width,            // unit: oscillator 0-1
        wave,             // unit: oscillator 0-1
        routing,          // unit: routing switch 0-5
        fm,
        oscillator2Sync,
        oscillator3Sync,
        keyTracking,
        oscillator3,      // VCO3 range and shape
        filter,           // unit: filter 0-1
        noise,
        arpeggiator,
        arpSteps,
        lfo,              // unit: LFO 0-1
        glide,
        voices,
        masterTune,
        pitchBendRange,
        plate,
        amount,           // a modulation amount
        numSends
    };

    /** How many units a send addresses (the unit is 0 for a send without units). */
    constexpr int unitsOf (Send send) noexcept
    {
        switch (send)
        {
            case Send::envelope:
            case Send::oscillatorGain:
            case Send::tune:           return 3;
            case Send::range:
            case Send::width:
            case Send::wave:
            case Send::filter:
            case Send::lfo:            return 2;
            case Send::routing:        return 6;
            case Send::amount:         return 167;
            case Send::nothing:
            case Send::fm:
            case Send::oscillator2Sync:
            case Send::oscillator3Sync:
            case Send::keyTracking:
            case Send::oscillator3:
            case Send::noise:
            case Send::arpeggiator:
            case Send::arpSteps:
            case Send::glide:
            case Send::voices:
            case Send::masterTune:
            case Send::pitchBendRange:
            case Send::plate:
            case Send::numSends:       break;
        }
        return 1;
    }

    /** Sends whose every unit belongs to one parameter: each unit must be reached once. */
    constexpr bool isSingleParameterSend (Send send) noexcept
    {
        return send == Send::range || send == Send::oscillatorGain || send == Send::tune || send == Send::width
            || send == Send::wave || send == Send::routing || send == Send::keyTracking || send == Send::masterTune
            || send == Send::pitchBendRange || send == Send::plate;
    }
}

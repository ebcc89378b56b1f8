#pragma once

#include "core/ParameterTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// What each parameter drives, worked out once from the parameter table. The audio thread
// dispatches a parameter by its index in parameters::table(): it reads a Binding and plain
// values, never a string.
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

    /** The paramValues slot each flag mutes. */
    constexpr std::array<int, numEnableFlags> enableFlagSlots { 15, 24, 34, 58, 78, 84, 60, 96, 44, 51, 43, 50, 22, 55, 57 };

    /** The flag of a parameter ID, compared ignoring letter case; -1 for any other ID. */
    int enableFlagFor (const juce::String& parameterID);

    //==============================================================================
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

    struct Binding
    {
        Send send = Send::nothing;
        int slot = -1;          // the parameter's paramValues slot; -1 for amounts
        int unit = 0;           // see Send; for amounts the amount's index 0..166
        int source = -1;        // amounts: index in the modulation source names
        int destination = -1;   // amounts: index in the modulation destination names
        bool curved = false;    // amounts: LFO onto oscillator pitch, signed |x|^1.5
    };

    /** The source and destination an amount ID names, parsed the way the ID was formed:
        "klv_amt_" + source + "__" + destination with "_" for every other character. Both
        indices -1 (nothing is sent) when either name is not in the lists. */
    Binding parseAmountID (const juce::String& parameterID);

    /** One binding per row of parameters::table(), in its order. Built on first use. */
    const std::vector<Binding>& bindings();

    /** The parameter index of a named paramValues slot; -1 for slot 74 and out of range. */
    int parameterIndexOfSlot (int slot) noexcept;

    /** The index of a parameter ID in parameters::table(), or -1. The parameter tree hands
        its listeners the parameter's own ID, which shares its text with the table's row, so
        the text's address finds it without comparing characters (host automation calls this
        on the audio thread). An ID built elsewhere falls back to a hash lookup. */
    int parameterIndexOf (const juce::String& parameterID) noexcept;
}

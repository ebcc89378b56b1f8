#pragma once

#include "core/ModRoutingPush.h"
#include "core/ParameterTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// What each parameter drives, taken once from its row of the parameter table. The audio thread
// dispatches a parameter by its index in parameters::table(): it reads a Binding and plain
// values, never a string.
namespace paramdispatch
{
    /** The paramValues slot each flag mutes, from the rows' mute flags. */
    constexpr std::array<int, numEnableFlags> enableFlagSlots = parameters::makeFlagSlots();

    /** The flag of a parameter ID, compared ignoring letter case; -1 for any other ID. */
    int enableFlagFor (const juce::String& parameterID);

    //==============================================================================
    struct Binding
    {
        Send send = Send::nothing;
        int slot = -1;          // the parameter's paramValues slot; -1 for amounts
        int unit = 0;           // see Send; for amounts the amount's index 0..166
        modrouting::SourceIndex source { -1 };             // amounts: index in the modulation source names
        modrouting::DestinationIndex destination { -1 };   // amounts: index in the modulation destination names
        bool curved = false;    // amounts: LFO onto oscillator pitch, signed |x|^1.5
    };

    /** The source and destination an amount ID names, parsed the way the ID was formed:
        "klv_amt_" + source + "__" + destination with "_" for every other character. Both
        indices -1 (nothing is sent) when either name is not in the lists. */
    Binding parseAmountID (const juce::String& parameterID);

    /** One binding per row of parameters::table(), in its order. Built on first use. */
    const std::vector<Binding>& bindings();

    /** The parameter index of a named paramValues slot; -1 for slot 74 and out of range (the
        named parameters come first, so a named row's index is its parameter index). */
    constexpr int parameterIndexOfSlot (int slot) noexcept
    {
        return slot >= 0 && slot < parameters::numSlots ? parameters::rowOfSlot[(size_t) slot] : -1;
    }

    /** The index of a parameter ID in parameters::table(), or -1. The parameter tree hands
        its listeners the parameter's own ID, which shares its text with the table's row, so
        the text's address finds it without comparing characters (host automation calls this
        on the audio thread). An ID built elsewhere falls back to a hash lookup. */
    int parameterIndexOf (const juce::String& parameterID) noexcept;
}

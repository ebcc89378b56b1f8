/*
 * Builds the per-parameter bindings and the lookups from an ID to its index. Both are
 * function-local statics: the first call of bindings() builds them together, so a later lookup
 * finds them ready. The position in parameters::table() is the common key of the rows, the
 * bindings and the address index.
 */
#include "core/ParameterBindings.h"

#include "core/ModRoutingTable.h"
#include "core/NameTables.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace paramdispatch
{
namespace
{
    std::vector<Binding> buildBindings()
    {
        std::vector<Binding> result;
        result.reserve (parameters::table().size());

        for (const auto& row : parameters::table())
        {
            Binding binding;

            if (row.isAmount())
            {
                binding = parseAmountID (row.id);
                // Set after the parse, because the assignment above replaces the whole binding.
                binding.unit = row.unit;
            }
            else
            {
                binding.send = row.send;
                binding.unit = row.unit;
                binding.slot = row.slot;
            }

            result.push_back (binding);
        }

        return result;
    }

    // Parameter indices sorted by the address of their ID's text.
    std::vector<std::pair<std::uintptr_t, int>> buildAddressIndex()
    {
        std::vector<std::pair<std::uintptr_t, int>> result;
        const auto& rows = parameters::table();

        // Copies of a juce::String share one reference-counted text, so an ID copied from the row
        // has the same address.
        for (size_t i = 0; i < rows.size(); ++i)
            result.emplace_back (reinterpret_cast<std::uintptr_t> (rows[i].id.getCharPointer().getAddress()), (int) i);

        std::sort (result.begin(), result.end());
        return result;
    }

    const std::vector<std::pair<std::uintptr_t, int>>& addressIndex()
    {
        static const auto index = buildAddressIndex();
        return index;
    }
}

//==============================================================================
int enableFlagFor (const juce::String& parameterID)
{
    for (int flag = 0; flag < numEnableFlags; ++flag)
        if (const auto* row = parameters::findBySlot (enableFlagSlots[(size_t) flag]))
            if (parameterID.equalsIgnoreCase (row->id))
                return flag;

    return -1;
}

// For "klv_amt_LFO1__VCO1_Tune" the rest is "LFO1__VCO1_Tune" and k is 4, which gives "LFO1"
// (source 11) and, from position 6, "VCO1 Tune" (destination 1). Without a source before the first
// underscore the source is empty, matches no name, and both indices stay -1.
Binding parseAmountID (const juce::String& parameterID)
{
    Binding binding;
    binding.send = Send::amount;

    const juce::String prefix { "klv_amt_" };
    const int at = parameterID.indexOf (prefix);
    if (at < 0)
        return binding;

    // The ID's form is prefix + source + "__" + destination: the source has no "_".
    const auto rest = parameterID.substring (at + prefix.length());
    const int k = rest.indexOfChar ('_');
    const auto source = k > 0 ? rest.substring (0, k) : juce::String();
    const auto destination = (k < 0 ? rest.substring (1) : rest.substring (k + 2)).replaceCharacter ('_', ' ');

    const int s = names::modSourceNames.indexOf (source);
    const int d = names::modDestinationNames.indexOf (destination);

    if (s >= 0 && d >= 0)
    {
        binding.source = modrouting::SourceIndex { s };
        binding.destination = modrouting::DestinationIndex { d };
        binding.curved = takesPitchCurve (source, destination);
    }

    return binding;
}

const std::vector<Binding>& bindings()
{
    static const auto table = []
    {
        // The lookups the audio thread may use are built here, on the constructing thread.
        (void) addressIndex();
        (void) parameters::find ({});
        return buildBindings();
    }();
    return table;
}

int parameterIndexOf (const juce::String& parameterID) noexcept
{
    const auto& index = addressIndex();
    const auto address = reinterpret_cast<std::uintptr_t> (parameterID.getCharPointer().getAddress());

    // -1 sorts before any real index, so the search lands on the first pair with this address.
    const auto it = std::lower_bound (index.begin(), index.end(), std::make_pair (address, -1));
    if (it != index.end() && it->first == address)
        return it->second;

    // The rows are contiguous, so the pointer difference is the index.
    const auto* row = parameters::find (parameterID);
    return row != nullptr ? (int) (row - parameters::table().data()) : -1;
}
}

/*
 * Builds the parameter list on first use and looks rows up by ID or paramValues slot. Named rows
 * come first, in namedRows order, then the modulation amounts in the order the routing table
 * yields them. A row's position is also the index the processor dispatches with, so reordering
 * rows changes those indices. Lookups return pointers into one static vector that is not changed
 * once built.
 */
#include "core/ParameterTable.h"

#include "core/ModRoutingTable.h"

#include <unordered_map>

namespace
{
    using VT = valuetexts::ValueText;
    using TV = valuetexts::TextValue;
    using Row = ParameterSpec;

    Row fromNamedRow (const parameters::NamedRow& named)
    {
        Row s;
        s.id = *named.id;
        s.name = named.name;
        s.slot = named.slot;
        s.kind = named.kind;
        s.start = named.start;
        s.end = named.end;
        s.interval = named.interval;
        s.skew = named.skew;
        s.defaultValue = named.defaultValue;
        s.valueText = named.valueText;
        s.textValue = named.textValue;
        s.rateSwitchSlot = named.rateSwitch != nullptr ? parameters::slotOf (*named.rateSwitch) : -1;
        s.skewFollowsRateSwitch = named.skewFollowsRateSwitch;
        s.send = named.send;
        s.unit = named.unit;
        s.muteFlag = named.muteFlag;
        return s;
    }

    void appendAmountParameters (std::vector<Row>& rows)
    {
        const ModRoutingTable routing;
        int amountIndex = 0;

        for (const auto& source : routing.permittedRoutings())
        {
            for (const auto& entry : source.routings)
            {
                Row s;
                s.id = makeModAmountParamID (source.source, entry.destination);
                s.name = source.source + "->" + entry.destination + " Amt";
                s.start = entry.unipolar == 1 ? 0.0f : -1000.0f;
                s.end = 1000.0f;
                s.interval = 1.0f;
                s.skew = 0.5f;
                // On a two-sided range, JUCE's symmetric skew of 0.5 bends outward from the
                // centre: position 0.75 is half way out, 0.5 squared is 0.25, so the amount is
                // 250.
                s.symmetricSkew = true;
                s.defaultValue = 0.0f;
                s.valueText = VT::plain0;
                s.textValue = TV::plain;
                s.send = paramdispatch::Send::amount;
                // The count runs on across sources, and slot keeps its -1, which marks an amount.
                // After 96 named rows, unit 0 is row 96 and unit 166 is row 262.
                s.unit = amountIndex++;
                rows.push_back (s);
            }
        }
    }

    std::vector<Row> buildTable()
    {
        std::vector<Row> rows;
        rows.reserve ((size_t) parameters::numParameters);
        for (const auto& named : parameters::namedRows)
            rows.push_back (fromNamedRow (named));
        appendAmountParameters (rows);
        // Stops a debug build when the permitted routings and numAmounts disagree.
        jassert ((int) rows.size() == parameters::numParameters);
        return rows;
    }
}

namespace parameters
{
    const std::vector<ParameterSpec>& table()
    {
        static const std::vector<ParameterSpec> rows = buildTable();
        return rows;
    }

    const ParameterSpec* find (const juce::String& id)
    {
        static const auto index = []
        {
            std::unordered_map<juce::String, const ParameterSpec*> map;
            // If two rows shared an ID, emplace would keep the first.
            for (auto& row : table())
                map.emplace (row.id, &row);
            return map;
        }();

        const auto it = index.find (id);
        return it != index.end() ? it->second : nullptr;
    }

    const ParameterSpec* findBySlot (int slot)
    {
        const int row = slot >= 0 && slot < numSlots ? rowOfSlot[(size_t) slot] : -1;
        return row >= 0 ? &table()[(size_t) row] : nullptr;
    }

    float slotDefault (int slot)
    {
        // Reads namedRows, not table(), so the slots can take their defaults without building the
        // list.
        const int row = slot >= 0 && slot < numSlots ? rowOfSlot[(size_t) slot] : -1;
        return row >= 0 ? namedRows[(size_t) row].defaultValue : 0.0f;
    }
}

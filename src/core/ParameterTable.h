#pragma once

#include "core/ParameterRows.h"
#include "core/ValueTexts.h"

#include <vector>

// One row per host parameter, in creation order: the 96 named parameters (made from
// parameters::namedRows), then one amount parameter per permitted modulation connection.
// The layout, the value texts, the dispatch and the tests all iterate over these rows.
struct ParameterSpec
{
    using Kind = parameters::Kind;

    juce::String id;
    juce::String name;
    int slot = -1;                  // index in the processor's paramValues; -1 for amounts
    Kind kind = Kind::continuous;
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
    bool symmetricSkew = false;
    float defaultValue = 0.0f;      // passed to the parameter as is, even outside the range
    valuetexts::ValueText valueText = valuetexts::ValueText::plain2;
    valuetexts::TextValue textValue = valuetexts::TextValue::plain;
    int rateSwitchSlot = -1;        // BPM switch read by the rate texts
    bool skewFollowsRateSwitch = false; // LFO rates: skew 1 instead of `skew` while synced
    paramdispatch::Send send = paramdispatch::Send::amount;
    int unit = 0;                   // see Send; for amounts the amount's index 0..166
    int muteFlag = paramdispatch::noFlag;

    bool isToggle() const noexcept { return kind == Kind::toggle; }
    bool isAmount() const noexcept { return slot < 0; }
};

namespace parameters
{
    constexpr int numAmounts = 167;
    constexpr int numParameters = numNamed + numAmounts;
    static_assert (paramdispatch::unitsOf (paramdispatch::Send::amount) == numAmounts);

    // All 263 rows. Built once, on first use.
    const std::vector<ParameterSpec>& table();

    // The row of a parameter ID, or nullptr.
    const ParameterSpec* find (const juce::String& id);

    // The row that owns a paramValues slot, or nullptr (slot 74, out of range).
    const ParameterSpec* findBySlot (int slot);

    // Default of every paramValues slot (0 for the unused slot 74).
    float slotDefault (int slot);
}

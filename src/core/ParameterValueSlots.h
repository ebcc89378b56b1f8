#pragma once

#include "core/ParameterTable.h"

#include <array>
#include <atomic>

// The current plain value of every named parameter, one atomic float per paramValues slot,
// starting at the table's defaults (slot 74 belongs to no parameter and stays 0).
class ParameterValueSlots
{
public:
    ParameterValueSlots() noexcept
    {
        for (int i = 0; i < parameters::numSlots; ++i)
            values[(size_t) i].store (parameters::slotDefault (i));
    }

    std::atomic<float>& operator[] (int slot) noexcept       { jassert (isValid (slot)); return values[(size_t) slot]; }
    const std::atomic<float>& operator[] (int slot) const noexcept { jassert (isValid (slot)); return values[(size_t) slot]; }

    // Out-of-range slots read as 0.
    float get (int slot) const noexcept { return isValid (slot) ? values[(size_t) slot].load() : 0.0f; }

    static constexpr int size() noexcept { return parameters::numSlots; }
    static constexpr bool isValid (int slot) noexcept { return slot >= 0 && slot < parameters::numSlots; }

private:
    std::array<std::atomic<float>, parameters::numSlots> values;
};

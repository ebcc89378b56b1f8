#pragma once

#include <cstdint>

namespace vcovcf
{
    /** Linear interpolation in a power-of-two sine table with one guard point (size + 1 values).

        A position is kept in 0..size, but float rounding can land it on exactly `size` (a
        wrap that takes a tiny negative value up to the table size): the mask then reads point
        0 and the guard, never the value behind the table.
    */
    inline double readSineTable (const double* table, int32_t mask, float position, int32_t& index) noexcept
    {
        const int32_t whole = (int32_t) position;
        const double frac = (double) position - (double) whole;
        index = whole & mask;
        return (1.0 - frac) * table[index] + frac * table[index + 1];
    }
}

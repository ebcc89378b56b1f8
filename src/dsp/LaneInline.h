#pragma once

// Steps written once for plain numbers and for vectors of them are always inlined, so that a
// vector instance is compiled for the instruction set of the loop that uses it (and never
// passes a wide vector through a call).
#if defined(__GNUC__)
    #define KOLVO_LANE_INLINE inline __attribute__ ((always_inline))
#else
    #define KOLVO_LANE_INLINE inline
#endif

// A loop's helper lambdas are always inlined into the lane function that defines them: a
// lambda does not take that function's instruction set, so one compiled on its own would be
// plain code passing wide vectors through calls. The macro carries the lambda's noexcept, as
// GCC takes the attribute after it and clang before it.
#if defined(__clang__)
    #define KOLVO_LANE_LAMBDA __attribute__ ((always_inline)) noexcept
#elif defined(__GNUC__)
    #define KOLVO_LANE_LAMBDA noexcept __attribute__ ((always_inline))
#else
    #define KOLVO_LANE_LAMBDA noexcept
#endif

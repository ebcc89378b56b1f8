#pragma once

// Steps written once for plain numbers and for vectors of them are always inlined, so that a
// vector instance is compiled for the instruction set of the loop that uses it (and never
// passes a wide vector through a call).
#if defined(__GNUC__)
    #define KOLVO_LANE_INLINE inline __attribute__ ((always_inline))
#else
    #define KOLVO_LANE_INLINE inline
#endif

#pragma once

#include "dsp/OscillatorPhases.h"

#include <cstdint>

// The three parts' phase advance through Highway, for the lanes bench.
namespace phasestephwy
{
    void advanceThree (oscphases::FourPhases* const* four, const double* const* increments,
                       const int (* const* draws)[4], int n, double (* const* phases)[oscphases::maxRun]);
    /** The target the dispatch picks. */
    const char* targetName();
    /** Only this Highway target from now on (false where it cannot run), or all again. */
    bool limitTo (int64_t target);
    void unlimit();
}

#pragma once

#include "dsp/WTableOsc.h"

/*  The phase advances of an oscillator part's four oscillators over a run of samples: each
    sample every phase moves by the increment plus its smoothed jitter (WTableOsc::advance).
    The four are independent, so they run side by side in vector registers where the
    processor has them; every lane does the same operations in the same precision as
    WTableOsc's own steps, so all ways give the same bits.
*/
namespace oscphases
{
    constexpr int maxRun = 64; // samples per call

    /** The four oscillators' moving state, in the order of their draws. */
    struct FourPhases
    {
        double phase[4];
        float jitter[4];
        WTableOsc::Smoothing smoothing[4];
    };

    /** n (<= maxRun) samples: writes the phase each sample starts at into phases[k][i], then
        advances by increments[i] and the jitter of draws[i][k]. */
    void advance (FourPhases& four, const double* increments, const int (*draws)[4], int n,
                  double (*phases)[maxRun]) noexcept;

    /** The parts a group advance takes in one loop: two voices' three. */
    constexpr int maxGroup = 6;

    /** `parts` parts' advances at once (each as advance alone would run it): their chains
        interleave in one loop, so one chain's latency hides behind the others'. They run as
        wide as vectorwidth allows: four lanes to a part, two parts to a register in eight.
        Eight lanes take up to maxGroup parts to a loop (their three registers keep the loop
        busy where one voice's one and a half leave it waiting), four and two lanes three.
        With `phases` null no phase is written: only the state moves (for parts whose samples
        nobody reads). With oneIncrement every part's increment holds for the whole run: only
        increments[k][0] is read, and it stays in a register. */
    void advanceGroup (FourPhases* const* four, const double* const* increments, const int (* const* draws)[4],
                       int parts, int n, double (* const* phases)[maxRun], bool oneIncrement = false) noexcept;

    /** advanceGroup on one voice's three parts. */
    void advanceThree (FourPhases* const (&four)[3], const double* const (&increments)[3],
                       const int (* const (&draws)[3])[4], int n, double (* const (&phases)[3])[maxRun]) noexcept;
}

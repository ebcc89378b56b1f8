#pragma once

namespace vcovcf
{
    /** The one logistic map x := 4 s x (1 - x) that every oscillator module of every voice and
        every plug-in instance advances for its start phases, drift and random widths.

        Several instances may run on different audio threads, so the state is one atomic double
        advanced with compare-and-swap; the sequence each module sees still depends on the order
        in which modules advance it, which is what makes start phases differ.
    */
    namespace startPhaseMap
    {
        /** Advances the map with scale s and clamps the result to lo..hi; returns the new value. */
        double advance (double scale, double lo, double hi) noexcept;

        /** The current value without advancing. */
        double current() noexcept;

        /** Sets the state (tests only); values outside 0..1 are clamped. */
        void reset (double value) noexcept;

        constexpr double kStartLow = 1e-13, kStartHigh = 0.9999999999999;       // switch-on and restarts
        constexpr double kDriftLow = 1e-16, kDriftHigh = 0.9999999999999999;    // the per-block drift step
    }
}

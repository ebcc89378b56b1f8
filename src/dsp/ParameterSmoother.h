#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

/*  One-pole value smoother of the delay line and the plate: each call closes a fixed
    fraction of the gap to the target and snaps once the gap is tiny. The fraction is the
    time setting scaled by rate / 44100, as the plate's tuning expects.
*/
class ParameterSmoother
{
public:
    void prepare (const juce::dsp::ProcessSpec& newSpec) noexcept
    {
        if (std::isfinite (newSpec.sampleRate) && newSpec.sampleRate > 0.0)
            setup = newSpec;
        updateCoefficient();
    }

    /** A positive time is stored; the coefficient is recomputed in any case. */
    void setTime (double t) noexcept
    {
        if (t > 0.0)
            time = t;
        updateCoefficient();
    }

    double next (double target) noexcept
    {
        current = (target - current) * coefficient + current;
        if (std::abs (target - current) < minimum)
            current = target;
        return current;
    }

    void setCurrent (double value) noexcept { current = value; }
    double getCurrent() const noexcept { return current; }
    double getCoefficient() const noexcept { return coefficient; }

private:
    void updateCoefficient() noexcept
    {
        const float c = (float) std::min (maximum, std::max (minimum, time));
        // Above about 441 kHz the scaled fraction would pass 1 and overshoot; hold it there.
        coefficient = std::min (1.0, (double) c * setup.sampleRate / 44100.0);
    }

    juce::dsp::ProcessSpec setup { 44100.0, 256, 1 };
    double current = 0.0;
    double time = 0.001;
    double coefficient = 0.001;
    double minimum = (double) 1.0e-6f;
    double maximum = (double) 0.1f;
};

/*
 * Runs a block through the plate in place, then through the shaper if that is driven, and turns
 * control values into plate settings. The setters here reject NaN before it can reach the plate's
 * fields, and a change of size also sets the delay lengths anew.
 */
#include "dsp/PlateUnit.h"

#include <cmath>

PlateUnit::PlateUnit (DSPContext* ctx) : plate (ctx), shaper (ctx)
{
    plate.setEffectMix (1.0);
}

void PlateUnit::prepare (const juce::dsp::ProcessSpec& setup)
{
    shaper.setMode (0); // the shaper itself is never prepared: it stays off
    plate.prepare (setup);
}

void PlateUnit::process (double* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels == 1)
    {
        double* mono = channels[0];
        for (int i = 0; i < numSamples; ++i)
            mono[i] = plate.tick (mono[i], mono[i], true);
    }
    else if (numChannels == 2)
    {
        double* left = channels[0];
        double* right = channels[1];
        for (int i = 0; i < numSamples; ++i)
        {
            // Both inputs are read before left[i] is overwritten; lastOut then fetches the right
            // output of this same tick, so it has to follow it.
            left[i] = plate.tick (left[i], right[i], true);
            right[i] = plate.lastOut (1);
        }
    }

    if (! shaper.isDriven())
        return;

    const int shaped = std::min (numChannels, 2);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < shaped; ++c)
            shaper.process (channels[c][i], c);
}

void PlateUnit::setLowCut (float hz) noexcept
{
    if (std::isfinite (hz))
        plate.lowCut = hz;
}

void PlateUnit::setHighCut (float hz) noexcept
{
    if (std::isfinite (hz))
        plate.highCut = hz;
}

void PlateUnit::setTone (float t) noexcept
{
    if (! std::isfinite (t))
        return;
    // The band narrows as t rises: 20 to 5000 Hz at t = 0, 420 to 3500 Hz at 0.5, 820 to 2000 Hz
    // at 1.
    plate.lowCut = (double) (float) (20.0 + 800.0 * (double) t);
    plate.highCut = (double) (float) (5000.0 - 3000.0 * (double) t);
}

void PlateUnit::setDecay (float v) noexcept
{
    // A value that is not a number would fill the tank with NaN for good.
    if (std::isnan (v))
        return;

    // 50 is read as 0.5 and gives a decay of 0.475; 0.5 is first raised to 0.5475 and gives about
    // 0.52. Infinities get this far and end on the bounds below.
    const float m = v >= 1.0f ? (float) ((double) v / 100.0) : (float) ((double) v * 0.995 + 0.05);

    // Kept below 1 (and not negative): a larger decay would make the tank grow without end.
    plate.decay = std::min (0.99, std::max (0.0, (double) m * 0.95));
}

void PlateUnit::setDiffusion (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return;
    plate.decayDiffusion1 = (double) (a / 100.0f * 0.9f);
    plate.decayDiffusion2 = (double) (b / 100.0f * 0.9f);
}

void PlateUnit::setSize (int mode)
{
    double newSize;
    switch (mode)
    {
        case 1:  newSize = 1.0; break;
        case 2:  newSize = (double) 1.3f; break;
        default: newSize = (double) 0.3f; break;
    }

    // The sizes lie at least 0.3 apart, so choosing the current mode again leaves the delay
    // lengths alone.
    if (std::abs (plate.size - newSize) > 0.01)
    {
        plate.size = newSize;
        plate.setDelayLengths (plate.workingRate());
    }
}

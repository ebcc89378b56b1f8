/*
 * Converts plain parameter values into the indices, modes, curves and gains the engine takes. The
 * functions share no state and depend on their arguments alone. Choices arrive as floats and are
 * mostly truncated toward zero before they are matched, with a fallback for values outside the
 * list.
 */
#include "core/ParameterValueMaps.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace paramdispatch
{
    float twoSegmentCurve (float x) noexcept
    {
        if (x <= 0.7f)
            return 0.2f * std::pow (std::clamp (x / 0.7f, 0.0f, 1.0f), 1.5f);

        // Both segments meet at 0.2. For 0.85, above is 0.5, and 0.2 + 0.8 * 0.25 gives 0.4.
        const double above = std::clamp ((x - 0.7f) / 0.3f, 0.0f, 1.0f);
        return (float) ((double) 0.2f + (double) 0.8f * std::pow (above, 2));
    }

    float engineAmount (float amount, bool curved) noexcept
    {
        float x = amount / 1000.0f;
        if (! std::isfinite (x))
            return 0.0f;

        // A negative base with a fractional power is NaN, so the sign is set aside and put back:
        // -250 becomes -0.25, then -0.125.
        if (curved)
            x = std::copysign (std::pow (std::fabs (x), 1.5f), x);

        return x;
    }

    namespace
    {
        // (int) toward zero, then kept inside a table of `size` entries.
        int tableIndex (float position, int size) noexcept
        {
            // Written as a negated test so that NaN also ends here, before the cast to int, which
            // is undefined for NaN.
            if (! (position > 0.0f))
                return 0;
            return std::min ((int) position, size - 1);
        }
    }

    int arpSyncIndex (float rate) noexcept
    {
        // Rates 0.1 to 12 spread over 20 steps: 3.1 gives about 5.04, so index 5.
        return tableIndex (((rate - 0.1f) / 11.9f + 0.0f) * 20.0f, 21);
    }

    int lfoSyncIndex (float rate) noexcept
    {
        // Rates 0.1 to 30 spread over 29 steps: 10.1 gives about 9.7, so index 9.
        return tableIndex (((rate - 0.1f) / 29.9f + 0.0f) * 29.0f, 30);
    }

    int arpDirection (float mode) noexcept
    {
        switch ((int) mode)
        {
            case 1:  return 2;
            case 2:  return 1;
            default: return 0;
        }
    }

    int oscillator3RangeChoice (float range) noexcept
    {
        const int choice = (int) range;
        return choice >= 0 && choice <= 4 ? choice : 1;
    }

    float oscillator3Wave (float shape) noexcept
    {
        constexpr float waves[] { 0.0f, 0.33f, 0.66f, 1.0f };
        const int choice = (int) shape;
        return choice >= 0 && choice <= 3 ? waves[choice] : 0.0f;
    }

    float plateAmount (float percent) noexcept
    {
        if (! (percent > 0.0f))
            return 0.0f;
        return (float) (std::pow ((double) (percent / 100.0f), 0.5) * 100.0);
    }

    int voiceModeFor (float playingMode) noexcept
    {
        return playingMode == 0.0f ? 2 : 3;
    }

    int voiceCountFor (float unison) noexcept
    {
        return (int) unison + 1;
    }

    double voiceGainFor (float playingMode, float unison) noexcept
    {
        // Unison costs 1 dB in mode 0 (gain about 0.891) and 5 dB in mode 1 (about 0.562);
        // otherwise the gain is 1.
        float levelDb = 0.0f;
        if (unison > 0.0f && playingMode == 0.0f)
            levelDb = -1.0f;
        else if (unison > 0.0f && playingMode == 1.0f)
            levelDb = -5.0f;

        return juce::Decibels::decibelsToGain ((double) levelDb, -100.0);
    }

    float rateSkewFor (bool synced) noexcept
    {
        // lfoSyncIndex divides the rate evenly, so a linear range gives the sync steps equal
        // travel. Unsynced, 0.55 puts the half-way position at about 28% of the range.
        return synced ? 1.0f : 0.55f;
    }
}

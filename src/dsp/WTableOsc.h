#pragma once

#include "dsp/DspContext.h"
#include "dsp/Rand15.h"
#include "dsp/WaveTable.h"

#include <cmath>

/*  One table-reading oscillator. The phase advances by the increment plus a slowly
    wandering jitter (white noise of at most a quarter increment, smoothed at 0.1 Hz) that
    keeps oscillators from locking together. The table is chosen by increment; the choice
    is kept until the increment changes.
*/
class WTableOsc final : public stk::DSPClient
{
public:
    /** `random` feeds the jitter; it belongs to the owner and must outlive the oscillator. */
    WTableOsc (DSPContext* ctx, Rand15& random) noexcept
        : stk::DSPClient (ctx), jitterSmoother (ctx), rng (&random)
    {
        jitterSmoother.setCutoff (0.1, ctx->sampleRate);
        jitterOffsets(); // built here, off the audio thread
    }

    void bind (const WaveTableSet* set) noexcept
    {
        tables = set;
        chosen = nullptr;
        chosenFor = -1.0;
    }

    void setIncrement (double inc) noexcept { increment = inc; }
    double getIncrement() const noexcept { return increment; }

    /** Any phase is wrapped into 0..1 (one that is not finite becomes 0). */
    void setPhase (double p) noexcept
    {
        phase = std::isfinite (p) ? p - std::floor (p) : 0.0;
        if (! (phase >= 0.0 && phase < 1.0))
            phase = 0.0;
    }
    double getPhase() const noexcept { return phase; }

    void setWidth (double w) noexcept
    {
        if (std::isfinite (w))
            width = w < -1.0 ? -1.0 : (w > 1.0 ? 1.0 : w);
    }
    double getWidth() const noexcept { return width; }

    /** Reads the table for the current increment at the phase, then advances. */
    float tick() noexcept
    {
        chooseTable();
        const float value = readChosen (phase);
        advancePhase();
        return value;
    }

    /** The PWM value: the read at the phase minus the read at phase + width. */
    float tickTwoPhase() noexcept
    {
        chooseTable();
        const float a = readChosen (phase);

        double x = phase + width;
        if (x >= 1.0)
            x -= 1.0;
        x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);

        return a - readChosen (x);
    }

    void advancePhase() noexcept
    {
        phase += increment;
        const float jitter = (float) (jitterOffsets()[rng->next()] * increment);
        phase += (double) jitterSmoother.step (jitter);

        // phase - floor(phase): the phase only moves forward by less than 2 per sample,
        // so one subtraction gives the same result without the rounding call.
        if (phase >= 1.0)
            phase -= 1.0;
        if (! (phase >= 0.0 && phase < 1.0))
        {
            phase -= std::floor (phase);
            if (! (phase >= 0.0 && phase < 1.0)) // a tiny negative phase rounds up to 1
                phase = 0.0;
        }
    }

    float getJitterState() const noexcept { return jitterSmoother.y; }

    /** Takes over another oscillator's table choice when it reads the same set at the same
        increment (the square shares the sawtooth's tables), sparing a second search. */
    void shareChoiceOf (const WTableOsc& other) noexcept
    {
        if (other.tables == tables && other.chosenFor == increment && chosenFor != increment)
        {
            chosen = other.chosen;
            chosenSamples = other.chosenSamples;
            chosenLength = other.chosenLength;
            chosenIndex = other.chosenIndex;
            chosenFor = increment;
        }
    }

    /** The table the current increment reads (null while unbound). */
    const WaveTableEntry* chooseTable() noexcept
    {
        if (increment != chosenFor)
        {
            chosen = findTable (increment);
            chosenFor = increment;
            const bool readable = chosen != nullptr && chosen->length > 0;
            chosenSamples = readable ? chosen->samples.get() : nullptr;
            chosenLength = readable ? chosen->length : 0;
        }
        return chosen;
    }

private:
    /** r / 32767 * 0.5 - 0.25 for every draw r, computed once: the same doubles without a
        division per oscillator and sample. */
    static const double* jitterOffsets() noexcept
    {
        struct Offsets
        {
            double values[Rand15::maxValue + 1];
            Offsets() noexcept
            {
                for (int r = 0; r <= Rand15::maxValue; ++r)
                    values[r] = (double) r / 32767.0 * 0.5 - 0.25;
            }
        };
        static const Offsets offsets;
        return offsets.values;
    }

    /** The first table whose top increment lies above the increment (the last one when
        none does). The tops rise from table to table, so while a glide stays between the
        neighbours of the previous choice that choice still holds. */
    const WaveTableEntry* findTable (double inc) noexcept
    {
        if (tables == nullptr)
            return nullptr;

        const int n = tables->getCount();
        if (n <= 0)
            return nullptr;

        if (chosen != nullptr && chosenIndex < n)
        {
            const bool aboveLower = chosenIndex == 0 || inc >= tables->getEntry (chosenIndex - 1).topIncrement;
            const bool belowUpper = chosenIndex == n - 1 || inc < tables->getEntry (chosenIndex).topIncrement;
            if (aboveLower && belowUpper)
                return chosen;
        }

        const int middle = n / 2;
        int index = inc >= tables->getEntry (middle).topIncrement ? middle + 1 : 0;
        if (index > n - 1)
            index = n - 1;

        while (index < n - 1 && inc >= tables->getEntry (index).topIncrement)
            ++index;

        chosenIndex = index;
        return &tables->getEntry (index);
    }

    /** Linear interpolation in the chosen table at phase x (0 for a missing table). */
    float readChosen (double x) const noexcept
    {
        if (chosenSamples == nullptr)
            return 0.0f;

        const float* w = chosenSamples;
        const int length = chosenLength;
        const double pos = (double) length * x;
        int k = (int) pos;
        const double fraction = pos - (double) k;
        if (k >= length)
            k -= length;
        const int next = k + 1 < length ? k + 1 : 0;
        return (float) ((double) w[k] + ((double) w[next] - (double) w[k]) * fraction);
    }

    double phase = 0.0;
    double increment = 0.0;
    double width = 0.0;
    const WaveTableSet* tables = nullptr;
    OnePoleLP jitterSmoother;
    Rand15* rng;
    const WaveTableEntry* chosen = nullptr;
    const float* chosenSamples = nullptr;
    int chosenLength = 0;
    int chosenIndex = 0;
    double chosenFor = -1.0;
};

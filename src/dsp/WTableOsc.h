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
    }

    void bind (const WaveTableSet* set) noexcept
    {
        tables = set;
        chosenFor = -1.0;
    }

    void setIncrement (double inc) noexcept { increment = inc; }
    double getIncrement() const noexcept { return increment; }

    void setPhase (double p) noexcept { phase = p; }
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
        const float value = read (chooseTable(), phase);
        advancePhase();
        return value;
    }

    /** The PWM value: the read at the phase minus the read at phase + width. */
    float tickTwoPhase() noexcept
    {
        const WaveTableEntry* entry = chooseTable();
        const float a = read (entry, phase);

        double x = phase + width;
        if (x >= 1.0)
            x -= 1.0;
        x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);

        return a - read (entry, x);
    }

    void advancePhase() noexcept
    {
        phase += increment;
        const int r = rng->next();
        const float jitter = (float) (((double) r / 32767.0 * 0.5 - 0.25) * increment);
        phase += (double) jitterSmoother.step (jitter);
        phase -= std::floor (phase);
        if (phase >= 1.0) // a tiny negative phase rounds up to 1 after the floor
            phase = 0.0;
    }

    float getJitterState() const noexcept { return jitterSmoother.y; }

    /** The table the current increment reads (null while unbound). */
    const WaveTableEntry* chooseTable() noexcept
    {
        if (increment != chosenFor)
        {
            chosen = findTable (increment);
            chosenFor = increment;
        }
        return chosen;
    }

private:
    const WaveTableEntry* findTable (double inc) const noexcept
    {
        if (tables == nullptr)
            return nullptr;

        const int n = tables->getCount();
        if (n <= 0)
            return nullptr;

        const int middle = n / 2;
        int index = inc >= tables->getEntry (middle).topIncrement ? middle + 1 : 0;
        if (index > n - 1)
            index = n - 1;

        while (index < n - 1 && inc >= tables->getEntry (index).topIncrement)
            ++index;

        return &tables->getEntry (index);
    }

    static float read (const WaveTableEntry* entry, double x) noexcept
    {
        if (entry == nullptr || entry->length <= 0)
            return 0.0f;

        const float* w = entry->samples.get();
        const int length = entry->length;
        const double pos = (double) length * x;
        int k = (int) pos;
        if (k >= length)
            k -= length;
        const int next = k + 1 < length ? k + 1 : 0;
        return (float) ((double) w[k] + ((double) w[next] - (double) w[k]) * (pos - (double) (int) pos));
    }

    double phase = 0.0;
    double increment = 0.0;
    double width = 0.0;
    const WaveTableSet* tables = nullptr;
    OnePoleLP jitterSmoother;
    Rand15* rng;
    const WaveTableEntry* chosen = nullptr;
    double chosenFor = -1.0;
};

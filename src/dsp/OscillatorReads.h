#pragma once

#include "dsp/FastTanh.h"
#include "dsp/WTableOsc.h"

/*  The table reads of an oscillator part over a run of samples that all read one table:
    WTableOsc::read's linear interpolation at each phase, as the saw and triangle take it, as
    the PWM takes it (the read at the phase minus the read at phase + width, negated) and as
    the sine takes it (softly saturated). In the vector paths four or eight samples go at
    once, each lane doing the operations of the one-sample read in the same precision.
*/
namespace oscreads
{
    /** One table: `samples` may be null (every read gives 0). */
    struct Table
    {
        const float* samples = nullptr;
        int length = 0;
    };

    /** One sample of each read below, as every run takes it sample by sample. */
    inline float readOne (Table table, double x) noexcept
    {
        WTableOsc::Running r;
        r.samples = table.samples;
        r.length = table.length;
        return WTableOsc::read (r, x);
    }

    inline float pwmOne (Table table, double x, float width) noexcept
    {
        WTableOsc::Running r;
        r.samples = table.samples;
        r.length = table.length;
        r.phase = x;
        return -WTableOsc::readTwoPhase (r, WTableOsc::clampWidth ((double) width));
    }

    inline float sineOne (Table table, double x, float peak) noexcept
    {
        return -stk::tanhSingle (1.2f * readOne (table, x)) * peak;
    }

    /** out[i] = the read at phases[i] (each in 0..1). */
    void readRun (Table table, const double* phases, double* out, int n) noexcept;

    /** out[i] = -(read at phases[i] - read at the second phase), the second phase being
        phases[i] + widths[i] (the width held to -1..1) wrapped once and held to 0..1. */
    void readPwmRun (Table table, const double* phases, const float* widths, double* out, int n) noexcept;

    /** out[i] = -tanh (1.2 x read at phases[i]) x peak, with the tanh of stk::tanhSingle. */
    void readSineRun (Table table, const double* phases, float peak, double* out, int n) noexcept;

    /** The same three reads where the table may change from sample to sample (a frequency
        modulated at audio rate crosses table boundaries every few samples): sample i reads
        tables[i], every one of them `length` long and none null. */
    void readEachRun (const float* const* tables, int length, const double* phases, double* out, int n) noexcept;
    void readPwmEachRun (const float* const* tables, int length, const double* phases, const float* widths,
                         double* out, int n) noexcept;
    void readSineEachRun (const float* const* tables, int length, const double* phases, float peak,
                          double* out, int n) noexcept;

}

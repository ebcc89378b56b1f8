#pragma once

#include "dsp/DspContext.h"
#include "dsp/WaveTable.h"

#include <cmath>
#include <limits>

/*  One table-reading oscillator. The phase advances by the increment plus a slowly
    wandering jitter (white noise of at most a quarter increment, smoothed at 0.1 Hz) that
    keeps oscillators from locking together. The table is chosen by increment; the choice
    is kept until the increment changes.

    What moves from sample to sample is the plain `Running` record, and the steps are static
    functions of it: the owner's block loops copy the record into locals, run the steps and
    copy it back. The jitter's draws come from the owner's generator.
*/
class WTableOsc final : public stk::DSPClient
{
public:
    /** The oscillator's moving state. */
    struct Running
    {
        double phase = 0.0;
        double increment = 0.0;
        float jitter = 0.0f; // the smoothed jitter
        // The table choice, kept while the increment stays `chosenFor`.
        const WaveTableEntry* chosen = nullptr;
        const float* samples = nullptr;
        int length = 0;
        int index = 0;
        double chosenFor = -1.0;
    };

    /** The jitter smoother's fixed coefficients: y = (1 - a) x + a y, the first product in
        double, the second in single precision. No defaults: the oscillator sets its own, and
        the block loops' copies are made from it (a group's scratch holds many, left unset). */
    struct Smoothing
    {
        float a;
        double oneMinusA;
    };

    explicit WTableOsc (DSPContext* ctx) noexcept : stk::DSPClient (ctx)
    {
        smoothing.a = OnePoleLP::coefficientFor (0.1, ctx->sampleRate);
        smoothing.oneMinusA = 1.0 - (double) smoothing.a;
    }

    void bind (const WaveTableSet* set) noexcept
    {
        tables = set;
        state.chosen = nullptr;
        state.samples = nullptr;
        state.length = 0;
        state.chosenFor = -1.0;
    }

    void setIncrement (double inc) noexcept { state.increment = inc; }
    double getIncrement() const noexcept { return state.increment; }

    /** Any phase is wrapped into 0..1 (one that is not finite becomes 0). */
    void setPhase (double p) noexcept
    {
        double phase = std::isfinite (p) ? p - std::floor (p) : 0.0;
        if (! (phase >= 0.0 && phase < 1.0))
            phase = 0.0;
        state.phase = phase;
    }
    double getPhase() const noexcept { return state.phase; }

    void setWidth (double w) noexcept
    {
        if (std::isfinite (w))
            width = clampWidth (w);
    }
    double getWidth() const noexcept { return width; }

    static double clampWidth (double w) noexcept { return w < -1.0 ? -1.0 : (w > 1.0 ? 1.0 : w); }

    float getJitterState() const noexcept { return state.jitter; }

    // For block loops ------------------------------------------------------------------
    const Running& getRunning() const noexcept { return state; }
    void setRunning (const Running& r) noexcept { state = r; }
    /** The moving part of the state alone: what an advance changes. */
    void setMotion (double phase, float jitter, double increment) noexcept
    {
        state.phase = phase;
        state.jitter = jitter;
        state.increment = increment;
    }
    /** The table choice `choose` makes for the increment `inc`, kept (the increment stays). */
    void keepChoiceFor (double inc) noexcept
    {
        const double kept = state.increment;
        state.increment = inc;
        choose (tables, state);
        state.increment = kept;
    }
    /** The table choice of `r` alone (the phase, jitter and increment stay). */
    void setChoice (const Running& r) noexcept
    {
        state.chosen = r.chosen;
        state.samples = r.samples;
        state.length = r.length;
        state.index = r.index;
        state.chosenFor = r.chosenFor;
    }
    const Smoothing& getSmoothing() const noexcept { return smoothing; }
    const WaveTableSet* getTables() const noexcept { return tables; }

    /** (double) r / 32767.0 for r in 0..32767, exactly, without a division: one product by
        the rounded reciprocal, then one correction by the exact remainder r - 32767 q
        (computed as (r - 32768 q) + q, both steps exact). Checked for every r by the tests. */
    static double unitOf15 (int r) noexcept
    {
        constexpr double reciprocal = 1.0 / 32767.0;
        const double d = (double) r;
        const double q = d * reciprocal;
        const double remainder = (d - q * 32768.0) + q;
        return q + remainder * reciprocal;
    }

    /** The raw jitter of one draw: white noise of at most a quarter increment. */
    static float rawJitter (int r, double increment) noexcept
    {
        return (float) ((unitOf15 (r) * 0.5 - 0.25) * increment);
    }

    /** One step of the jitter smoother. */
    static float smoothJitter (float y, float raw, const Smoothing& smooth) noexcept
    {
        return (float) (smooth.oneMinusA * (double) raw + (double) (smooth.a * y));
    }

    /** phase - floor(phase) for the phase after one step: it only moves forward by less than
        2 per sample, so one subtraction gives the same result without the rounding call. */
    static double wrapPhase (double phase) noexcept { return mendPhase (wrapOnce (phase)); }

    static double wrapOnce (double phase) noexcept { return phase >= 1.0 ? phase - 1.0 : phase; }

    /** The rare rest of the wrap: a phase still outside 0..1 (a huge or non-finite step). */
    static double mendPhase (double phase) noexcept
    {
        if (! isWrapped (phase))
        {
            phase -= std::floor (phase);
            if (! isWrapped (phase)) // a tiny negative phase rounds up to 1
                phase = 0.0;
        }
        return phase;
    }

    static bool isWrapped (double phase) noexcept { return phase >= 0.0 && phase < 1.0; }

    /** One sample's advance: the increment, then the smoothed jitter of the sample's draw
        (0..32767, from the owner's generator). */
    static void advance (Running& s, int draw, const Smoothing& smooth) noexcept
    {
        s.phase += s.increment;
        s.jitter = smoothJitter (s.jitter, rawJitter (draw, s.increment), smooth);
        s.phase = wrapPhase (s.phase + (double) s.jitter);
    }

    static void choose (const WaveTableSet* set, Running& s) noexcept
    {
        if (s.increment != s.chosenFor)
        {
            s.chosen = findTable (set, s, s.increment);
            s.chosenFor = s.increment;
            const bool readable = s.chosen != nullptr && s.chosen->length > 0;
            s.samples = readable ? s.chosen->samples.get() : nullptr;
            s.length = readable ? s.chosen->length : 0;
        }
    }

    /** Whether the choice already made holds for another increment (the same table would be
        chosen for it). */
    static bool choiceHolds (const WaveTableSet* set, const Running& s, double inc) noexcept
    {
        if (set == nullptr || set->getCount() <= 0)
            return true; // nothing to choose: every increment reads silence
        return s.chosen != nullptr && s.index < set->getCount() && holdsAt (set, s.index, inc);
    }

    /** The increments for which the choice already made holds, as choiceHolds answers for
        every increment that is a number: lower <= inc < upper. */
    static void heldSpan (const WaveTableSet* set, const Running& s, double& lower, double& upper) noexcept
    {
        constexpr double infinity = std::numeric_limits<double>::infinity();
        lower = -infinity;
        upper = infinity;
        if (set == nullptr || set->getCount() <= 0)
            return; // nothing to choose: every increment reads silence

        const int n = set->getCount();
        if (s.chosen == nullptr || s.index >= n)
        {
            lower = infinity; // no increment
            return;
        }
        if (s.index > 0)
            lower = set->getEntry (s.index - 1).topIncrement;
        if (s.index < n - 1)
            upper = set->getEntry (s.index).topIncrement;
    }

    /** Linear interpolation in the chosen table at phase x (0 for a missing table). */
    static float read (const Running& s, double x) noexcept
    {
        if (s.samples == nullptr)
            return 0.0f;

        const float* w = s.samples;
        const int length = s.length;
        const double pos = (double) length * x;
        int k = (int) pos;
        const double fraction = pos - (double) k;
        if (k >= length)
            k -= length;
        const int next = k + 1 < length ? k + 1 : 0;
        return (float) ((double) w[k] + ((double) w[next] - (double) w[k]) * fraction);
    }

    /** The read at the phase minus the read at phase + width (width already in -1..1). */
    static float readTwoPhase (const Running& s, double w) noexcept
    {
        const float a = read (s, s.phase);

        double x = s.phase + w;
        if (x >= 1.0)
            x -= 1.0;
        x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);

        return a - read (s, x);
    }

private:
    /** The first table whose top increment lies above the increment (the last one when
        none does). The tops rise from table to table, so the previous choice holds while the
        increment stays between its neighbours' tops, and a new one lies a short walk away. */
    static const WaveTableEntry* findTable (const WaveTableSet* set, Running& s, double inc) noexcept
    {
        if (set == nullptr)
            return nullptr;

        const int n = set->getCount();
        if (n <= 0)
            return nullptr;

        if (s.chosen != nullptr && s.index >= 0 && s.index < n)
        {
            if (holdsAt (set, s.index, inc))
                return s.chosen;

            // A vibrato or a glide moves to a neighbour: walk there from the previous choice.
            if (inc == inc)
            {
                int index = s.index;
                while (index < n - 1 && inc >= set->getEntry (index).topIncrement)
                    ++index;
                while (index > 0 && inc < set->getEntry (index - 1).topIncrement)
                    --index;
                s.index = index;
                return &set->getEntry (index);
            }
        }

        const int middle = n / 2;
        int index = inc >= set->getEntry (middle).topIncrement ? middle + 1 : 0;
        if (index > n - 1)
            index = n - 1;

        while (index < n - 1 && inc >= set->getEntry (index).topIncrement)
            ++index;

        s.index = index;
        return &set->getEntry (index);
    }

    /** Whether table `index` of the set is the one for the increment. */
    static bool holdsAt (const WaveTableSet* set, int index, double inc) noexcept
    {
        const int n = set->getCount();
        const bool aboveLower = index == 0 || inc >= set->getEntry (index - 1).topIncrement;
        const bool belowUpper = index == n - 1 || inc < set->getEntry (index).topIncrement;
        return aboveLower && belowUpper;
    }

    Running state;
    Smoothing smoothing;
    double width = 0.0;
    const WaveTableSet* tables = nullptr;
};

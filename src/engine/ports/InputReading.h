#pragma once

#include "engine/ports/Ports.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Reading rules shared by every engine module that sums audio inputs or combines control
// inputs: per-block smoothing of connection amounts, the four control combining rules and
// the 2 ms glide of one-value contributions. The engine's own oscillator and filter modules
// and the per-voice modules read their inputs through these too, so the rules live here once.

namespace portreading
{
    constexpr float kAmountSnap = 0.0001f;   // amounts closer than this to their target snap
    constexpr float kFlushLevel = 1e-37f;    // smoothed values below this become 0

    /** A smoothed value that falls below kFlushLevel, or stops being a number, becomes 0. */
    inline float flush (float v) noexcept { return std::fabs (v) < kFlushLevel || ! std::isfinite (v) ? 0.0f : v; }

    /** 0 for a value that is not a number, so one bad source sample cannot stick in a state. */
    inline float finite (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

    /** One-pole coefficient 1 - exp(-steps / (ms * samplesPerMs)), 1 when the time is not positive. */
    inline float coefficient (float steps, float ms, float samplesPerMs) noexcept
    {
        const float denom = ms * samplesPerMs;
        if (! (denom > 0.0f))
            return 1.0f;
        return (float) (1.0 - std::exp (-(double) steps / (double) denom));
    }

    /** Moves every counted connection's current amount one block toward its target. */
    inline void smoothAmounts (InputPort& in, float kBlock) noexcept
    {
        for (int i = 0; i < in.count; ++i)
        {
            auto& c = in.slots[i];
            const float d = c.targetAmount - c.currentAmount;
            if (std::fabs (d) <= kAmountSnap)
                c.currentAmount = c.targetAmount;
            else
                c.currentAmount += d * kBlock;
        }
    }

    /** Switch-on: every counted connection takes its target at once. */
    inline void jumpAmounts (InputPort& in) noexcept
    {
        for (int i = 0; i < in.count; ++i)
            in.slots[i].currentAmount = in.slots[i].targetAmount;
    }

    /** Sum of amount x first sample over the counted connections (target amounts, raw values). */
    inline float sumFirstSamples (const InputPort& in) noexcept
    {
        float s = 0.0f;
        for (int i = 0; i < in.count; ++i)
            s += in.slots[i].targetAmount * in.slots[i].source->data[0];
        return finite (s);
    }

    /** Sum of the first samples of the counted sources, amounts not applied (gate inputs). */
    inline float sumGateValues (const InputPort& in) noexcept
    {
        float s = 0.0f;
        for (int i = 0; i < in.count; ++i)
            s += in.slots[i].source->data[0];
        return finite (s);
    }

    /** The four ways a control input combines its connections. */
    enum class Rule
    {
        offsetSum,   // additive; bipolar sources lifted by 0.5, negative amounts invert
        depth,       // multiplicative; an amount of a blends between 1 and the source
        sum,         // additive; unipolar sources mapped to 2x - 1
        product      // multiplicative; plain amount x source
    };

    inline bool isMultiplicative (Rule r) noexcept { return r == Rule::depth || r == Rule::product; }

    /** Per control input: whether it has connections, and the glide state of its one-value part. */
    struct ControlState
    {
        int32_t connected = 0;
        float state = 0.0f;
    };

    /** One connection's term for source value x. */
    inline float controlTerm (Rule rule, float a, uint32_t mode, float x, bool oneValue) noexcept
    {
        switch (rule)
        {
            case Rule::offsetSum:
            case Rule::depth:
            {
                double xs = (double) x;
                if (mode != 1)
                {
                    xs += 0.5;
                    if (oneValue && xs < 0.0)
                        xs = 0.0;
                }
                const double ad = (double) a;
                if (rule == Rule::offsetSum)
                    return (float) (a > 0.0f ? xs * ad : (1.0 - xs) * -ad);
                return (float) (a > 0.0f ? xs * ad + (1.0 - ad) : 1.0 + ad * xs);
            }
            case Rule::sum:
                return a * (mode == 1 ? 2.0f * x - 1.0f : x);
            case Rule::product:
            default:
                return a * x;
        }
    }

    namespace detail
    {
        enum class Combine { write, add, multiply };

        template <typename Term>
        inline void combine (float* block, const float* x, int n, Combine how, Term term) noexcept
        {
            switch (how)
            {
                case Combine::write:    for (int s = 0; s < n; ++s) block[s] = term (x[s]); break;
                case Combine::add:      for (int s = 0; s < n; ++s) block[s] += term (x[s]); break;
                case Combine::multiply: for (int s = 0; s < n; ++s) block[s] *= term (x[s]); break;
            }
        }

        /** withSampleTerm for the depth rule. */
        template <typename Visit>
        inline void withDepthTerm (float a, uint32_t mode, Visit&& visit) noexcept
        {
            const double ad = (double) a;
            const double lift = mode != 1 ? 0.5 : 0.0;
            if (a > 0.0f)
                visit ([=] (float v) { return (float) (((double) v + lift) * ad + (1.0 - ad)); });
            else
                visit ([=] (float v) { return (float) (1.0 + ad * ((double) v + lift)); });
        }

        /** Calls visit (term) with the function of the source value that one connection
            contributes sample by sample, each case its own function (its own tight loop). */
        template <typename Visit>
        inline void withSampleTerm (Rule rule, float a, uint32_t mode, Visit&& visit) noexcept
        {
            const double ad = (double) a;
            const double lift = mode != 1 ? 0.5 : 0.0;
            switch (rule)
            {
                case Rule::offsetSum:
                    if (a > 0.0f)
                        visit ([=] (float v) { return (float) (((double) v + lift) * ad); });
                    else
                        visit ([=] (float v) { return (float) ((1.0 - ((double) v + lift)) * -ad); });
                    break;
                case Rule::depth:
                    withDepthTerm (a, mode, visit);
                    break;
                case Rule::sum:
                    if (mode == 1)
                        visit ([=] (float v) { return a * (2.0f * v - 1.0f); });
                    else
                        visit ([=] (float v) { return a * v; });
                    break;
                case Rule::product:
                default:
                    visit ([=] (float v) { return a * v; });
                    break;
            }
        }

        /** The per-sample terms of one connection, each case in its own tight loop. */
        inline void combineSamples (Rule rule, float a, uint32_t mode, const float* x, float* block, int n, Combine how) noexcept
        {
            withSampleTerm (rule, a, mode, [&] (auto term) { combine (block, x, n, how, term); });
        }

        /** Folds every counted connection into `block` (per-sample sources) and returns the
            one-value accumulator; tells whether each kind was present. */
        inline float combineAll (const InputPort& in, Rule rule, float* block, int n, bool& haveBlock, bool& haveOneValue) noexcept
        {
            const bool mul = isMultiplicative (rule);
            float acc = mul ? 1.0f : 0.0f;
            haveBlock = haveOneValue = false;
            for (int i = 0; i < in.count; ++i)
            {
                const auto& c = in.slots[i];
                const OutputPort& src = *c.source;
                if (src.rate == ports::ratePerBlock)
                {
                    const float y = controlTerm (rule, c.targetAmount, c.mode, src.data[0], true);
                    acc = mul ? acc * y : acc + y;
                    haveOneValue = true;
                    continue;
                }
                combineSamples (rule, c.targetAmount, c.mode, src.data, block, n,
                                ! haveBlock ? Combine::write : (mul ? Combine::multiply : Combine::add));
                haveBlock = true;
            }
            return acc;
        }
    }

    /** The factors (1 - k)^(s + 1), s = 0..n-1, with which a one-value glide of coefficient k
        closes in on its target over a block: v[s] = target + (v0 - target) x decay[s]. */
    struct GlideTable
    {
        std::vector<float> decay;

        /** Sizes the table (prepare only). */
        void allocate (int n) { decay.assign ((size_t) std::max (n, 1), 0.0f); }

        /** Refills it for coefficient k, in place. */
        void update (float k) noexcept
        {
            double p = 1.0;
            for (auto& d : decay)
            {
                p *= 1.0 - (double) k;
                d = (float) p;
            }
        }
    };

    /** Reads one control input into `block` (n samples) by `rule`, with the 2 ms glide
        (coefficient k2ms per sample) for its one-value sources. An input without connections
        leaves the block as it is and reports connected 0. */
    inline void readControl (const InputPort& in, Rule rule, ControlState& st, float* block, int n, float k2ms) noexcept
    {
        if (in.count <= 0)
        {
            st.connected = 0;
            st.state = rule == Rule::product ? 1.0f : 0.0f;
            return;
        }
        st.connected = 1;

        const bool mul = isMultiplicative (rule);
        bool haveBlock = false, haveOneValue = false;
        const float acc = detail::combineAll (in, rule, block, n, haveBlock, haveOneValue);

        if (haveOneValue)
        {
            float v = flush (st.state);
            for (int s = 0; s < n; ++s)
            {
                v += (acc - v) * k2ms;
                if (! haveBlock)
                    block[s] = v;
                else if (mul)
                    block[s] *= v;
                else
                    block[s] += v;
            }
            st.state = flush (v);
        }
        else if (n > 0)
        {
            st.state = finite (block[n - 1]);
        }
    }

    namespace detail
    {
        /** readControl with the glide table, for an input that has connections. */
        inline void readConnected (const InputPort& in, Rule rule, ControlState& st, float* block, int n, const GlideTable& glide) noexcept
        {
            st.connected = 1;
            n = std::min (n, (int) glide.decay.size());

            const bool mul = isMultiplicative (rule);
            bool haveBlock = false, haveOneValue = false;
            const float acc = detail::combineAll (in, rule, block, n, haveBlock, haveOneValue);

            if (haveOneValue)
            {
                const float v0 = flush (st.state);
                const float d = v0 - acc;
                const float* decay = glide.decay.data();
                if (d == 0.0f)
                {
                    if (! haveBlock)
                        std::fill (block, block + n, acc);
                    else if (mul)
                        for (int s = 0; s < n; ++s) block[s] *= acc;
                    else
                        for (int s = 0; s < n; ++s) block[s] += acc;
                }
                else if (! haveBlock)
                    for (int s = 0; s < n; ++s) block[s] = acc + d * decay[s];
                else if (mul)
                    for (int s = 0; s < n; ++s) block[s] *= acc + d * decay[s];
                else
                    for (int s = 0; s < n; ++s) block[s] += acc + d * decay[s];
                st.state = n > 0 ? flush (acc + d * decay[n - 1]) : v0;
            }
            else if (n > 0)
            {
                st.state = finite (block[n - 1]);
            }
        }
    }

    /** The same reading with the glide taken from a prepared table (no per-sample chain). */
    inline void readControl (const InputPort& in, Rule rule, ControlState& st, float* block, int n, const GlideTable& glide) noexcept
    {
        // Most control inputs have no connections: that answer stays at the call site.
        if (in.count <= 0)
        {
            st.connected = 0;
            st.state = rule == Rule::product ? 1.0f : 0.0f;
            return;
        }
        detail::readConnected (in, rule, st, block, n, glide);
    }

    /** What an audio sum found: whether any per-sample source wrote the block, and the
        amount-weighted sum of the one-value sources. */
    struct AudioSum
    {
        bool perSample = false;
        bool oneValue = false;
        float oneValueSum = 0.0f;
    };

    /** Smooths the amounts one block (kBlock) and sums the counted sources into `out`:
        per-sample sources sample by sample, one-value sources into oneValueSum. When no
        per-sample source is present `out` is left as it is. */
    inline AudioSum sumAudio (InputPort& in, float kBlock, float* out, int n) noexcept
    {
        smoothAmounts (in, kBlock);
        AudioSum r;
        for (int i = 0; i < in.count; ++i)
        {
            const auto& c = in.slots[i];
            const OutputPort& src = *c.source;
            const float a = c.currentAmount;
            if (src.rate == ports::ratePerBlock)
            {
                r.oneValueSum += a * src.data[0];
                r.oneValue = true;
                continue;
            }
            if (! r.perSample)
                for (int s = 0; s < n; ++s)
                    out[s] = a * src.data[s];
            else
                for (int s = 0; s < n; ++s)
                    out[s] += a * src.data[s];
            r.perSample = true;
        }
        return r;
    }

    /** Folds the first `count` connections of an input by one rule: per-sample sources into
        `block` (n samples, the first of them writes it), one-value sources into the returned
        value, which starts at `start`. `termOf (connection)` gives the function of the source
        value that the connection contributes; Multiply combines by product, otherwise by sum.
        `perSample` tells whether a per-sample source was present. */
    template <bool Multiply, typename TermOf>
    inline float foldSources (const InputPort& in, int count, float* block, int n, float start, bool& perSample, TermOf termOf) noexcept
    {
        float oneValue = start;
        perSample = false;
        for (int c = 0; c < count; ++c)
        {
            const PortConnection& conn = in.slots[c];
            const OutputPort& src = *conn.source;
            const auto term = termOf (conn);
            if (src.rate != ports::ratePerSample)
            {
                oneValue = Multiply ? oneValue * term (src.data[0]) : oneValue + term (src.data[0]);
                continue;
            }
            const float* x = src.data;
            if (! perSample)
                for (int i = 0; i < n; ++i)
                    block[i] = term (x[i]);
            else if (Multiply)
                for (int i = 0; i < n; ++i)
                    block[i] *= term (x[i]);
            else
                for (int i = 0; i < n; ++i)
                    block[i] += term (x[i]);
            perSample = true;
        }
        return oneValue;
    }
}

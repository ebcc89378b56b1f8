#pragma once

#include "engine/Ports.h"

#include <cmath>
#include <cstdint>
#include <cstring>

/** Small numeric guards shared by the per-voice oscillator and filter modules. */
namespace modmath
{
    /** Clamps to lo..hi; NaN gives lo, so nothing non-finite passes. */
    template <typename T>
    inline T clampOrLow (T x, T lo, T hi) noexcept
    {
        return x >= lo ? (x <= hi ? x : hi) : lo;
    }

    /** A usable rate for any value a host or a corrupt state could hand over. */
    inline double sanitiseSampleRate (double rate) noexcept
    {
        if (! std::isfinite (rate) || rate <= 0.0)
            return 44100.0;
        return clampOrLow (rate, 8000.0, 768000.0);
    }

    /** base^x, recomputed only when x changes: modulation often holds still for many samples,
        and the cached result is the very value the power would give. */
    template <typename T>
    struct PowerCache
    {
        explicit PowerCache (T b) noexcept : base (b) {}

        T operator() (T x) noexcept
        {
            if (x != lastX)
            {
                lastX = x;
                lastY = std::pow (base, x);
            }
            return lastY;
        }

        T base;
        T lastX = T (0);
        T lastY = T (1);
    };

    namespace detail
    {
        /** 2^f for |f| <= 1/2: the Taylor series to the twelfth power (relative error below
            2e-16 there). Written once for plain doubles and for vectors of them. */
        template <typename T>
        inline T exp2Fraction (T f) noexcept
        {
            T p = 2.5678435993488206e-11 * f + 4.4455382718708116e-10;
            p = p * f + 7.054911620801123e-09;
            p = p * f + 1.01780860092397e-07;
            p = p * f + 1.321548679014431e-06;
            p = p * f + 1.5252733804059841e-05;
            p = p * f + 0.0001540353039338161;
            p = p * f + 0.0013333558146428443;
            p = p * f + 0.009618129107628477;
            p = p * f + 0.05550410866482158;
            p = p * f + 0.24022650695910072;
            p = p * f + 0.6931471805599453;
            return p * f + 1.0;
        }

        // Adding 1.5 x 2^52 rounds to the nearest integer, which then sits in the low bits.
        constexpr double roundingShift = 6755399441055744.0;

        /** The exponent, kept where 2^n is a normal double (beyond, a float is 0 or infinite
            either way); not a number stays not a number. */
        template <typename T>
        inline T exponentInRange (T t) noexcept
        {
            return t > 1000.0 ? T {} + 1000.0 : (t < -1000.0 ? T {} + -1000.0 : t);
        }

        inline float exp2ToFloat (double t) noexcept
        {
            t = exponentInRange (t);
            const double shifted = t + roundingShift;
            const double n = shifted - roundingShift;
            std::uint64_t bits;
            std::memcpy (&bits, &shifted, sizeof bits);
            bits = (bits + 1023) << 52;
            double scale;
            std::memcpy (&scale, &bits, sizeof scale);
            return (float) (exp2Fraction (t - n) * scale);
        }
    }

    /** base^x in single precision, as 2^(x log2 base) in double precision rounded once (within
        half a unit in the last place but for one result in millions, where the C library's
        powf is off by one for about one in a thousand), for one exponent or a block of them;
        both give the same value. A repeated exponent repeats its result. */
    struct FloatPower
    {
        explicit FloatPower (float base) noexcept : log2Base (std::log2 ((double) base)) {}

        float operator() (float x) noexcept
        {
            if (x != lastX)
            {
                lastX = x;
                lastY = detail::exp2ToFloat ((double) x * log2Base);
            }
            return lastY;
        }

        /** out[i] = base^x[i] for n exponents. */
        void block (const float* x, float* out, int n) noexcept
        {
            if (n <= 0)
                return;
            bool allSame = true;
            for (int i = 1; i < n; ++i)
                allSame = allSame && x[i] == x[0];
            if (allSame)
            {
                const float y = (*this) (x[0]);
                for (int i = 0; i < n; ++i)
                    out[i] = y;
                return;
            }

            int i = 0;
#if defined(__GNUC__)
            typedef double Double2 __attribute__ ((vector_size (16)));
            typedef std::int64_t Bits2 __attribute__ ((vector_size (16)));
            for (; i + 2 <= n; i += 2)
            {
                const Double2 t = detail::exponentInRange (Double2 { (double) x[i], (double) x[i + 1] } * log2Base);
                const Double2 shifted = t + detail::roundingShift;
                const Double2 whole = shifted - detail::roundingShift;
                const Double2 scale = (Double2) (((Bits2) shifted + 1023) << 52);
                const Double2 y = detail::exp2Fraction (t - whole) * scale;
                out[i] = (float) y[0];
                out[i + 1] = (float) y[1];
            }
#endif
            for (; i < n; ++i)
                out[i] = detail::exp2ToFloat ((double) x[i] * log2Base);
            lastX = x[n - 1];
            lastY = out[n - 1];
        }

        double log2Base;
        float lastX = 0.0f;
        float lastY = 1.0f;
    };

    /** Number of counted connections of an input, kept inside the readable slots. */
    inline int liveCount (const InputPort& in) noexcept
    {
        return clampOrLow<int> (in.count, 0, ports::kMaxRead);
    }
}

#pragma once

#include "dsp/LaneInline.h"
#include "engine/ports/Ports.h"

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
        /** 2^(j/32) for j = 0..31, each correctly rounded. */
        inline constexpr double exp2Steps[32] = {
            1.0, 1.0218971486541166, 1.0442737824274138, 1.0671404006768237,
            1.0905077326652577, 1.1143867425958924, 1.1387886347566916, 1.1637248587775775,
            1.189207115002721, 1.215247359980469, 1.241857812073484, 1.2690509571917332,
            1.2968395546510096, 1.3252366431597413, 1.3542555469368927, 1.383909881963832,
            1.4142135623730951, 1.4451808069770467, 1.4768261459394993, 1.5091644275934228,
            1.5422108254079407, 1.5759808451078865, 1.6104903319492543, 1.645755478153965,
            1.681792830507429, 1.718619298122478, 1.7562521603732995, 1.7947090750031072,
            1.8340080864093424, 1.8741676341103, 1.9152065613971474, 1.9571441241754002
        };

        /** 2^f for |f| <= 1/64: the Taylor series to the sixth power (relative error below
            3e-15 there). Written once for plain doubles and for vectors of them. */
        template <typename T>
        KOLVO_LANE_INLINE T exp2Fraction (T f) noexcept
        {
            T p = 0.0001540353039338161 * f + 0.0013333558146428443;
            p = p * f + 0.009618129107628477;
            p = p * f + 0.05550410866482158;
            p = p * f + 0.24022650695910072;
            p = p * f + 0.6931471805599453;
            return p * f + 1.0;
        }

        // Adding 1.5 x 2^52 rounds to the nearest integer m, which then sits in the low bits:
        // 2^t = 2^(m >> 5) x 2^((m & 31) / 32) x 2^(t - m / 32).
        constexpr double roundingShift = 6755399441055744.0;

        /** 2^(m >> 5) from the shifted value's bits (the shift's own bits fall out). Written
            once for a std::uint64_t and for lanes of them. */
        template <typename Bits>
        KOLVO_LANE_INLINE Bits wholePowerBits (Bits shiftedBits) noexcept
        {
            return ((shiftedBits >> 5) + 1023) << 52;
        }

        /** The exponent, kept where 2^n is a normal double (beyond, a float is 0 or infinite
            either way); not a number stays not a number. */
        template <typename T>
        KOLVO_LANE_INLINE T exponentInRange (T t) noexcept
        {
            return t > 1000.0 ? T {} + 1000.0 : (t < -1000.0 ? T {} + -1000.0 : t);
        }

        inline float exp2ToFloat (double t) noexcept
        {
            t = exponentInRange (t);
            const double shifted = t * 32.0 + roundingShift;
            const double m = shifted - roundingShift;
            std::uint64_t bits;
            std::memcpy (&bits, &shifted, sizeof bits);
            const std::uint64_t scaleBits = wholePowerBits (bits);
            double scale;
            std::memcpy (&scale, &scaleBits, sizeof scale);
            return (float) (exp2Fraction (t - m * 0.03125) * exp2Steps[bits & 31] * scale);
        }
    }

    /** base^x in single precision, as 2^(x log2 base) in double precision rounded once (within
        half a unit in the last place but for about one result in ten million, where the C library's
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
        void block (const float* x, float* out, int n) noexcept;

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

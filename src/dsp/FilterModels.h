#pragma once

#include "dsp/DspContext.h"
#include "dsp/FastTanh.h"
#include "dsp/LaneInline.h"
#include "dsp/Lanes.h"

#include <cmath>
#include <cstddef>

/*  Five analogue-style filter models behind one small interface. Each turns a cutoff in Hz
    and a resonance into coefficients and processes one sample per tick with a nonlinear,
    zero-delay-feedback structure. They work at the context's rate rounded to single
    precision (fs'), read afresh whenever coefficients are computed.

    setCutoffResonance is called every sample by the filter block; the models keep their
    coefficients while cutoff, resonance and rate stay the same (the tangent is the costly
    part), and ignore values that are not finite.
*/
class VCFilter : public stk::DSPClient
{
public:
    explicit VCFilter (DSPContext* ctx) noexcept : stk::DSPClient (ctx) {}

    virtual void reset() = 0;
    virtual void setCutoffResonance (double cutoffHz, double resonance) = 0;
    virtual float tick (float input) = 0;
    virtual float highpassOut() const { return 0.0f; }
    virtual float bandpassOut() const { return 0.0f; }
    virtual float notchOut() const { return 0.0f; }

    /** The clamped cutoff in Hz the coefficients were computed for. */
    virtual double getCutoff() const = 0;

protected:
    double rateF32() const noexcept { return (double) (float) context->sampleRate; }

    /** True when the last coefficients were computed from exactly these inputs. */
    bool unchanged (double cutoffHz, double resonance, double fs) noexcept
    {
        if (cutoffHz == lastCutoffIn && resonance == lastResonanceIn && fs == lastRate)
            return true;
        lastCutoffIn = cutoffHz;
        lastResonanceIn = resonance;
        lastRate = fs;
        return false;
    }

    void forgetInputs() noexcept { lastRate = -1.0; }

    /** Whether these are the last inputs tuned for, as unchanged asks, without noting them. */
    bool lastInputsAre (double cutoffHz, double resonance, double fs) const noexcept
    {
        return cutoffHz == lastCutoffIn && resonance == lastResonanceIn && fs == lastRate;
    }

    /** Notes the inputs as unchanged does when they differ. */
    void noteInputs (double cutoffHz, double resonance, double fs) noexcept
    {
        lastCutoffIn = cutoffHz;
        lastResonanceIn = resonance;
        lastRate = fs;
    }

private:
    double lastCutoffIn = -1.0, lastResonanceIn = -1.0, lastRate = -1.0;
};

/** The four-stage models' common part: stage states, feedback k, the stage tangent g and the
    clamped cutoff, and the tuning they share (the upper limit and k differ per model). */
class FourStageFilter : public VCFilter
{
public:
    explicit FourStageFilter (DSPContext* ctx) noexcept;

    void reset() override;
    double getCutoff() const override { return cutoff; }

    double getFeedback() const noexcept { return k; }

protected:
    /** Clamps the cutoff to [lowerHz, upperFraction x fs'] and sets g from it; false (nothing
        changed) for inputs that are not finite or were already tuned for. */
    bool tuneCutoff (double cutoffHz, double resonance, double lowerHz, double upperFraction) noexcept;

    double s1 = 0, s2 = 0, s3 = 0, s4 = 0, k = 0, g = 0, cutoff;
};

/** Transistor ladder: four stages with a tanh-like gain per stage. */
class TransistorLadder final : public FourStageFilter
{
public:
    explicit TransistorLadder (DSPContext* ctx) noexcept : FourStageFilter (ctx) {}

    void reset() override;
    void setCutoffResonance (double cutoffHz, double resonance) override;
    float tick (float input) override;

private:
    double p = 0; // previous input, averaged with the new one
};

/** Diode ladder: coupled stages, a narrower resonance range and a 70 Hz floor. */
class DiodeLadder final : public FourStageFilter
{
public:
    explicit DiodeLadder (DSPContext* ctx) noexcept : FourStageFilter (ctx) {}

    void reset() override;
    void setCutoffResonance (double cutoffHz, double resonance) override;
    float tick (float input) override;

private:
    double p = 0; // previous input, averaged with the new one
};

/** Cascade of four OTA stages with tanh feedback; tops out at 0.35 fs'. */
class OTACascade final : public FourStageFilter
{
public:
    explicit OTACascade (DSPContext* ctx) noexcept : FourStageFilter (ctx) {}

    void setCutoffResonance (double cutoffHz, double resonance) override;
    float tick (float input) override;

private:
    double gain = 4.0;
};

namespace filterblocks
{
    class FilterBlock;
}

/** State-variable filter with saturating integrators; the only model with all four taps. */
class SVFilter final : public VCFilter
{
public:
    explicit SVFilter (DSPContext* ctx) noexcept;

    void reset() override;
    void setCutoffResonance (double cutoffHz, double resonance) override;
    float tick (float input) override;
    float highpassOut() const override { return (float) (x - R2 * band - low); }
    float bandpassOut() const override { return (float) band; }
    float notchOut() const override { return (float) (x - R2 * band); }
    double getCutoff() const override { return cutoff; }

    double getDamping() const noexcept { return R2; }

private:
    // The filter block's block loop runs the same step on its own copies of the state.
    friend class filterblocks::FilterBlock;

    /** setCutoffResonance's work, inline for the block loop (which reads the rate once). */
    void retune (double cutoffHz, double resonance) noexcept { retuneAt (cutoffHz, resonance, rateF32()); }
    void retuneAt (double cutoffHz, double resonance, double fs) noexcept;

    // retuneAt's steps, for plain doubles and for vectors of them (the block loop tunes
    // several samples at once; every lane gets the same result as retuneAt).

    /** The cutoff clamped to [20 Hz, upper]: the upper limit first, then the lower one. */
    template <typename T>
    KOLVO_LANE_INLINE static T clampCutoff (T cutoffHz, T upper) noexcept
    {
        using lanes::select;
        return select (upper < cutoffHz, upper, select (cutoffHz < 20.0, 20.0, cutoffHz));
    }

    /** The damping and the step's coefficients for tangent g and a resonance. */
    template <typename T>
    KOLVO_LANE_INLINE static void coefficientsFor (T g, T resonance, T& newR2, T& denominator, T& newH, T& newHg, T& newHg2) noexcept
    {
        newR2 = 2.0 - 2.0 * resonance;
        denominator = (newR2 + g) * g + 1.0;
        newH = 1.0 / denominator;
        newHg = newH * g;
        newHg2 = newH * g * g;
    }

    /** At resonance 2 and a quarter of the rate the denominator reaches 0: the previous
        coefficients stay there rather than divide by (nearly) nothing. */
    template <typename T>
    KOLVO_LANE_INLINE static auto rejects (T denominator) noexcept { return (denominator < 1.0e-9) & (-1.0e-9 < denominator); }

    /** One sample through the two integrators: sets band and low, updates s1 and s2. */
    static void step (double input, double h, double hg, double hg2,
                      double& s1, double& s2, double& band, double& low) noexcept;
#if KOLVO_LANES
    /** The same step for N / 2 filters side by side, each with s1, s2 in two lanes of state
        (s1 the even one) and its input in both; returns each one's band and low. */
    template <int N>
    static lanes::Doubles<N> stepLanes (lanes::Doubles<N> input, lanes::Doubles<N> hHg, lanes::Doubles<N> hgHg2,
                                        lanes::Doubles<N>& state) noexcept;
    /** stepLanes of K registers at once, each operation for all K in turn, so that their
        chains of dependent operations overlap: taps[k] what stepLanes would return. */
    template <int N, std::size_t K>
    static void stepLanesTogether (const lanes::Doubles<N> (&input)[K], const lanes::Doubles<N> (&hHg)[K],
                                   const lanes::Doubles<N> (&hgHg2)[K], lanes::Doubles<N> (&state)[K],
                                   lanes::Doubles<N> (&taps)[K]) noexcept;
    /** The same step for N filters in each of K registers, filter k in lane k with its s1 in
        one register and its s2 in another: band and low its taps. No lane is moved. */
    template <int N, std::size_t K>
    static void stepSplitTogether (const lanes::Doubles<N> (&input)[K], const lanes::Doubles<N> (&h)[K],
                                   const lanes::Doubles<N> (&hg)[K], const lanes::Doubles<N> (&hg2)[K],
                                   lanes::Doubles<N> (&s1)[K], lanes::Doubles<N> (&s2)[K], lanes::Doubles<N> (&band)[K],
                                   lanes::Doubles<N> (&low)[K]) noexcept;
    /** stk::tanhSingle of z / 8 in each lane of K registers, divided by 8 (t = sat (z) / 8),
        each operation for all K in turn. */
    template <int N, std::size_t K>
    static void saturateTogether (const lanes::Doubles<N> (&z)[K], lanes::Doubles<N> (&t)[K]) noexcept;
#endif

    double cutoff, s1 = 0, s2 = 0, g = 0, R2 = 0, h = 0, hg = 0, hg2 = 0, x = 0, band = 0, low = 0;
};

/** Two-pole Sallen-Key filter, entirely in single precision. */
class SallenKeyFilter final : public VCFilter
{
public:
    explicit SallenKeyFilter (DSPContext* ctx) noexcept;

    void reset() override;
    void setCutoffResonance (double cutoffHz, double resonance) override;
    float tick (float input) override;
    double getCutoff() const override { return cutoff; }

private:
    float cutoff, s1 = 0, s2 = 0, g = 0, k = 0, h = 0, hk = 0, h1 = 0, h1g = 0, hg = 0, hg2 = 0;
};

//==============================================================================
namespace filtermath
{
    constexpr double pi = 3.141592653589793;

    /** tan v for |v| <= pi/4: a rational form with relative error below 4e-16. Written once
        for plain doubles and for vectors of them, which give every lane the same result. */
    template <typename T>
    KOLVO_LANE_INLINE T tanQuarterPi (T v) noexcept
    {
        const T z = v * v;
        const T p = (-1.30936939181383777646e4 * z + 1.15351664838587416140e6) * z - 1.79565251976484877988e7;
        const T q = (((z + 1.36812963470692954678e4) * z - 1.32089234440210967447e6) * z
                     + 2.50083801823357915839e7) * z - 5.38695755929454629881e7;
        return v + v * (z * p / q);
    }

    /** tan (pi/2 - x) for pi/4 < x < pi/2 as 1 / tan (pi/2 - x), with pi/2 in two parts so
        the reflection keeps its precision near the pole. */
    template <typename T>
    KOLVO_LANE_INLINE T tanReflected (T x) noexcept
    {
        return 1.0 / tanQuarterPi ((1.5707963267948966 - x) + 6.123233995736766e-17);
    }

    /** tan x for 0 <= x < pi/2, inline (std::tan outside): within two units in the last
        place of std::tan. */
    inline double tanBelowHalfPi (double x) noexcept
    {
        if (! (x >= 0.0 && x < 1.5707963267948966))
            return std::tan (x);
        if (x <= 0.7853981633974483)
            return tanQuarterPi (x);
        return tanReflected (x);
    }

#if KOLVO_LANES
    /** tanBelowHalfPi of each lane: with every lane in the first quarter its rational form,
        else with every lane below pi/2 each lane's form (the reflection where beyond pi/4),
        else (a lane outside, or not a number) tanBelowHalfPi of each. */
    template <int N>
    KOLVO_LANE_INLINE lanes::Doubles<N> tanBelowHalfPi (lanes::Doubles<N> x) noexcept
    {
        using Doubles = lanes::Doubles<N>;
        constexpr int allLanes = (1 << N) - 1;
        const lanes::Mask<N> reflected = beyond (x, Doubles::splat (0.7853981633974483));
        const int number = (x >= Doubles::splat (0.0)).bits();
        if ((number & ~reflected.bits()) == allLanes)
            return tanQuarterPi (x);
        if ((number & (x < 1.5707963267948966).bits()) == allLanes)
        {
            // tanReflected's operations in the reflected lanes, tanQuarterPi's in the others.
            const Doubles t = tanQuarterPi (select (reflected, (1.5707963267948966 - x) + 6.123233995736766e-17, x));
            return select (reflected, 1.0 / t, t);
        }
        alignas (64) double each[(std::size_t) N];
        x.store (each);
        for (auto& v : each)
            v = tanBelowHalfPi (v);
        return Doubles::load (each);
    }
#endif
}

inline void SVFilter::retuneAt (double cutoffHz, double resonance, double fs) noexcept
{
    if (! (std::isfinite (cutoffHz) && std::isfinite (resonance)) || unchanged (cutoffHz, resonance, fs))
        return;

    const double c = clampCutoff (cutoffHz, 0.49 * fs);
    const double newG = filtermath::tanBelowHalfPi (filtermath::pi * c / fs);
    double newR2, denominator, newH, newHg, newHg2;
    coefficientsFor (newG, resonance, newR2, denominator, newH, newHg, newHg2);

    if (rejects (denominator))
        return;

    cutoff = c;
    g = newG;
    R2 = newR2;
    h = newH;
    hg = newHg;
    hg2 = newHg2;
}

inline void SVFilter::step (double input, double h, double hg, double hg2,
                            double& s1, double& s2, double& band, double& low) noexcept
{
#if KOLVO_LANES
    using Two = lanes::Doubles<2>;
    Two state = Two::of (s1, s2);
    double taps[2], states[2];
    stepLanes (Two::splat (input), Two::of (h, hg), Two::of (hg, hg2), state).store (taps);
    state.store (states);
    s1 = states[0];
    s2 = states[1];
    band = taps[0];
    low = taps[1];
#else
    const auto sat = [] (double z) noexcept { return (double) (8.0f * stk::tanhSingle ((float) z * 0.125f)); };

    const double d = input - s2;
    band = sat (s1 * h + d * hg);
    low = sat (hg * s1 + s2 + d * hg2);
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
#endif
}

#if KOLVO_LANES
template <int N>
KOLVO_LANE_INLINE lanes::Doubles<N> SVFilter::stepLanes (lanes::Doubles<N> input, lanes::Doubles<N> hHg,
                                                         lanes::Doubles<N> hgHg2, lanes::Doubles<N>& state) noexcept
{
    const lanes::Doubles<N> inputs[1] = { input }, hHgs[1] = { hHg }, hgHg2s[1] = { hgHg2 };
    lanes::Doubles<N> states[1] = { state }, taps[1];
    stepLanesTogether (inputs, hHgs, hgHg2s, states, taps);
    state = states[0];
    return taps[0];
}

// Both integrators in two lanes: band = sat (s1 h + d hg), low = sat (hg s1 + s2 + d hg2)
// with d = input - s2, each lane rounded exactly as the scalar form would be (-0 is the
// identity that leaves s1 h untouched, signed zeros included). 2 (8 t) is 16 t exactly.
template <int N, std::size_t K>
KOLVO_LANE_INLINE void SVFilter::stepLanesTogether (const lanes::Doubles<N> (&input)[K], const lanes::Doubles<N> (&hHg)[K],
                                                    const lanes::Doubles<N> (&hgHg2)[K], lanes::Doubles<N> (&state)[K],
                                                    lanes::Doubles<N> (&taps)[K]) noexcept
{
    using Doubles = lanes::Doubles<N>;
    Doubles z[K], t[K];
    for (std::size_t k = 0; k < K; ++k)
        z[k] = (state[k].evens() * hHg[k] + state[k].withEvens (-0.0)) + (input[k] - state[k].odds()) * hgHg2[k];
    saturateTogether (z, t);
    for (std::size_t k = 0; k < K; ++k)
    {
        state[k] = t[k] * 16.0 - state[k];
        taps[k] = t[k] * 8.0;
    }
}

// The band tap's sum is the paired form's s1 h + d hg less its + (-0), which changes no value.
template <int N, std::size_t K>
KOLVO_LANE_INLINE void SVFilter::stepSplitTogether (const lanes::Doubles<N> (&input)[K], const lanes::Doubles<N> (&h)[K],
                                                    const lanes::Doubles<N> (&hg)[K], const lanes::Doubles<N> (&hg2)[K],
                                                    lanes::Doubles<N> (&s1)[K], lanes::Doubles<N> (&s2)[K],
                                                    lanes::Doubles<N> (&band)[K], lanes::Doubles<N> (&low)[K]) noexcept
{
    using Doubles = lanes::Doubles<N>;
    Doubles z[2 * K], t[2 * K];
    for (std::size_t k = 0; k < K; ++k)
    {
        const Doubles d = input[k] - s2[k];
        z[k] = s1[k] * h[k] + d * hg[k];
        z[K + k] = (s1[k] * hg[k] + s2[k]) + d * hg2[k];
    }
    saturateTogether (z, t);
    for (std::size_t k = 0; k < K; ++k)
    {
        s1[k] = t[k] * 16.0 - s1[k];
        s2[k] = t[K + k] * 16.0 - s2[k];
        band[k] = t[k] * 8.0;
        low[k] = t[K + k] * 8.0;
    }
}

template <int N, std::size_t K>
KOLVO_LANE_INLINE void SVFilter::saturateTogether (const lanes::Doubles<N> (&z)[K], lanes::Doubles<N> (&t)[K]) noexcept
{
    using Doubles = lanes::Doubles<N>;
    Doubles d[K];
    int beyondAny = 0;
    for (std::size_t k = 0; k < K; ++k)
    {
        d[k] = (z[k].toFloats() * lanes::Floats<N>::splat (0.125f)).toDoubles();
        beyondAny |= beyond (d[k], Doubles::splat (1.25)).bits();
    }
    if (beyondAny == 0)
    {
        // stk::tanhFraction's operations, register by register.
        Doubles u[K], p[K], q[K];
        for (std::size_t k = 0; k < K; ++k)
            u[k] = d[k] * d[k];
        for (std::size_t k = 0; k < K; ++k)
            p[k] = u[k] + 990.0;
        for (std::size_t k = 0; k < K; ++k)
            q[k] = 45.0 * u[k] + 13860.0;
        for (std::size_t k = 0; k < K; ++k)
            p[k] = p[k] * u[k] + 135135.0;
        for (std::size_t k = 0; k < K; ++k)
            q[k] = q[k] * u[k] + 945945.0;
        for (std::size_t k = 0; k < K; ++k)
            p[k] = p[k] * u[k] + 4729725.0;
        for (std::size_t k = 0; k < K; ++k)
            q[k] = q[k] * u[k] + 16216200.0;
        for (std::size_t k = 0; k < K; ++k)
            p[k] = p[k] * u[k] + 34459425.0;
        for (std::size_t k = 0; k < K; ++k)
            q[k] = q[k] * u[k] + 34459425.0;
        for (std::size_t k = 0; k < K; ++k)
            t[k] = (d[k] * p[k] / q[k]).toFloats().toDoubles();
    }
    else
    {
        for (std::size_t k = 0; k < K; ++k)
            t[k] = stk::tanhSingleLanes (d[k].toFloats()).toDoubles();
    }
}
#endif

/*
 * Turns cutoff and resonance into coefficients and runs single samples through three four-stage
 * models, a state-variable filter and a Sallen-Key filter. The setters store the coefficients in
 * members; tick combines them with the integrator states, solves the feedback within the sample
 * and then advances the states. The four-stage models share tuneCutoff and set k only when it
 * reports new inputs. Their reset leaves g at 0, so a setter call has to come before the next
 * tick.
 */
#include "dsp/FilterModels.h"

#include "dsp/FastTanh.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double kPi = 3.141592653589793;

    /** tanh(x)/x as a Padé form in u = x²: the ladders' per-stage gain. */
    inline double padeGain (double u) noexcept
    {
        // Gives exactly 1 at u = 0, so no caller divides by x, and a squared argument keeps the
        // denominator at 945 or more. For x = 1 it is 1051 / 1380 = 0.7616, which is tanh 1.
        return ((u + 105.0) * u + 945.0) / ((15.0 * u + 420.0) * u + 945.0);
    }

    /** Upper limit first, then the lower one. */
    inline double clampCutoff (double hz, double lower, double upper) noexcept
    {
        if (hz > upper)
            return upper;
        if (hz < lower)
            return lower;
        return hz;
    }

    inline bool finite (double a, double b) noexcept { return std::isfinite (a) && std::isfinite (b); }
}

//==============================================================================
FourStageFilter::FourStageFilter (DSPContext* ctx) noexcept
    : VCFilter (ctx), cutoff (0.49 * rateF32()) {}

void FourStageFilter::reset()
{
    s1 = s2 = s3 = s4 = k = g = 0.0;
    cutoff = 0.49 * rateF32();
    // Without this, a setter called with the same values as before would return early and leave g
    // and k at 0.
    forgetInputs();
}

bool FourStageFilter::tuneCutoff (double cutoffHz, double resonance, double lowerHz, double upperFraction) noexcept
{
    const double fs = rateF32();
    // unchanged records what it compares, so the finite test goes first to keep a NaN out of the
    // remembered inputs.
    if (! finite (cutoffHz, resonance) || unchanged (cutoffHz, resonance, fs))
        return false;

    cutoff = clampCutoff (cutoffHz, lowerHz, upperFraction * fs);
    // The tangent makes the trapezoidal integrators hit the cutoff exactly: 12 kHz at 48 kHz gives
    // tan (pi / 4) = 1.
    g = std::tan (kPi * cutoff / fs);
    return true;
}

//==============================================================================
void TransistorLadder::reset()
{
    p = 0.0;
    FourStageFilter::reset();
}

void TransistorLadder::setCutoffResonance (double cutoffHz, double resonance)
{
    // Resonance 1 gives k = 4.44, just past the 4 at which a linear four-pole ladder starts to
    // oscillate.
    if (tuneCutoff (cutoffHz, resonance, 1.0, 0.49))
        k = std::min (1.0, std::max (0.0, resonance)) * 4.444444444444445;
}

float TransistorLadder::tick (float input)
{
    const double x = input;
    // Estimates the first stage's drive half a sample back, with the old s4 standing in for the
    // output not yet known.
    const double xa = (x + p) * 0.5 - k * s4;
    p = x;

    const double t0 = padeGain (xa * xa), t1 = padeGain (s1 * s1), t2 = padeGain (s2 * s2),
                 t3 = padeGain (s3 * s3), t4 = padeGain (s4 * s4);

    const double a1 = 1.0 / (1.0 + g * t1), a2 = 1.0 / (1.0 + g * t2),
                 a3 = 1.0 / (1.0 + g * t3), a4 = 1.0 / (1.0 + g * t4);

    // b3 down to b0 accumulate the gain from each stage to the output; b0 covers the whole forward
    // path from the input.
    const double b3 = a4 * g * t3;
    const double b2 = a3 * g * t2 * b3;
    const double b1 = a2 * g * t1 * b2;
    const double b0 = g * t0 * a1 * b1;

    // With the gains frozen for this sample the loop is linear: y = sum + b0 (x - k y), solved for
    // y by dividing by 1 + b0 k.
    const double y = (a4 * s4 + b3 * a3 * s3 + b2 * a2 * s2 + b1 * a1 * s1 + b0 * x) / (1.0 + b0 * k);

    const double u0 = (x - k * y) * t0;
    const double y1 = (g * u0 + s1) * a1 * t1;
    const double y2 = (g * y1 + s2) * a2 * t2;
    const double y3 = (g * y2 + s3) * a3 * t3;

    // Trapezoidal updates from each stage's input less its output. They come last because y1 to y3
    // need the old states.
    s1 += 2.0 * g * (u0 - y1);
    s2 += 2.0 * g * (y1 - y2);
    s3 += 2.0 * g * (y2 - y3);
    s4 += 2.0 * g * (y3 - t4 * y);

    return (float) ((1.0 + 0.1 * k) * y);
}

//==============================================================================
void DiodeLadder::reset()
{
    p = 0.0;
    FourStageFilter::reset();
}

void DiodeLadder::setCutoffResonance (double cutoffHz, double resonance)
{
    // k runs from 0.8 at resonance 0 through 3.25 at 0.5 to 5.7 at 1, so some feedback always
    // remains once tuned.
    if (tuneCutoff (cutoffHz, resonance, 70.0, 0.49))
        k = std::min (0.7, std::max (0.0, 0.7 * resonance)) * 7.0 + 0.800000011920929;
}

float DiodeLadder::tick (float input)
{
    constexpr double c = 0.5446623093681917;
    constexpr double d = 0.18155410312273057;

    const double x = input;
    const double xa = (x + p) * 0.5 - k * s4;

    const double T0 = g * padeGain (xa * xa);
    // Each stage saturates on the difference to its neighbour, since current flows both ways
    // between them; the last one also leaks through d, a third of c.
    const double d21 = (s2 - s1) * c, d32 = (s3 - s2) * c, d43 = (s4 - s3) * c, d4 = s4 * d;
    const double G1 = g * c * padeGain (d21 * d21);
    const double G2 = g * c * padeGain (d32 * d32);
    const double G3 = g * c * padeGain (d43 * d43);
    const double G4 = g * d * padeGain (d4 * d4);

    // N / D is the output of the four coupled stage equations with the feedback included, solved
    // in closed form.
    const double N = (((s1 + s2 + s3 + s4 + T0 * x) * G1 + s3 + s2 + s4) * G2 + s3 + s4 + (2.0 * s3 + 2.0 * s4) * G1) * G3
                     + s4 + 2.0 * s4 * G1 + (3.0 * s4 * G1 + 2.0 * s4) * G2;
    const double D = (((T0 * k + G4 + 4.0) * G1 + G4 + 3.0) * G2 + (2.0 * G4 + 4.0) * G1 + G4 + 2.0) * G3
                     + G4 + (2.0 * G4 + 2.0) * G1 + ((3.0 * G4 + 3.0) * G1 + 2.0 * G4 + 2.0) * G2 + 1.0;
    const double y = N / D;

    // Works back from y to the inner stages, each equation giving the one before it. This divides
    // by G3, G2 and G1, so g must not be 0.
    const double w3 = (s4 - (G4 + 1.0 + G3) * y) / (-G3);
    const double w2 = (s3 - (G3 + 1.0 + G2) * w3 + G3 * y) / (-G2);
    const double w1 = (s2 - (G2 + 1.0 + G1) * w2 + G2 * w3) / (-G1);

    const double e1 = (w2 - w1) * G1;
    const double e2 = (w3 - w2) * G2;
    const double e3 = (y - w3) * G3;

    // T0 and e1 to e3 already contain g, hence the bare factor 2 here.
    s1 += 2.0 * ((x - k * y) * T0 + e1);
    s2 += 2.0 * (e2 - e1);
    s3 += 2.0 * (e3 - e2);
    s4 += 2.0 * (-G4 * y - e3);
    p = x;

    return (float) ((0.5 + 0.3 * k) * y);
}

//==============================================================================
void OTACascade::setCutoffResonance (double cutoffHz, double resonance)
{
    // k reaches at most 0.9 * 4 = 3.6, below the linear oscillation point of 4.
    if (tuneCutoff (cutoffHz, resonance, 1.0, 0.35))
        k = std::min (0.9, std::max (0.0, 0.9 * resonance)) * gain;
}

float OTACascade::tick (float input)
{
    // Falls from 1 at s = -2 towards 0.8 far from it, so the two polarities are shaped
    // differently: 0.84 at s = 0, 0.81 at s = 2.
    const auto stageGain = [] (double s) noexcept
    {
        const float f = (float) (s + 2.0);
        return (double) (1.0f - ((f * 0.2f) * f) / (f * f + 1.0f));
    };

    const double x = input;
    const double t1 = stageGain (s1), t2 = stageGain (s2), t3 = stageGain (s3), t4 = stageGain (s4);
    const double a1 = 1.0 / (t1 * g + 1.0), a2 = 1.0 / (t2 * g + 1.0),
                 a3 = 1.0 / (t3 * g + 1.0), a4 = 1.0 / (t4 * g + 1.0);
    const double g2 = g * g, g3 = g2 * g, g4 = g3 * g;

    // What the last stage would hold, before its own gain t4, if there were no feedback.
    const double S = a4 * t3 * g * a3 * s3 + a4 * s4 + g2 * t2 * a3 * t3 * a4 * a2 * s2
                     + g3 * t1 * a2 * t2 * a3 * t3 * a4 * a1 * s1 + g4 * a1 * t1 * a2 * t2 * a3 * t3 * a4 * x;
    const double P = (t1 * g / (t1 * g + 1.0)) * k * (t2 * g / (t2 * g + 1.0))
                     * (t3 * g / (t3 * g + 1.0)) * (t4 * g / (t4 * g + 1.0));

    // Only the feedback passes through tanh. As P is not negative, at most 1 is ever taken from
    // the input.
    const double u = x - std::tanh (k * S) / (1.0 + P);
    const double y1 = (g * u + s1) * a1 * t1;
    const double y2 = (g * y1 + s2) * a2 * t2;
    const double y3 = (g * y2 + s3) * a3 * t3;
    const double y4 = (g * y3 + s4) * a4 * t4;

    s1 += 2.0 * g * (u - y1);
    s2 += 2.0 * g * (y1 - y2);
    s3 += 2.0 * g * (y2 - y3);
    s4 += 2.0 * g * (y3 - y4);

    // Dividing by gain undoes the scaling in k, so the level makeup runs from 1 to 1.45.
    return (float) ((1.0 + 0.5 * k / gain) * y4);
}

//==============================================================================
SVFilter::SVFilter (DSPContext* ctx) noexcept
    : VCFilter (ctx), cutoff (0.49 * rateF32()) {}

void SVFilter::reset()
{
    s1 = s2 = 0.0;
    cutoff = 0.49 * rateF32();
    // The step coefficients survive a reset; forgetting the inputs makes the next setter call
    // recompute them along with cutoff.
    forgetInputs();
}

void SVFilter::setCutoffResonance (double cutoffHz, double resonance)
{
    // Resonance is not limited: 1 gives a damping of 0 and more makes it negative, leaving the
    // saturation to bound the states.
    retune (cutoffHz, resonance);
}

float SVFilter::tick (float input)
{
    // Kept in a member because highpassOut and notchOut derive their taps from it after the tick.
    x = input;
    step (x, h, hg, hg2, s1, s2, band, low);
    return (float) low;
}

//==============================================================================
SallenKeyFilter::SallenKeyFilter (DSPContext* ctx) noexcept
    : VCFilter (ctx), cutoff ((float) (0.49 * rateF32())) {}

void SallenKeyFilter::reset()
{
    s1 = s2 = 0.0f;
    cutoff = (float) (0.49 * rateF32());
    forgetInputs();
}

void SallenKeyFilter::setCutoffResonance (double cutoffHz, double resonance)
{
    const double fs = rateF32();
    if (! finite (cutoffHz, resonance) || unchanged (cutoffHz, resonance, fs))
        return;

    float c = (float) cutoffHz;
    const double upper = 0.49 * fs;
    if ((double) c > upper)
        c = (float) upper;
    else if (c < 20.0f)
        c = 20.0f;

    const float newG = (float) std::tan (kPi * (double) c / fs);
    const float newK = (float) (2.0 * resonance);
    const float gPlus1 = newG + 1.0f;
    const float denominator = gPlus1 * gPlus1 - newK * newG;

    // Reaches 0 at resonance 2 with g = 1: hold the previous coefficients there.
    if (std::abs (denominator) < 1.0e-6f)
        return;

    // Stored only once the denominator has passed, so cutoff and all coefficients stay one
    // matching set. At g = 1 and k = 1 the denominator is 3 and h is 1/3.
    cutoff = c;
    g = newG;
    k = newK;
    h = (float) (1.0 / (double) denominator);
    hk = h * k;
    h1 = (float) ((double) h * (double) gPlus1);
    h1g = h1 * g;
    hg = h * g;
    hg2 = hg * g;
}

float SallenKeyFilter::tick (float input)
{
    const float x = input;
    float m1 = s2 * hk + h1 * s1 + x * h1g;
    const float m2 = s1 * hg + s2 * h1 + x * hg2;
    // Until here m1 is the voltage feeding the second stage; less the feedback it is what the
    // first state integrates.
    m1 = m1 - m2 * k;
    // The trapezoidal update 2 m - s, softly limited near 8 in size: 1 becomes about 0.995. The
    // returned m2 is not limited itself.
    s1 = 8.0f * stk::tanhSingle ((2.0f * m1 - s1) * 0.125f);
    s2 = 8.0f * stk::tanhSingle ((2.0f * m2 - s2) * 0.125f);
    return m2;
}

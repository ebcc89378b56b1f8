#include "engine/vco-vcf/VcfModule.h"

#include "engine/vco-vcf/FilterCompensation.h"

#include <algorithm>
#include <cmath>

// The five filter models. Each is a resonant loop of two identical second-order low-pass
// sections run at eight times the sample rate, arctangent saturation in the feedback, a little
// resonance noise and cutoff feed-through on the input, cutoff/feedback/gain compensation from
// the tables, a soft clip on every sub-step and a two-band drive before or after the loop.
// The models differ only in their output tap and a few constants (see Model below).

namespace
{
    using namespace vcovcf::compensation;

    constexpr double kSqrt2 = 1.414213562;
    constexpr double kTwoPi = 6.283185307179586;

    struct Model
    {
        int tap;            // 1: first section, 2: second section, 3: third section
        int thirdInput;     // 0: loop input u, 1: first section's output
        bool highPassThird; // the third section is a high-pass (else a band-pass)
        float noiseScale;   // of the resonance noise
        float outputGain;
    };

    constexpr Model modelFor (int type) noexcept
    {
        switch (type)
        {
            case VcfModule::lowPass24: return { 2, 0, false, 5e-5f, 1.0f };
            case VcfModule::lowPass12: return { 1, 0, false, 5e-5f, 1.0f };
            case VcfModule::highPass: return { 3, 0, true, 5e-7f, 1.0f };
            case VcfModule::bandPass: return { 3, 1, true, 5e-5f, 1.25f };
            default: return { 3, 0, false, 5e-5f, 1.0f };   // variable-Q band-pass
        }
    }

    // Quadratic interpolation weights of x, x[n-1], x[n-2] for the eight sub-steps.
    constexpr double kSubWeights[8][3] {
        { 0.5, 0.5, 0.0 },
        { 0.6328125, 0.359375, 0.0078125 },
        { 0.78125, 0.1875, 0.03125 },
        { 0.9453125, -0.015625, 0.0703125 },
        { 1.125, -0.25, 0.125 },
        { 1.3203125, -0.515625, 0.1953125 },
        { 1.53125, -0.8125, 0.28125 },
        { 1.7578125, -1.140625, 0.3828125 },
    };

    inline double section (double in, double b0, double b1, double b2, double a1, double a2,
                           double& x1, double& x2, double& y1, double& y2) noexcept
    {
        const double y = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        return y;
    }
}

double VcfModule::sat (double v) const noexcept
{
    return atanTableLookup (v, *saturation);
}

double VcfModule::driveStage (double x, double D, double nd, double nc, Biquad& bp, Biquad& notch) const noexcept
{
    const double b = section (x, bpB0, 0.0, bpB2, dA1, dA2, bp.x1, bp.x2, bp.y1, bp.y2);
    const double n = section (x, nB0, nB1, nB2, dA1, dA2, notch.x1, notch.x2, notch.y1, notch.y2);
    return sat (D * b) * nd + sat (0.1 * n) * nc;
}

template <int Type>
void VcfModule::coefficients (int i, double& x, double r, double m, Coefficients& c) const noexcept
{
    const double ctl = (double) controls[0][i];
    const double base = following ? cutoffHistory[i] : (double) cutoffCurrent;
    const double f = base * ratio (ctl);
    double fc = f / 8.0;
    fc = fc == fc ? std::clamp (fc, 1.0, 2500.0) : 1000.0;

    double K, F;
    if (fc < 50.0)
    {
        K = kTwoPi * fc * halfPeriod;
        c.g = 1.0;
        F = 1.0;
    }
    else
    {
        const Position p = locate ((float) fc, (float) r);
        K = lookupCutoffCorrection (p.j, p.i, p.wr, p.wc) * halfPeriod;   // the lookup already holds 2 pi
        F = lookupFeedbackCorrection (p.j, p.i, p.wr, p.wc);
        c.g = lookupGainCorrection (p.j, p.i, p.wr, p.wc);
    }

    double d = kSqrt2;
    if (Type == variableQBandPass)
    {
        if (r <= 0.1)
        {
            d = 10.0;
            r = 0.1;
        }
        else if (r < 0.707)
            d = 1.0 / r;
    }

    const double K2 = K * K;
    const double norm = 1.0 / (K2 + d * K + 1.0);
    c.b0 = K2 * norm;
    c.b1 = 2.0 * c.b0;
    c.b2 = c.b0;
    c.a1 = 2.0 * (K2 - 1.0) * norm;
    c.a2 = 1.0 - 2.0 * d * K * norm;
    if (Type == highPass || Type == bandPass)
    {
        c.c0 = norm;
        c.c1 = -2.0 * norm;
        c.c2 = norm;
    }
    else if (Type == variableQBandPass)
    {
        c.c0 = d * K * norm;
        c.c1 = 0.0;
        c.c2 = -c.c0;
    }

    if (r == 0.0)
        c.k = 0.0;
    else
    {
        c.k = F * r * 0.5;
        x += (2.0 * m - 1.0) * noiseAmount + std::clamp (ctl, -1.0, 1.0) * feedAmount;
    }
}

template <int Type>
void VcfModule::runModel() noexcept
{
    constexpr Model model = modelFor (Type);

    // Drive, once per block.
    const float c4 = controls[2][0];
    if (c4 != 0.0f)
    {
        driveCurrent = driveTarget + 10.0f * c4;
        if (driveCurrent > 10.0f)
            driveCurrent = 10.0f;
        if (driveCurrent < 0.1f)
            driveCurrent = 0.1f;
    }
    else
        driveCurrent = driveTarget;
    driveSmoothed += (driveCurrent - driveSmoothed) * k10b;
    if (! std::isfinite (driveSmoothed))
        driveSmoothed = 0.1f;
    const double D = std::max ((double) driveSmoothed, 0.1); // floored: nd = 1 / sat(D) and sat(0) is 0
    const double nd = 1.0 / sat (D);
    const double nc = 1.0 / sat (0.1);

    // Resonance, once per block; the last hundredth below 4 stretches up to 4.14.
    double r = (double) resonanceCurrent;
    const float c3 = controls[1][0];
    if (c3 != 0.0f)
        r += 4.0 * (double) c3;
    if (r >= 3.99)
        r = (std::min (r, 4.0) - 3.99) * 15.0 + 3.99;
    if (r <= 0.0 || r != r)
    {
        r = 0.0;
        noiseAmount = 0.0;
        feedAmount = 0.0;
    }
    else
    {
        noiseAmount = (double) model.noiseScale * r * r * r * r;
        feedAmount = (double) 0.00125f * r;
    }

    // States in locals for the block.
    Biquad s1 = lp1, s2 = lp2, s3 = third, bp = bpState, notch = notchState;
    double x1 = xPrev1, x2 = xPrev2, m = noiseMap, level = levelCurrent;
    const double levelK = k10s;
    const double levelT = levelTarget;
    Coefficients c;

    for (int i = 0; i < blockSize; ++i)
    {
        m = noiseMapFactor * 4.0 * m * (1.0 - m);
        double x = (double) outputBlock[i];
        coefficients<Type> (i, x, r, m, c);
        level += (levelT - level) * levelK;
        if (driveBeforeFilter)
            x = driveStage (x, D, nd, nc, bp, notch);

        double sum = 0.0;
        for (const auto& w : kSubWeights)
        {
            const double s = w[0] * x + w[1] * x1 + w[2] * x2;
            const double u = s * c.g - c.k * sat (s2.y1);
            const double y1 = section (u, c.b0, c.b1, c.b2, c.a1, c.a2, s1.x1, s1.x2, s1.y1, s1.y2);
            const double y2 = section (y1, c.b0, c.b1, c.b2, c.a1, c.a2, s2.x1, s2.x2, s2.y1, s2.y2);
            double tap = model.tap == 1 ? y1 : y2;
            if (model.tap == 3)
                tap = section (model.thirdInput == 0 ? u : y1, c.c0, c.c1, c.c2, c.a1, c.a2, s3.x1, s3.x2, s3.y1, s3.y2);
            sum += sat (0.1 * tap) * nc;
        }

        float out = (float) (sum * level * 0.25);
        if (! driveBeforeFilter)
            out = (float) driveStage ((double) out, D, nd, nc, bp, notch);
        if (model.outputGain != 1.0f)
            out *= model.outputGain;
        outputBlock[i] = out;
        x2 = x1;
        x1 = x;
    }

    noiseMap = std::clamp (m, 1e-16, 0.9999999999999999);
    auto clamp20 = [] (double v) noexcept { return v == v ? std::clamp (v, -20.0, 20.0) : 0.0; };
    s1.y1 = clamp20 (s1.y1);
    s1.y2 = clamp20 (s1.y2);
    s2.y1 = clamp20 (s2.y1);
    s2.y2 = clamp20 (s2.y2);
    lp1 = s1;
    lp2 = s2;
    third = s3;
    xPrev1 = x1;
    xPrev2 = x2;
    levelCurrent = (float) level;
    bpState = bp;
    notchState = notch;

    // A state that has gone non-finite is started afresh rather than heard.
    const double probe = s1.x1 + s1.x2 + s2.x1 + s2.x2 + s3.x1 + s3.x2 + s3.y1 + s3.y2 + x1 + x2
                       + bp.x1 + bp.y1 + bp.y2 + notch.y1 + notch.y2 + (double) levelCurrent;
    if (! std::isfinite (probe))
    {
        clearKernelState();
        levelCurrent = levelTarget;
        std::fill (outputBlock, outputBlock + blockSize, 0.0f);
    }
}

void VcfModule::runKernel() noexcept
{
    switch (typeId)
    {
        case lowPass24: runModel<lowPass24>(); break;
        case lowPass12: runModel<lowPass12>(); break;
        case highPass: runModel<highPass>(); break;
        case bandPass: runModel<bandPass>(); break;
        case variableQBandPass: runModel<variableQBandPass>(); break;
        default: break;   // unknown types pass the DC-blocked mix through
    }
}

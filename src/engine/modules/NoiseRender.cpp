#include "engine/modules/NoiseModule.h"
#include "engine/modules/NoiseDetail.h"

#include <algorithm>
#include <cmath>

using namespace noisedetail;

// ----------------------------------------------------------------------------------------------
// Rendering

void NoiseModule::readInputs() noexcept
{
    if (rateInput.count <= 0)
        rateFactor = baseRateFactor;
    else
    {
        const double s = (double) portreading::sumFirstSamples (rateInput);
        const double f = s == 0.0 ? 1.0 : s + 1.0;
        rateFactor = std::clamp (f * baseRateFactor, 0.1, kGeneratorBase);
        if (! std::isfinite (rateFactor))
            rateFactor = baseRateFactor;
    }

    for (auto& v : voices)
        for (int i = 0; i < 5; ++i)
        {
            const InputPort& in = v.in[i];
            float sum = 0.0f;
            for (int c = 0; c < in.count; ++c)
            {
                const auto& slot = in.slots[c];
                const float y = slot.source->data[0];
                sum += slot.targetAmount * (slot.source->polarity == ports::polarityBipolar ? y : 2.0f * y - 1.0f);
            }
            v.value[i] = std::isfinite (sum) ? sum : 0.0f;
        }
}

void NoiseModule::renderWhite (Voice& v) noexcept
{
    const double r4 = rateFactor * 4.0;
    double* out = v.white.data();
    double x1 = v.shelf[0], x2 = v.shelf[1], y1 = v.shelf[2], y2 = v.shelf[3];
    double d = v.dc;
    for (int i = 0; i < blockSize; ++i)
    {
        x = r4 * x * (1.0 - x);
        const double w = 2.0 * x - 1.0;
        const double y = shelfB[0] * w + shelfB[1] * x1 + shelfB[2] * x2 - shelfA[0] * y1 - shelfA[1] * y2;
        x2 = x1;
        x1 = w;
        y2 = y1;
        y1 = y;
        d = flushState (d * dcC + y * dcOneMinusC);
        out[i] = y - d;
    }
    v.shelf[0] = x1;
    v.shelf[1] = x2;
    v.shelf[2] = flushState (y1);
    v.shelf[3] = flushState (y2);
    v.dc = d;
    x = clampGenerator (x);
}

void NoiseModule::renderPink (Voice& v) noexcept
{
    // Paul Kellet's refined pink filter, single-precision states.
    float* b = v.pink;
    const double* in = v.white.data();
    double* out = v.pinkBlock.data();
    for (int i = 0; i < blockSize; ++i)
    {
        const float white = (float) in[i];
        b[0] = 0.99886f * b[0] + white * 0.0555179f;
        b[1] = 0.99332f * b[1] + white * 0.0750759f;
        b[2] = 0.96900f * b[2] + white * 0.1538520f;
        b[3] = 0.86650f * b[3] + white * 0.3104856f;
        b[4] = 0.55000f * b[4] + white * 0.5329522f;
        b[5] = -0.7616f * b[5] - white * 0.0168980f;
        const float pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + white * 0.5362f;
        b[6] = white * 0.115926f;
        out[i] = (double) (pink * 0.25f);
    }
}

void NoiseModule::filterAndWrite (Voice& v) noexcept
{
    // Modulated cutoffs and resonances; the biquads follow only when something moved.
    auto follow = [] (float base, float m, bool isCutoff) {
        if (m == 0.0f)
            return base;
        if (isCutoff)
            return (float) std::clamp ((double) base * std::pow (kSemitone, (double) m), 20.0, 20000.0);
        return std::clamp (base + 10.0f * m, 0.1f, 11.0f);
    };
    const float lpc = follow (baseLowpassCutoff, v.value[inLowpassCutoff - inLevel], true);
    const float hpc = follow (baseHighpassCutoff, v.value[inHighpassCutoff - inLevel], true);
    const float lpq = follow (baseLowpassQ, v.value[inLowpassQ - inLevel], false);
    const float hpq = follow (baseHighpassQ, v.value[inHighpassQ - inLevel], false);
    if (lpc != v.lowpassCutoff || hpc != v.highpassCutoff || lpq != v.lowpassQ || hpq != v.highpassQ)
    {
        v.lowpassCutoff = lpc;
        v.highpassCutoff = hpc;
        v.lowpassQ = lpq;
        v.highpassQ = hpq;
        designFilters (v);
    }

    const double* src = v.silentBlock.data();
    switch (v.type)
    {
        case typeWhite: src = v.white.data(); break;
        case typePink: src = v.pinkBlock.data(); break;
        case typeGradient: src = v.gradient.data(); break;
        case typeFractal: src = v.fractal.data(); break;
        default: break;
    }
    const int typeIndex = isValidType (v.type) ? v.type - typeWhite : 3;
    const float factor = baseGain / kTypeDivisor[typeIndex];
    const float level = 1.0f + v.value[0];

    Biquad& lp = v.lowpass;
    Biquad& hp = v.highpass;
    double lx1 = lp.z1, lx2 = lp.z2, ly1 = lp.y1, ly2 = lp.y2;
    double hx1 = hp.z1, hx2 = hp.z2, hy1 = hp.y1, hy2 = hp.y2;
    float* out = v.outputBlock.data();
    for (int i = 0; i < blockSize; ++i)
    {
        const double in = src[i];
        const double l = lp.b0 * in + lp.b1 * lx1 + lp.b2 * lx2 - lp.a1 * ly1 - lp.a2 * ly2;
        lx2 = lx1; lx1 = in; ly2 = ly1; ly1 = l;
        const double h = hp.b0 * l + hp.b1 * hx1 + hp.b2 * hx2 - hp.a1 * hy1 - hp.a2 * hy2;
        hx2 = hx1; hx1 = l; hy2 = hy1; hy1 = h;
        out[i] = (float) h * factor * level;
    }
    lp.z1 = flushState (lx1); lp.z2 = flushState (lx2); lp.y1 = flushState (ly1); lp.y2 = flushState (ly2);
    hp.z1 = flushState (hx1); hp.z2 = flushState (hx2); hp.y1 = flushState (hy1); hp.y2 = flushState (hy2);
}

void NoiseModule::render() noexcept
{
    if (blockSize <= 0 || voices[0].outputBlock.empty())
        return;

    if (use.inUse == 0)
    {
        if (use.takeClearRequest())
            for (auto& v : voices)
                v.outputBlock.clear();
        return;
    }

    readInputs();

    for (auto& v : voices)
        if (v.on != 0)
            renderWhite (v);

    if (usesPink != 0)
        for (auto& v : voices)
            if (v.on != 0)
                renderPink (v);

    if (usesGradient != 0 || usesFractal != 0)
    {
        double* blocks[kVoices];
        int32_t on[kVoices];
        for (int i = 0; i < kVoices; ++i)
            on[i] = voices[i].on;
        if (usesGradient != 0)
        {
            for (int i = 0; i < kVoices; ++i)
                blocks[i] = voices[i].gradient.data();
            store.readPass (blocks, on, kVoices);
        }
        if (usesFractal != 0)
        {
            for (int i = 0; i < kVoices; ++i)
                blocks[i] = voices[i].fractal.data();
            store.readPass (blocks, on, kVoices);
        }
        store.prepareAhead (x, rateFactor);
    }

    for (auto& v : voices)
        if (v.on != 0)
            filterAndWrite (v);
}

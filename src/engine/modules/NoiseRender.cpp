#include "engine/modules/NoiseModule.h"
#include "engine/modules/NoiseDetail.h"
#include "engine/modules/VoiceLanes.h"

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

    // Only the voices that are on read their inputs this block (a voice switched on reads them
    // before its first block).
    for (auto& v : voices)
        for (int i = 0; i < 5 && v.on != 0; ++i)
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

namespace
{
    /** One step of the shared generator's walk through the voices' white blocks: the next
        white sample, and at the end of a voice's block the clamp and the next voice's block. */
    inline void drawStep (double& g, double r4, int n, int& i, double*& w, double* const*& next) noexcept
    {
        g = r4 * g * (1.0 - g);
        w[i] = 2.0 * g - 1.0;
        if (++i == n)
        {
            g = clampGenerator (g);
            i = 0;
            w = *++next;
        }
    }
}

void NoiseModule::WhiteDraw::run (int steps) noexcept
{
    double v = g;
    int i = sample;
    double* w = block;
    double* const* list = next;
    for (int k = 0; k < steps; ++k)
        drawStep (v, r4, n, i, w, list);
    g = v;
    sample = i;
    block = w;
    next = list;
}

template <typename V, int Steps>
void NoiseModule::shelveWhite (Voice* const* group, WhiteDraw& draw) noexcept
{
    // The shelf and the DC blocker, in place over the white blocks of one or two voices, while
    // the generator draws `Steps` samples per sample of the next voices' white (its chain and
    // these filters' chains then run side by side).
    using L = voicelanes::Lanes<V>;
    constexpr int count = L::count;
    double st[5][(size_t) count];
    double* io[(size_t) count];
    for (int k = 0; k < count; ++k)
    {
        for (int j = 0; j < 4; ++j)
            st[j][k] = group[k]->shelf[j];
        st[4][k] = group[k]->dc;
        io[k] = group[k]->white.data();
    }
    const V b0 = L::splat (shelfB[0]), b1 = L::splat (shelfB[1]), b2 = L::splat (shelfB[2]);
    const V a0 = L::splat (shelfA[0]), a1 = L::splat (shelfA[1]);
    const V c = L::splat (dcC), oneMinusC = L::splat (dcOneMinusC);
    V x1 = L::make (st[0]), x2 = L::make (st[1]), y1 = L::make (st[2]), y2 = L::make (st[3]), d = L::make (st[4]);

    double g = draw.g;
    const double r4 = draw.r4;
    int drawn = draw.sample;
    double* w = draw.block;
    double* const* next = draw.next;

    const int n = blockSize;
    for (int i = 0; i < n; ++i)
    {
        const V in = L::load (io, i);
        const V y = b0 * in + b1 * x1 + b2 * x2 - a0 * y1 - a1 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        d = L::flush (d * c + y * oneMinusC, kStateFlush);
        L::store (io, i, y - d);

        for (int r = 0; r < Steps; ++r)
            drawStep (g, r4, n, drawn, w, next);
    }
    draw.g = g;
    draw.sample = drawn;
    draw.block = w;
    draw.next = next;

    for (int k = 0; k < count; ++k)
    {
        Voice& v = *group[k];
        v.shelf[0] = L::lane (x1, k);
        v.shelf[1] = L::lane (x2, k);
        v.shelf[2] = flushState (L::lane (y1, k));
        v.shelf[3] = flushState (L::lane (y2, k));
        v.dc = L::lane (d, k);
    }
}

template <typename V>
void NoiseModule::shelveWhite (Voice* const* group, int drawSteps, WhiteDraw& draw) noexcept
{
    switch (drawSteps)
    {
        case 2: shelveWhite<V, 2> (group, draw); break;
        case 1: shelveWhite<V, 1> (group, draw); break;
        default: shelveWhite<V, 0> (group, draw); break;
    }
}

void NoiseModule::renderWhite (Voice* const* on, int count) noexcept
{
    if (count <= 0)
        return;

    // The voices go through the shelf two at a time, a last one alone. The shared generator
    // walks through the voices' white blocks one after the other (clamped after each): the
    // first group's before the loop, every later group's inside the previous group's shelf.
    constexpr int wide = voicelanes::Lanes<voicelanes::Double2>::count;
    int groupStart[kVoices], groupSize[kVoices], groups = 0;
    for (int k = 0; k < count; k += groupSize[groups++])
    {
        groupStart[groups] = k;
        groupSize[groups] = count - k >= wide ? wide : 1;
    }

    double* blocks[kVoices + 1];
    for (int k = 0; k < count; ++k)
        blocks[k] = on[k]->white.data();
    blocks[count] = nullptr; // where the walk stands after the last voice

    WhiteDraw draw;
    draw.n = blockSize;
    draw.r4 = rateFactor * 4.0;
    draw.g = x;
    draw.block = blocks[0];
    draw.next = blocks;
    draw.run (groupSize[0] * blockSize);

    for (int j = 0; j < groups; ++j)
    {
        const int drawSteps = j + 1 < groups ? groupSize[j + 1] : 0;
        if (groupSize[j] == wide)
            shelveWhite<voicelanes::Double2> (on + groupStart[j], drawSteps, draw);
        else
            shelveWhite<double> (on + groupStart[j], drawSteps, draw);
    }
    x = draw.g;
}

template <typename V>
void NoiseModule::renderPink (Voice* const* group) noexcept
{
    // Paul Kellet's refined pink filter, single-precision states, for one or more voices.
    using L = voicelanes::Lanes<V>;
    constexpr int count = L::count;
    float st[7][(size_t) count];
    const double* in[(size_t) count];
    double* out[(size_t) count];
    for (int k = 0; k < count; ++k)
    {
        for (int j = 0; j < 7; ++j)
            st[j][k] = group[k]->pink[j];
        in[k] = group[k]->white.data();
        out[k] = group[k]->pinkBlock.data();
    }
    V b0 = L::make (st[0]), b1 = L::make (st[1]), b2 = L::make (st[2]), b3 = L::make (st[3]);
    V b4 = L::make (st[4]), b5 = L::make (st[5]), b6 = L::make (st[6]);
    const int n = blockSize;
    for (int i = 0; i < n; ++i)
    {
        const V white = L::load (in, i);
        b0 = 0.99886f * b0 + white * 0.0555179f;
        b1 = 0.99332f * b1 + white * 0.0750759f;
        b2 = 0.96900f * b2 + white * 0.1538520f;
        b3 = 0.86650f * b3 + white * 0.3104856f;
        b4 = 0.55000f * b4 + white * 0.5329522f;
        b5 = -0.7616f * b5 - white * 0.0168980f;
        const V pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f;
        b6 = white * 0.115926f;
        const V scaled = pink * 0.25f;
        for (int k = 0; k < count; ++k)
            out[k][i] = (double) L::lane (scaled, k);
    }
    const V states[7] = { b0, b1, b2, b3, b4, b5, b6 };
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < 7; ++j)
            group[k]->pink[j] = L::lane (states[j], k);
}

NoiseModule::FilterLane NoiseModule::followInputs (Voice& v) noexcept
{
    // Modulated cutoffs and resonances; the biquads follow only when something moved. A held
    // cutoff modulation keeps its factor from the last block.
    auto cutoff = [&v] (float base, float m, int which) {
        if (m == 0.0f)
            return base;
        if (m != v.cutoffModulation[which])
        {
            v.cutoffModulation[which] = m;
            v.cutoffFactor[which] = std::pow (kSemitone, (double) m);
        }
        return (float) std::clamp ((double) base * v.cutoffFactor[which], 20.0, 20000.0);
    };
    auto resonance = [] (float base, float m) {
        return m == 0.0f ? base : std::clamp (base + 10.0f * m, 0.1f, 11.0f);
    };
    const float lpc = cutoff (baseLowpassCutoff, v.value[inLowpassCutoff - inLevel], 0);
    const float hpc = cutoff (baseHighpassCutoff, v.value[inHighpassCutoff - inLevel], 1);
    const float lpq = resonance (baseLowpassQ, v.value[inLowpassQ - inLevel]);
    const float hpq = resonance (baseHighpassQ, v.value[inHighpassQ - inLevel]);
    if (lpc != v.lowpassCutoff || hpc != v.highpassCutoff || lpq != v.lowpassQ || hpq != v.highpassQ)
    {
        v.lowpassCutoff = lpc;
        v.highpassCutoff = hpc;
        v.lowpassQ = lpq;
        v.highpassQ = hpq;
        designFilters (v);
    }

    FilterLane lane;
    lane.voice = &v;
    lane.src = v.silentBlock.data();
    switch (v.type)
    {
        case typeWhite: lane.src = v.white.data(); break;
        case typePink: lane.src = v.pinkBlock.data(); break;
        case typeGradient: lane.src = v.gradient.data(); break;
        case typeFractal: lane.src = v.fractal.data(); break;
        default: break;
    }
    const int typeIndex = isValidType (v.type) ? v.type - typeWhite : 3;
    lane.factor = baseGain / kTypeDivisor[typeIndex];
    lane.level = 1.0f + v.value[0];
    return lane;
}

template <typename V>
void NoiseModule::filterAndWrite (const FilterLane* lanes) noexcept
{
    // The low-pass into the high-pass of one or two voices, then the output scaling.
    using L = voicelanes::Lanes<V>;
    constexpr int count = L::count;
    double c[10][(size_t) count], st[8][(size_t) count];
    const double* src[(size_t) count];
    float* out[(size_t) count];
    float factor[(size_t) count], level[(size_t) count];
    for (int k = 0; k < count; ++k)
    {
        const Biquad& lp = lanes[k].voice->lowpass;
        const Biquad& hp = lanes[k].voice->highpass;
        const double coefficients[10] = { lp.b0, lp.b1, lp.b2, lp.a1, lp.a2, hp.b0, hp.b1, hp.b2, hp.a1, hp.a2 };
        const double states[8] = { lp.z1, lp.z2, lp.y1, lp.y2, hp.z1, hp.z2, hp.y1, hp.y2 };
        for (int j = 0; j < 10; ++j)
            c[j][k] = coefficients[j];
        for (int j = 0; j < 8; ++j)
            st[j][k] = states[j];
        src[k] = lanes[k].src;
        out[k] = lanes[k].voice->outputBlock.data();
        factor[k] = lanes[k].factor;
        level[k] = lanes[k].level;
    }
    const V lb0 = L::make (c[0]), lb1 = L::make (c[1]), lb2 = L::make (c[2]), la1 = L::make (c[3]), la2 = L::make (c[4]);
    const V hb0 = L::make (c[5]), hb1 = L::make (c[6]), hb2 = L::make (c[7]), ha1 = L::make (c[8]), ha2 = L::make (c[9]);
    V lx1 = L::make (st[0]), lx2 = L::make (st[1]), ly1 = L::make (st[2]), ly2 = L::make (st[3]);
    V hx1 = L::make (st[4]), hx2 = L::make (st[5]), hy1 = L::make (st[6]), hy2 = L::make (st[7]);
    const int n = blockSize;
    for (int i = 0; i < n; ++i)
    {
        const V in = L::load (src, i);
        const V l = lb0 * in + lb1 * lx1 + lb2 * lx2 - la1 * ly1 - la2 * ly2;
        lx2 = lx1; lx1 = in; ly2 = ly1; ly1 = l;
        const V h = hb0 * l + hb1 * hx1 + hb2 * hx2 - ha1 * hy1 - ha2 * hy2;
        hx2 = hx1; hx1 = l; hy2 = hy1; hy1 = h;
        for (int k = 0; k < count; ++k)
            out[k][i] = (float) L::lane (h, k) * factor[k] * level[k];
    }
    for (int k = 0; k < count; ++k)
    {
        Biquad& lp = lanes[k].voice->lowpass;
        Biquad& hp = lanes[k].voice->highpass;
        lp.z1 = flushState (L::lane (lx1, k)); lp.z2 = flushState (L::lane (lx2, k));
        lp.y1 = flushState (L::lane (ly1, k)); lp.y2 = flushState (L::lane (ly2, k));
        hp.z1 = flushState (L::lane (hx1, k)); hp.z2 = flushState (L::lane (hx2, k));
        hp.y1 = flushState (L::lane (hy1, k)); hp.y2 = flushState (L::lane (hy2, k));
    }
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

    Voice* on[kVoices];
    int count = 0;
    for (auto& v : voices)
        if (v.on != 0)
            on[count++] = &v;

    renderWhite (on, count);

    if (usesPink != 0)
    {
        constexpr int wide = voicelanes::Lanes<voicelanes::Float4>::count;
        int k = 0;
        for (; k + wide <= count; k += wide)
            renderPink<voicelanes::Float4> (on + k);
        for (; k < count; ++k)
            renderPink<float> (on + k);
    }

    if (usesGradient != 0 || usesFractal != 0)
    {
        double* blocks[kVoices];
        int32_t voiceOn[kVoices];
        for (int i = 0; i < kVoices; ++i)
            voiceOn[i] = voices[i].on;
        if (usesGradient != 0)
        {
            for (int i = 0; i < kVoices; ++i)
                blocks[i] = voices[i].gradient.data();
            store.readPass (blocks, voiceOn, kVoices, GradientNoiseStore::Kind::gradient, x, rateFactor);
        }
        if (usesFractal != 0)
        {
            for (int i = 0; i < kVoices; ++i)
                blocks[i] = voices[i].fractal.data();
            store.readPass (blocks, voiceOn, kVoices, GradientNoiseStore::Kind::fractal, x, rateFactor);
        }
    }

    FilterLane lanes[kVoices];
    for (int k = 0; k < count; ++k)
        lanes[k] = followInputs (*on[k]);
    constexpr int wide = voicelanes::Lanes<voicelanes::Double2>::count;
    int k = 0;
    for (; k + wide <= count; k += wide)
        filterAndWrite<voicelanes::Double2> (lanes + k);
    for (; k < count; ++k)
        filterAndWrite<double> (lanes + k);
}

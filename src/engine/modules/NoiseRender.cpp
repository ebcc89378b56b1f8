#include "engine/modules/NoiseModule.h"
#include "engine/modules/NoiseDetail.h"
#include "dsp/LaneInline.h"
#include "dsp/Lanes.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

using namespace noisedetail;

// ----------------------------------------------------------------------------------------------
// Rendering

void NoiseModule::readInputs (Voice* const* on, int count) noexcept
{
    if (rateRead == 0)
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
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 5; ++i)
        {
            Voice& v = *on[k];
            if ((v.inputsRead >> i & 1u) == 0)
            {
                v.value[i] = 0.0f; // what an empty list sums to
                continue;
            }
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
    constexpr int stride = NoiseModule::kVoices; // between one sample's lanes and the next's

    /** Where the shared generator's walk through the voices' white columns stands: each
        draw is the next white sample of the column (at w, which moves on to the column's next
        sample), and at the end of a voice's block the generator is clamped and the walk goes
        on at the next voice's column. */
    struct WhiteDraw
    {
        int n = 0;
        double r4 = 0.0, g = 0.0;
        int sample = 0;
        double* column = nullptr;        // where the next sample goes
        double* const* next = nullptr;   // its entry in the list of columns

        /** The next `steps` draws; the draws between two ends of a block in one run. */
        KOLVO_LANE_INLINE void run (int steps) noexcept
        {
            double v = g;
            int i = sample;
            double* w = column;
            double* const* list = next;
            while (steps > 0)
            {
                const int m = std::min (steps, n - i);
#pragma GCC unroll 4
                for (int k = 0; k < m; ++k)
                {
                    v = r4 * v * (1.0 - v);
                    w[k * stride] = 2.0 * v - 1.0;
                }
                w += m * stride;
                i += m;
                steps -= m;
                if (i == n)
                {
                    v = clampGenerator (v);
                    i = 0;
                    w = *++list;
                }
            }
            g = v;
            sample = i;
            column = w;
            next = list;
        }

        /** run (steps), written out for the usual N draws inside one voice's block. */
        template <int N>
        KOLVO_LANE_INLINE void runSteps (int steps) noexcept
        {
            if (steps != N || n - sample < N)
                return run (steps);
            double v = g;
            double* const w = column;
            for (int k = 0; k < N; ++k)
            {
                v = r4 * v * (1.0 - v);
                w[k * stride] = 2.0 * v - 1.0;
            }
            column = w + N * stride;
            sample += N;
            if (sample == n)
            {
                v = clampGenerator (v);
                sample = 0;
                column = *++next;
            }
            g = v;
        }
    };

    /*  N voices' filters side by side: D holds one double state of N voices, F one float state.
        Every lane goes through exactly the operations, in the same order, of the one-voice
        code (N = 1, plain numbers), so every width gives the same samples. */
    template <int N> struct NoiseLanes;

    template <> struct NoiseLanes<1>
    {
        using D = double;
        using F = float;
        static KOLVO_LANE_INLINE D load (const double* p) noexcept { return *p; }
        static KOLVO_LANE_INLINE void store (double* p, D x) noexcept { *p = x; }
        static KOLVO_LANE_INLINE F loadF (const float* p) noexcept { return *p; }
        static KOLVO_LANE_INLINE void storeF (float* p, F x) noexcept { *p = x; }
        static KOLVO_LANE_INLINE D splat (double x) noexcept { return x; }
        static KOLVO_LANE_INLINE F splatF (float x) noexcept { return x; }
        static KOLVO_LANE_INLINE F toFloats (D x) noexcept { return (float) x; }
        static KOLVO_LANE_INLINE D toDoubles (F x) noexcept { return (double) x; }
        /** 0 where the magnitude is below `level`. */
        static KOLVO_LANE_INLINE D flush (D x, D level) noexcept { return std::fabs (x) < level ? 0.0 : x; }
    };

#if KOLVO_LANES
    template <int N> struct NoiseLanes
    {
        using D = lanes::Doubles<N>;
        using F = lanes::Floats<N>;
        static KOLVO_LANE_INLINE D load (const double* p) noexcept { return D::load (p); }
        static KOLVO_LANE_INLINE void store (double* p, D x) noexcept { x.store (p); }
        static KOLVO_LANE_INLINE F loadF (const float* p) noexcept { return F::load (p); }
        static KOLVO_LANE_INLINE void storeF (float* p, F x) noexcept { x.store (p); }
        static KOLVO_LANE_INLINE D splat (double x) noexcept { return D::splat (x); }
        static KOLVO_LANE_INLINE F splatF (float x) noexcept { return F::splat (x); }
        static KOLVO_LANE_INLINE F toFloats (D x) noexcept { return x.toFloats(); }
        static KOLVO_LANE_INLINE D toDoubles (F x) noexcept { return x.toDoubles(); }
        static KOLVO_LANE_INLINE D flush (D x, D level) noexcept { return zeroBelow (x, level); }
    };
#endif

    /** Paul Kellet's refined pink filter on single-precision states: F is float, or a lane
        vector of floats (one voice per lane). */
    template <typename F>
    struct PinkFilter
    {
        F p0, p1, p2, p3, p4, p5, w0, w1, w2, w3, w4, w5, w6, w7, quarter;

        template <class L>
        static PinkFilter withLanes() noexcept
        {
            return { L::splatF (0.99886f), L::splatF (0.99332f), L::splatF (0.96900f), L::splatF (0.86650f),
                     L::splatF (0.55000f), L::splatF (-0.7616f), L::splatF (0.0555179f), L::splatF (0.0750759f),
                     L::splatF (0.1538520f), L::splatF (0.3104856f), L::splatF (0.5329522f), L::splatF (0.0168980f),
                     L::splatF (0.5362f), L::splatF (0.115926f), L::splatF (0.25f) };
        }

        /** One white sample through the states s0 to s6; the pink sample. */
        KOLVO_LANE_INLINE F step (F wn, F& s0, F& s1, F& s2, F& s3, F& s4, F& s5, F& s6) const noexcept
        {
            s0 = p0 * s0 + wn * w0;
            s1 = p1 * s1 + wn * w1;
            s2 = p2 * s2 + wn * w2;
            s3 = p3 * s3 + wn * w3;
            s4 = p4 * s4 + wn * w4;
            s5 = p5 * s5 - wn * w5;
            const F sum = s0 + s1 + s2 + s3 + s4 + s5 + s6 + wn * w6;
            s6 = wn * w7;
            return sum * quarter;
        }
    };

    /** Per-voice values laid into lanes: lane k of the group takes value k, a lane past the
        group's voices 0. */
    template <int N>
    struct Gathered
    {
        alignas (64) double d[(std::size_t) N];
        alignas (64) float f[(std::size_t) N];

        /** The lanes from `first` on set to 0 (each lane below it is written before it is read). */
        template <std::size_t M>
        static void clearFrom (Gathered (&all)[M], int first) noexcept
        {
            for (auto& g : all)
                for (int k = first; k < N; ++k)
                {
                    g.d[k] = 0.0;
                    g.f[k] = 0.0f;
                }
        }
    };
}

void NoiseModule::readGradientStores() noexcept
{
    if (usesGradient == 0 && usesFractal == 0)
        return;
    double* blocks[kVoices];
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

template <int N>
KOLVO_LANE_INLINE void NoiseModule::renderVoices (Voice* const* on, int count) noexcept
{
    static_assert (kVoices % N == 0, "the lanes' columns come in whole registers");
    using L = NoiseLanes<N>;
    using D = typename L::D;
    using F = typename L::F;
    const int n = blockSize;
    double* const white = whiteLanes.data();
    double* const pink = pinkLanes.data();
    float* const outs = outputLanes.data();
    const int groups = (count + N - 1) / N;
    auto voicesIn = [count] (int g) { return std::min (N, count - g * N); };

    // White noise: the shared generator walks through the voices' columns one after the
    // other (clamped after each), the first group's before the shelf, every later group's
    // inside the previous group's shelf (its chain and the shelf's then run side by side).
    double* columns[kVoices + 1];
    for (int k = 0; k < count; ++k)
        columns[k] = white + k;
    columns[count] = nullptr; // where the walk stands after the last voice
    WhiteDraw draw;
    draw.n = n;
    draw.r4 = rateFactor * 4.0;
    draw.g = x;
    draw.column = columns[0];
    draw.next = columns;
    draw.run (voicesIn (0) * n);

    // The shelf and the DC blocker, in place over the white columns.
    const D b0 = L::splat (shelfB[0]), b1 = L::splat (shelfB[1]), b2 = L::splat (shelfB[2]);
    const D a0 = L::splat (shelfA[0]), a1 = L::splat (shelfA[1]);
    const D c = L::splat (dcC), oneMinusC = L::splat (dcOneMinusC), flushLevel = L::splat (kStateFlush);
    for (int g = 0; g < groups; ++g)
    {
        Voice* const* group = on + g * N;
        const int size = voicesIn (g);
        Gathered<N> st[5];
        Gathered<N>::clearFrom (st, size);
        for (int k = 0; k < size; ++k)
        {
            for (int j = 0; j < 4; ++j)
                st[j].d[k] = group[k]->shelf[j];
            st[4].d[k] = group[k]->dc;
        }
        D x1 = L::load (st[0].d), x2 = L::load (st[1].d), y1 = L::load (st[2].d), y2 = L::load (st[3].d), d = L::load (st[4].d);
        const int drawSteps = g + 1 < groups ? voicesIn (g + 1) : 0;
        double* w = white + g * N;
        // The sample from its input and the shelf's last inputs and outputs.
        auto shelf = [&] (D in, D inBefore, D inTwoBefore, D outBefore, D outTwoBefore) {
            return b0 * in + b1 * inBefore + b2 * inTwoBefore - a0 * outBefore - a1 * outTwoBefore;
        };
        // Two samples an iteration, so the histories trade places rather than move.
        int i = 0;
        for (; i + 1 < n; i += 2, w += 2 * stride)
        {
            const D in = L::load (w);
            const D y = shelf (in, x1, x2, y1, y2);
            d = L::flush (d * c + y * oneMinusC, flushLevel);
            L::store (w, y - d);
            draw.runSteps<N> (drawSteps);
            const D inNext = L::load (w + stride);
            const D yNext = shelf (inNext, in, x1, y, y1);
            d = L::flush (d * c + yNext * oneMinusC, flushLevel);
            L::store (w + stride, yNext - d);
            draw.runSteps<N> (drawSteps);
            x2 = in;
            x1 = inNext;
            y2 = y;
            y1 = yNext;
        }
        if (i < n)
        {
            const D in = L::load (w);
            const D y = shelf (in, x1, x2, y1, y2);
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = y;
            d = L::flush (d * c + y * oneMinusC, flushLevel);
            L::store (w, y - d);
            draw.runSteps<N> (drawSteps);
        }
        L::store (st[0].d, x1);
        L::store (st[1].d, x2);
        L::store (st[2].d, y1);
        L::store (st[3].d, y2);
        L::store (st[4].d, d);
        for (int k = 0; k < size; ++k)
        {
            Voice& v = *group[k];
            v.shelf[0] = st[0].d[k];
            v.shelf[1] = st[1].d[k];
            v.shelf[2] = flushState (st[2].d[k]);
            v.shelf[3] = flushState (st[3].d[k]);
            v.dc = st[4].d[k];
        }
    }
    x = draw.g;

    // Paul Kellet's refined pink filter, single-precision states.
    if (usesPink != 0)
    {
        const auto filter = PinkFilter<F>::template withLanes<L>();
        for (int g = 0; g < groups; ++g)
        {
            Voice* const* group = on + g * N;
            const int size = voicesIn (g);
            Gathered<N> st[7];
            Gathered<N>::clearFrom (st, size);
            for (int k = 0; k < size; ++k)
                for (int j = 0; j < 7; ++j)
                    st[j].f[k] = group[k]->pink[j];
            F s0 = L::loadF (st[0].f), s1 = L::loadF (st[1].f), s2 = L::loadF (st[2].f), s3 = L::loadF (st[3].f);
            F s4 = L::loadF (st[4].f), s5 = L::loadF (st[5].f), s6 = L::loadF (st[6].f);
            const double* in = white + g * N;
            double* out = pink + g * N;
#pragma GCC unroll 2
            for (int i = 0; i < n; ++i, in += stride, out += stride)
            {
                const F wn = L::toFloats (L::load (in));
                L::store (out, L::toDoubles (filter.step (wn, s0, s1, s2, s3, s4, s5, s6)));
            }
            const F states[7] = { s0, s1, s2, s3, s4, s5, s6 };
            for (int j = 0; j < 7; ++j)
                L::storeF (st[j].f, states[j]);
            for (int k = 0; k < size; ++k)
                for (int j = 0; j < 7; ++j)
                    group[k]->pink[j] = st[j].f[k];
        }
    }

    readGradientStores();

    // The low-pass into the high-pass, then the output scaling.
    FilterLane lanes[kVoices];
    for (int k = 0; k < count; ++k)
        lanes[k] = followInputs (*on[k], k);
    for (int g = 0; g < groups; ++g)
    {
        const FilterLane* group = lanes + g * N;
        const int size = voicesIn (g);
        Gathered<N> co[10], st[8], scale[2];
        Gathered<N>::clearFrom (co, size);
        Gathered<N>::clearFrom (st, size);
        Gathered<N>::clearFrom (scale, size);
        // The lanes read side by side from the white or the pink columns, or each its own
        // source (a lane past the group's voices reads the column next to the last voice's).
        const double* src[(std::size_t) N];
        int srcStride[(std::size_t) N];
        bool side = true;
        for (int k = 0; k < N; ++k)
        {
            const FilterLane& from = group[std::min (k, size - 1)];
            srcStride[k] = from.stride;
            src[k] = k < size || from.stride != stride ? from.src : from.src + (k - size + 1);
            side = side && srcStride[k] == stride && src[k] == group[0].src + k;
        }
        for (int k = 0; k < size; ++k)
        {
            const Biquad& lp = group[k].voice->lowpass;
            const Biquad& hp = group[k].voice->highpass;
            const double coefficients[10] = { lp.b0, lp.b1, lp.b2, lp.a1, lp.a2, hp.b0, hp.b1, hp.b2, hp.a1, hp.a2 };
            const double states[8] = { lp.z1, lp.z2, lp.y1, lp.y2, hp.z1, hp.z2, hp.y1, hp.y2 };
            for (int j = 0; j < 10; ++j)
                co[j].d[k] = coefficients[j];
            for (int j = 0; j < 8; ++j)
                st[j].d[k] = states[j];
            scale[0].f[k] = group[k].factor;
            scale[1].f[k] = group[k].level;
        }
        const D lb0 = L::load (co[0].d), lb1 = L::load (co[1].d), lb2 = L::load (co[2].d), la1 = L::load (co[3].d), la2 = L::load (co[4].d);
        const D hb0 = L::load (co[5].d), hb1 = L::load (co[6].d), hb2 = L::load (co[7].d), ha1 = L::load (co[8].d), ha2 = L::load (co[9].d);
        D lx1 = L::load (st[0].d), lx2 = L::load (st[1].d), ly1 = L::load (st[2].d), ly2 = L::load (st[3].d);
        D hx1 = L::load (st[4].d), hx2 = L::load (st[5].d), hy1 = L::load (st[6].d), hy2 = L::load (st[7].d);
        const F factor = L::loadF (scale[0].f), level = L::loadF (scale[1].f);
        // One voice at a time writes its own block; lanes go through the output columns.
        float* out = N == 1 ? group[0].voice->outputBlock.data() : outs + g * N;
        const int outStep = N == 1 ? 1 : stride;
        // The two ways of reading in loops of their own, so the side-by-side one carries no
        // other lanes' positions.
        auto step = [&] (D in, float* o) {
            const D l = lb0 * in + lb1 * lx1 + lb2 * lx2 - la1 * ly1 - la2 * ly2;
            lx2 = lx1; lx1 = in; ly2 = ly1; ly1 = l;
            const D h = hb0 * l + hb1 * hx1 + hb2 * hx2 - ha1 * hy1 - ha2 * hy2;
            hx2 = hx1; hx1 = l; hy2 = hy1; hy1 = h;
            L::storeF (o, L::toFloats (h) * factor * level);
        };
        // Two samples an iteration, so the histories trade places rather than move.
        auto run = [&] (auto read) {
            int i = 0;
            for (; i + 1 < n; i += 2)
            {
                step (read (i), out + i * outStep);
                step (read (i + 1), out + (i + 1) * outStep);
            }
            if (i < n)
                step (read (i), out + i * outStep);
        };
        if (side)
        {
            const double* const from = src[0];
            run ([from] (int i) { return L::load (from + i * stride); });
        }
        else
            run ([&src, &srcStride] (int i) {
                Gathered<N> lane;
                for (int k = 0; k < N; ++k)
                    lane.d[k] = src[k][i * srcStride[k]];
                return L::load (lane.d);
            });
        const D states[8] = { lx1, lx2, ly1, ly2, hx1, hx2, hy1, hy2 };
        for (int j = 0; j < 8; ++j)
            L::store (st[j].d, states[j]);
        for (int k = 0; k < size; ++k)
        {
            Biquad& lp = group[k].voice->lowpass;
            Biquad& hp = group[k].voice->highpass;
            lp.z1 = flushState (st[0].d[k]); lp.z2 = flushState (st[1].d[k]);
            lp.y1 = flushState (st[2].d[k]); lp.y2 = flushState (st[3].d[k]);
            hp.z1 = flushState (st[4].d[k]); hp.z2 = flushState (st[5].d[k]);
            hp.y1 = flushState (st[6].d[k]); hp.y2 = flushState (st[7].d[k]);
        }
    }

    // Each voice's output from its lane: with four or eight lanes a group's N samples at a
    // time turned from rows (a sample's voices) into columns (a voice's samples).
    int copied = 0;
#if KOLVO_LANES
    if constexpr (N == 4 || N == 8)
    {
        copied = n / N * N;
        for (int g = 0; g < groups; ++g)
        {
            const int size = voicesIn (g);
            for (int i = 0; i < copied; i += N)
            {
                F rows[(std::size_t) N];
                for (int j = 0; j < N; ++j)
                    rows[j] = L::loadF (outs + (i + j) * stride + g * N);
                F::transpose (rows);
                for (int k = 0; k < size; ++k)
                    L::storeF (on[g * N + k]->outputBlock.data() + i, rows[k]);
            }
        }
    }
#endif
    for (int k = 0; k < (N > 1 ? count : 0); ++k)
    {
        float* const block = on[k]->outputBlock.data();
        const float* const lane = outs + k;
        for (int i = copied; i < n; ++i)
            block[i] = lane[i * stride];
    }
}

namespace
{
    /** One voice's low-pass into high-pass and the output scaling, the same operations in the
        same order as a lane of the side-by-side render. */
    struct OutputFilters
    {
        double lb0, lb1, lb2, la1, la2, hb0, hb1, hb2, ha1, ha2;
        double lx1, lx2, ly1, ly2, hx1, hx2, hy1, hy2;
        float factor, level;

        /** The high-pass's output for the next input. */
        KOLVO_LANE_INLINE double filter (double in) noexcept
        {
            const double l = lb0 * in + lb1 * lx1 + lb2 * lx2 - la1 * ly1 - la2 * ly2;
            lx2 = lx1; lx1 = in; ly2 = ly1; ly1 = l;
            const double h = hb0 * l + hb1 * hx1 + hb2 * hx2 - ha1 * hy1 - ha2 * hy2;
            hx2 = hx1; hx1 = l; hy2 = hy1; hy1 = h;
            return h;
        }

        KOLVO_LANE_INLINE float step (double in) noexcept { return (float) filter (in) * factor * level; }

#if KOLVO_LANES
        /** The block from src[i] into out, the scaling four samples at a time after the
            filters (their outputs go through h, which may be src). */
        KOLVO_LANE_INLINE void runScaledAfter (const double* src, double* h, float* out, int n) noexcept
        {
            int i = 0;
            for (; i + 1 < n; i += 2)
            {
                const double first = filter (src[i]);
                const double second = filter (src[i + 1]);
                h[i] = first;
                h[i + 1] = second;
            }
            if (i < n)
                h[i] = filter (src[i]);
            using L = NoiseLanes<4>;
            const auto f = L::splatF (factor), g = L::splatF (level);
            for (i = 0; i + 4 <= n; i += 4)
                L::storeF (out + i, L::toFloats (L::load (h + i)) * f * g);
            for (; i < n; ++i)
                out[i] = (float) h[i] * factor * level;
        }
#endif

        /** The block from src[i * step] into out. */
        KOLVO_LANE_INLINE void run (const double* src, int step, float* out, int n) noexcept
        {
            if (step == 1)
            {
                // Two samples an iteration: the histories trade places rather than move.
                int i = 0;
                for (; i + 1 < n; i += 2)
                {
                    out[i] = this->step (src[i]);
                    out[i + 1] = this->step (src[i + 1]);
                }
                if (i < n)
                    out[i] = this->step (src[i]);
            }
            else
                for (int i = 0; i < n; ++i)
                    out[i] = this->step (src[i * step]);
        }
    };

    /** The white noise's fixed stages: the generator's rate, the shelf and the DC blocker. */
    struct WhiteShaping
    {
        double r4, b0, b1, b2, a0, a1, c, oneMinusC;
    };

    /** One voice's block of white draws from the generator at g, through its shelf and DC
        blocker into w[i * step] (unless KeepWhite is false) and, with Pink, through its pink
        filter into p[i * step]; the states kept, the generator's clamped state returned. The
        same operations in the same order as the side-by-side render's lane. Each white sample
        also goes to each (i, w). */
    template <bool Pink, bool KeepWhite = true, typename Each>
    KOLVO_LANE_INLINE double shapeWhite (double g, const WhiteShaping& k, double* shelf, double& dc, float* pinkState,
                                         double* w, double* p, int step, int n, Each&& each) noexcept
    {
        const double r4 = k.r4, b0 = k.b0, b1 = k.b1, b2 = k.b2, a0 = k.a0, a1 = k.a1, c = k.c, oneMinusC = k.oneMinusC;
        double x1 = shelf[0], x2 = shelf[1], y1 = shelf[2], y2 = shelf[3], d = dc;
        float s0 = pinkState[0], s1 = pinkState[1], s2 = pinkState[2], s3 = pinkState[3];
        float s4 = pinkState[4], s5 = pinkState[5], s6 = pinkState[6];
        const auto pinkFilter = PinkFilter<float>::withLanes<NoiseLanes<1>>();
        // The next draw, as the shelf's input.
        auto draw = [&g, r4] {
            g = r4 * g * (1.0 - g);
            return 2.0 * g - 1.0;
        };
        // Sample i from its input and the shelf's last inputs and outputs; the shelf's output.
        auto sample = [&] (int i, double in, double inBefore, double inTwoBefore, double outBefore, double outTwoBefore) {
            const double y = b0 * in + b1 * inBefore + b2 * inTwoBefore - a0 * outBefore - a1 * outTwoBefore;
            d = flushState (d * c + y * oneMinusC);
            const double wv = y - d;
            if (KeepWhite)
                w[i * step] = wv;
            each (i, wv);
            if (Pink)
                p[i * step] = (double) pinkFilter.step ((float) wv, s0, s1, s2, s3, s4, s5, s6);
            return y;
        };
        // Two samples an iteration, so the histories trade places rather than move.
        int i = 0;
        for (; i + 1 < n; i += 2)
        {
            const double in = draw();
            const double y = sample (i, in, x1, x2, y1, y2);
            const double inNext = draw();
            const double yNext = sample (i + 1, inNext, in, x1, y, y1);
            x2 = in;
            x1 = inNext;
            y2 = y;
            y1 = yNext;
        }
        if (i < n)
        {
            const double in = draw();
            const double y = sample (i, in, x1, x2, y1, y2);
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = y;
        }
        shelf[0] = x1;
        shelf[1] = x2;
        shelf[2] = flushState (y1);
        shelf[3] = flushState (y2);
        dc = d;
        if (Pink)
        {
            const float states[7] = { s0, s1, s2, s3, s4, s5, s6 };
            for (int j = 0; j < 7; ++j)
                pinkState[j] = states[j];
        }
        return clampGenerator (g);
    }

    /** One voice's block of pink noise from its white w[i] into p[i], the states kept. */
    KOLVO_LANE_INLINE void pinkBlock (float* pinkState, const double* w, double* p, int n) noexcept
    {
        float s0 = pinkState[0], s1 = pinkState[1], s2 = pinkState[2], s3 = pinkState[3];
        float s4 = pinkState[4], s5 = pinkState[5], s6 = pinkState[6];
        const auto pinkFilter = PinkFilter<float>::withLanes<NoiseLanes<1>>();
        for (int i = 0; i < n; ++i)
            p[i] = (double) pinkFilter.step ((float) w[i], s0, s1, s2, s3, s4, s5, s6);
        const float states[7] = { s0, s1, s2, s3, s4, s5, s6 };
        for (int j = 0; j < 7; ++j)
            pinkState[j] = states[j];
    }

#if KOLVO_LANES
    /** The pink filter with its six one-pole sections side by side in one register: each
        sample's sections step together (the fifth's subtraction as the addition of the
        negated product, the same number), their rows are laid into columns eight samples at
        a time, and eight samples' sums are taken together in the order of the one-by-one
        sum. Up to `chunk` samples between step and finish. Builds with AVX only. */
    struct PinkSections
    {
        using F8 = lanes::Floats<8>;
        static constexpr int chunk = 64;

        F8 poles, weights, state;
        float last; // the last section's state: the previous sample's white times its weight
        // Room for a whole group of eight past the chunk, so the padding is cleared in whole
        // registers.
        alignas (32) float white[chunk + 8];
        alignas (32) float rows[chunk + 8][8];

        KOLVO_LANE_INLINE explicit PinkSections (const float* pinkState) noexcept
        {
            const auto k = PinkFilter<float>::withLanes<NoiseLanes<1>>();
            using F4 = lanes::Floats<4>;
            poles = F8::join (F4::of (k.p0, k.p1, k.p2, k.p3), F4::of (k.p4, k.p5, 0.0f, 0.0f));
            weights = F8::join (F4::of (k.w0, k.w1, k.w2, k.w3), F4::of (k.w4, -k.w5, 0.0f, 0.0f));
            state = F8::join (F4::of (pinkState[0], pinkState[1], pinkState[2], pinkState[3]),
                              F4::of (pinkState[4], pinkState[5], 0.0f, 0.0f));
            last = pinkState[6];
        }

        /** Sample i of the chunk: its white through the sections. */
        KOLVO_LANE_INLINE void step (int i, double wv) noexcept { step (i, wv, poles, weights, state); }

        /** step with the poles, the weights and the state in the caller's registers (the
            stores into the rows would otherwise send the compiler back to the members). */
        KOLVO_LANE_INLINE void step (int i, double wv, F8 p, F8 w, F8& s) noexcept
        {
            const float wf = (float) wv;
            white[i] = wf;
            s = p * s + w * F8::splat (wf);
            s.store (rows[i]);
        }

        /** The chunk's m pink samples into p[0..m). */
        KOLVO_LANE_INLINE void finish (double* p, int m) noexcept
        {
            const auto k = PinkFilter<float>::withLanes<NoiseLanes<1>>();
            const F8 w6 = F8::splat (k.w6), w7 = F8::splat (k.w7), quarter = F8::splat (k.quarter);
            const int padded = (m + 7) / 8 * 8;
            // The samples past m up to the next group of eight read zeros (eight of each, in
            // the room past the chunk, rather than a count of them).
            const F8 zero = F8::splat (0.0f);
            zero.store (white + m);
            float* const tail = rows[m];
            for (int j = 0; j < 7; ++j)
                zero.store (tail + 8 * j);
            alignas (32) float held[chunk + 8];
            held[0] = last;
            for (int i = 0; i < padded; i += 8)
                (F8::load (white + i) * w7).store (held + 1 + i);
            last = held[m];
            for (int i = 0; i < padded; i += 8)
            {
                F8 r[8];
                for (int j = 0; j < 8; ++j)
                    r[j] = F8::load (rows[i + j]);
                F8::transpose (r);
                const F8 sum = (r[0] + r[1] + r[2] + r[3] + r[4] + r[5] + F8::load (held + i) + F8::load (white + i) * w6) * quarter;
                if (i + 8 <= m)
                {
                    sum.low().toDoubles().store (p + i);
                    sum.high().toDoubles().store (p + i + 4);
                }
                else
                {
                    alignas (32) double out[8];
                    sum.low().toDoubles().store (out);
                    sum.high().toDoubles().store (out + 4);
                    for (int j = 0; i + j < m; ++j)
                        p[i + j] = out[j];
                }
            }
        }

        KOLVO_LANE_INLINE void keep (float* pinkState) const noexcept
        {
            alignas (32) float sections[8];
            state.store (sections);
            for (int j = 0; j < 6; ++j)
                pinkState[j] = sections[j];
            pinkState[6] = last;
        }
    };

    /** pinkBlock through the side-by-side sections. */
    KOLVO_LANE_INLINE void pinkBlockSections (float* pinkState, const double* w, double* p, int n) noexcept
    {
        PinkSections sections (pinkState);
        for (int start = 0; start < n; start += PinkSections::chunk)
        {
            const int m = std::min (PinkSections::chunk, n - start);
            for (int i = 0; i < m; ++i)
                sections.step (i, w[start + i]);
            sections.finish (p + start, m);
        }
        sections.keep (pinkState);
    }
#endif
}

template <bool Pink, bool Sections>
KOLVO_LANE_INLINE void NoiseModule::oneByOne (Voice* const* on, int count) noexcept
{
    // A voice at a time: the generator's draws, the shelf and the DC blocker in one pass over
    // its block (with Sections the pink filter's sections step in it too), the pink filter's
    // sums in a second (its long chain of additions per sample would crowd the first pass's
    // chains out of the processor's window), then (unless a voice reads the gradient store,
    // which wants the generator's state after every voice's draws) its output filters in a
    // third. The passes keep their states in registers; every stage takes the operations of
    // the side-by-side render in their order, and the generator walks the voices in turn.
    const int n = blockSize;
    double* const white = whiteLanes.data();
    double* const pink = pinkLanes.data();
    const bool filtersAfter = usesGradient != 0 || usesFractal != 0;

    // A voice's output filters, and their states kept after its block.
    auto filtersOf = [] (const FilterLane& lane) {
        const Biquad& lp = lane.voice->lowpass;
        const Biquad& hp = lane.voice->highpass;
        return OutputFilters { lp.b0, lp.b1, lp.b2, lp.a1, lp.a2, hp.b0, hp.b1, hp.b2, hp.a1, hp.a2,
                               lp.z1, lp.z2, lp.y1, lp.y2, hp.z1, hp.z2, hp.y1, hp.y2, lane.factor, lane.level };
    };
    auto keepFilters = [] (const FilterLane& lane, const OutputFilters& f) {
        Biquad& lp = lane.voice->lowpass;
        Biquad& hp = lane.voice->highpass;
        lp.z1 = flushState (f.lx1); lp.z2 = flushState (f.lx2);
        lp.y1 = flushState (f.ly1); lp.y2 = flushState (f.ly2);
        hp.z1 = flushState (f.hx1); hp.z2 = flushState (f.hx2);
        hp.y1 = flushState (f.hy1); hp.y2 = flushState (f.hy2);
    };
    // A voice's output filters through its block from src[i * step].
    auto filterVoice = [n, &filtersOf, &keepFilters] (const FilterLane& lane, const double* src, int step) {
        OutputFilters f = filtersOf (lane);
        f.run (src, step, lane.voice->outputBlock.data(), n);
        keepFilters (lane, f);
    };

    const auto noHook = [] (int, double) {};
    const WhiteShaping shaping { rateFactor * 4.0, shelfB[0], shelfB[1], shelfB[2], shelfA[0], shelfA[1], dcC, dcOneMinusC };
    double g = x;
    for (int k = 0; k < count; ++k)
    {
        Voice& v = *on[k];
        if (filtersAfter)
        {
            // The columns the output filters read once the gradient store has been read.
            g = shapeWhite<Pink> (g, shaping, v.shelf, v.dc, v.pink, white + k, pink + k, stride, n, noHook);
            continue;
        }
        // Nothing else reads the columns: the voice's block lies in them one sample after the
        // other. (Its filter settings follow its inputs before its draws or after: they are
        // its own.)
        const FilterLane lane = followInputs (v, k);
        double* const w = white + k * n;
        double* const p = pink + k * n;
#if KOLVO_LANES
        if constexpr (Sections && Pink)
        {
            if (n <= PinkSections::chunk)
            {
                // The pink sections step inside the white pass, their sums after it. The white
                // block is kept only for filters that hear it.
                PinkSections sections (v.pink);
                const PinkSections::F8 poles = sections.poles, weights = sections.weights;
                PinkSections::F8 state = sections.state;
                const auto hook = [&sections, poles, weights, &state] (int i, double wv) {
                    sections.step (i, wv, poles, weights, state);
                };
                if (lane.src == white + k)
                    g = shapeWhite<false> (g, shaping, v.shelf, v.dc, v.pink, w, p, 1, n, hook);
                else
                    g = shapeWhite<false, false> (g, shaping, v.shelf, v.dc, v.pink, w, p, 1, n, hook);
                sections.state = state;
                sections.finish (p, n);
                sections.keep (v.pink);
            }
            else
            {
                g = shapeWhite<false> (g, shaping, v.shelf, v.dc, v.pink, w, p, 1, n, noHook);
                pinkBlockSections (v.pink, w, p, n);
            }
        }
        else
#endif
        {
            g = shapeWhite<false> (g, shaping, v.shelf, v.dc, v.pink, w, p, 1, n, noHook);
            if (Pink)
                pinkBlock (v.pink, w, p, n);
        }
        const bool own = lane.src == white + k || (Pink && lane.src == pink + k);
        const double* const heard = lane.src == white + k ? w : Pink && lane.src == pink + k ? p : lane.src;
        const int heardStep = own ? 1 : lane.stride;
#if KOLVO_LANES
        if constexpr (Sections)
        {
            // The voice's pink block is free for the filters' outputs once they have read it.
            if (heardStep == 1)
            {
                OutputFilters f = filtersOf (lane);
                f.runScaledAfter (heard, p, v.outputBlock.data(), n);
                keepFilters (lane, f);
                continue;
            }
        }
#endif
        filterVoice (lane, heard, heardStep);
    }
    x = g;
    if (! filtersAfter)
        return;

    // The gradient and fractal reads, then the output filters voice by voice.
    readGradientStores();
    for (int k = 0; k < count; ++k)
    {
        const FilterLane lane = followInputs (*on[k], k);
        filterVoice (lane, lane.src, lane.stride);
    }
}

void NoiseModule::renderOneByOne (Voice* const* on, int count) noexcept
{
    if (usesPink != 0)
        oneByOne<true, false> (on, count);
    else
        oneByOne<false, false> (on, count);
}

#if KOLVO_LANES
KOLVO_LANES_TWO void NoiseModule::renderVoicesTwo (Voice* const* on, int count) noexcept { renderVoices<2> (on, count); }
KOLVO_LANES_FOUR void NoiseModule::renderVoicesFour (Voice* const* on, int count) noexcept { renderVoices<4> (on, count); }
KOLVO_LANES_EIGHT void NoiseModule::renderVoicesEight (Voice* const* on, int count) noexcept { renderVoices<8> (on, count); }
// The one-by-one render built for the wider units: scalar steps, but their registers hold the
// stages' states where the base set would spill them.
KOLVO_LANES_FOUR void NoiseModule::renderOneByOneFour (Voice* const* on, int count) noexcept
{
    if (usesPink != 0)
        oneByOne<true, true> (on, count);
    else
        oneByOne<false, true> (on, count);
}
KOLVO_LANES_EIGHT void NoiseModule::renderOneByOneEight (Voice* const* on, int count) noexcept
{
    if (usesPink != 0)
        oneByOne<true, true> (on, count);
    else
        oneByOne<false, true> (on, count);
}
#endif

NoiseModule::FilterLane NoiseModule::followInputs (Voice& v, int column) noexcept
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
        case typeWhite: lane.src = whiteLanes.data() + column; lane.stride = stride; break;
        case typePink: lane.src = pinkLanes.data() + column; lane.stride = stride; break;
        case typeGradient: lane.src = v.gradient.data(); break;
        case typeFractal: lane.src = v.fractal.data(); break;
        default: break;
    }
    const int typeIndex = isValidType (v.type) ? v.type - typeWhite : 3;
    lane.factor = baseGain / kTypeDivisor[typeIndex];
    lane.level = 1.0f + v.value[0];
    return lane;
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

    Voice* on[kVoices];
    int count = 0;
    for (uint32_t bits = voicesOn; bits != 0; bits &= bits - 1)
        on[count++] = &voices[__builtin_ctz (bits)];

    readInputs (on, count);

    // As wide as allowed, but no wider than the voices that are on fill.
    using vectorwidth::Width;
#if KOLVO_LANES
    if (count > 4 && vectorwidth::allows (Width::eight))
        return renderVoicesEight (on, count);
    if (count > 2 && vectorwidth::allows (Width::four))
        return renderVoicesFour (on, count);
    if (count > 1 && vectorwidth::allows (Width::two))
        return renderVoicesTwo (on, count);
    if (vectorwidth::allows (Width::eight))
        return renderOneByOneEight (on, count);
    if (vectorwidth::allows (Width::four))
        return renderOneByOneFour (on, count);
#endif
    renderOneByOne (on, count);
}

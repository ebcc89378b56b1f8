#include "engine/modules/GradientNoiseStore.h"
#include "dsp/Lanes.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>

namespace
{
    inline double clampGenerator (double x) noexcept { return std::clamp (x, 1e-16, 0.9999999999999999); }

    /** The gradient noise at p (the body of gradientValue, inlined into the evaluation). */
    inline double gradientAt (const double* tab, int tableSize, double p) noexcept
    {
        const long c0 = (long) p;
        const double f = p - (double) c0;
        const long c1 = c0 + 1;
        const double f3 = f * f * f;
        const double fade = 6.0 * f3 * f * f - 15.0 * f3 * f + 10.0 * f3;
        auto grad = [tab, tableSize] (long c) {
            // Cells stay far below the table size; the modulo is only a guard.
            if (c >= tableSize || c < 0)
            {
                c %= tableSize;
                if (c < 0)
                    c += tableSize;
            }
            return tab[c] > 0.5 ? 1.0 : -1.0;
        };
        return grad (c1) * fade * (f - 1.0) + (1.0 - fade) * grad (c0) * f;
    }
}

namespace
{
    /** New-segment sample i of gradient noise (cells `width` samples wide) or of fractal noise
        (five octaves from cells `width` wide), before normalisation. */
    template <bool Fractal>
    inline double evaluate (const double* tab, int size, double width, int i) noexcept
    {
        if (! Fractal)
            return gradientAt (tab, size, (double) i / width);

        const double base = (double) i / width;
        double sum = 0.0, amplitude = 1.0, scale = 1.0;
        for (int octave = 0; octave < 5; ++octave)
        {
            sum += amplitude * gradientAt (tab, size, base * scale);
            amplitude *= 0.5;
            scale *= 2.0;
        }
        return sum / 1.9375;
    }

    /** gradientAt with the table's gradients given as signs (+1 or -1, `sign[c]` for cell c),
        for cells known to lie inside the table: the same operations in the same order. */
    inline double gradientFromSigns (const double* sign, double p) noexcept
    {
        const int c0 = (int) p;
        const double f = p - (double) c0;
        const double f3 = f * f * f;
        const double fade = 6.0 * f3 * f * f - 15.0 * f3 * f + 10.0 * f3;
        return sign[c0 + 1] * fade * (f - 1.0) + (1.0 - fade) * sign[c0] * f;
    }

    /** The largest magnitude in v[0, count); the values are never NaN, so the order of the
        comparisons does not matter. */
    inline double largestMagnitude (const double* v, int count) noexcept
    {
        double m[4] = { 0.0, 0.0, 0.0, 0.0 };
        int j = 0;
        for (; j + 4 <= count; j += 4)
            for (int k = 0; k < 4; ++k)
            {
                const double a = std::fabs (v[j + k]);
                m[k] = m[k] < a ? a : m[k];
            }
        for (; j < count; ++j)
            m[0] = std::max (m[0], std::fabs (v[j]));
        return std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
    }

    /** Fractal noise scaled by its largest value (left as it is when all of it is 0). */
    inline void normalise (double* v, int count) noexcept
    {
        const double peak = largestMagnitude (v, count);
        if (peak > 0.0)
            for (int j = 0; j < count; ++j)
                v[j] /= peak;
    }

    /** evaluate<true> for samples [0, count) into `out`, the cells all inside `sign`: the
        octaves written out so that the loop runs several samples at once (`out` never
        overlaps `sign`). */
    inline void fractalFromSigns (const double* sign, double width, int count, double* out) noexcept
    {
#if defined(__GNUC__) && ! defined(__clang__)
    #pragma GCC ivdep
#endif
        for (int j = 0; j < count; ++j)
        {
            const double base = (double) j / width;
            double sum = 0.0;
            sum += 1.0 * gradientFromSigns (sign, base * 1.0);
            sum += 0.5 * gradientFromSigns (sign, base * 2.0);
            sum += 0.25 * gradientFromSigns (sign, base * 4.0);
            sum += 0.125 * gradientFromSigns (sign, base * 8.0);
            sum += 0.0625 * gradientFromSigns (sign, base * 16.0);
            out[j] = sum / 1.9375;
        }
    }

#if KOLVO_LANES
    /** The same loop built for AVX-512: eight samples' arithmetic at once (the cells are
        still read one by one). Built for AVX's four lanes it ran no faster than SSE2's two
        (kolvo_bench "voice modules", fractal), so that width takes the plain loop. */
    KOLVO_LANES_EIGHT void fractalFromSignsEights (const double* sign, double width, int count, double* out) noexcept
    {
        fractalFromSigns (sign, width, count, out);
        normalise (out, count);
    }
#endif

    /** The fractal segment from the signs, normalised, at the widest width allowed. */
    void fractalAtWidest (const double* sign, double width, int count, double* out) noexcept
    {
#if KOLVO_LANES
        if (vectorwidth::allows (vectorwidth::Width::eight))
            return fractalFromSignsEights (sign, width, count, out);
#endif
        fractalFromSigns (sign, width, count, out);
        normalise (out, count);
    }
}

void GradientNoiseStore::allocate (float newSampleRate, int blockSize)
{
    sampleRate = newSampleRate > 0.0f && std::isfinite (newSampleRate) ? newSampleRate : 44100.0f;
    N = std::max (blockSize, 1);
    S = std::max (1, (int) (sampleRate / (float) N)) * N;
    H = kHistoryBlocks * N;

    buffer.assign ((size_t) (H + S), 0.0);
    table.assign ((size_t) (S + N), 0.0);
    crossfade.assign ((size_t) N, 0.0);
    sign.assign ((size_t) (S + N), 0.0);
    made = 0;
    evaluated = S + N;
    restart();
}

void GradientNoiseStore::release()
{
    std::vector<double>().swap (buffer);
    std::vector<double>().swap (table);
    std::vector<double>().swap (crossfade);
    std::vector<double>().swap (sign);
    S = H = 0;
}

void GradientNoiseStore::restart() noexcept
{
    for (int v = 0; v < kMaxVoices; ++v)
        readPos[v] = v * N;
}

double GradientNoiseStore::gradientValue (const double* tab, int tableSize, double p) noexcept
{
    return gradientAt (tab, tableSize, p);
}

double GradientNoiseStore::cellWidth (Kind k) const noexcept
{
    return (double) sampleRate / (k == Kind::gradient ? 400.0 : 200.0);
}

double GradientNoiseStore::rawValue (Kind k, const double* tab, int i) const noexcept
{
    return k == Kind::gradient ? evaluate<false> (tab, S + N, cellWidth (k), i)
                               : evaluate<true> (tab, S + N, cellWidth (k), i);
}

void GradientNoiseStore::makeSegment (Kind kind, double& x, double r) noexcept
{
    const int total = S + N;
    double* buf = buffer.data();

    // The history below is the old segment: every value of it must exist first.
    completeSegment();

    // The gradient table, from the shared generator.
    // (The generator runs in a local: through the reference it would go to memory and back
    // with every entry, as far as the compiler knows the table might hold it.)
    const double r4 = r * 4.0;
    double g = x;
    double* tab = table.data();
    for (int j = 0; j < total; ++j)
    {
        g = r4 * g * (1.0 - g);
        tab[j] = 2.0 * g - 1.0;
    }
    x = clampGenerator (g);

    // History: the old values from S - 1 on move to the front; the last N old values are kept
    // for the crossfade.
    std::copy (buf + (S - 1), buf + (S - 1) + H, buf);
    for (int i = 0; i < N; ++i)
        crossfade[(size_t) i] = buf[H + S - N - 1 + i];

    ++made;
    madeKind = kind;
    evaluated = 0;

    if (kind == Kind::gradient)
        return; // worked out as the readers come to it (readPass)

    // Fractal noise is scaled by its largest value, so all of it is worked out now.
    double* values = buf + (H - N);
    const double width = cellWidth (kind);
    // The highest cell any octave reaches: the last sample's top octave and the cell above.
    const double highest = (double) (total - 1) / width * 16.0;
    if (highest < (double) (total - 1))
    {
        const int cells = (int) highest + 2;
        for (int c = 0; c < cells; ++c)
            sign[(size_t) c] = table[(size_t) c] > 0.5 ? 1.0 : -1.0;
        fractalAtWidest (sign.data(), width, total, values);
    }
    else
    {
        // Cells past the table's end (very low rates) wrap around it.
        for (int j = 0; j < total; ++j)
            values[j] = evaluate<true> (table.data(), total, width, j);
        normalise (values, total);
    }
    for (int i = 0; i < N; ++i)
    {
        const double w = (double) i / (double) N;
        values[i] = (1.0 - w) * crossfade[(size_t) i] + w * values[i];
    }
    evaluated = total;
}

void GradientNoiseStore::evaluateUpTo (int count) noexcept
{
    const int total = S + N;
    count = std::min (count, total);
    if (evaluated >= count)
        return;

    double* values = buffer.data() + (H - N);
    const double width = cellWidth (Kind::gradient);
    for (int j = evaluated; j < count; ++j)
    {
        double v = evaluate<false> (table.data(), total, width, j);
        if (j < N)
        {
            const double w = (double) j / (double) N;
            v = (1.0 - w) * crossfade[(size_t) j] + w * v;
        }
        values[j] = v;
    }
    evaluated = count;
}

void GradientNoiseStore::completeSegment() noexcept
{
    if (! buffer.empty())
        evaluateUpTo (S + N);
}

void GradientNoiseStore::readPass (double* const* blocks, const int32_t* voiceOn, int voices, Kind kind, double& x,
                                   double r) noexcept
{
    if (buffer.empty())
        return;
    voices = std::clamp (voices, 0, kMaxVoices);

    if (readPos[0] == 0)
        makeSegment (kind, x, r);

    // Gradient values are worked out no later than a reader needs them, and at least a share a
    // block, so the segment is whole well before the next one: the same values at the same
    // time as working it all out at once, at the cost of a block's share each block.
    const int total = S + N;
    if (evaluated < total)
    {
        int needed = evaluated + (total + S / N - 3) / std::max (1, S / N - 2);
        for (int v = 0; v < voices; ++v)
            if (voiceOn[v] != 0)
                needed = std::max (needed, readPos[v] + N - (H - N));
        evaluateUpTo (needed);
    }

    for (int v = 0; v < voices; ++v)
    {
        if (voiceOn[v] != 0 && blocks[v] != nullptr)
        {
            const double* src = buffer.data() + readPos[v];
            double* dst = blocks[v];
            for (int i = 0; i < N; ++i)
                dst[i] = src[i] * 1.5;
        }
    }
    for (int v = 0; v < kMaxVoices; ++v)
    {
        readPos[v] += N;
        if (readPos[v] >= v * N + S)
            readPos[v] -= S;
    }
}

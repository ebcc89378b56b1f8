#include "engine/modules/GradientNoiseStore.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
    // Relative cost of one step of each phase, so a block's slice stays about the same size
    // whatever the phase.
    constexpr long kDrawCost = 1;
    constexpr long kGradientCost = 3;
    constexpr long kFractalCost = 12;
    constexpr long kNormaliseCost = 1;

    // While no segment has been laid in yet (after prepare, a rate change or a type change)
    // the work runs this many times faster, still a bounded slice per block. Below 192 kHz a
    // block lasts longer, so it may take a proportionally larger slice: the first segment then
    // arrives after about the same time (some 80 ms) at every rate.
    constexpr long kCatchUpFactor = 3;
    constexpr double kCatchUpReferenceRate = 192000.0;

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

void GradientNoiseStore::allocate (float newSampleRate, int blockSize)
{
    sampleRate = newSampleRate > 0.0f && std::isfinite (newSampleRate) ? newSampleRate : 44100.0f;
    N = std::max (blockSize, 1);
    S = std::max (1, (int) (sampleRate / (float) N)) * N;
    H = kHistoryBlocks * N;

    bufferA.assign ((size_t) (H + S), 0.0);
    bufferB.assign ((size_t) (H + S), 0.0);
    tableA.assign ((size_t) (S + N), 0.0);
    tableB.assign ((size_t) (S + N), 0.0);
    crossfade.assign ((size_t) N, 0.0);
    front = bufferA.data();
    back = bufferB.data();
    frontTab = tableA.data();
    backTab = tableB.data();

    restart();
    startJob();
}

void GradientNoiseStore::release()
{
    std::vector<double>().swap (bufferA);
    std::vector<double>().swap (bufferB);
    std::vector<double>().swap (tableA);
    std::vector<double>().swap (tableB);
    std::vector<double>().swap (crossfade);
    front = back = frontTab = backTab = nullptr;
    S = H = 0;
    frontValid = false;
}

void GradientNoiseStore::restart() noexcept
{
    for (int v = 0; v < kMaxVoices; ++v)
        readPos[v] = v * N;
    frontValid = false;
}

void GradientNoiseStore::setKind (Kind k) noexcept
{
    if (k == kind)
        return;
    kind = k;
    // The table drawn so far stays; only the evaluation starts again with the new kind.
    if (phase != Phase::drawing)
    {
        phase = Phase::evaluating;
        jobIndex = 0;
        jobMax = 0.0;
    }
    jobKind = k;
}

void GradientNoiseStore::startJob() noexcept
{
    phase = Phase::drawing;
    jobIndex = 0;
    jobMax = 0.0;
    jobKind = kind;
}

double GradientNoiseStore::gradientValue (const double* tab, int tableSize, double p) noexcept
{
    return gradientAt (tab, tableSize, p);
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

int GradientNoiseStore::workUnitsPerBlock() const noexcept
{
    const long values = (long) (S + N);
    const long perValue = kDrawCost + (jobKind == Kind::fractal ? kFractalCost + kNormaliseCost : kGradientCost);
    const long blocks = std::max (1, S / std::max (N, 1) - 2);
    long units = (values * perValue + blocks - 1) / blocks;
    if (! frontValid)
        units = (long) ((double) (units * kCatchUpFactor) * std::max (1.0, kCatchUpReferenceRate / (double) sampleRate));
    return (int) std::max (units, 1L);
}

void GradientNoiseStore::runUnits (double& x, double r, long units) noexcept
{
    const int total = S + N;
    const double r4 = r * 4.0;
    double* values = back + (H - N);

    while (units > 0 && phase != Phase::ready)
    {
        switch (phase)
        {
            case Phase::drawing:
            {
                const int end = (int) std::min ((long) total, (long) jobIndex + units / kDrawCost + 1);
                for (int j = jobIndex; j < end; ++j)
                {
                    x = r4 * x * (1.0 - x);
                    backTab[j] = 2.0 * x - 1.0;
                }
                units -= (long) (end - jobIndex) * kDrawCost;
                jobIndex = end;
                x = clampGenerator (x);
                if (jobIndex >= total)
                {
                    phase = Phase::evaluating;
                    jobIndex = 0;
                    jobKind = kind;
                }
                break;
            }
            case Phase::evaluating:
            {
                const bool fractal = jobKind == Kind::fractal;
                const long cost = fractal ? kFractalCost : kGradientCost;
                const int end = (int) std::min ((long) total, (long) jobIndex + units / cost + 1);
                const double width = cellWidth (jobKind);
                double peak = jobMax;
                auto evaluateSlice = [&] (auto value) {
                    for (int j = jobIndex; j < end; ++j)
                    {
                        const double v = value (j);
                        values[j] = v;
                        peak = std::max (peak, std::fabs (v));
                    }
                };
                if (fractal)
                    evaluateSlice ([&] (int j) { return evaluate<true> (backTab, total, width, j); });
                else
                    evaluateSlice ([&] (int j) { return evaluate<false> (backTab, total, width, j); });
                jobMax = peak;
                units -= (long) (end - jobIndex) * cost;
                jobIndex = end;
                if (jobIndex >= total)
                {
                    jobIndex = 0;
                    phase = jobKind == Kind::fractal && jobMax > 0.0 ? Phase::normalising : Phase::ready;
                }
                break;
            }
            case Phase::normalising:
            {
                const int end = (int) std::min ((long) total, (long) jobIndex + units / kNormaliseCost + 1);
                for (int j = jobIndex; j < end; ++j)
                    values[j] /= jobMax;
                units -= (long) (end - jobIndex) * kNormaliseCost;
                jobIndex = end;
                if (jobIndex >= total)
                    phase = Phase::ready;
                break;
            }
            case Phase::ready:
                break;
        }
    }
}

void GradientNoiseStore::prepareAhead (double& x, double r) noexcept
{
    if (front == nullptr || phase == Phase::ready)
        return;
    runUnits (x, r, workUnitsPerBlock());
}

void GradientNoiseStore::finishAhead (double& x, double r) noexcept
{
    if (front == nullptr)
        return;
    runUnits (x, r, (long) (S + N) * 64);
}

void GradientNoiseStore::layInSegment() noexcept
{
    // History: the old values from S - 1 on move to the front of the new buffer. The last
    // block of it is the crossfade region, where the new segment fades in over N samples.
    std::copy (front + (S - 1), front + (S - 1) + (H - N), back);
    for (int i = 0; i < N; ++i)
        crossfade[(size_t) i] = front[H + S - N - 1 + i];
    double* fadeIn = back + (H - N);
    for (int i = 0; i < N; ++i)
    {
        const double w = (double) i / (double) N;
        fadeIn[i] = (1.0 - w) * crossfade[(size_t) i] + w * fadeIn[i];
    }
    std::swap (front, back);
    std::swap (frontTab, backTab);
    frontSegmentKind = jobKind;
    frontValid = true;
    startJob();
}

void GradientNoiseStore::readPass (double* const* blocks, const int32_t* voiceOn, int voices) noexcept
{
    if (front == nullptr)
        return;
    voices = std::clamp (voices, 0, kMaxVoices);

    if (! frontValid || readPos[0] == 0)
    {
        if (phase == Phase::ready)
        {
            if (! frontValid)
                for (int v = 0; v < kMaxVoices; ++v)
                    readPos[v] = v * N;
            layInSegment();
        }
        else
        {
            frontValid = false; // lay the segment in as soon as it is ready
        }
    }

    for (int v = 0; v < voices; ++v)
    {
        if (voiceOn[v] != 0 && blocks[v] != nullptr)
        {
            const double* src = front + readPos[v];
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

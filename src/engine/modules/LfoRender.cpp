#include "engine/modules/LfoModule.h"
#include "dsp/Lanes.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

// ----------------------------------------------------------------------------------------------
// The smoothed sums' steps, many at once

namespace
{
    using SumRuns = LfoModule::SumRuns;
    constexpr int maxSumRuns = SumRuns::kLanes;

    void stepSumsPlain (SumRuns& runs, int steps) noexcept
    {
        for (int j = 0; j < runs.count; ++j)
        {
            float state = runs.state[j];
            const float target = runs.target[j], k = runs.k[j];
            if (j < runs.writing)
                for (int s = 1; s < steps; ++s)
                {
                    state += (target - state) * k;
                    runs.out[j][s] = state;
                }
            else
                for (int s = 1; s < steps; ++s)
                    state += (target - state) * k;
            runs.state[j] = state;
        }
    }

#if KOLVO_LANES
    /*  The same steps for sums [first, first + N * G) in G registers of N, side by side: every
        lane takes the plain steps' operations in their order, so each sum's values are the
        plain ones. One sum's steps are a chain of dependent operations; the registers' chains
        run in parallel. The writing sums are in the first W registers (the others only step). */
    template <int N, int G, int W>
    KOLVO_LANE_INLINE void stepSumLanes (SumRuns& runs, int first, int steps) noexcept
    {
        constexpr bool Write = W > 0;
        using F = lanes::Floats<N>;
        constexpr int width = N * G;
        F st[(std::size_t) G], t[(std::size_t) G], kk[(std::size_t) G];
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
        {
            st[g] = F::load (runs.state + first + g * N);
            t[g] = F::load (runs.target + first + g * N);
            kk[g] = F::load (runs.k + first + g * N);
        }

        const int writers = std::min (width, runs.writing - first); // the lanes that store
        int from = 1;

        // N steps at a time: each register's N values turned from one per step into one run
        // of N samples per sum, stored whole into the sums' blocks (registers with no lane to
        // store only step).
        if (Write)
            for (; from + N <= steps; from += N)
            {
                F values[(std::size_t) std::max (W, 1)][(std::size_t) N];
                for (int i = 0; i < N; ++i)
                {
#pragma GCC unroll 4
                    for (int g = 0; g < G; ++g)
                    {
                        st[g] = st[g] + (t[g] - st[g]) * kk[g];
                        if (g < W)
                            values[g][i] = st[g];
                    }
                }
#pragma GCC unroll 4
                for (int g = 0; g < W; ++g)
                {
                    if (g * N >= writers)
                        continue;
                    F::transpose (values[g]);
                    for (int k = 0; k < N && g * N + k < writers; ++k)
                        values[g][k].store (runs.out[first + g * N + k] + from);
                }
            }

        // The rest (fewer than N steps when writing) through a small table, lane by lane,
        // into the sums' blocks.
        alignas (64) float values[(std::size_t) (Write ? N : 1)][(std::size_t) width];
        const int rest = steps - from;
        for (int i = 0; i < rest; ++i)
        {
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
            {
                st[g] = st[g] + (t[g] - st[g]) * kk[g];
                if (g < W)
                    st[g].store (values[i] + g * N);
            }
        }
        if (Write)
            for (int j = 0; j < writers; ++j)
                for (int i = 0; i < rest; ++i)
                    runs.out[first + j][from + i] = values[i][j];

#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
            st[g].store (runs.state + first + g * N);
    }

    /** G registers, the first `writing` of them with sums that store. */
    template <int N, int G>
    KOLVO_LANE_INLINE void stepSumRegisters (SumRuns& runs, int first, int steps, int writing) noexcept
    {
        if (writing <= 0)
            return stepSumLanes<N, G, 0> (runs, first, steps);
        if constexpr (G >= 2)
            if (writing == 1)
                return stepSumLanes<N, G, 1> (runs, first, steps);
        if constexpr (G >= 3)
            if (writing == 2)
                return stepSumLanes<N, G, 2> (runs, first, steps);
        if constexpr (G >= 4)
            if (writing == 3)
                return stepSumLanes<N, G, 3> (runs, first, steps);
        stepSumLanes<N, G, G> (runs, first, steps);
    }

    /** Up to four registers side by side at a time. */
    template <int N>
    KOLVO_LANE_INLINE void stepSumsIn (SumRuns& runs, int steps) noexcept
    {
        for (int first = 0; first < runs.count; first += 4 * N)
        {
            const int writing = (std::clamp (runs.writing - first, 0, 4 * N) + N - 1) / N;
            switch ((std::min (runs.count - first, 4 * N) + N - 1) / N)
            {
                case 1: stepSumRegisters<N, 1> (runs, first, steps, writing); break;
                case 2: stepSumRegisters<N, 2> (runs, first, steps, writing); break;
                case 3: stepSumRegisters<N, 3> (runs, first, steps, writing); break;
                default: stepSumRegisters<N, 4> (runs, first, steps, writing); break;
            }
        }
    }

    // Four floats fill SSE2's register, eight AVX's. (Sixteen in AVX-512's would leave lanes
    // idle: a call has at most 32 sums, and four registers of eight already run side by side.)
    KOLVO_LANES_TWO void stepSumsTwo (SumRuns& runs, int steps) noexcept { stepSumsIn<4> (runs, steps); }
    KOLVO_LANES_FOUR void stepSumsFour (SumRuns& runs, int steps) noexcept { stepSumsIn<8> (runs, steps); }
#endif

    /** The sums' steps, as wide as vectorwidth allows. */
    void stepSums (SumRuns& runs, int steps) noexcept
    {
        using vectorwidth::Width;
#if KOLVO_LANES
        if (vectorwidth::allows (Width::four))
            return stepSumsFour (runs, steps);
        if (vectorwidth::allows (Width::two))
            return stepSumsTwo (runs, steps);
#endif
        stepSumsPlain (runs, steps);
    }
}

// ----------------------------------------------------------------------------------------------
// Rendering

float LfoModule::syncedOrBaseFrequency() const noexcept
{
    if (tempoSync == 0)
        return baseFrequency;
    const double f = syncRatio >= 0.0 ? (double) tempo / 60.0 * syncRatio
                                      : (double) tempo / (60.0 * -syncRatio);
    return std::max ((float) f, kMinFrequency); // a zero ratio would stop the clock for good
}

void LfoModule::updateShape() noexcept
{
    const double f = (double) frequency, s = (double) symmetry;
    lowerBound = -1.0;
    fallingSlope = 2.0 * f / (1.0 - s);
    risingSlope = 2.0 * f / s;
    risingThreshold = 1.0 - fallingSlope * (double) period * s;
    needsUpdate = 0;
    noteBlockSteps();
}

void LfoModule::noteBlockSteps() noexcept
{
    sineStep = tableBlockStep * (double) frequency;
    fallStep = blockSeconds * fallingSlope;
    riseStep = blockSeconds * risingSlope;
}

float LfoModule::readDepthInput() const noexcept
{
    const InputPort& in = mod[inDepth];
    uint32_t groupKey[ports::kSlots];
    float groupW[ports::kSlots];
    int groups = 0;
    for (int i = 0; i < in.count; ++i)
    {
        const auto& c = in.slots[i];
        const float x = portreading::finite (c.source->data[0]);
        float w = c.mode == 2 ? std::max (0.0f, x + 0.5f) : std::max (0.0f, x);
        if (c.targetAmount < 0.0f)
            w = 1.0f - std::max (0.0f, x);
        int g = 0;
        while (g < groups && groupKey[g] != c.sourceId)
            ++g;
        if (g == groups)
        {
            groupKey[groups] = c.sourceId;
            groupW[groups] = 0.0f;
            ++groups;
        }
        groupW[g] = std::max (groupW[g], w);
    }

    float d = 0.0f;
    for (int j = 0; j < groups; ++j)
    {
        const float a = in.slots[j].targetAmount;
        d += a > 0.0f ? groupW[j] * a : (1.0f - groupW[j]) * -a;
    }
    return d;
}

template <bool Quiet>
void LfoModule::fillOutput (int output, float value) noexcept
{
    const int slot = output - kFirstOutput;
    if (Quiet)
    {
        outputBlocks[slot].data()[0] = value;
        quietSlots |= 1 << slot;
    }
    else
        outputBlocks[slot].fill (value);
}

void LfoModule::settleSum() noexcept
{
    float state = sumState;
    const float target = sumTarget, k = quietK;
    if (sumLeft != 0 && quietSum != 0 && ! outputBlocks[0].empty())
    {
        float* out = outputBlocks[outSum - kFirstOutput].data();
        for (int s = 1; s < blockSize; ++s)
        {
            state += (target - state) * k;
            out[s] = state;
        }
        quietSum = 0;
    }
    else
        for (int s = 1; s < blockSize; ++s)
            state += (target - state) * k;
    sumState = state;
    sumBehind = sumLeft = 0;
}

bool LfoModule::beginRenderLeavingSum() noexcept
{
    if (! beginRender())
        return false;
    quietSum = sumBehind = sumLeft = 1;
    quietK = k8Sample;
    return true;
}

void LfoModule::settleQuietSums (LfoModule* const* lfos, int count) noexcept
{
    // The held settling with lanes of this call's own: their end hands every sum back.
    HeldSums lanes;
    settleQuietSums (lfos, count, lanes);
}

LfoModule::HeldSums::HeldSums() noexcept
{
    runs.count = 0;
    runs.clearPast();
}

LfoModule::HeldSums::~HeldSums()
{
    for (uint32_t lanes = owned; lanes != 0; lanes &= lanes - 1)
        owner[__builtin_ctz (lanes)]->takeSumBack();
}

LfoModule::~LfoModule()
{
    takeSumBack();
}

void LfoModule::takeSumBack() noexcept
{
    HeldSums* const h = heldBy;
    if (h == nullptr)
        return;
    const int j = heldLane;
    const uint32_t bit = 1u << j;
    sumState = h->runs.state[j];
    sumTarget = h->runs.target[j];
    quietK = h->runs.k[j];
    sumBehind = (h->behind & bit) != 0 ? 1 : 0;
    // A free lane steps zeros.
    h->runs.state[j] = h->runs.target[j] = h->runs.k[j] = 0.0f;
    h->owner[j] = nullptr;
    h->owned &= ~bit;
    h->behind &= ~bit;
    heldBy = nullptr;
}

void LfoModule::settleQuietSums (LfoModule* const* lfos, int count, HeldSums& held) noexcept
{
    if ((count | (int) held.owned) == 0)
        return; // (every voice sounding)
    // A held sum whose head has not run since the last settling has not moved: given back.
    for (uint32_t idle = held.owned & ~held.behind; idle != 0; idle &= idle - 1)
        held.owner[__builtin_ctz (idle)]->takeSumBack();
    if (held.owned == 0)
        held.blockSize = 0;

    // The sums given: the written ones (left sums) in the first lanes, the ones that store,
    // while those are free; the others take held lanes from the last down. What finds no
    // lane, or steps through blocks of another size, settles alone.
    SumRuns& runs = held.runs;
    LfoModule* writers[maxSumRuns];
    int writing = 0;
    for (int i = 0; i < count; ++i)
    {
        LfoModule& m = *lfos[i];
        if (m.sumBehind == 0)
            continue;
        if (held.blockSize == 0)
            held.blockSize = m.blockSize;
        const bool fits = m.blockSize == held.blockSize;
        const uint32_t below = (uint32_t) ((uint64_t { 1 } << writing) - 1); // lanes the writers took
        int lane = -1;
        if (m.sumLeft != 0)
        {
            if (fits && writing < maxSumRuns && (held.owned & (1u << writing)) == 0)
                lane = writing;
        }
        else if (const uint32_t free = ~(held.owned | below); fits && free != 0)
            lane = 31 - __builtin_clz (free);
        if (lane < 0)
        {
            m.settleSum();
            continue;
        }
        runs.state[lane] = m.sumState;
        runs.target[lane] = m.sumTarget;
        runs.k[lane] = m.quietK;
        if (m.sumLeft != 0)
        {
            runs.out[lane] = m.outputBlocks[outSum - kFirstOutput].data();
            writers[writing++] = &m;
            continue;
        }
        const uint32_t bit = 1u << lane;
        held.owner[lane] = &m;
        held.owned |= bit;
        held.behind |= bit;
        m.heldBy = &held;
        m.heldLane = lane;
        m.sumBehind = 0; // (behind in its lane now)
    }
    if (held.behind == 0 && writing == 0)
        return;

    // Every held lane steps (a free one steps zeros).
    runs.count = held.owned != 0 ? maxSumRuns : writing;
    runs.writing = writing;
    stepSums (runs, held.blockSize);
    held.behind = 0;
    for (int j = 0; j < writing; ++j)
    {
        LfoModule& m = *writers[j];
        m.sumState = runs.state[j];
        m.quietSum = m.sumBehind = m.sumLeft = 0;
        runs.state[j] = runs.target[j] = runs.k[j] = 0.0f;
    }
}

void LfoModule::writeQuietBlocks() noexcept
{
    takeSumBack();
    if (sumBehind != 0)
        settleSum();
    if (outputBlocks[0].empty())
    {
        quietSlots = quietSum = 0; // released: nothing to write
        return;
    }
    for (int slot = 0; slot < kOutputs; ++slot)
        if ((quietSlots & (1 << slot)) != 0)
            outputBlocks[slot].fill (outputBlocks[slot].data()[0]);
    quietSlots = 0;
    if (quietSum != 0)
    {
        // The sum from its first sample, as finishSum wrote it in that block.
        float* out = outputBlocks[outSum - kFirstOutput].data();
        float state = out[0];
        const float target = sumTarget, k = quietK;
        for (int s = 1; s < blockSize; ++s)
        {
            state += (target - state) * k;
            out[s] = state;
        }
        quietSum = 0;
    }
}

void LfoModule::render() noexcept
{
    if (beginRender())
        finishSum();
}

void LfoModule::renderTogether (LfoModule* const* lfos, int count) noexcept
{
    // Another LFO reads one's outputs only at their first sample, which the heads write, so
    // the tails can wait for one another and run side by side. (An LFO given twice finishes
    // its first block before its second starts.)
    LfoModule* tails[maxSumRuns];
    int pending = 0;
    for (int i = 0; i < count; ++i)
    {
        LfoModule* lfo = lfos[i];
        if (pending == maxSumRuns || std::find (tails, tails + pending, lfo) != tails + pending)
        {
            finishSums (tails, pending);
            pending = 0;
        }
        if (lfo->beginRender())
            tails[pending++] = lfo;
    }
    finishSums (tails, pending);
}

void LfoModule::finishSums (LfoModule* const* lfos, int count) noexcept
{
    for (int first = 0; first < count; first += maxSumRuns)
    {
        const int n = std::min (count - first, maxSumRuns);
        if (n == 1)
        {
            lfos[first]->finishSum();
            continue;
        }
        SumRuns runs;
        bool together = true;
        for (int j = 0; j < n; ++j)
        {
            LfoModule& m = *lfos[first + j];
            runs.add (m.sumState, m.sumTarget, m.k8Sample, m.outputBlocks[outSum - kFirstOutput].data());
            together = together && m.blockSize == lfos[first]->blockSize;
        }
        runs.writing = runs.count;
        if (! together)
        {
            for (int j = 0; j < n; ++j)
                lfos[first + j]->finishSum();
            continue;
        }
        runs.clearPast();
        stepSums (runs, lfos[first]->blockSize);
        for (int j = 0; j < n; ++j)
            lfos[first + j]->sumState = runs.state[j];
    }
}

void LfoModule::finishSum() noexcept
{
    float state = sumState;
    const float target = sumTarget, k = k8Sample;
    float* out = outputBlocks[outSum - kFirstOutput].data();
    for (int s = 1; s < blockSize; ++s)
    {
        state += (target - state) * k;
        out[s] = state;
    }
    sumState = state;
}

namespace
{
    /** The value, or 0 for plus infinity and NaN. */
    inline float belowInfinity (float v) noexcept { return v <= std::numeric_limits<float>::max() ? v : 0.0f; }

    /** portreading::flush in the form of one range check (NaN fails both bounds), which
        the compiler turns into masks rather than a branch and a move through an integer. */
    inline float flushed (float v) noexcept
    {
        const float size = std::fabs (v);
        return size >= portreading::kFlushLevel && size <= std::numeric_limits<float>::max() ? v : 0.0f;
    }
}

template <bool Quiet, bool Settled, int InUse>
KOLVO_LANE_INLINE bool LfoModule::head() noexcept
{
    // The waves in use, known here for the usual ones (noteWaves).
    constexpr bool known = InUse != anyWaves;
    const bool sineOn = known ? InUse == sineAlone : enableSine != 0;
    const bool coreOn = known ? InUse == triangleAlone : enableCore != 0;
    const bool triangleOn = known ? InUse == triangleAlone : enableTriangle != 0;
    const bool rampOn = ! known && enableRamp != 0;
    const bool squareOn = ! known && enableSquare != 0;
    const bool holdOn = ! known && enableSampleHold != 0;
    const bool summed = known || sumUse != 0;

    if (outputBlocks[0].empty())
        return false;

    // A sum held in lanes comes back for anything but a quiet head's step of it.
    if (! Quiet && heldBy != nullptr)
        takeSumBack();

    // What quiet blocks left behind, first: the sum's state, and (for a full render) the
    // rest of their output blocks.
    if (Quiet ? sumBehind != 0 : (quietSlots | quietSum | sumBehind) != 0)
    {
        if (Quiet)
            settleSum();
        else
            writeQuietBlocks();
    }

    if (use.inUse == 0)
    {
        if (use.takeClearRequest())
        {
            takeSumBack();
            if (sumBehind != 0)
                settleSum();
            for (int o : { 5, 6, 8, 9, 10, 11, 12, 13, 14 })
            {
                outputBlocks[o - kFirstOutput].clear();
                quietSlots &= ~(1 << (o - kFirstOutput));
                if (o == outSum)
                    quietSum = 0;
            }
        }
        return false;
    }

    // Gates (an input with nothing connected reads 0)
    if (! Settled && isWired (inRetrigger) && portreading::sumGateValues (gates[0]) > 0.4f)
    {
        phase = 0.0f;
        rampPosition = 1.0;
        direction = 0;
        squareLevel = 1.0f;
        jump = 1;
    }
    // (one source as the list's sum of one reads it, for the levels below: the sum turns a
    // value that is not finite into 0, and minus infinity falls below them as 0 does)
    const float delayGate = delayGateSource != nullptr ? belowInfinity (delayGateSource->data[0])
                            : isWired (inDelayGate)     ? portreading::sumGateValues (gates[1])
                                                        : 0.0f;

    // Modulation
    const float mr = ! Settled && isWired (inRate) ? portreading::sumFirstSamples (mod[inRate]) : 0.0f;
    const float ms = ! Settled && isWired (inSymmetry) ? portreading::sumFirstSamples (mod[inSymmetry]) : 0.0f;

    if (Settled || ! isWired (inDepth))
        depth = depthOffset;
    else
    {
        const float d = readDepthInput();
        const float target = d + depthOffset;
        depth -= (depth - target) * k8Block;
        if (std::fabs (depth) < 1e-10f || ! std::isfinite (depth))
            depth = 0.0f;
    }

    // Frequency. Returning the rate modulation to 0 restores the unmodulated rate.
    if (Settled)
    {
        // The frequency and period stand as the last block left them.
    }
    else if (mr == 0.0f)
    {
        if (needsUpdate != 0 || rateModulated != 0)
        {
            frequency = syncedOrBaseFrequency();
            period = 1.0f / frequency;
            needsUpdate = 1;
            rateModulated = 0;
        }
    }
    else
    {
        if (mr != rateModulation)
        {
            rateModulation = mr; // a held modulation keeps its factor
            rateModulationFactor = (float) std::pow (1.0594631, (double) mr);
        }
        const float f = syncedOrBaseFrequency() * rateModulationFactor;
        frequency = std::isfinite (f) ? std::clamp (f, kMinFrequency, kMaxModulatedFrequency) : kMaxModulatedFrequency;
        period = 1.0f / frequency;
        needsUpdate = 1;
        rateModulated = 1;
    }

    // Symmetry
    if (Settled || ms == 0.0f)
        symmetry = symmetryParameter;
    else
    {
        const float s = symmetryMode == 1 ? ms + symmetryParameter : (ms + 1.0f) * symmetryParameter;
        symmetry = std::clamp (s, 0.01f, 0.99f);
        needsUpdate = 1;
    }
    if (! Settled && needsUpdate != 0)
        updateShape();

    // Waveforms
    const float gainDepth = fadeGain * depth;
    float sineScaled = 0.0f, rampScaled = 0.0f, squareScaled = 0.0f, triangleScaled = 0.0f;

    if (sineOn)
    {
        // (The sine alone is known to run at the table's own rate, over a table: noteWaves.)
        const double step = sineStep * (! known && sineMode == 0 ? 2.0 : 1.0);
        // fmod returns its argument unchanged inside [0, size): only a wrap needs the call.
        const double q = (double) phase + step;
        double p = q;
        if (! (q >= 0.0 && q < tableLength))
        {
            p = std::fmod (q, tableLength);
            if (p < 0.0)
                p += tableLength;
        }
        phase = (float) p;
        if (phase >= tableEnd)
            phase = 0.0f;
        double raw = 0.0;
        if (known || table != nullptr)
        {
            const int i0 = (int) phase;
            const double frac = (double) phase - (double) i0;
            raw = table[i0 & tableMask] + (table[(i0 & tableMask) + 1] - table[i0 & tableMask]) * frac;
        }
        sineScaled = (float) raw * gainDepth;
        if (! known && forced[genSine] != 0)
        {
            fillOutput<Quiet> (outSine, sineScaled);
            fillOutput<Quiet> (outSineRaw, (float) raw);
        }
    }

    bool newCycle = false;
    if (coreOn)
    {
        rampPosition -= fallStep;
        if (direction == 0)
        {
            triangleValue = rampPosition;
            if (rampPosition < lowerBound)
            {
                rampPosition += 2.0;
                direction = 1;
                squareLevel = 0.0f;
                newCycle = true;
                if (symmetryChanged != 0)
                {
                    updateShape();
                    symmetryChanged = 0;
                }
            }
        }
        else
        {
            triangleValue += riseStep;
            if (rampPosition < risingThreshold)
            {
                direction = 0;
                squareLevel = 1.0f;
                rampPosition += 1.0 - risingThreshold;
            }
        }
    }

    if (rampOn)
    {
        const float raw = (float) rampPosition * rampPolarity;
        rampScaled = gainDepth * (float) rampPosition * rampPolarity;
        if (forced[genRamp] != 0)
        {
            fillOutput<Quiet> (outRamp, rampScaled);
            fillOutput<Quiet> (outRampRaw, raw);
        }
    }

    if (squareOn)
    {
        const float raw = 2.0f * (squareLevel - 0.5f);
        squareScaled = raw * gainDepth;
        if (forced[genSquare] != 0)
        {
            fillOutput<Quiet> (outSquare, squareScaled);
            fillOutput<Quiet> (outSquareRaw, raw);
        }
    }

    if (holdOn)
    {
        shState = 0.999999999999999 * 4.0 * shState * (1.0 - shState);
        shState = std::clamp (shState, 1e-16, 0.9999999999999999);
        if (newCycle)
        {
            heldValue = (float) (2.0 * shState - 1.0);
            heldScaled = heldValue * gainDepth;
        }
        if (sampleHoldMode == 1)
        {
            fillOutput<Quiet> (outSampleHoldRaw, heldValue);
            fillOutput<Quiet> (outSampleHold, heldValue * gainDepth);
        }
    }

    if (triangleOn)
    {
        triangleScaled = gainDepth * (float) triangleValue;
        if (! known && triangleMode == 0)
            triangleScaled = (triangleScaled + 0.5f) * 0.8f;
        if (! known && forced[genTriangle] != 0)
            fillOutput<Quiet> (outTriangle, triangleScaled);
    }

    // The selected-wave sum, smoothed per sample
    bool stepping = summed;
    if (summed)
    {
        float target = 0.0f;
        if (sineOn) target += sineScaled;
        if (rampOn) target += rampScaled;
        if (squareOn) target += squareScaled;
        if (triangleOn) target += triangleScaled;
        if (holdOn) target += heldScaled;

        // The first sample here (what other modules read of this block); the rest in finishSum,
        // or in the lanes holding the sum, where it stays (their coefficient is k8Sample).
        float* const first = outputBlocks[outSum - kFirstOutput].data();
        HeldSums* const held = Quiet ? heldBy : nullptr;
        const int lane = heldLane;
        if (Quiet && held != nullptr && (held->behind & (1u << lane)) == 0)
        {
            float state = flushed (held->runs.state[lane]);
            if (jump != 0)
                state = target;
            state += (target - state) * k8Sample;
            first[0] = state;
            held->runs.state[lane] = state;
            held->runs.target[lane] = target;
            held->behind |= 1u << lane;
            stepping = false;
        }
        else
        {
            if (Quiet && held != nullptr)
            {
                // A second head before the lanes have stepped the first's: those steps first.
                takeSumBack();
                settleSum();
            }
            float state = flushed (sumState);
            if (jump != 0)
                state = target;
            state += (target - state) * k8Sample;
            first[0] = state;
            sumState = state;
            sumTarget = target;
            if (Quiet)
            {
                quietSum = 1;
                sumBehind = 1;
                quietK = k8Sample;
            }
        }
    }

    // Delay and fade-in behind the delay gate
    if (! isWired (inDelayGate))
    {
        fadeGain = 1.0f;
        blockCounter = 0;
    }
    else
    {
        if (delayGate > 0.4f)
        {
            jump = 1;
            if (gateHeld == 0)
                fadeGain = 0.0f;
            gateHeld = 1;
        }
        else if (delayGate >= 0.1f)
        {
            jump = gateHeld;
            if (gateHeld == 0)
                blockCounter = 0;
        }
        else
        {
            jump = gateHeld = blockCounter = 0;
        }

        if (gateHeld != 0)
        {
            if (blockCounter < 2000000000)
                ++blockCounter;
            if (blockCounter > delayBlocks)
                fadeGain = flushed (fadeGain + (1.0f - fadeGain) * fadeK);
        }
    }
    return stepping;
}

void LfoModule::renderQuietly (LfoModule* const* lfos, int count, LfoModule** pending, int& pendingCount) noexcept
{
    // The usual silent LFO is settled: its head runs here without a call of its own. (The
    // count is kept here, where no module's stores can reach it, and handed back at the end.)
    int pendingNow = pendingCount;
    for (LfoModule* const* lfo = lfos, * const* end = lfos + count; lfo != end; ++lfo)
    {
        LfoModule& m = **lfo;
        bool stepping = false;
        if (! m.isSettled())
            stepping = m.renderHead<true>();
        else if (m.waves == sineAlone)
            stepping = m.head<true, true, sineAlone>();
        else if (m.waves == triangleAlone)
            stepping = m.head<true, true, triangleAlone>();
        else
            stepping = m.head<true, true>();
        if (stepping)
            pending[pendingNow++] = &m;
    }
    pendingCount = pendingNow;
}

template <bool Quiet, bool Settled>
bool LfoModule::renderHead() noexcept
{
    if (Settled && waves == sineAlone)
        return head<Quiet, Settled, sineAlone>();
    if (Settled && waves == triangleAlone)
        return head<Quiet, Settled, triangleAlone>();
    return head<Quiet, Settled>();
}

// The heads the header's inline entry points call.
template bool LfoModule::renderHead<false, false>() noexcept;
template bool LfoModule::renderHead<false, true>() noexcept;
template bool LfoModule::renderHead<true, false>() noexcept;
template bool LfoModule::renderHead<true, true>() noexcept;

// The filter module's engine block: modulation sums, the audio mix, the filter's targets and
// input, the filter itself (alone or beside the voice's other filter), gain and limit.
#include "dsp/FilterModule.h"

#include "dsp/Lanes.h"
#include "dsp/ModuleMath.h"
#include "dsp/SampleLimit.h"
#include "dsp/VectorWidth.h"
#include "engine/ports/InputReading.h"
#include "engine/ports/SilentWork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

int FilterModule::sumModulation (InputPort& in, float* block, bool& cleared, float& constant, Glide& glide, int& glides) noexcept
{
    const int n = blockSize;
    const int count = modmath::liveCount (in);
    if (count == 0)
    {
        // Zeros, which an input left unconnected block after block keeps from the first.
        if (! cleared)
            for (int i = 0; i < n; ++i)
                block[i] = 0.0f;
        cleared = true;
        constant = 0.0f;
        return 0;
    }
    cleared = false;

    // The one-value sources' sum first, in connection order.
    float oneValue = 0.0f;
    bool anyOneValue = false;
    int perSampleSources = 0, lastPerSample = 0;
    for (int c = 0; c < count; ++c)
    {
        const PortConnection& conn = in.slots[c];
        if (conn.source->rate == ports::ratePerBlock)
        {
            oneValue += conn.targetAmount * conn.source->data[0];
            anyOneValue = true;
        }
        else
        {
            ++perSampleSources;
            lastPerSample = c;
        }
    }

    if (perSampleSources == 1 && anyOneValue)
    {
        // One per-sample source beside one-value ones that have settled (the common case):
        // the source's products and the settled value added to them, in one pass.
        const float v = portreading::flush (constant);
        if (v + (oneValue - v) * c2s == v)
        {
            const float a = in.slots[lastPerSample].targetAmount;
            const float* x = in.slots[lastPerSample].source->data;
            for (int i = 0; i < n; ++i)
                block[i] = a * x[i] + v;
            constant = portreading::flush (v);
            return 1;
        }
    }

    int perSample = 0;
    for (int c = 0; c < count; ++c)
    {
        const PortConnection& conn = in.slots[c];
        const OutputPort& src = *conn.source;
        if (src.rate == ports::ratePerBlock)
            continue;
        const float a = conn.targetAmount;
        const float* x = src.data;
        if (perSample)
            for (int i = 0; i < n; ++i)
                block[i] += a * x[i];
        else
            for (int i = 0; i < n; ++i)
                block[i] = a * x[i];
        perSample = 1;
    }

    if (anyOneValue)
    {
        // One-value sources glide over 2 ms instead of stepping at the block boundary.
        float v = portreading::flush (constant);
        if (v + (oneValue - v) * c2s == v)
        {
            // Settled where a step leaves it: the same value for every sample.
            if (perSample)
                for (int i = 0; i < n; ++i)
                    block[i] += v;
            else
                for (int i = 0; i < n; ++i)
                    block[i] = v;
        }
        else
        {
            // v = v + (oneValue - v) * c2s for every sample, beside the other modules' glides.
            glide = Glide { block, &constant, v, oneValue, c2s, n, perSample != 0 };
            ++glides;
            return perSample;
        }
        constant = portreading::flush (v);
    }
    else
    {
        constant = 0.0f;
    }
    return perSample;
}

namespace
{
    /** Whether one of the first count sources of an audio input reads n samples that lie in
        the block from `out` to `end`. */
    bool readsBlock (const InputPort& in, int count, const float* out, const float* end, int n) noexcept
    {
        const auto outStart = reinterpret_cast<std::uintptr_t> (out);
        const auto outEnd = reinterpret_cast<std::uintptr_t> (end);
        bool reads = false;
        for (int c = 0; c < count; ++c)
        {
            const auto x = reinterpret_cast<std::uintptr_t> (in.slots[c].source->data);
            reads = reads || (x + (std::uintptr_t) n * sizeof (float) > outStart && x < outEnd);
        }
        return reads;
    }
}

void FilterModule::mixAudioInput() noexcept
{
    const int n = blockSize;
    const int count = modmath::liveCount (audioInput);
    float* const out = outputBlock;

    // Up to three sources per pass over the block, each sample summed in connection order as
    // source by source. A source reading this very block must see the earlier passes, so
    // then the sources go one at a time.
    const int group = readsBlock (audioInput, count, out, out + kMaxBlockSize, n) ? 1 : 3;

    for (int c = 0; c < count; c += group)
    {
        const int k = std::min (group, count - c);
        // Audio is read sample by sample whatever the source's rate.
        const float a0 = audioInput.slots[c].currentAmount;
        const float* x0 = audioInput.slots[c].source->data;
        const float a1 = k > 1 ? audioInput.slots[c + 1].currentAmount : 0.0f;
        const float* x1 = k > 1 ? audioInput.slots[c + 1].source->data : x0;
        const float a2 = k > 2 ? audioInput.slots[c + 2].currentAmount : 0.0f;
        const float* x2 = k > 2 ? audioInput.slots[c + 2].source->data : x0;
        if (c == 0)
        {
            if (k == 3)
                for (int i = 0; i < n; ++i) out[i] = a0 * x0[i] + a1 * x1[i] + a2 * x2[i];
            else if (k == 2)
                for (int i = 0; i < n; ++i) out[i] = a0 * x0[i] + a1 * x1[i];
            else
                for (int i = 0; i < n; ++i) out[i] = a0 * x0[i];
        }
        else
        {
            if (k == 3)
                for (int i = 0; i < n; ++i) out[i] = out[i] + a0 * x0[i] + a1 * x1[i] + a2 * x2[i];
            else if (k == 2)
                for (int i = 0; i < n; ++i) out[i] = out[i] + a0 * x0[i] + a1 * x1[i];
            else
                for (int i = 0; i < n; ++i) out[i] += a0 * x0[i];
        }
    }
}

void FilterModule::glideTogether (Glide* const* glides, int count) noexcept
{
    // Each glide is a chain of dependent steps through the block: eight of them side by side
    // in the lanes of two registers, their values kept sample by sample, then handed out.
    constexpr int width = 8;
    for (int first = 0; first < count; first += width)
    {
        const int lanes = std::min (width, count - first);
        Glide* const* group = glides + first;
        int length = 0;
        for (int k = 0; k < lanes; ++k)
            length = std::max (length, group[k]->length);

#if KOLVO_LANES
        if (lanes == 1)
        {
            // A glide alone (voice 0's at rest, mostly): its chain in one lane, no hand-out.
            glideAlone (*group[0]);
            continue;
        }
        using Four = lanes::Floats<4>;
        alignas (16) float start[width] {}, target[width] {}, rate[width] {};
        for (int k = 0; k < lanes; ++k)
        {
            start[k] = group[k]->start;
            target[k] = group[k]->target;
            rate[k] = group[k]->rate;
        }
        // values[h][i]: lanes 4 h to 4 h + 3 of sample i.
        alignas (16) float values[2][kMaxBlockSize + 3][4];
        Four low = Four::load (start), high = Four::load (start + 4);
        const Four lowTarget = Four::load (target), highTarget = Four::load (target + 4);
        const Four lowRate = Four::load (rate), highRate = Four::load (rate + 4);
        if (lanes <= 4)
        {
            for (int i = 0; i < length; ++i)
            {
                low = low + (lowTarget - low) * lowRate;
                low.store (values[0][i]);
            }
        }
        else
        {
            for (int i = 0; i < length; ++i)
            {
                low = low + (lowTarget - low) * lowRate;
                high = high + (highTarget - high) * highRate;
                low.store (values[0][i]);
                high.store (values[1][i]);
            }
        }

        // Four samples of four lanes at a time turned into four samples of each lane.
        for (int h = 0; h * 4 < lanes; ++h)
        {
            Glide* const* four = group + 4 * h;
            const int here = std::min (4, lanes - 4 * h);
            int shortest = kMaxBlockSize;
            for (int k = 0; k < here; ++k)
                shortest = std::min (shortest, four[k]->length);
            int i = 0;
            for (; i + 4 <= shortest; i += 4)
            {
                Four each[4] = { Four::load (values[h][i]), Four::load (values[h][i + 1]), Four::load (values[h][i + 2]),
                                 Four::load (values[h][i + 3]) };
                Four::transpose (each[0], each[1], each[2], each[3]);
                for (int k = 0; k < here; ++k)
                {
                    float* to = four[k]->block + i;
                    (four[k]->adds ? Four::load (to) + each[k] : each[k]).store (to);
                }
            }
            for (int k = 0; k < here; ++k)
            {
                const Glide& g = *four[k];
                for (int j = i; j < g.length; ++j)
                    g.block[j] = g.adds ? g.block[j] + values[h][j][k] : values[h][j][k];
                *g.state = portreading::flush (values[h][g.length - 1][k]);
            }
        }
#else
        for (int k = 0; k < lanes; ++k)
            glideAlone (*group[k]);
        (void) length;
#endif
    }
}

void FilterModule::glideAlone (const Glide& g) noexcept
{
    float v = g.start;
    if (g.adds)
        for (int i = 0; i < g.length; ++i)
        {
            v = v + (g.target - v) * g.rate;
            g.block[i] += v;
        }
    else
        for (int i = 0; i < g.length; ++i)
        {
            v = v + (g.target - v) * g.rate;
            g.block[i] = v;
        }
    *g.state = portreading::flush (v);
}

void FilterModule::process() noexcept
{
    BlockScratch scratch;
    if (! beginBlock (scratch))
        return;
    Glide* glides[numMods];
    for (int k = 0; k < scratch.glideCount; ++k)
        glides[k] = &scratch.glides[k];
    glideTogether (glides, scratch.glideCount);
    bool filtering = beginFilter (scratch);
    FilterModule* const self = this;
    restTogether (&self, &scratch, &filtering, 1);
    if (filtering)
    {
        chain.processFilterBlock (scratch.samples, blockSize, scratch.cutoffs, scratch.resonances, scratch.perSample);
        endBlock (scratch);
    }
}

bool FilterModule::readsOutputOfAny (FilterModule* const* others, int count, const Span& span) noexcept
{
    if (count <= 0 || span.empty)
        return false;

    // A module's output port and block lie inside the module: a source outside the span of
    // all the others' objects reads none of them, and most sources are other modules' outputs.
    const char* const low = span.low;
    const char* const high = span.high;
    const auto inSpan = [low, high] (const void* p) noexcept
    {
        const auto* c = static_cast<const char*> (p);
        return ! std::less<const char*>() (c, low) && std::less<const char*>() (c, high);
    };
    const InputPort* const inputs[] = { &audioInput, &modInputs[modCutoff], &modInputs[modResonance] };
    bool anyInSpan = false;
    for (const InputPort* in : inputs)
    {
        const int live = modmath::liveCount (*in);
        for (int c = 0; c < live; ++c)
            anyInSpan = anyInSpan || inSpan (in->slots[c].source) || inSpan (in->slots[c].source->data);
    }
    if (! anyInSpan)
        return false;

    // Other modules lie between them. The answer depends only on the sources read (their
    // ports and the blocks those point at) and on the others' places: while both are what
    // they were last time, which is every block while the routes stand, it stands.
    const OutputPort* sources[ReadsCache::kMostSources];
    const float* blocks[ReadsCache::kMostSources];
    int sourceCount = 0;
    for (const InputPort* in : inputs)
    {
        const int live = modmath::liveCount (*in);
        for (int c = 0; c < live; ++c)
        {
            sources[sourceCount] = in->slots[c].source;
            blocks[sourceCount] = in->slots[c].source->data;
            ++sourceCount;
        }
    }
    ReadsCache& cache = readsCache;
    bool same = cache.otherCount == count && cache.sourceCount == sourceCount;
    for (int j = 0; j < count && same; ++j)
        same = cache.others[j] == others[j];
    for (int c = 0; c < sourceCount && same; ++c)
        same = cache.sources[c] == sources[c] && cache.blocks[c] == blocks[c];
    if (same)
        return cache.reads;

    // A source inside the span looked for among the others.
    bool reads = false;
    for (int c = 0; c < sourceCount && ! reads; ++c)
    {
        if (! (inSpan (sources[c]) || inSpan (blocks[c])))
            continue;
        for (int j = 0; j < count && ! reads; ++j)
        {
            const FilterModule& other = *others[j];
            reads = sources[c] == &other.outputPort
                    || (! std::less<const float*>() (blocks[c], other.outputBlock)
                        && std::less<const float*>() (blocks[c], other.outputBlock + kMaxBlockSize));
        }
    }

    cache.otherCount = count;
    cache.sourceCount = sourceCount;
    for (int j = 0; j < count; ++j)
        cache.others[j] = others[j];
    for (int c = 0; c < sourceCount; ++c)
    {
        cache.sources[c] = sources[c];
        cache.blocks[c] = blocks[c];
    }
    cache.reads = reads;
    return reads;
}

void FilterModule::processGroup (FilterModule* const* modules, int count) noexcept
{
    // A module that does not run this block only clears its output, which is silent already
    // (switching off, prepare, reset and releasing the buffers clear it, and only a block that
    // runs writes it): it comes out the same wherever it runs and however often, and those are
    // done first. The ones that run go on in their order, each marked as it is taken, so that
    // one given again finds its mark (the engine host gives different modules).
    FilterModule* running[maxGroup];
    int size = 0;
    bool again = false;
    for (int k = 0; k < count; ++k)
    {
        FilterModule* m = modules[k];
        if (m == nullptr)
            continue;
        if (! m->runsThisBlock())
        {
            m->idleBlock();
            continue;
        }
        if (size == maxGroup)
        {
            processRunning (running, size, again);
            size = 0;
            again = false;
        }
        again = again || m->taken;
        m->taken = true;
        running[size++] = m;
    }
    processRunning (running, size, again);
}

void FilterModule::processRunning (FilterModule* const* modules, int count, bool again) noexcept
{
    for (int k = 0; k < count; ++k)
        modules[k]->taken = false;
    if (! again)
    {
        processTogether (modules, count);
        return;
    }

    // A module given more than once runs at its first place only.
    FilterModule* group[maxGroup];
    int size = 0;
    for (int k = 0; k < count; ++k)
    {
        FilterModule* m = modules[k];
        bool seen = false;
        for (int j = 0; j < size && ! seen; ++j)
            seen = group[j] == m;
        if (! seen)
            group[size++] = m;
    }
    processTogether (group, size);
}

void FilterModule::processTogether (FilterModule* const* modules, int count) noexcept
{
    if (count <= 1)
    {
        if (count == 1)
            modules[0]->process();
        return;
    }

    // Side by side only where no one waits for an earlier one's output of this block (one
    // reading a later one's gets that one's last block either way); otherwise the first half,
    // then the second.
    bool together = true;
    FilterModule* runningBefore[maxGroup];
    int running = 0;
    Span spanBefore; // of the objects of those running before
    for (int k = 0; k < count && together; ++k)
    {
        // Only modules that are switched on can wait for one another: one switched off reads
        // nothing, and its block start (clearing its output) comes first either way.
        if (! modules[k]->runsThisBlock())
            continue;
        together = ! modules[k]->readsOutputOfAny (runningBefore, running, spanBefore);
        runningBefore[running++] = modules[k];
        spanBefore.take (modules[k]);
    }
    if (! together)
    {
        processTogether (modules, count / 2);
        processTogether (modules + count / 2, count - count / 2);
        return;
    }

    BlockScratch scratch[maxGroup];
    bool filtering[maxGroup];
    Glide* glides[maxGroup * numMods];
    int glideCount = 0;
    for (int k = 0; k < count; ++k)
    {
        filtering[k] = modules[k]->beginBlock (scratch[k]);
        for (int j = 0; filtering[k] && j < scratch[k].glideCount; ++j)
            glides[glideCount++] = &scratch[k].glides[j];
    }
    glideTogether (glides, glideCount);
    for (int k = 0; k < count; ++k)
        filtering[k] = filtering[k] && modules[k]->beginFilter (scratch[k]);
    restTogether (modules, scratch, filtering, count);

    // The filters of those that filter, with the first one's block size and a filter part.
    filterblocks::FilterBlock* blocks[maxGroup];
    double* samples[maxGroup];
    const float* cutoffs[maxGroup];
    const float* resonances[maxGroup];
    int sideBySide = 0;
    for (int k = 0; k < count; ++k)
    {
        if (! filtering[k])
            continue;
        FilterModule& m = *modules[k];
        FilterPart* part = m.chain.getFilterPart();
        if (part == nullptr || m.blockSize != modules[0]->blockSize)
        {
            m.chain.processFilterBlock (scratch[k].samples, m.blockSize, scratch[k].cutoffs, scratch[k].resonances,
                                        scratch[k].perSample);
            continue;
        }
        scratch[k].spreadTargets (m.blockSize);
        blocks[sideBySide] = &part->block;
        samples[sideBySide] = scratch[k].samples;
        cutoffs[sideBySide] = scratch[k].cutoffs;
        resonances[sideBySide] = scratch[k].resonances;
        ++sideBySide;
    }
    filterblocks::FilterBlock::processBlocks (blocks, samples, cutoffs, resonances, sideBySide, modules[0]->blockSize);

    for (int k = 0; k < count; ++k)
        if (filtering[k])
            modules[k]->endBlock (scratch[k]);
}

bool FilterModule::beginBlock (BlockScratch& scratch) noexcept
{
    if (! prepared)
        return false;

    if (! active)
    {
        if (outputWritten)
        {
            outputWritten = 0;
            clearOutput();
        }
        return false;
    }

    smoothedResonance = portreading::flush (smoothedResonance + (resonanceTarget - smoothedResonance) * c30b);
    smoothedCutoff = smoothedCutoff + (cutoffTarget - smoothedCutoff) * c30b;

    scratch.glideCount = 0;
    cutoffPerSample = sumModulation (modInputs[modCutoff], modBlocks[modCutoff], modCleared[modCutoff], constants[modCutoff],
                                     scratch.glides[scratch.glideCount], scratch.glideCount);
    sumModulation (modInputs[modResonance], modBlocks[modResonance], modCleared[modResonance], constants[modResonance],
                   scratch.glides[scratch.glideCount], scratch.glideCount);
    return true;
}

bool FilterModule::beginFilter (BlockScratch& scratch) noexcept
{
    if (modmath::liveCount (audioInput) == 0)
    {
        // Nothing to filter, but a following filter still needs this block's cutoffs.
        const float* semis = modBlocks[modCutoff];
        for (int i = 0; i < blockSize; ++i)
        {
            const float c = modmath::clampOrLow (cutoffRatio (semis[i]) * smoothedCutoff, 5.0f, 20000.0f);
            if (! following)
                cutoffRecord[i] = c;
        }
        if (outputWritten)
        {
            outputWritten = 0;
            clearOutput();
        }
        return false;
    }

    outputWritten = 1;
    prepareFilterInput (scratch);
    return true;
}

bool FilterModule::mayRest (const BlockScratch& scratch) noexcept
{
    if (unheard == 0 || chain.getFilterPart() == nullptr || ! silentwork::skipping())
        return false;
    if (scratch.positiveZeros)
        return true;
    // Zeros of either sign by their bits but the sign's (a loop the compiler runs on vectors;
    // a tiny sample read as a zero is filtered, which gives what resting would).
    std::uint64_t bits = 0;
    for (int i = 0; i < blockSize; ++i)
    {
        std::uint64_t sample;
        std::memcpy (&sample, scratch.samples + i, sizeof sample);
        bits |= sample << 1;
    }
    return bits == 0;
}

void FilterModule::restTogether (FilterModule* const* modules, const BlockScratch* scratch, bool* filtering, int count) noexcept
{
    filterblocks::FilterBlock* blocks[maxGroup];
    const double* samples[maxGroup];
    const float* cutoffs[maxGroup];
    const float* resonances[maxGroup];
    bool perSample[maxGroup], held[maxGroup], rested[maxGroup];
    int sizes[maxGroup], which[maxGroup], resting = 0;
    for (int k = 0; k < count; ++k)
    {
        if (! filtering[k] || ! modules[k]->mayRest (scratch[k]))
            continue;
        blocks[resting] = &modules[k]->chain.getFilterPart()->block;
        samples[resting] = scratch[k].samples;
        cutoffs[resting] = scratch[k].cutoffs;
        resonances[resting] = scratch[k].resonances;
        perSample[resting] = scratch[k].perSample;
        held[resting] = scratch[k].resonanceHeld;
        sizes[resting] = modules[k]->blockSize;
        which[resting++] = k;
    }
    if (resting == 0)
        return;
    // The targets come clamped to their ranges (prepareFilterInput), so every one is finite.
    filterblocks::FilterBlock::restBlocks (blocks, samples, cutoffs, resonances, perSample, sizes, rested, resting,
                                           true, held);
    for (int r = 0; r < resting; ++r)
    {
        if (! rested[r])
            continue;
        const int k = which[r];
        filtering[k] = false;
        // Silence through the gain: zeros, and the gain's smoother moves on.
        modules[k]->endBlock (scratch[k], scratch[k].positiveZeros);
    }
}

#if KOLVO_LANES
namespace
{
    /*  prepareFilterInput's loops four samples at a time, written once for both widths: N = 2
        widens and narrows the floats two at a time (SSE2), N = 4 all four at once (AVX). The
        operations on each sample are the same at both. */
    using FloatFour = lanes::Floats<4>;

    /** The four floats as doubles, at to. */
    template <int N>
    KOLVO_LANE_INLINE void storeAsDoubles (FloatFour x, double* to) noexcept
    {
        if constexpr (N == 4)
        {
            x.toDoubles().store (to);
        }
        else
        {
            x.low().toDoubles().store (to);
            x.high().toDoubles().store (to + 2);
        }
    }

    /** Each ratio times its recorded cutoff, in doubles, back to floats. */
    template <int N>
    KOLVO_LANE_INLINE FloatFour timesRecord (FloatFour ratio, const double* record) noexcept
    {
        if constexpr (N == 4)
        {
            return (ratio.toDoubles() * lanes::Doubles<4>::load (record)).toFloats();
        }
        else
        {
            using Two = lanes::Doubles<2>;
            return FloatFour::join ((ratio.low().toDoubles() * Two::load (record)).toFloats(),
                                    (ratio.high().toDoubles() * Two::load (record + 2)).toFloats());
        }
    }

    struct TargetLoop
    {
        const float* ratios;
        const float* resonanceMod;
        double* record;
        float *cutoffs, *resonances;
        float base, resonance, heldResonance;
        bool follows, resonanceHeld;
    };

    /** The cutoff and resonance targets of whole fours of samples; returns how many it did.
        clampOrLow as maxps (c, low) then minps (., high), which gives the low end for a NaN
        as clampOrLow does. */
    template <int N>
    KOLVO_LANE_INLINE int targetLanes (const TargetLoop& loop, int targets) noexcept
    {
        // A copy the stores below cannot alias (a lane store may alias anything): its fields
        // stay in registers.
        const TargetLoop t = loop;
        const FloatFour lowest = FloatFour::splat (1.0f), highest = FloatFour::splat (20000.0f);
        const FloatFour leastResonance = FloatFour::splat (0.5f), mostResonance = FloatFour::splat (2.0f);
        int i = 0;
        for (; i + 4 <= targets; i += 4)
        {
            const FloatFour ratio = FloatFour::load (t.ratios + i);
            FloatFour c;
            if (! t.follows)
            {
                c = ratio * FloatFour::splat (t.base);
                storeAsDoubles<N> (c, t.record + i);
            }
            else
            {
                c = timesRecord<N> (ratio, t.record + i);
            }
            min (max (c, lowest), highest).store (t.cutoffs + i);
            if (t.resonanceHeld)
            {
                FloatFour::splat (t.heldResonance).store (t.resonances + i);
            }
            else
            {
                const FloatFour q = FloatFour::splat (2.0f) * FloatFour::load (t.resonanceMod + i) + FloatFour::splat (t.resonance);
                min (max (q, leastResonance), mostResonance).store (t.resonances + i);
            }
        }
        return i;
    }

    /** The mix of count (one to three) sources into mixed and its finite samples as doubles
        (zeros for the others) into samples, for whole fours; returns how many it did. */
    template <int N>
    KOLVO_LANE_INLINE int mixLanes (const float* const (&x)[3], const float (&a)[3], int count, float* mixed,
                                    double* samples, int n) noexcept
    {
        const auto convert = [samples, mixed] (int at, FloatFour m) KOLVO_LANE_LAMBDA
        {
            m.store (mixed + at);
            storeAsDoubles<N> (finiteOr (m, FloatFour::splat (0.0f)), samples + at);
        };
        const FloatFour b0 = FloatFour::splat (a[0]), b1 = FloatFour::splat (a[1]), b2 = FloatFour::splat (a[2]);
        // The sources in registers: the stores may alias anything, so the array would be read
        // again each time round.
        const float* const x0 = x[0];
        const float* const x1 = x[1];
        const float* const x2 = x[2];
        int i = 0;
        if (count == 3)
            for (; i + 4 <= n; i += 4)
                convert (i, b0 * FloatFour::load (x0 + i) + b1 * FloatFour::load (x1 + i) + b2 * FloatFour::load (x2 + i));
        else if (count == 2)
            for (; i + 4 <= n; i += 4)
                convert (i, b0 * FloatFour::load (x0 + i) + b1 * FloatFour::load (x1 + i));
        else
            for (; i + 4 <= n; i += 4)
                convert (i, b0 * FloatFour::load (x0 + i));
        return i;
    }

    /** The finite samples of mixed as doubles, zeros for the others, for whole fours. */
    template <int N>
    KOLVO_LANE_INLINE int convertLanes (const float* mixed, double* samples, int n) noexcept
    {
        int i = 0;
        for (; i + 4 <= n; i += 4)
            storeAsDoubles<N> (finiteOr (FloatFour::load (mixed + i), FloatFour::splat (0.0f)), samples + i);
        return i;
    }

    KOLVO_LANES_FOUR int targetFours (const TargetLoop& t, int targets) noexcept { return targetLanes<4> (t, targets); }
    KOLVO_LANES_TWO int targetTwos (const TargetLoop& t, int targets) noexcept { return targetLanes<2> (t, targets); }
    KOLVO_LANES_FOUR int mixFours (const float* const (&x)[3], const float (&a)[3], int count, float* mixed, double* samples, int n) noexcept
    {
        return mixLanes<4> (x, a, count, mixed, samples, n);
    }
    KOLVO_LANES_TWO int mixTwos (const float* const (&x)[3], const float (&a)[3], int count, float* mixed, double* samples, int n) noexcept
    {
        return mixLanes<2> (x, a, count, mixed, samples, n);
    }
    KOLVO_LANES_FOUR int convertFours (const float* mixed, double* samples, int n) noexcept { return convertLanes<4> (mixed, samples, n); }
    KOLVO_LANES_TWO int convertTwos (const float* mixed, double* samples, int n) noexcept { return convertLanes<2> (mixed, samples, n); }
}
#endif

void FilterModule::prepareFilterInput (BlockScratch& scratch) noexcept
{
    const int n = blockSize;
    const float* semis = modBlocks[modCutoff];
    const float* resonanceMod = modBlocks[modResonance];

    // Targets: every sample's with a per-sample cutoff source, else the first sample's for
    // the whole block (the resonance is read with the cutoff).
    scratch.perSample = cutoffPerSample != 0;
    const int targets = cutoffPerSample ? n : 1;
    float ratios[kMaxBlockSize];
    // A block of one exponent (a cutoff whose sources have settled) is told in one pass the
    // compiler runs on vectors, and takes the power's own way for one: the same value, the
    // same state left behind.
    // A moving cutoff mostly shows at its second sample.
    const float firstSemis = semis[0];
    int differs = targets > 1 && ! (semis[1] == firstSemis) ? 1 : 0;
    if (differs == 0)
        for (int k = 2; k < targets; ++k)
            differs |= semis[k] == firstSemis ? 0 : 1;
    if (differs == 0)
    {
        const float ratio = cutoffRatio (firstSemis);
        for (int k = 0; k < targets; ++k)
            ratios[k] = ratio;
    }
    else
    {
        cutoffRatio.block (semis, ratios, targets);
    }
    float* const cutoffs = scratch.cutoffs;
    float* const resonances = scratch.resonances;
    double* const record = cutoffRecord;
    const float base = smoothedCutoff, resonance = smoothedResonance;
    const bool follows = following != 0;
    // A resonance input without sources holds zeros: every sample's resonance is the same.
    const bool resonanceHeld = modCleared[modResonance];
    scratch.resonanceHeld = resonanceHeld;
    const float heldResonance = modmath::clampOrLow (2.0f * 0.0f + resonance, 0.5f, 2.0f);
    int i = 0;
#if KOLVO_LANES
    using vectorwidth::Width;
    const bool four = vectorwidth::allows (Width::four), two = four || vectorwidth::allows (Width::two);
    if (two)
    {
        const TargetLoop loop { ratios, resonanceMod, record, cutoffs, resonances, base, resonance, heldResonance, follows, resonanceHeld };
        i = four ? targetFours (loop, targets) : targetTwos (loop, targets);
    }
#endif
    for (; i < targets; ++i)
    {
        float c;
        if (! follows)
        {
            c = ratios[i] * base;
            record[i] = c;
        }
        else
        {
            c = (float) (ratios[i] * record[i]);
        }
        cutoffs[i] = modmath::clampOrLow (c, 1.0f, 20000.0f);
        resonances[i] = resonanceHeld ? heldResonance : modmath::clampOrLow (2.0f * resonanceMod[i] + resonance, 0.5f, 2.0f);
    }
    currentCutoff = cutoffs[targets - 1];
    currentResonance = resonances[targets - 1];

    // The whole block runs at the first sample's cutoff: a follower must see that one.
    if (! cutoffPerSample && ! follows)
        for (int k = 1; k < n; ++k)
            record[k] = record[0];

    // The audio mix, into the output block (which holds it up to the output stage), and the
    // filter's input of it: finite samples as doubles, zeros for the others.
    portreading::smoothAmounts (audioInput, c10b); // 10 ms per block, as every audio input
    double* const samples = scratch.samples;
    float* const mixed = outputBlock;
    const int count = modmath::liveCount (audioInput);
    const bool onePass = count <= 3 && ! readsBlock (audioInput, count, mixed, mixed + kMaxBlockSize, n);
    if (onePass)
    {
        // Up to three sources that do not read this very block: the mix and the conversion in
        // one pass, each sample summed in connection order as mixAudioInput sums it.
        const PortConnection* const slots = audioInput.slots;
        const float a0 = slots[0].currentAmount;
        const float* const x0 = slots[0].source->data;
        const float a1 = count > 1 ? slots[1].currentAmount : 0.0f;
        const float* const x1 = count > 1 ? slots[1].source->data : x0;
        const float a2 = count > 2 ? slots[2].currentAmount : 0.0f;
        const float* const x2 = count > 2 ? slots[2].source->data : x0;
        i = 0;
#if KOLVO_LANES
        if (two)
        {
            const float* const x[3] { x0, x1, x2 };
            const float a[3] { a0, a1, a2 };
            i = four ? mixFours (x, a, count, mixed, samples, n) : mixTwos (x, a, count, mixed, samples, n);
        }
#endif
        for (; i < n; ++i)
        {
            const float m = count == 3 ? a0 * x0[i] + a1 * x1[i] + a2 * x2[i]
                                       : (count == 2 ? a0 * x0[i] + a1 * x1[i] : a0 * x0[i]);
            mixed[i] = m;
            const double x = (double) m;
            samples[i] = std::isfinite (x) ? x : 0.0;
        }
    }
    else
    {
        mixAudioInput();
    }

    // Where the block may rest, a mix of +0 in every sample (the common silence) is told by
    // its bits, and gives samples of +0.
    scratch.positiveZeros = false;
    if (unheard != 0 && silentwork::skipping())
    {
        std::uint32_t mixBits = 0;
        for (int k = 0; k < n; ++k)
        {
            std::uint32_t sample;
            std::memcpy (&sample, mixed + k, sizeof sample);
            mixBits |= sample;
        }
        scratch.positiveZeros = mixBits == 0;
    }
    if (onePass)
        return; // +0 in every sample is +0 in every double
    if (scratch.positiveZeros)
    {
        for (int k = 0; k < n; ++k)
            samples[k] = 0.0;
        return;
    }
    i = 0;
#if KOLVO_LANES
    if (two)
        i = four ? convertFours (mixed, samples, n) : convertTwos (mixed, samples, n);
#endif
    for (; i < n; ++i)
    {
        const double x = (double) mixed[i];
        samples[i] = std::isfinite (x) ? x : 0.0;
    }
}

void FilterModule::endBlock (const BlockScratch& scratch, bool restingOnPositiveZeros) noexcept
{
    const int n = blockSize;
    const double* samples = scratch.samples;
    float gain = smoothedGain;
    if (gain + (gainTarget - gain) * c10s == gain)
    {
        // The gain has settled where a step leaves it: every sample gets that same gain. On
        // +0 a gain without a sign bit gives +0 (a finite one, as every gain here is), which
        // the output block holds already.
        if (restingOnPositiveZeros && ! std::signbit (gain))
            return;
        samplelimit::scaleAndLimit (outputBlock, samples, (double) gain, n);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        gain = gain + (gainTarget - gain) * c10s;
        outputBlock[i] = samplelimit::limitOutput ((float) ((double) gain * samples[i]));
    }
    smoothedGain = gain;
}

// The filter module's engine block: modulation sums, the audio mix, the filter's targets and
// input, the filter itself (alone or beside the voice's other filter), gain and limit.
#include "dsp/FilterModule.h"

#include "dsp/ModuleMath.h"
#include "dsp/SampleLimit.h"
#include "engine/ports/InputReading.h"
#include "engine/ports/SilentWork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

int FilterModule::sumModulation (InputPort& in, float* block, float& constant) noexcept
{
    const int n = blockSize;
    const int count = modmath::liveCount (in);
    if (count == 0)
    {
        for (int i = 0; i < n; ++i)
            block[i] = 0.0f;
        constant = 0.0f;
        return 0;
    }

    float oneValue = 0.0f;
    bool anyOneValue = false;
    int perSample = 0;

    for (int c = 0; c < count; ++c)
    {
        const PortConnection& conn = in.slots[c];
        const OutputPort& src = *conn.source;
        const float a = conn.targetAmount;

        if (src.rate == ports::ratePerBlock)
        {
            oneValue += a * src.data[0];
            anyOneValue = true;
        }
        else
        {
            const float* x = src.data;
            if (perSample)
                for (int i = 0; i < n; ++i)
                    block[i] += a * x[i];
            else
                for (int i = 0; i < n; ++i)
                    block[i] = a * x[i];
            perSample = 1;
        }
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
            for (int i = 0; i < n; ++i)
            {
                v = v + (oneValue - v) * c2s;
                block[i] = perSample ? block[i] + v : v;
            }
        }
        constant = portreading::flush (v);
    }
    else
    {
        constant = 0.0f;
    }
    return perSample;
}

void FilterModule::mixAudioInput() noexcept
{
    const int n = blockSize;
    portreading::smoothAmounts (audioInput, c10b); // 10 ms per block, as every audio input

    const int count = modmath::liveCount (audioInput);
    float* const out = outputBlock;

    // Up to three sources per pass over the block, each sample summed in connection order as
    // source by source. A source reading this very block must see the earlier passes, so
    // then the sources go one at a time.
    const auto outStart = reinterpret_cast<std::uintptr_t> (out);
    const auto outEnd = reinterpret_cast<std::uintptr_t> (out + kMaxBlockSize);
    bool readsOwnBlock = false;
    for (int c = 0; c < count; ++c)
    {
        const auto x = reinterpret_cast<std::uintptr_t> (audioInput.slots[c].source->data);
        readsOwnBlock = readsOwnBlock || (x + (std::uintptr_t) n * sizeof (float) > outStart && x < outEnd);
    }
    const int group = readsOwnBlock ? 1 : 3;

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

void FilterModule::process() noexcept
{
    BlockScratch scratch;
    if (beginBlock (scratch))
    {
        chain.processFilterBlock (scratch.samples, blockSize, scratch.cutoffs, scratch.resonances, scratch.perSample);
        endBlock (scratch);
    }
}

bool FilterModule::readsOutputOf (const FilterModule& other) const noexcept
{
    const auto reads = [&other] (const InputPort& in) noexcept
    {
        const int count = modmath::liveCount (in);
        for (int c = 0; c < count; ++c)
        {
            const OutputPort* source = in.slots[c].source;
            if (source == &other.outputPort
                || (source->data >= other.outputBlock && source->data < other.outputBlock + kMaxBlockSize))
                return true;
        }
        return false;
    };
    return reads (audioInput) || reads (modInputs[modCutoff]) || reads (modInputs[modResonance]);
}

bool FilterModule::readsOutputOfAny (FilterModule* const* others, int count) const noexcept
{
    if (count <= 0)
        return false;

    // A module's output port and block lie inside the module: a source outside the span of
    // all the others' objects reads none of them, and most sources are other modules' outputs.
    const auto* low = reinterpret_cast<const char*> (others[0]);
    const auto* high = low + sizeof (FilterModule);
    for (int j = 1; j < count; ++j)
    {
        const auto* at = reinterpret_cast<const char*> (others[j]);
        low = std::min (low, at);
        high = std::max (high, at + sizeof (FilterModule));
    }
    const auto inSpan = [low, high] (const void* p) noexcept
    {
        const auto* c = static_cast<const char*> (p);
        return ! std::less<const char*>() (c, low) && std::less<const char*>() (c, high);
    };
    const auto mayRead = [&inSpan] (const InputPort& in) noexcept
    {
        const int live = modmath::liveCount (in);
        for (int c = 0; c < live; ++c)
            if (inSpan (in.slots[c].source) || inSpan (in.slots[c].source->data))
                return true;
        return false;
    };
    if (! (mayRead (audioInput) || mayRead (modInputs[modCutoff]) || mayRead (modInputs[modResonance])))
        return false;

    for (int j = 0; j < count; ++j)
        if (readsOutputOf (*others[j]))
            return true;
    return false;
}

void FilterModule::processPair (FilterModule& first, FilterModule& second) noexcept
{
    // Reading the first one's output, the second must wait for this block's. A module that is
    // switched off reads nothing, and its block start (clearing its output) comes first
    // either way.
    if (&first == &second || (first.runsThisBlock() && second.runsThisBlock() && second.readsOutputOf (first)))
    {
        first.process();
        if (&first != &second)
            second.process();
        return;
    }

    BlockScratch a, b;
    const bool filterFirst = first.beginBlock (a);
    const bool filterSecond = second.beginBlock (b);
    filterPair (first, a, filterFirst, second, b, filterSecond);
    if (filterFirst)
        first.endBlock (a);
    if (filterSecond)
        second.endBlock (b);
}

void FilterModule::filterPair (FilterModule& first, BlockScratch& a, bool filterFirst,
                               FilterModule& second, BlockScratch& b, bool filterSecond) noexcept
{
    FilterPart* partA = first.chain.getFilterPart();
    FilterPart* partB = second.chain.getFilterPart();

    if (filterFirst && filterSecond && first.blockSize == second.blockSize && partA != nullptr && partB != nullptr)
    {
        a.spreadTargets (first.blockSize);
        b.spreadTargets (second.blockSize);
        filterblocks::FilterBlock::processBlockPair (partA->block, a.samples, a.cutoffs, a.resonances,
                                                     partB->block, b.samples, b.cutoffs, b.resonances, first.blockSize);
    }
    else
    {
        if (filterFirst)
            first.chain.processFilterBlock (a.samples, first.blockSize, a.cutoffs, a.resonances, a.perSample);
        if (filterSecond)
            second.chain.processFilterBlock (b.samples, second.blockSize, b.cutoffs, b.resonances, b.perSample);
    }
}

void FilterModule::processTwoPairs (FilterModule& first, FilterModule& second,
                                    FilterModule& third, FilterModule& fourth) noexcept
{
    FilterModule* const modules[4] = { &first, &second, &third, &fourth };

    // Side by side only where no one waits for another's output of this block: the second
    // of each pair for the first's, the second pair for the first pair's (the first pair
    // reading the second's gets its last block either way). Otherwise one pair after the other.
    bool together = true;
    for (int k = 0; k < 4 && together; ++k)
        for (int j = 0; j < k && together; ++j)
            together = modules[j] != modules[k]
                       && ! (modules[j]->runsThisBlock() && modules[k]->runsThisBlock() && modules[k]->readsOutputOf (*modules[j]));
    if (! together)
    {
        processPair (first, second);
        processPair (third, fourth);
        return;
    }

    BlockScratch scratch[4];
    bool filtering[4];
    for (int k = 0; k < 4; ++k)
        filtering[k] = modules[k]->beginBlock (scratch[k]);
    filterFour (modules, scratch, filtering);
    for (int k = 0; k < 4; ++k)
        if (filtering[k])
            modules[k]->endBlock (scratch[k]);
}

void FilterModule::filterFour (FilterModule* const* modules, BlockScratch* scratch, const bool* filtering) noexcept
{
    FilterModule& first = *modules[0];
    filterblocks::FilterBlock* blocks[4] = {};
    bool allFour = true;
    for (int k = 0; k < 4; ++k)
    {
        FilterPart* part = modules[k]->chain.getFilterPart();
        allFour = allFour && filtering[k] && part != nullptr && modules[k]->blockSize == first.blockSize;
        blocks[k] = part != nullptr ? &part->block : nullptr;
    }

    if (allFour)
    {
        double* samples[4];
        const float* cutoffs[4];
        const float* resonances[4];
        for (int k = 0; k < 4; ++k)
        {
            scratch[k].spreadTargets (first.blockSize);
            samples[k] = scratch[k].samples;
            cutoffs[k] = scratch[k].cutoffs;
            resonances[k] = scratch[k].resonances;
        }
        filterblocks::FilterBlock::processBlockQuad (blocks, samples, cutoffs, resonances, first.blockSize);
    }
    else
    {
        filterPair (*modules[0], scratch[0], filtering[0], *modules[1], scratch[1], filtering[1]);
        filterPair (*modules[2], scratch[2], filtering[2], *modules[3], scratch[3], filtering[3]);
    }
}

void FilterModule::processFourPairs (FilterModule* const (&modules)[8]) noexcept
{
    // As processTwoPairs: side by side only where no one waits for another's output of this
    // block, else two voices after the other two.
    // Only modules that are switched on can wait for one another (see processPair).
    bool together = true;
    FilterModule* runningBefore[8];
    int running = 0;
    for (int k = 0; k < 8 && together; ++k)
    {
        for (int j = 0; j < k && together; ++j)
            together = modules[j] != modules[k];
        if (! modules[k]->runsThisBlock())
            continue;
        together = together && ! modules[k]->readsOutputOfAny (runningBefore, running);
        runningBefore[running++] = modules[k];
    }
    if (! together)
    {
        processTwoPairs (*modules[0], *modules[1], *modules[2], *modules[3]);
        processTwoPairs (*modules[4], *modules[5], *modules[6], *modules[7]);
        return;
    }

    BlockScratch scratch[8];
    bool filtering[8];
    for (int k = 0; k < 8; ++k)
        filtering[k] = modules[k]->beginBlock (scratch[k]);

    bool allEight = true;
    filterblocks::FilterBlock* blocks[8] = {};
    for (int k = 0; k < 8; ++k)
    {
        FilterPart* part = modules[k]->chain.getFilterPart();
        allEight = allEight && filtering[k] && part != nullptr && modules[k]->blockSize == modules[0]->blockSize;
        blocks[k] = part != nullptr ? &part->block : nullptr;
    }

    if (allEight)
    {
        double* samples[8];
        const float* cutoffs[8];
        const float* resonances[8];
        for (int k = 0; k < 8; ++k)
        {
            scratch[k].spreadTargets (modules[0]->blockSize);
            samples[k] = scratch[k].samples;
            cutoffs[k] = scratch[k].cutoffs;
            resonances[k] = scratch[k].resonances;
        }
        filterblocks::FilterBlock::processBlockEight (blocks, samples, cutoffs, resonances, modules[0]->blockSize);
    }
    else
    {
        filterFour (modules, scratch, filtering);
        filterFour (modules + 4, scratch + 4, filtering + 4);
    }

    for (int k = 0; k < 8; ++k)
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

    cutoffPerSample = sumModulation (modInputs[modCutoff], modBlocks[modCutoff], constants[modCutoff]);
    sumModulation (modInputs[modResonance], modBlocks[modResonance], constants[modResonance]);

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
    mixAudioInput();
    prepareFilterInput (scratch);
    return ! (unheard != 0 && silentwork::skipping() && restBlock (scratch));
}

bool FilterModule::restBlock (BlockScratch& scratch) noexcept
{
    FilterPart* part = chain.getFilterPart();
    if (part == nullptr)
        return false;
    for (int i = 0; i < blockSize; ++i)
        if (scratch.samples[i] != 0.0)
            return false;
    if (! part->block.restBlock (blockSize, scratch.cutoffs, scratch.resonances, scratch.perSample))
        return false;
    endBlock (scratch); // silence through the gain: zeros, and the gain's smoother moves on
    return true;
}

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
    cutoffRatio.block (semis, ratios, targets);
    for (int i = 0; i < targets; ++i)
    {
        float c;
        if (! following)
        {
            c = ratios[i] * smoothedCutoff;
            cutoffRecord[i] = c;
        }
        else
        {
            c = (float) (ratios[i] * cutoffRecord[i]);
        }
        scratch.cutoffs[i] = modmath::clampOrLow (c, 1.0f, 20000.0f);
        scratch.resonances[i] = modmath::clampOrLow (2.0f * resonanceMod[i] + smoothedResonance, 0.5f, 2.0f);
    }
    currentCutoff = scratch.cutoffs[targets - 1];
    currentResonance = scratch.resonances[targets - 1];

    // The whole block runs at the first sample's cutoff: a follower must see that one.
    if (! cutoffPerSample && ! following)
        for (int i = 1; i < n; ++i)
            cutoffRecord[i] = cutoffRecord[0];

    for (int i = 0; i < n; ++i)
    {
        const double x = (double) outputBlock[i];
        scratch.samples[i] = std::isfinite (x) ? x : 0.0;
    }
}

void FilterModule::endBlock (const BlockScratch& scratch) noexcept
{
    const int n = blockSize;
    const double* samples = scratch.samples;
    float gain = smoothedGain;
    if (gain + (gainTarget - gain) * c10s == gain)
    {
        // The gain has settled where a step leaves it: every sample gets that same gain.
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

#include "dsp/FilterModule.h"

#include "dsp/ModuleMath.h"
#include "engine/modules/InputReading.h"

#include <cmath>

namespace
{
    constexpr int kStateVariableModel = 3;
    constexpr float kOutputLimit = 1.5f;

    /** Limits the output; a non-finite sample becomes silence rather than a full-scale step. */
    inline float limitOutput (float y) noexcept
    {
        if (y >= -kOutputLimit)
            return y <= kOutputLimit ? y : kOutputLimit;
        return y < -kOutputLimit ? -kOutputLimit : 0.0f;
    }
}

FilterModule::FilterModule()
{
    audioInput.clear (&silent.port);
    for (auto& in : modInputs)
        in.clear (&silent.port);
}

FilterModule::~FilterModule() = default;

//==============================================================================
int FilterModule::prepare (double newSampleRate, int newBlockSize)
{
    prepared = 0;
    blockSize = modmath::clampOrLow (newBlockSize, 1, kMaxBlockSize);

    resonanceTarget = smoothedResonance = 0.707f;
    cutoffTarget = smoothedCutoff = 1000.0f;
    gainTarget = smoothedGain = 1.0f;
    currentResonance = 0.7f;
    currentCutoff = 1000.0f;

    setSampleRate (newSampleRate); // also prepares the chain

    following = 0;
    for (auto& c : cutoffRecord)
        c = kIdleRecordCutoff;
    clearOutput();

    outputPort = OutputPort::over (outputBlock, ports::ratePerSample, ports::polarityBipolar);

    silent.resize (kMaxBlockSize);
    audioInput.clear (&silent.port);
    for (auto& in : modInputs)
        in.clear (&silent.port);

    for (auto& block : modBlocks)
        for (auto& v : block)
            v = 0.0f;
    for (auto& c : constants)
        c = 0.0f;
    cutoffPerSample = 0;
    active = outputUsed = outputWritten = useCount = 0;

    prepared = 1;
    return 0;
}

void FilterModule::setSampleRate (double newSampleRate)
{
    const double rate = modmath::sanitiseSampleRate (newSampleRate);
    sampleRate = (float) rate;
    samplesPerMs = (float) (rate * 0.001);

    const double m = (double) samplesPerMs;
    const double n = (double) blockSize;
    c2s = (float) (1.0 - std::exp (-1.0 / (2.0 * m)));
    c10s = (float) (1.0 - std::exp (-1.0 / (10.0 * m)));
    c10b = (float) (1.0 - std::exp (-n / (10.0 * m)));
    c30b = (float) (1.0 - std::exp (-n / (30.0 * m)));

    prepareChains();
}

void FilterModule::prepareChains()
{
    chain.prepare ({ (double) sampleRate, (juce::uint32) blockSize, 1 });
    chain.setFilterModel (kStateVariableModel);
}

void FilterModule::releaseBuffers()
{
    prepared = 0;
    active = 0;
    clearOutput();
}

//==============================================================================
void FilterModule::jumpToTargets() noexcept
{
    portreading::jumpAmounts (audioInput);
    smoothedResonance = resonanceTarget;
    smoothedGain = gainTarget;
    smoothedCutoff = cutoffTarget;
}

void FilterModule::setActive (int state) noexcept
{
    const int on = state != 0 ? 1 : 0;
    if (on && ! active)
        jumpToTargets();
    else if (! on && active)
        clearOutput();
    active = on;
}

void FilterModule::reset() noexcept
{
    jumpToTargets();
    clearOutput();
}

//==============================================================================
InputPort* FilterModule::inputForPort (int port) noexcept
{
    switch (port)
    {
        case portAudio:     return &audioInput;
        case portCutoff:    return &modInputs[modCutoff];
        case portResonance: return &modInputs[modResonance];
        default:            return nullptr;
    }
}

int FilterModule::connect (int port, const OutputPort* source, uint32_t key, uint32_t connectionMode) noexcept
{
    InputPort* in = inputForPort (port);
    if (in == nullptr || source == nullptr || source->data == nullptr)
        return 0; // readers dereference every live slot's samples
    return in->append (key, source, connectionMode, 0);
}

void FilterModule::setConnectionAmount (uint32_t key, int port, float amount) noexcept
{
    if (! std::isfinite (amount))
        return;
    if (InputPort* in = inputForPort (port))
        in->setSourceAmount (key, amount);
}

void FilterModule::removeConnection (int port, uint32_t key) noexcept
{
    if (InputPort* in = inputForPort (port))
        in->removeSource (key);
}

OutputPort* FilterModule::acquireOutput() noexcept
{
    ++useCount;
    outputUsed = 1;
    outputWritten = 1;
    return &outputPort;
}

void FilterModule::releaseOutput() noexcept
{
    if (--useCount < 1)
    {
        useCount = 0;
        outputUsed = 0;
    }
}

//==============================================================================
void FilterModule::setParameters (float cutoffHz, float resonance, int newMode, float gain) noexcept
{
    if (std::isfinite (cutoffHz))
        cutoffTarget = modmath::clampOrLow (cutoffHz, 1.0f, 20000.0f);

    mode = newMode;
    if (std::isfinite (resonance))
    {
        const float r = modmath::clampOrLow (resonance, 0.0f, 3.0f);
        const float q = r * 0.5f + 0.5f;
        resonanceTarget = newMode == notch ? 1.5f - q : q; // the notch narrows as resonance rises
    }

    if (std::isfinite (gain))
        gainTarget = modmath::clampOrLow (gain, 0.0f, 16.0f);

    chain.setFilterMode (newMode);
}

void FilterModule::setFollowing (int flag) noexcept
{
    following = flag != 0 ? 1 : 0;
}

void FilterModule::followCutoffs (const FilterModule& leader, double shiftHz, int count) noexcept
{
    if (! following)
        return;

    const int n = count < blockSize ? count : blockSize;
    const int fromRecord = leader.following ? 0 : (n < leader.blockSize ? n : leader.blockSize);

    // std::clamp's order of tests, written so that the loops can run on vectors; a NaN shift
    // leaves the record alone, as setCutoffAt would.
    const auto shifted = [shiftHz] (double from, double old) noexcept
    {
        double hz = from + shiftHz;
        hz = hz < 20.0 ? 20.0 : hz;
        hz = 20000.0 < hz ? 20000.0 : hz;
        return hz == hz ? hz : old;
    };
    for (int i = 0; i < fromRecord; ++i)
        cutoffRecord[i] = shifted (leader.cutoffRecord[i], cutoffRecord[i]);
    for (int i = fromRecord; i < n; ++i)
        cutoffRecord[i] = shifted (kIdleRecordCutoff, cutoffRecord[i]);
}

//==============================================================================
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
    for (int c = 0; c < count; ++c)
    {
        const PortConnection& conn = audioInput.slots[c];
        const float a = conn.currentAmount;
        const float* x = conn.source->data; // audio is read sample by sample whatever the rate
        if (c == 0)
            for (int i = 0; i < n; ++i)
                outputBlock[i] = a * x[i];
        else
            for (int i = 0; i < n; ++i)
                outputBlock[i] += a * x[i];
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

void FilterModule::processPair (FilterModule& first, FilterModule& second) noexcept
{
    // Reading the first one's output, the second must wait for this block's.
    if (&first == &second || second.readsOutputOf (first))
    {
        first.process();
        if (&first != &second)
            second.process();
        return;
    }

    BlockScratch a, b;
    const bool filterFirst = first.beginBlock (a);
    const bool filterSecond = second.beginBlock (b);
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

    if (filterFirst)
        first.endBlock (a);
    if (filterSecond)
        second.endBlock (b);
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
    for (int i = 0; i < targets; ++i)
        ratios[i] = cutoffRatio (semis[i]);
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
        for (int i = 0; i < n; ++i)
            outputBlock[i] = limitOutput ((float) ((double) gain * samples[i]));
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        gain = gain + (gainTarget - gain) * c10s;
        outputBlock[i] = limitOutput ((float) ((double) gain * samples[i]));
    }
    smoothedGain = gain;
}

void FilterModule::clearOutput() noexcept
{
    for (auto& v : outputBlock)
        v = 0.0f;
}

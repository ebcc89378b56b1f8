/*
 * Holds the state and controls of one filter module, which the block code then renders from. The
 * setters write targets only: beginBlock, beginFilter and endBlock move the smoothed values
 * towards them, while setActive and reset make them jump. prepare must come before rendering,
 * since a block does nothing while prepared is 0. Connections land in the three input ports, and
 * one output port exposes outputBlock to readers. The cutoff record joins two modules: a leader's
 * block fills its own record, followCutoffs copies that into a follower's, and the follower then
 * filters from it.
 */
#include "dsp/FilterModule.h"

#include <algorithm>

#include "dsp/Lanes.h"
#include "dsp/ModuleMath.h"
#include "dsp/VectorWidth.h"
#include "engine/ports/InputReading.h"

#include <cmath>

namespace
{
    constexpr int kStateVariableModel = 3;

#if KOLVO_LANES
    /** followCutoffs' shift of `count` recorded cutoffs, N at a time: maxpd (20, hz) and minpd
        (20000, hz) are its two tests, and hz is kept where it is a number; returns how many
        it did (the rest are fewer than N). */
    template <int N>
    KOLVO_LANE_INLINE int shiftLanes (const double* from, double* to, double shiftHz, int count) noexcept
    {
        using Lanes = lanes::Doubles<N>;
        const Lanes shift = Lanes::splat (shiftHz), lowest = Lanes::splat (20.0), highest = Lanes::splat (20000.0);
        int i = 0;
        for (; i + N <= count; i += N)
            numberOr (min (highest, max (lowest, Lanes::load (from + i) + shift)), Lanes::load (to + i)).store (to + i);
        return i;
    }

    // Call this only once vectorwidth::allows has accepted four lanes, as followCutoffs does.
    KOLVO_LANES_FOUR int shiftFours (const double* from, double* to, double shiftHz, int count) noexcept
    {
        return shiftLanes<4> (from, to, shiftHz, count);
    }

    KOLVO_LANES_TWO int shiftTwos (const double* from, double* to, double shiftHz, int count) noexcept
    {
        return shiftLanes<2> (from, to, shiftHz, count);
    }
#endif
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

    // The block size must be set by now: the two per-block coefficients and the chain's
    // preparation read it.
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
    // These flags must agree with the zeros just written: sumModulation skips clearing a block
    // whose flag is set, and prepareFilterInput holds one resonance for the whole block on the
    // strength of it.
    for (auto& cleared : modCleared)
        cleared = true;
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
    // Each step closes the fraction 1 - exp (-step / time) of the remaining gap. At 48000 Hz m is
    // 48, so c2s is 1 - exp (-1 / 96), about 0.0104, and 96 samples close about 63 % of a jump.
    // The last two take a whole block of n samples as one step, so they go stale if blockSize
    // changes without this method running again.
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
    // With prepared at 0, a later setActive (1) still renders nothing until prepare has run.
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
    // Only a change of state acts: repeating "on" while the voice sounds leaves its smoothing
    // undisturbed.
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

int FilterModule::connect (int port, const OutputPort* source, uint32_t key, uint32_t connectionMode, uint32_t) noexcept
{
    InputPort* in = inputForPort (port);
    if (in == nullptr || source == nullptr || source->data == nullptr)
        return 0; // readers dereference every live slot's samples
    return in->append (key, source, connectionMode, 0);
}

void FilterModule::setConnectionAmount (uint32_t key, int port, float amount) noexcept
{
    // A NaN or infinite amount is dropped, and the connection keeps the amount it had.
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
    // Marks the buffer as due for clearing, so a module that is switched off still clears it once
    // in its next block before it rests.
    outputWritten = 1;
    return &outputPort;
}

void FilterModule::releaseOutput() noexcept
{
    // A release without a matching acquire leaves the count at 0 rather than negative.
    if (--useCount < 1)
    {
        useCount = 0;
        outputUsed = 0;
    }
}

//==============================================================================
void FilterModule::setParameters (float cutoffHz, float resonance, int newMode, float gain) noexcept
{
    // Targets as given (the filter's cutoff, resonance and output are limited per sample, after
    // modulation), only kept far inside the float range so that smoothing never overflows.
    constexpr float bound = 1.0e7f;
    // A value that is not finite leaves the earlier target standing; the other parameters are
    // still taken.
    if (std::isfinite (cutoffHz))
        cutoffTarget = std::clamp (cutoffHz, -bound, bound);

    mode = newMode;
    if (std::isfinite (resonance))
    {
        // Maps 0..1 to 0.5..1, and for the notch to 1..0.5: a resonance of 0.8 gives q = 0.9, or
        // 0.6 as a notch. The test reads newMode, so mode and resonance from one call belong
        // together.
        const float q = std::clamp (resonance, -bound, bound) * 0.5f + 0.5f;
        resonanceTarget = newMode == notch ? 1.5f - q : q; // the notch narrows as resonance rises
    }

    if (std::isfinite (gain))
        gainTarget = std::clamp (gain, -bound, bound);

    chain.setFilterMode (newMode);
}

void FilterModule::setFollowing (int flag) noexcept
{
    following = flag != 0 ? 1 : 0;
}

void FilterModule::followCutoffs (const FilterModule& leader, double shiftHz, int count) noexcept
{
    // A module that does not follow writes its record from its own cutoff while rendering.
    if (! following)
        return;

    const int n = count < blockSize ? count : blockSize;
    // A following leader offers no record of its own, so every sample starts from the idle 500 Hz,
    // just as getCutoffAt reports it. Samples past the end of a shorter leader's block do the
    // same.
    const int fromRecord = leader.following ? 0 : (n < leader.blockSize ? n : leader.blockSize);

    // std::clamp's order of tests, written so that the loops can run on vectors; a NaN shift
    // leaves the record alone, as setCutoffAt would.
    const auto shifted = [shiftHz] (double from, double old) noexcept
    {
        // A leader at 18000 Hz shifted by 5000 gives 23000, held to 20000; one at 100 shifted by
        // -90 gives 10, raised to 20. A NaN fails both comparisons and reaches the last line,
        // which picks the old value.
        double hz = from + shiftHz;
        hz = hz < 20.0 ? 20.0 : hz;
        hz = 20000.0 < hz ? 20000.0 : hz;
        return hz == hz ? hz : old;
    };
    int i = 0;
#if KOLVO_LANES
    using vectorwidth::Width;
    // The widest loop allowed runs first and i carries on from where it stopped; without vectors i
    // stays 0 and the plain loop does all of them.
    if (vectorwidth::allows (Width::four))
        i = shiftFours (leader.cutoffRecord, cutoffRecord, shiftHz, fromRecord);
    else if (vectorwidth::allows (Width::two))
        i = shiftTwos (leader.cutoffRecord, cutoffRecord, shiftHz, fromRecord);
#endif
    for (; i < fromRecord; ++i)
        cutoffRecord[i] = shifted (leader.cutoffRecord[i], cutoffRecord[i]);
    for (; i < n; ++i)
        cutoffRecord[i] = shifted (kIdleRecordCutoff, cutoffRecord[i]);
}

void FilterModule::clearOutput() noexcept
{
    // Clears the full capacity, not just blockSize samples, so nothing old remains past a short
    // block.
    for (auto& v : outputBlock)
        v = 0.0f;
}

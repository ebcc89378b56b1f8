/*
 * Holds the memory of one oscillator, switches it on and off, records its connections and drives
 * it block by block. prepare must succeed first: until then render, setActive, getOutput and list
 * connections have no effect. Two separate switches gate the sound, and render needs both: `on`
 * follows the number of output uses counted by getOutput and releaseOutput, while `active` follows
 * setActive. In render, fillRing puts the waveforms into the rings, renderOutputs makes the output
 * blocks from them, and readPos then moves on by one block. Setters mainly store targets and
 * pending flags for the block code, and resetState takes the cycle back to its start.
 */
#include "engine/vco-vcf/VcoModule.h"

#include "engine/vco-vcf/InstanceCount.h"
#include "engine/vco-vcf/StartPhaseMap.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

// Lifecycle, switching, ports, setters and the block flow of the oscillator.

namespace
{
    vcovcf::InstanceCount vcoInstances;

    // Slots 0 to 5 equal the public output numbers, and output 11 (square) takes slot 6. kNumSlots
    // must match the length 7 of outputs, outputBlocks and outputUse in the header.
    constexpr int kSlotMix = 0, kSlotSync = 5, kSlotSquare = 6, kNumSlots = 7;
    constexpr int32_t kSyncIdle = -300000;   // what an unused sync-trigger block holds

    // NaN, infinite, zero and negative rates become 44100 and others are held to 1000..1536000, so
    // the divisions by the rate in setSampleRate stay finite.
    float sanitiseRate (float fs) noexcept
    {
        if (! std::isfinite (fs) || fs <= 0.0f)
            return 44100.0f;
        return std::clamp (fs, 1000.0f, 1536000.0f);
    }
}

VcoModule::VcoModule() noexcept
{
    vcoInstances.add();
}

VcoModule::~VcoModule()
{
    vcoInstances.remove();
    releaseBuffers();
}

int VcoModule::getInstanceCount() noexcept { return vcoInstances.get(); }

// Can be called again, since it frees the old buffers first. `prepared` is cleared at the start
// and set only at the very end, so each early return leaves a module that the other methods treat
// as unusable.
int VcoModule::prepare (float fs, int number, const LookupTable* sineTable)
{
    releaseBuffers();
    oscillatorNumber = number;
    prepared = 0;
    ringPrimed = 0;
    primeTwice = 1;

    // The table must be a power-of-two sine with its guard point.
    if (sineTable == nullptr || sineTable->data == nullptr || sineTable->count < 4
        || (sineTable->count & (sineTable->count - 1)) != 0)
        return 1;

    sampleRate = 0.0f;   // so setSampleRate takes every value over
    setSampleRate (fs);

    sineData = sineTable->data;
    sineSize = (int32_t) sineTable->count;
    // Masking replaces a modulo only because the size is a power of two: 1024 gives the mask 1023.
    // A size of 1000 is refused above, as 1000 & 999 is 992 and not 0.
    sineMask = sineSize - 1;

    // One allocation serves all five waves. Only rings[0] owns it; the other pointers set below
    // are offsets into it and must not be deleted.
    rings[0] = new (std::nothrow) double[(size_t) numWaves * kRingSize]();
    syncRing = new (std::nothrow) int32_t[kRingSize]();
    // Shared by the input lists, which come first, and the seven output blocks behind them. Both
    // halves of the size must follow any change to the pointer setup below.
    inputStorage = new (std::nothrow) float[(size_t) numLists * kInputBufferLength + (size_t) kNumSlots * kBlockSize]();
    syncMarks = new (std::nothrow) int32_t[kBlockSize];
    if (rings[0] == nullptr || syncRing == nullptr || inputStorage == nullptr || syncMarks == nullptr)
    {
        releaseBuffers();
        return 1;
    }
    for (int w = 1; w < numWaves; ++w)
        rings[w] = rings[0] + (size_t) w * kRingSize;
    for (int l = 0; l < numLists; ++l)
        lists[l].buffer = inputStorage + (size_t) l * kInputBufferLength;
    float* blocks = inputStorage + (size_t) numLists * kInputBufferLength;
    for (int s = 0; s < kNumSlots; ++s)
        outputBlocks[s] = blocks + (size_t) s * kBlockSize;

    for (int s = 0; s < kNumSlots; ++s)
    {
        outputs[s] = OutputPort::over (outputBlocks[s], ports::ratePerSample, ports::polarityBipolar);
        outputUse[s] = 0;
    }
    // The sync slot delivers tick marks through `trigger`. This kind is also what connect demands
    // of a sync source, so one oscillator's sync output can drive another's sync input.
    outputs[kSlotSync].kind = ports::kindSyncTrigger;
    outputs[kSlotSync].trigger = syncMarks;
    std::fill (syncMarks, syncMarks + kBlockSize, kSyncIdle);

    silent.resize (kBlockSize);
    for (auto& l : lists)
    {
        l.port.clear (&silent.port);
        l.perSample = 0;
        l.value = 0.0f;
    }
    syncSource = nullptr;
    resetSource = nullptr;
    resetConnected = 0;
    pitchPeak = 0.0f;
    useTotal = 0;
    on = 0;
    needsClear = 0;

    logisticScale = 1.0f;
    driftRate = 0.01f;
    driftDepth = 0.002f;
    driftValue = 0.0f;
    // Has to come after sineSize is set, because resetState derives tableIncrement from it.
    resetState (false);
    frequencyParam = currentFrequency = 1.0f;
    widthTarget = 0.1f;
    breakInUse = pendingBreak = previousBreak = 0.5f;
    sawMode = 0;
    triangleModeInUse = pendingTriangleMode = 1;
    keptLogistic = 0.0f;
    std::fill (std::begin (mixCurrent), std::end (mixCurrent), 0.0f);
    std::fill (std::begin (mixTarget), std::end (mixTarget), 0.0f);
    std::fill (std::begin (ownCurrent), std::end (ownCurrent), 0.0f);
    std::fill (std::begin (ownTarget), std::end (ownTarget), 0.0f);
    mixOwnLevel = 0.0f;
    waveOffset = wavePosition = previousWavePosition = 0.0f;
    waveMorph = shapedSine = halfWaveSine = randomWidth = 0;
    fmDepth = 440.0f;

    prepared = 1;
    return 0;
}

void VcoModule::setSampleRate (float fsIn) noexcept
{
    const float fs = sanitiseRate (fsIn);
    const bool changed = fs != sampleRate;
    sampleRate = fs;
    samplesPerMs = fs / 1000.0f;
    inverseRate = 1.0f / fs;

    // One-pole smoothing factors, 1 - exp(-step / time). c1s and c1b have a time of 1 ms, per
    // sample and per block; cw is 1 s per block, c5b 5 ms per block and c50 50 ms per sample. At
    // 44100 Hz, spm is 44.1 and c1s is about 0.0224.
    const double spm = (double) fs / 1000.0;
    c1s = (float) (1.0 - std::exp (-1.0 / spm));
    c1b = (float) (1.0 - std::exp (-(double) kBlockSize / spm));
    cw = (float) (1.0 - std::exp (-(double) kBlockSize / (double) fs));
    c5b = (float) (1.0 - std::exp (-(double) kBlockSize / (5.0 * spm)));
    c50 = (float) (1.0 - std::exp (-1.0 / (50.0 * spm)));

    selectStepTables();
    ticksPerSecond = (double) stride * (double) fs;

    // The input history is as long as the event delay of the new rate. The buffers are sized
    // for the longest delay, so only the length and the stale contents change.
    historyLength = eventDelay + 1;
    // During prepare no storage exists yet, so this part is skipped and prepare does its own
    // reset. Setting the same rate again leaves the running cycle alone.
    if (changed && inputStorage != nullptr)
    {
        for (auto& l : lists)
            std::fill (l.buffer, l.buffer + kInputBufferLength, 0.0f);
        // Ticks, delays and pending events of the old rate mean nothing at the new one.
        if (prepared)
            resetState (true);
    }
}

// Works on a partly allocated or already released module, since deleting null does nothing and
// every pointer is nulled afterwards. The output records themselves remain, so a pointer from
// getOutput still refers to a record, but one without data.
void VcoModule::releaseBuffers()
{
    delete[] rings[0];
    delete[] syncRing;
    delete[] inputStorage;
    delete[] syncMarks;
    for (auto*& r : rings)
        r = nullptr;
    syncRing = nullptr;
    inputStorage = nullptr;
    syncMarks = nullptr;
    for (auto& l : lists)
        l.buffer = nullptr;
    for (int s = 0; s < kNumSlots; ++s)
    {
        outputBlocks[s] = nullptr;
        outputs[s].data = outputs[s].buffer = nullptr;
        outputs[s].trigger = nullptr;
    }
    prepared = 0;
    on = 0;
}

void VcoModule::clearOutputs() noexcept
{
    for (int s = 0; s < kNumSlots; ++s)
        if (s != kSlotSync && outputBlocks[s] != nullptr)
            std::fill (outputBlocks[s], outputBlocks[s] + kBlockSize, 0.0f);
}

// Restarts the generator state but leaves connections, levels, targets and use counts as they are.
// Of the audio blocks only the mix is cleared. Both pending flags are raised so that frequency and
// shape are worked out anew, and restartRequest makes the width jump to its target instead of
// gliding. keepActive preserves the switch across a rate change or an idle spell.
void VcoModule::resetState (bool keepActive) noexcept
{
    if (outputBlocks[kSlotMix] != nullptr)
        std::fill (outputBlocks[kSlotMix], outputBlocks[kSlotMix] + kBlockSize, 0.0f);
    if (syncMarks != nullptr)
        std::fill (syncMarks, syncMarks + kBlockSize, kSyncIdle);
    if (rings[0] != nullptr)
        std::fill (rings[0], rings[0] + (size_t) numWaves * kRingSize, 0.0);
    if (syncRing != nullptr)
        std::fill (syncRing, syncRing + kRingSize, 0);

    mixClearCountdown = sineRingDirty = syncOutputDirty = 0;
    smoothedFrequency = 1.0f;
    pendingFrequency = frequencyInUse = periodSeconds = 1.0;
    frequencyChangePending = 1;
    widthInUse = previousWidth = pendingWidth = smoothedWidth = 0.1f;
    breakInUse = previousBreak = pendingBreak = 0.5f;
    shapeChangePending = 1;

    nSaw = pwmLevel = squareLevel = nTri = 0.0;
    phi = increment = breakPhase = 0.0;
    period = 1;
    segment = 0;
    previousSegment = 4;
    eventOffset = samplesSinceEvent = eventPending = 0;
    markWrap = 0;
    sampleIndex = 0;

    restartRequest = 1;
    if (! keepActive)
        active = 0;
    readPos = writePos = 0;
    ringPrimed = 0;
    tablePos = 0.0f;
    tableIncrement = (float) sineSize * 0.25f;
    k1 = 0.25;
    k2 = 13.92820323;
    k3 = -14.92820323;
    k4 = 1.0;
    k5 = -2.0;
}

// Only a real change of state has an effect; repeating the current state does not restart the
// cycle.
void VcoModule::setActive (int onFlag, double /*phase: every oscillator draws its own*/) noexcept
{
    if (! prepared)
        return;
    const int32_t newActive = onFlag != 0 ? 1 : 0;

    if (active == 0 && newActive == 1)
    {
        const double x = vcovcf::startPhaseMap::advance (logisticScale, vcovcf::startPhaseMap::kStartLow,
                                                         vcovcf::startPhaseMap::kStartHigh);
        // Maps the draw x to a phase around zero: x = 0.25 gives 0.15, x = 0.75 gives -0.15. The
        // table position uses the magnitude, so it cannot be negative; with 1024 entries both
        // start at 0.15 * 1023 = 153.45.
        phi = 0.3 - 0.6 * x;
        tablePos = (float) (std::fabs (phi) * (double) sineMask);
        placeInCycle();
        // Amounts, width, frequency and levels jump to their targets here, so a new start does not
        // glide in from values left by the previous one.
        for (auto& l : lists)
            for (int i = 0; i < l.port.count; ++i)
                l.port.slots[i].currentAmount = l.port.slots[i].targetAmount;
        smoothedWidth = widthTarget;
        smoothedFrequency = frequencyParam;
        for (int w = 0; w < numWaves; ++w)
            ownCurrent[w] = ownTarget[w];
        previousWavePosition = wavePosition;
        if (waveMorph)
            updateWaveMorph();
        // Copied after updateWaveMorph, so the mix starts from the targets as they stand once that
        // call is done.
        for (int w = 0; w < numWaves; ++w)
            mixCurrent[w] = mixTarget[w];
        primeTwice = 1;
    }
    else if (active == 1 && newActive == 0)
    {
        // updateControls uses this value to shift the triangle's corner until the next switch-off.
        keptLogistic = (float) vcovcf::startPhaseMap::current();
        clearOutputs();
    }
    active = newActive;
}

// Null for sync, reset and unknown numbers; callers rely on that to ignore inputs without a list.
VcoModule::ListState* VcoModule::listFor (int input) noexcept
{
    switch (input)
    {
        case inPitch: return &lists[liPitch];
        case inFm: return &lists[liFm];
        case inPwm: return &lists[liPwm];
        case inWave: return &lists[liWave];
        case inAmplitude: return &lists[liAmp];
        default: return nullptr;
    }
}

int VcoModule::outputSlot (int output) noexcept
{
    if (output >= outMix && output <= outSync)
        return output;
    return output == outSquare ? kSlotSquare : -1;
}

// Waves and output slots are ordered differently: waves 0 to 4 map to slots 2, 6, 3, 4 and 1. The
// array must follow the order of the Wave enum.
int VcoModule::ownSlot (int wave) noexcept
{
    constexpr int slots[numWaves] { outPwm, kSlotSquare, outSaw, outTriangle, outSine };
    return slots[wave];
}

// Sync and reset hold a single source each, so a new one replaces the old and the key is not used.
// A source of the wrong kind on sync also drops the present one. These pointers are kept without
// ownership, so the source must outlive the connection. Only list inputs return the result of
// append.
int VcoModule::connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept
{
    if (input == inSync)
    {
        syncSource = (source != nullptr && source->kind == ports::kindSyncTrigger) ? source : nullptr;
        return 0;
    }
    if (input == inReset)
    {
        resetSource = source;
        resetConnected = source != nullptr ? 1 : 0;
        return 0;
    }
    ListState* l = listFor (input);
    if (l == nullptr || source == nullptr || ! prepared)
        return 0;
    return l->port.append (key, source, mode, flags);
}

void VcoModule::disconnect (int input, uint32_t key) noexcept
{
    if (input == inSync)
        syncSource = nullptr;
    else if (input == inReset)
    {
        resetSource = nullptr;
        resetConnected = 0;
    }
    else if (ListState* l = listFor (input))
        l->port.removeSource (key);
}

void VcoModule::setAmount (uint32_t key, int input, float amount) noexcept
{
    if (ListState* l = listFor (input))
        l->port.setSourceAmount (key, std::isfinite (amount) ? amount : 0.0f);
}

// Not a plain getter: each successful call counts as a use and needs a matching releaseOutput. The
// own level jumps to its target for a wave's own slot; mix and sync match no wave. Setting `on`
// lets render run.
const OutputPort* VcoModule::getOutput (int output) noexcept
{
    const int s = outputSlot (output);
    if (s < 0 || ! prepared)
        return nullptr;
    ++outputUse[s];
    for (int w = 0; w < numWaves; ++w)
        if (ownSlot (w) == s)
            ownCurrent[w] = ownTarget[w];
    ++useTotal;
    on = 1;
    needsClear = 1;
    return &outputs[s];
}

void VcoModule::releaseOutput (int output) noexcept
{
    const int s = outputSlot (output);
    if (s < 0 || ! prepared || outputUse[s] <= 0)
        return;   // a release without a use would switch a used module off
    // The block is emptied at the last release, so a reader still holding the record finds silence
    // or idle marks instead of the last block repeated.
    if (--outputUse[s] == 0)
    {
        if (s == kSlotSync)
            std::fill (syncMarks, syncMarks + kBlockSize, kSyncIdle);
        else
            std::fill (outputBlocks[s], outputBlocks[s] + kBlockSize, 0.0f);
    }
    // useTotal counts uses across all slots: two uses of the mix and one of the saw make 3, and
    // only the third release switches the module off.
    if (--useTotal < 1)
    {
        useTotal = 0;
        on = 0;
        resetState (true);
    }
}

void VcoModule::render() noexcept
{
    if (! prepared)
        return;
    if (! on)
    {
        // Resets once after the module goes idle; later idle blocks return straight away until
        // getOutput raises the flag again.
        if (needsClear)
            resetState (true);
        needsClear = 0;
        return;
    }
    if (! active)
        return;

    if (restartRequest)
        writePos = readPos;

    // A wave whose target is already zero still counts while its current level is not, so a
    // fade-out can finish.
    for (int w = 0; w < numWaves; ++w)
        needed[w] = (mixCurrent[w] != 0.0f || mixTarget[w] != 0.0f || outputUse[ownSlot (w)] > 0) ? 1 : 0;
    tableWaveOn = needed[wSine];

    // The first render after a start runs two additional passes. Their output is overwritten by
    // the regular pass below, but they move the rings and smoothers on by two blocks.
    if (primeTwice)
    {
        for (int i = 0; i < 2; ++i)
        {
            fillRing();
            renderOutputs();
            readPos = (readPos + kBlockSize) & kRingMask;
        }
        primeTwice = 0;
    }
    fillRing();
    renderOutputs();
    readPos = (readPos + kBlockSize) & kRingMask;
    // Cleared last, so the priming passes see the request as well as the regular one.
    restartRequest = 0;
}

void VcoModule::setFrequency (float hz) noexcept
{
    if (std::isfinite (hz))
        frequencyParam = hz;
}

// Either sine option forces the sine level to 1, and random width does the same for the PWM wave,
// whatever level was passed. A sounding oscillator gets new targets only; a silent one takes the
// levels at once.
void VcoModule::configure (int saw, int pwm, int square, int triangle, int sine,
                           int shaped, int halfWave, int randomW, int morph) noexcept
{
    mixTarget[wSaw] = (float) saw;
    mixTarget[wPwm] = (float) pwm;
    mixTarget[wSquare] = (float) square;
    mixTarget[wTriangle] = (float) triangle;
    mixTarget[wSine] = (float) sine;
    if (shaped != 0 || halfWave != 0)
        mixTarget[wSine] = 1.0f;
    if (randomW != 0)
        mixTarget[wPwm] = 1.0f;
    // Must compare before shapedSine is overwritten. Only a switch between zero and non-zero
    // counts, so going from 1 to 2 changes nothing.
    if ((shaped != 0) != (shapedSine != 0))
        frequencyChangePending = 1;   // the shaped sine reads the table at half speed
    shapedSine = shaped != 0;
    halfWaveSine = halfWave != 0;
    randomWidth = randomW != 0;
    waveMorph = morph != 0;
    if (! active)
        for (int w = 0; w < numWaves; ++w)
            mixCurrent[w] = mixTarget[w];
}

// The index is a public output number, not a wave slot. Non-finite levels are dropped and the
// previous target stays.
void VcoModule::setWaveLevel (float level, int index) noexcept
{
    if (! std::isfinite (level))
        return;
    switch (index)
    {
        case 0: mixOwnLevel = level; break;   // the mix has no level stage of its own
        case outSine: ownTarget[wSine] = level; break;
        case outPwm: ownTarget[wPwm] = level; break;
        case outSaw: ownTarget[wSaw] = level; break;
        case outTriangle: ownTarget[wTriangle] = level; break;
        case outSquare: ownTarget[wSquare] = level; break;
        default: break;
    }
}

void VcoModule::setWaveOffset (float offset) noexcept
{
    if (std::isfinite (offset))
        waveOffset = offset;
}

// The width is not limited here; updateControls clamps it to 0..1 after adding modulation. The saw
// mode is stored directly, while a new triangle mode stays pending and makes updateControls
// request a shape change.
void VcoModule::setWidth (float width, int sawModeIn, int triangleMode) noexcept
{
    if (std::isfinite (width))
        widthTarget = width;
    sawMode = sawModeIn;
    pendingTriangleMode = triangleMode;
}

void VcoModule::setDrift (float depth, float rate) noexcept
{
    if (std::isfinite (depth))
        driftDepth = depth;
    if (std::isfinite (rate))
        driftRate = rate;
}

/*
 * Runs one filter module from its connections to a finished block. prepare must succeed first,
 * since it allocates the buffers and checks the two curves; until then render and connect do
 * nothing. Parameters are stored as targets that render and the kernel glide toward. Each block,
 * render reads the three control inputs, mixes the audio into outputBlock, removes DC and hands
 * that same block to the kernel, which filters it in place. With no audio connected it skips the
 * kernel and leaves silence.
 */
#include "engine/vco-vcf/VcfModule.h"
#include "dsp/Lanes.h"

#include "engine/ports/InputReading.h"
#include "engine/vco-vcf/InstanceCount.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>

// Lifecycle, ports, smoothing and the block flow of the filter; the models are in VcfKernels.cpp.

namespace
{
    vcovcf::InstanceCount vcfInstances;

    constexpr int kMaxBlock = 8192;
    constexpr uint32_t kCurvePoints = 16385;   // the saturation and semitone curves

    using portreading::flush;

    float sanitiseRate (float fs) noexcept
    {
        if (! std::isfinite (fs) || fs <= 0.0f)
            return 44100.0f;
        return std::clamp (fs, 1000.0f, 1536000.0f);
    }

    // Share of the remaining distance that one update of a one-pole glide covers, with time
    // constant ms. Passing the block length as steps makes one update per block equal that many
    // per-sample ones: 10 ms at 44100 Hz gives about 0.0023 per sample and about 0.135 for a block
    // of 64.
    float smoothing (double steps, double ms, float fs) noexcept
    {
        return (float) (1.0 - std::exp (-steps / (ms * (double) fs / 1000.0)));
    }

    // The exact count matters because atanTableLookup scales by constants made for 16385 points;
    // passing here also lets the lookups dereference the tables unchecked.
    bool usableCurve (const LookupTable* t) noexcept
    {
        return t != nullptr && t->data != nullptr && t->count == kCurvePoints && t->halfRange > 0.0;
    }
}

VcfModule::VcfModule() noexcept
{
    vcfInstances.add();
}

VcfModule::~VcfModule()
{
    vcfInstances.remove();
    releaseBuffers();
}

int VcfModule::getInstanceCount() noexcept { return vcfInstances.get(); }

// Returns 0 on success and 1 on failure. The old buffers go first, so a failed call leaves the
// module unprepared. Both curves are kept by pointer and must outlive their use here.
int VcfModule::prepare (float fs, int n, const LookupTable* saturationTable, const LookupTable* semitoneTable)
{
    releaseBuffers();
    if (n <= 0 || n > kMaxBlock || ! usableCurve (saturationTable) || ! usableCurve (semitoneTable))
        return 1;

    blockSize = n;
    const size_t control = (size_t) n + 1;
    // One allocation holds the output block and then three control buffers of n + 1 floats: 64 + 3
    // * 65 = 259 for a block of 64. The trailing () zeroes it, which controlsZero = true below
    // relies on.
    storage = new (std::nothrow) float[(size_t) n + 3 * control]();
    cutoffHistory = new (std::nothrow) double[(size_t) n];
    if (storage == nullptr || cutoffHistory == nullptr)
    {
        releaseBuffers();
        return 1;
    }

    sampleRate = sanitiseRate (fs);
    samplePeriod = 1.0f / sampleRate;
    halfPeriod = (double) samplePeriod * 0.5;
    cutoffScale = 1.0f;
    dcState = 0.0f;
    saturation = saturationTable;
    semitones = semitoneTable;
    resonanceCurrent = resonanceTarget = 0.707f;
    cutoffTarget = cutoffCurrent = 1000.0f;
    levelTarget = levelCurrent = 1.0f;
    driveCurrent = driveSmoothed = 0.0f;
    driveTarget = 0.1f;
    driveBeforeFilter = 1;
    // Needs blockSize, set above, for the per-block coefficients k10b and k30b.
    setSampleRate (sampleRate);

    following = 0;
    std::fill (cutoffHistory, cutoffHistory + n, 500.0);
    recordHoldsOneValue = true;

    outputBlock = storage;
    output = OutputPort::over (outputBlock, ports::ratePerSample, ports::polarityBipolar);
    outputWritten = 0;

    silent.resize (n);
    for (auto& p : ports)
        p.clear (&silent.port);
    for (int c = 0; c < 3; ++c)
    {
        controls[c] = storage + (size_t) n + (size_t) c * control;
        controlStates[c] = 0.0f;
        controlsZero[c] = true;
    }

    typeId = lowPass12;
    silenceCount = 0;
    clearKernelState();
    driftDepth = 1.0f;
    driftMapFactor = 1.0;
    driftSmoothing = 2e-6f;
    driftMap = 0.1;
    drift = 0.0f;
    noiseMap = 0.1;
    noiseMapFactor = 0.999;
    on = 0;
    useCount = 0;
    prepared = 1;
    return 0;
}

void VcfModule::setSampleRate (float fsIn) noexcept
{
    const float fs = sanitiseRate (fsIn);
    sampleRate = fs;
    samplePeriod = 1.0f / fs;
    halfPeriod = (double) samplePeriod * 0.5;

    const double n = (double) std::max (blockSize, 1);
    k2s = smoothing (1.0, 2.0, fs);
    k10s = smoothing (1.0, 10.0, fs);
    k30s = smoothing (1.0, 30.0, fs);
    k10b = smoothing (n, 10.0, fs);
    k30b = smoothing (n, 30.0, fs);

    // Pole of the DC follower in render: about 0.99833 at 44100 Hz, which puts its corner near
    // 11.7 Hz.
    dcCoeff = (float) std::pow (10.0, -32.0 / (double) fs);
    dcCoeffInv = 1.0f - dcCoeff;

    // Drive section: band-pass and notch at 504 Hz on one denominator.
    const double K = halfPeriod * 3166.7253948185116;
    const double norm = 1.0 / (K * K + 1.414213562 * K + 1.0);
    dA1 = 2.0 * (K * K - 1.0) * norm;
    dA2 = 1.0 - 2.828427124 * K * norm;
    bpB0 = 1.414213562 * K * norm;
    bpB2 = -bpB0;
    nB0 = nB2 = (K * K + 1.0) * norm;
    nB1 = dA1;
}

// Can be called repeatedly, as the pointers are nulled and deleting null does nothing. Clearing
// prepared is what stops render, reset, activate, connect and getOutput from using the freed
// buffers.
void VcfModule::releaseBuffers()
{
    delete[] storage;
    delete[] cutoffHistory;
    storage = nullptr;
    cutoffHistory = nullptr;
    outputBlock = nullptr;
    output.data = output.buffer = nullptr;
    for (auto*& c : controls)
        c = nullptr;
    prepared = 0;
}

// A non-finite value keeps the previous target. The type is stored unchecked, because runKernel
// passes the mix through for ids it does not know.
void VcfModule::setParameters (float cutoffHz, float resonance, int type, float level, float drive, int before) noexcept
{
    if (std::isfinite (cutoffHz))
        cutoffTarget = cutoffHz;
    if (std::isfinite (resonance))
        resonanceTarget = resonance;
    typeId = type;
    if (std::isfinite (level))
        levelTarget = level;
    // Drive 0..1 becomes 0.1..9.0, so 0.5 gives 4.55.
    if (std::isfinite (drive))
        driveTarget = drive * 8.9f + 0.1f;
    driveBeforeFilter = before != 0 ? 1 : 0;
}

void VcfModule::setCutoffScale (float scale) noexcept
{
    if (std::isfinite (scale))
        cutoffScale = scale;
}

void VcfModule::setActive (int onFlag) noexcept
{
    const int32_t newOn = onFlag != 0 ? 1 : 0;
    activate (on, newOn);
    on = newOn;
}

void VcfModule::activate (int oldOn, int newOn) noexcept
{
    if (! prepared)
        return;
    if (oldOn == 0 && newOn == 1)
    {
        // Switching on jumps the amounts, resonance, level and cutoff to their targets, so the
        // first block starts at the set values instead of sweeping from where the module was left.
        for (auto& p : ports)
            for (int i = 0; i < p.count; ++i)
                p.slots[i].currentAmount = p.slots[i].targetAmount;
        resonanceCurrent = resonanceTarget;
        levelCurrent = levelTarget;
        cutoffCurrent = cutoffTarget * cutoffScale;
        driveSmoothed = driveCurrent;
        dcState = 0.0f;
    }
    else if (oldOn == 1 && newOn == 0)
    {
        std::fill (outputBlock, outputBlock + blockSize, 0.0f);
    }
}

// Makes the same jump for amounts, resonance, cutoff and level as switching on, and silences the
// block; the filter sections and dcState keep their contents.
void VcfModule::reset() noexcept
{
    if (! prepared)
        return;
    for (auto& p : ports)
        for (int i = 0; i < p.count; ++i)
            p.slots[i].currentAmount = p.slots[i].targetAmount;
    std::fill (outputBlock, outputBlock + blockSize, 0.0f);
    resonanceCurrent = resonanceTarget;
    cutoffCurrent = cutoffTarget * cutoffScale;
    levelCurrent = levelTarget;
}

InputPort* VcfModule::portFor (int input) noexcept
{
    return input >= inAudio && input <= inDrive ? &ports[input - 1] : nullptr;
}

int VcfModule::connect (int input, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t flags) noexcept
{
    InputPort* p = portFor (input);
    if (p == nullptr || source == nullptr || ! prepared)
        return 0;
    return p->append (key, source, mode, flags);
}

void VcfModule::disconnect (int input, uint32_t key) noexcept
{
    if (InputPort* p = portFor (input))
        p->removeSource (key);
}

void VcfModule::setAmount (uint32_t key, int input, float amount) noexcept
{
    if (InputPort* p = portFor (input))
        p->setSourceAmount (key, std::isfinite (amount) ? amount : 0.0f);
}

const OutputPort* VcfModule::getOutput (int outputIndex) noexcept
{
    if (outputIndex != 0 || ! prepared)
        return nullptr;
    ++useCount;
    // Makes the next idle or switched-off render clear the block, so a new reader does not keep
    // hearing old samples.
    outputWritten = 1;
    return &output;
}

void VcfModule::releaseOutput (int outputIndex) noexcept
{
    if (outputIndex != 0)
        return;
    if (--useCount < 0)
        useCount = 0;
}

// While following, the kernel takes its base cutoff per sample from cutoffHistory in place of
// cutoffCurrent, and recordCutoffs leaves that history to followCutoffsOf.
void VcfModule::setFollowing (int f) noexcept { following = f != 0 ? 1 : 0; }

// Carries the leader's cutoffs over with the distance between the bases added in Hz, not as a
// ratio: a leader at 1200 with base 1000 and own base 500 gives 700. Results are held to
// 20..20000.
void VcfModule::followCutoffsOf (const VcfModule& leader, double leaderBase, double ownBase, int count) noexcept
{
    if (! following || cutoffHistory == nullptr)
        return;
    const int n = std::min (count, blockSize);
    const bool leaderRecords = ! leader.following && leader.cutoffHistory != nullptr;
    const int recorded = leaderRecords ? std::clamp (leader.blockSize, 0, std::max (n, 0)) : 0;

    // The per-sample accessors' checks, hoisted out of the loops. A value that is not a
    // number leaves its sample as it was.
    auto follow = [this, leaderBase, ownBase] (int i, double leaderHz) {
        double hz = leaderHz - leaderBase + ownBase;
        hz = hz < 20.0 ? 20.0 : (hz > 20000.0 ? 20000.0 : hz);
        const double stored = (double) (float) hz;
        if (std::isfinite (stored))
            cutoffHistory[i] = stored;
    };
    const double* record = leader.cutoffHistory;

    // A record of one value (a cutoff that holds still, or no record at all) gives one value.
    if (recorded == 0 || (recorded == n && leader.recordHoldsOneValue))
    {
        double hz = (recorded == 0 ? 500.0 : record[0]) - leaderBase + ownBase;
        hz = hz < 20.0 ? 20.0 : (hz > 20000.0 ? 20000.0 : hz);
        const double stored = (double) (float) hz;
        if (std::isfinite (stored) && n > 0)
        {
            std::fill (cutoffHistory, cutoffHistory + n, stored);
            recordHoldsOneValue = n == blockSize;   // a shorter copy leaves older values behind it
        }
        return;
    }
    recordHoldsOneValue = false;

    int i = 0;
#if KOLVO_LANES
    // Two samples at a time (the compiler keeps the clamp's comparisons as branches). max and
    // min hand a NaN second operand through, exactly as the comparisons do, and after the
    // clamp only a NaN is not finite.
    using Two = lanes::Doubles<2>;
    const Two lo = Two::splat (20.0), hi = Two::splat (20000.0);
    const Two from = Two::splat (leaderBase), to = Two::splat (ownBase);
    for (; i + 2 <= recorded; i += 2)
    {
        const Two hz = min (hi, max (lo, (Two::load (record + i) - from) + to));
        numberOr (hz.toFloats().toDoubles(), Two::load (cutoffHistory + i)).store (cutoffHistory + i);
    }
#endif
    for (; i < recorded; ++i)
        follow (i, record[i]);
    for (; i < n; ++i)
        follow (i, 500.0);
}

void VcfModule::clearKernelState() noexcept
{
    lp1.clear();
    lp2.clear();
    third.clear();
    xPrev1 = xPrev2 = 0.0;
    bpState.clear();
    notchState.clear();
}

// Sums one control port into its buffer. Per-sample sources are added as they are; per-block ones
// are summed to a single value that is approached with a 2 ms time constant, so steps between
// blocks become ramps. Returns 1 when a per-sample source was read.
int VcfModule::readControlInput (int control) noexcept
{
    InputPort& port = ports[control + 1];
    float* buffer = controls[control];
    float& state = controlStates[control];
    const int n = blockSize;
    if (port.count <= 0)
    {
        // An unconnected input reads zeros; a block that holds them already is left alone.
        if (! controlsZero[control])
            std::fill (buffer, buffer + n, 0.0f);
        controlsZero[control] = true;
        state = 0.0f;
        return 0;
    }
    controlsZero[control] = false;
    bool perSample = false, oneValue = false;
    float blockSum = 0.0f;
    for (int c = 0; c < port.count; ++c)
    {
        const auto& con = port.slots[c];
        const float a = con.targetAmount;
        const OutputPort& src = *con.source;
        if (src.rate == ports::ratePerBlock)
        {
            blockSum += a * src.data[0];
            oneValue = true;
            continue;
        }
        for (int i = 0; i < n; ++i)
            buffer[i] = perSample ? buffer[i] + a * src.data[i] : a * src.data[i];
        perSample = true;
    }
    if (oneValue)
    {
        float s = flush (state);
        if (! std::isfinite (blockSum))
            blockSum = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            s += (blockSum - s) * k2s;
            buffer[i] = perSample ? buffer[i] + s : s;
        }
        state = flush (s);
    }
    else
    {
        state = 0.0f;
    }
    // Control values from outside never reach the kernels as NaN or infinity.
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (buffer[i]))
            buffer[i] = 0.0f;
    return perSample ? 1 : 0;
}

void VcfModule::readControlInputs() noexcept
{
    for (int c = 0; c < 3; ++c)
        readControlInput (c);
}

// Interpolates linearly with the ends held; NaN reads as no shift. If invFullRange is 1 / (2 *
// halfRange), 0 semitones lands on p = 8192, the middle of the 16385 points, with f = 0.
double VcfModule::semitoneLookup (float semis) const noexcept
{
    const LookupTable& t = *semitones;
    if (semis != semis)
        return 1.0;
    if (semis <= -(float) t.halfRange)
        return t.lowValue;
    if (semis >= (float) t.halfRange)
        return t.highValue;
    const double p = ((double) semis + t.halfRange) * t.invFullRange * (double) (t.count - 1);
    // The top of the range is handled above; the clamp keeps index + 1 inside the table anyway.
    const int n = std::clamp ((int) p, 0, (int) t.count - 2);
    const double f = p - (double) n;
    return (1.0 - f) * t.data[n] + f * t.data[n + 1];
}

// Stores this block's cutoffs for modules that follow this one. readControlInputs must have run,
// since both the semitones and the controlsZero shortcut come from it.
void VcfModule::recordCutoffs() noexcept
{
    if (following || blockSize <= 0)
        return;
    // Modulation often holds still: a block of one value gets one look-up, and otherwise the
    // ratio is looked up again only when the semitones change.
    const float* c2 = controls[0];
    const int n = blockSize;
    int same = controlsZero[0] ? n : 1;
    while (same < n && c2[same] == c2[0])
        ++same;
    recordHoldsOneValue = same == n;
    if (same == n)
    {
        const double hz = std::clamp ((double) cutoffCurrent * semitoneLookup (c2[0]), 20.0, 20000.0);
        std::fill (cutoffHistory, cutoffHistory + n, hz);
        return;
    }

    float lastSemis = c2[0];
    double factor = semitoneLookup (lastSemis);
    for (int i = 0; i < n; ++i)
    {
        if (c2[i] != lastSemis)
        {
            lastSemis = c2[i];
            factor = semitoneLookup (lastSemis);
        }
        cutoffHistory[i] = std::clamp ((double) cutoffCurrent * factor, 20.0, 20000.0);
    }
}

// Needs at least one connection, which render checks: the first source overwrites outputBlock and
// the rest add to it.
void VcfModule::mixAudioInput() noexcept
{
    InputPort& in = ports[0];
    const int n = blockSize;
    portreading::smoothAmounts (in, k10b);
    for (int c = 0; c < in.count; ++c)
    {
        auto& con = in.slots[c];
        con.currentAmount = flush (con.currentAmount);
        const float a = con.currentAmount;
        const OutputPort& src = *con.source;
        const bool oneValue = src.rate == ports::ratePerBlock;
        for (int i = 0; i < n; ++i)
        {
            const float v = a * (oneValue ? src.data[0] : src.data[i]);
            outputBlock[i] = c == 0 ? v : outputBlock[i] + v;
        }
    }
    // A NaN or infinity in dcState or a filter section would feed back into later samples, so bad
    // samples become 0 before either sees them.
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (outputBlock[i]))
            outputBlock[i] = 0.0f;
}

// Judges the block by its first sample. A value of 1e-20 or more restarts the count, an exact 0
// leaves it, and anything else adds one; from the 21st counted block on, output and filter states
// are flushed so that decaying tails do not linger as tiny numbers.
void VcfModule::silenceGuard() noexcept
{
    const float v = outputBlock[0];
    if (v >= 1e-20f)
        silenceCount = 0;
    else if (v != 0.0f)
    {
        if (++silenceCount > 20)
        {
            silenceCount = 20;
            for (int i = 0; i < blockSize; ++i)
                outputBlock[i] = flush (outputBlock[i]);
            auto flushState = [] (Biquad& b) noexcept {
                for (double* s : { &b.x1, &b.x2, &b.y1, &b.y2 })
                    if (std::fabs (*s) < 1e-38)
                        *s = 0.0;
            };
            flushState (lp1);
            flushState (lp2);
            flushState (third);
            for (double* s : { &xPrev1, &xPrev2 })
                if (std::fabs (*s) < 1e-38)
                    *s = 0.0;
            dcState = flush (dcState);
        }
    }
    outputWritten = 1;
}

void VcfModule::render() noexcept
{
    if (! on || ! prepared)
    {
        // Clears once after the last written block; later calls return with no work until
        // outputWritten is set again.
        if (outputWritten && outputBlock != nullptr)
        {
            std::fill (outputBlock, outputBlock + blockSize, 0.0f);
            outputWritten = 0;
            dcState = 0.0f;
            clearKernelState();
        }
        return;
    }

    // Slow chaotic drift of the cutoff.
    driftMap = std::clamp (4.0 * driftMapFactor * driftMap * (1.0 - driftMap), 1e-16, 0.9999999999999999);
    // The map value in 0..1 becomes a target in -1..1. From 0.1 with factor 1 the map gives 0.36
    // and a target of 0.28, so at 2e-6 per block drift first moves by about 5.6e-7.
    drift = flush (drift - (drift - (float) (1.0 - 2.0 * driftMap)) * driftSmoothing);

    resonanceCurrent = flush (resonanceCurrent + (resonanceTarget - resonanceCurrent) * k30b);
    cutoffCurrent += (cutoffTarget * cutoffScale * (1.0f + drift * driftDepth) - cutoffCurrent) * k30b;
    if (! std::isfinite (cutoffCurrent))
        cutoffCurrent = 1000.0f;

    // Read even with no audio connected, so the control glides keep moving and recordCutoffs gets
    // this block's values.
    readControlInputs();

    if (ports[0].count <= 0)
    {
        recordCutoffs();
        if (outputWritten)
        {
            std::fill (outputBlock, outputBlock + blockSize, 0.0f);
            outputWritten = 0;
            dcState = 0.0f;
        }
        return;
    }

    outputWritten = 1;
    mixAudioInput();

    // s follows the slow average of the mix and is subtracted from it, so a constant input fades
    // to 0.
    float s = dcState;
    for (int i = 0; i < blockSize; ++i)
    {
        s = flush (dcCoeff * s + dcCoeffInv * outputBlock[i]);
        outputBlock[i] -= s;
    }
    dcState = s;

    // The kernel reads the mix from outputBlock and writes its result over it, so it must come
    // after the mix and the DC removal; the guard then judges the filtered block.
    runKernel();
    silenceGuard();
}

#include "dsp/OscillatorModule.h"
#include "dsp/Lanes.h"
#include "dsp/VectorWidth.h"

#include "dsp/ModuleMath.h"
#include "engine/ports/InputReading.h"
#include "engine/ports/ModuleOutputs.h"

#include <cmath>
#include <cstring>


namespace
{
    constexpr int32_t kSyncIdle = -300000;   // sync marks while nobody reads the sync output

    /** Whether the first n values are all the first, bit for bit. A block that moves at once
        shows it at its second value, without the look at the rest. */
    bool holdsOneValue (const float* x, int n) noexcept
    {
        const auto bitsOf = [x] (int i) noexcept
        {
            uint32_t bits;
            std::memcpy (&bits, x + i, sizeof bits);
            return bits;
        };
        const uint32_t first = bitsOf (0);
        if (n > 1 && bitsOf (1) != first)
            return false;
        uint32_t differ = 0;
        for (int i = 2; i < n; ++i)
            differ |= bitsOf (i) ^ first;
        return differ == 0;
    }

#if KOLVO_LANES
    /** The settled level's mix of a wave into the signal, four samples at a time: each lane
        the plain loop's conversion to float and product by the level, written or added to
        what the signal holds. n is a multiple of four. */
    template <bool Write>
    KOLVO_LANES_FOUR void mixSettledFours (const double* wave, float level, float* out, int n) noexcept
    {
        using Four = lanes::Floats<4>;
        const Four level4 = Four::splat (level);
        for (int i = 0; i < n; i += 4)
        {
            const Four v = lanes::Doubles<4>::load (wave + i).toFloats() * level4;
            (Write ? v : Four::load (out + i) + v).store (out + i);
        }
    }
#endif

    // Local port number -> modulation input (-1: not a list input).
    constexpr int kPortToMod[] = { -1, -1, -1, 0, 1, 2, -1, -1, 3, 4, -1 };
    constexpr int kNumPorts = (int) (sizeof (kPortToMod) / sizeof (kPortToMod[0]));

    // Wave levels over the shape s (0..1), one row per third: level = offset + slope * s / divisor,
    // never below 0. Columns: PWM, saw, triangle, sine. s = 0 saw, 1/3 PWM, 2/3 triangle, 1 sine.
    struct ShapeTerm
    {
        double offset, slope, divisor;
    };

    struct ShapeSegment
    {
        double upTo;   // segment applies while s < upTo
        ShapeTerm level[4];
    };

    constexpr ShapeSegment kShapeSegments[] = {
        { 0.3333, { { 0.0, 1.0, 0.3333 }, { 1.0, -1.0, 0.3333 }, { 0.0, 0.0, 1.0 }, { 0.0, 0.0, 1.0 } } },
        { 0.6666, { { 2.0, -1.0, 0.3333 }, { 0.0, 0.0, 1.0 }, { -1.0, 1.0, 0.3333 }, { 0.0, 0.0, 1.0 } } },
        { 2.0, { { 0.0, 0.0, 1.0 }, { 0.0, 0.0, 1.0 }, { 2.999400119976005, -1.0, 0.3334 }, { -1.99940012, 1.0, 0.3334 } } },
    };
}

OscillatorModule::OscillatorModule()
{
    for (auto& in : inputs)
        in.clear (&silent.port);
}

OscillatorModule::~OscillatorModule() = default;

//==============================================================================
void OscillatorModule::prepare (double newSampleRate, int /*hostBlockSize*/, int oscillatorNumber)
{
    blockSize = kBlockSize;
    prepared = 0;

    chain.setOscillatorNumber (oscillatorNumber);
    setSampleRate (newSampleRate); // prepares the chain at the new rate

    for (auto& block : waves)
        for (auto& v : block)
            v = 0.0;
    for (auto& block : modBlocks)
        for (auto& v : block)
            v = 0.0f;
    for (int m = 0; m < numMods; ++m)
    {
        perSample[m] = 0;
        constants[m] = 0.0f;
    }
    pitchPeak = 0.0f;

    signalPort = OutputPort::over (signalBlock, ports::ratePerSample);

    syncPort = OutputPort {};
    syncPort.kind = ports::kindSyncTrigger;
    syncPort.rate = ports::ratePerSample;
    syncPort.data = nullptr; // readers of a sync output look at the marks, never at samples
    syncPort.trigger = syncBlock;

    silent.resize (kBlockSize);
    for (auto& in : inputs)
        in.clear (&silent.port);
    ++connectionChanges;
    syncSource = nullptr;
    syncConnected = false;
    resetSource = nullptr;
    resetConnected = false;

    outputUsed = 0;
    clearPending = 0;
    clearState();
    frequencyTarget = 1.0f;
    widthTarget = 0.1f;
    signalUsers = 0;
    syncUsers = 0;
    totalUses = 0;
    fmAmount = 440.0f;
    shapeDirty = 0;
    levelsMade = 0;
    shapeValue = 0.0f;
    prepared = 1;
}

void OscillatorModule::setSampleRate (double newSampleRate)
{
    const double rate = modmath::sanitiseSampleRate (newSampleRate);
    sampleRate = (float) rate;
    samplesPerMs = sampleRate / 1000.0f;

    const float m = samplesPerMs;
    const float n = (float) blockSize;
    c1s = (float) (1.0 - std::exp (-1.0 / (double) m));
    c50s = (float) (1.0 - std::exp (-1.0 / (50.0 * (double) m)));
    c1b = 1.0f - std::exp (-n / m);
    c1000b = 1.0f - std::exp (-n / (1000.0f * m));
    c5b = 1.0f - std::exp (-n / (5.0f * m));

    chain.prepare ({ rate, (juce::uint32) kBlockSize, 1 });
}

void OscillatorModule::releaseBuffers()
{
    prepared = 0;
    active = 0;
    clearSignal();
    fillSyncMarks (kSyncIdle);
    chain.resetOscillator();
}

void OscillatorModule::clearState() noexcept
{
    clearSignal();
    fillSyncMarks (kSyncIdle);
    smoothedFrequency = 1.0f;
    currentFrequency = 1.0;
    smoothedWidth = 0.1f;
    snap = 1;
    active = 0;
    chain.resetOscillator();
}

void OscillatorModule::setActive (int state) noexcept
{
    if (! prepared)
        return;

    const int on = state != 0 ? 1 : 0;
    if (on && ! active)
    {
        smoothedWidth = widthTarget;
        smoothedFrequency = frequencyTarget;
        if (shapeDirty)
            updateShape();
        for (int w = 0; w < numWaves; ++w)
            currentLevels[w] = targetLevels[w];
        chain.resetOscillator();
    }
    else if (! on && active)
    {
        clearSignal();
    }
    active = on;
}

//==============================================================================
InputPort* OscillatorModule::inputForPort (int port) noexcept
{
    if (port < 0 || port >= kNumPorts || kPortToMod[port] < 0)
        return nullptr;
    return &inputs[kPortToMod[port]];
}

int OscillatorModule::connect (int port, const OutputPort* source, uint32_t key, uint32_t mode, uint32_t) noexcept
{
    if (port == portSync)
    {
        if (source != nullptr && source->kind == ports::kindSyncTrigger)
        {
            syncSource = source;
            syncConnected = true;
        }
        else
        {
            syncSource = nullptr; // a wrong kind is refused; the flag keeps its value
        }
        return 0;
    }

    if (port == portReset)
    {
        resetSource = source;
        resetConnected = true;
        return 0;
    }

    ++connectionChanges;
    return modules::connectInput (inputForPort (port), source, key, mode, 0);
}

void OscillatorModule::setConnectionAmount (uint32_t key, int port, float amount) noexcept
{
    if (std::isfinite (amount))
        modules::setInputAmount (inputForPort (port), key, amount);
}

void OscillatorModule::removeConnection (int port, uint32_t key) noexcept
{
    if (port == portSync)
    {
        syncSource = nullptr;
        syncConnected = false;
        return;
    }
    if (port == portReset)
    {
        resetSource = nullptr;
        resetConnected = false;
        return;
    }
    ++connectionChanges;
    modules::disconnectInput (inputForPort (port), key);
}

OutputPort* OscillatorModule::acquireOutput (int output) noexcept
{
    OutputPort* port = nullptr;
    if (output == outputSignal)
    {
        ++signalUsers;
        port = &signalPort;
    }
    else if (output == outputSync)
    {
        ++syncUsers;
        port = &syncPort;
    }
    // An output this class does not have yields none, but its user still counts.
    ++totalUses;
    outputUsed = 1;
    clearPending = 1;
    return port;
}

void OscillatorModule::releaseOutput (int output) noexcept
{
    if (output == outputSignal)
    {
        if (signalUsers <= 0)
            return; // nothing to give back: counts never go negative
        if (--signalUsers < 1)
        {
            signalUsers = 0;
            clearSignal();
        }
    }
    else if (output == outputSync)
    {
        if (syncUsers <= 0)
            return;
        if (--syncUsers < 1)
        {
            syncUsers = 0;
            fillSyncMarks (kSyncIdle);
        }
    }
    else if (totalUses <= 0)
    {
        return;
    }

    if (--totalUses < 1)
    {
        totalUses = 0;
        outputUsed = 0;
        const int wasActive = active;
        clearState();
        active = wasActive;
    }
}

int OscillatorModule::getUseCount (int output) const noexcept
{
    if (output == outputSignal)
        return signalUsers;
    if (output == outputSync)
        return syncUsers;
    return 0;
}

//==============================================================================
void OscillatorModule::setEnabled (bool shouldSound) noexcept
{
    enabled = shouldSound;
}

void OscillatorModule::setFrequency (float hz) noexcept
{
    if (std::isfinite (hz))
        frequencyTarget = modmath::clampOrLow (hz, 0.0f, 1.0e6f);
}

void OscillatorModule::setWidth (float width) noexcept
{
    if (std::isfinite (width))
        widthTarget = modmath::clampOrLow (width, 0.0f, 1.0f);
}

void OscillatorModule::setShapeOffset (float wave) noexcept
{
    if (std::isfinite (wave))
        shapeOffset = modmath::clampOrLow (wave, 0.0f, 1.0f);
}

void OscillatorModule::requestShapeUpdate() noexcept
{
    shapeDirty = 1;
    levelsMade = 0;
    for (int w = 0; w < numWaves; ++w)
    {
        targetLevels[w] = 0.0f;
        if (! active)
            currentLevels[w] = 0.0f;
    }
}

float OscillatorModule::getWaveLevel (int wave) const noexcept
{
    return wave >= 0 && wave < numWaves ? currentLevels[wave] : 0.0f;
}

float OscillatorModule::getWaveTarget (int wave) const noexcept
{
    return wave >= 0 && wave < numWaves ? targetLevels[wave] : 0.0f;
}

//==============================================================================
void OscillatorModule::render() noexcept
{
    unsigned needed = 0;
    if (! beginBlock (needed))
        return;
    processChain (needed);
    finishBlock();
}

bool OscillatorModule::readsOutputOf (const OscillatorModule& other) const noexcept
{
    const OutputPort* const outputs[2] = { &other.signalPort, &other.syncPort };
    for (const InputPort& in : inputs)
    {
        const int count = modmath::liveCount (in);
        for (int c = 0; c < count; ++c)
            for (const OutputPort* out : outputs)
                if (in.slots[c].source == out)
                    return true;
    }
    return false;
}

bool OscillatorModule::readsOutputOfKnown (const OscillatorModule& other, int slot) noexcept
{
    // The answer depends on this module's sources alone (the other's outputs stay where they are).
    ReadsAnswer& known = readsAnswers[slot];
    if (known.other != &other || known.atChanges != connectionChanges)
    {
        known.other = &other;
        known.atChanges = connectionChanges;
        known.reads = readsOutputOf (other);
    }
    return known.reads;
}

void OscillatorModule::renderVoice (OscillatorModule& first, OscillatorModule& second, OscillatorModule& third) noexcept
{
    OscillatorModule* const modules[3] = { &first, &second, &third };
    renderVoices (modules, 1);
}

void OscillatorModule::renderVoices (OscillatorModule* const* modules, int voices) noexcept
{
    for (; voices > maxVoicesTogether; voices -= maxVoicesTogether, modules += 3 * maxVoicesTogether)
        renderVoices (modules, maxVoicesTogether);

    constexpr int most = 3 * maxVoicesTogether;
    OscillatorPart::BlockJob jobs[most];
    OscillatorPart* parts[most];
    int jobCount = 0;
    bool running[most] = {};

    for (int v = 0; v < voices; ++v)
    {
        OscillatorModule* const* const voice = modules + 3 * v;
        OscillatorModule& first = *voice[0];
        OscillatorModule& second = *voice[1];
        OscillatorModule& third = *voice[2];

        // A module that reads an earlier one's output of this block needs it finished first. One
        // that does not run this block (switched off, or no output in use) neither reads nor
        // writes a wave, so it waits for nobody and nobody waits for it.
        const bool runs[3] = { first.runsThisBlock(), second.runsThisBlock(), third.runsThisBlock() };
        if ((runs[1] && runs[0] && second.readsOutputOfKnown (first, 0))
            || (runs[2] && ((runs[0] && third.readsOutputOfKnown (first, 0)) || (runs[1] && third.readsOutputOfKnown (second, 1)))))
        {
            for (int k = 0; k < 3; ++k)
                voice[k]->render();
            continue;
        }

        for (int k = 0; k < 3; ++k)
        {
            OscillatorModule& m = *voice[k];
            unsigned needed = 0;
            running[3 * v + k] = m.beginBlock (needed);
            if (! running[3 * v + k])
                continue;
            OscillatorPart* const part = m.chain.getOscillatorPart();
            if (part == nullptr)
            {
                m.processChain (needed);
                continue;
            }
            // Unheard: only the first sample of the waves (read at the start of the next block
            // by modules that render before the oscillators) while the whole block advances.
            const bool firstOnly = m.unheard != 0;
            parts[jobCount] = part;
            jobs[jobCount] = { m.frequencies, m.widths, kBlockSize, m.waves[waveSaw], m.waves[waveTriangle],
                               m.waves[waveSine], m.waves[wavePwm], firstOnly ? m.firstNeeded : needed, firstOnly,
                               m.oneFrequency };
            ++jobCount;
        }
    }

    // The voices' parts side by side: each part's state is its own, so the voices' order
    // among them does not matter.
    if (jobCount > 0)
        OscillatorPart::processGroup (parts, jobs, jobCount);

    for (int i = 0; i < 3 * voices; ++i)
        if (running[i])
            modules[i]->finishBlock();
}

void OscillatorModule::processChain (unsigned needed) noexcept
{
    if (unheard == 0)
    {
        chain.processOscillatorBlock (frequencies, widths, kBlockSize, waves[waveSaw], waves[waveTriangle],
                                      waves[waveSine], waves[wavePwm], needed);
        return;
    }
    // As renderVoice does for three that nobody hears: the first sample's waves, then the advances.
    chain.processOscillatorBlock (frequencies, widths, 1, waves[waveSaw], waves[waveTriangle], waves[waveSine],
                                  waves[wavePwm], firstNeeded);
    chain.processOscillatorBlock (frequencies + 1, widths + 1, kBlockSize - 1, waves[waveSaw] + 1, waves[waveTriangle] + 1,
                                  waves[waveSine] + 1, waves[wavePwm] + 1, 0u);
}

bool OscillatorModule::beginBlock (unsigned& needed) noexcept
{
    if (! prepared)
        return false;

    if (! outputUsed)
    {
        if (clearPending)
            clearState();
        clearPending = 0;
        return false;
    }

    if (! active)
        return false; // output 0 keeps its contents

    sumModulations();

    if (snap)
        smoothedFrequency = frequencyTarget;
    else
        smoothedFrequency = portreading::flush (smoothedFrequency - (smoothedFrequency - frequencyTarget) * c5b);

    // The levels do not move while the oscillator runs, so the waves this block mixes are known
    // now: the chain computes only those (the others still advance their phases).
    static constexpr unsigned kWaveMask[numWaves] = { OscillatorPart::pwmMask, OscillatorPart::sawMask,
                                                      OscillatorPart::triangleMask, OscillatorPart::sineMask };
    needed = 0;
    for (int w = 0; w < numWaves; ++w)
    {
        waveEnabled[w] = (currentLevels[w] != 0.0f || targetLevels[w] != 0.0f) ? 1 : 0;
        if (waveEnabled[w])
            needed |= kWaveMask[w];
    }
    if (! enabled || signalUsers <= 0)
        needed = 0; // nothing of this block is heard
    // Unheard, only the first sample (what a module rendering before this one reads next block).
    firstNeeded = needed;
    if (unheard != 0)
        needed = 0;

    computePitchBlock();
    sampleIndex = kBlockSize - 1;
    return true;
}

void OscillatorModule::finishBlock() noexcept
{
    if (shapeDirty)
        updateShape();

    static constexpr int kMixOrder[] = { waveTriangle, wavePwm, waveSaw, waveSine };
    if (unheard != 0)
    {
        // Nobody reads output 0 but at its first sample (modules that render before this one
        // read it at the next block's start): that sample as mixing makes it, and the levels
        // moved as mixing would move them.
        if (signalUsers > 0)
        {
            bool written = false;
            for (int w : kMixOrder)
            {
                if (! waveEnabled[w])
                    continue;
                float level = currentLevels[w];
                const float target = targetLevels[w];
                if (std::fabs (level - target) <= 0.01f)
                {
                    if (target != 0.0f)
                        signalBlock[0] = written ? signalBlock[0] + (float) waves[w][0] * target : (float) waves[w][0] * target;
                    else if (! written)
                        signalBlock[0] = 0.0f;
                }
                else
                {
                    level = portreading::flush (level - (level - target) * c50s);
                    const float v = (float) waves[w][0] * level;
                    signalBlock[0] = written ? signalBlock[0] + v : v;
                }
                written = true;
                stepLevel (currentLevels[w], target);
            }
            if (! written)
                signalBlock[0] = 0.0f;
            if (inputs[modAmplitude].count > 0)
                signalBlock[0] *= perSample[modAmplitude] ? modBlocks[modAmplitude][0] : constants[modAmplitude];
        }
        if (! enabled)
            signalBlock[0] = 0.0f;
        if (syncUsers > 0)
        {
            syncPort.scaleA = syncIncrement();
            fillSyncMarks (0);
        }
        snap = 0;
        return;
    }

    bool written = false;
    for (int w : kMixOrder)
    {
        if (! waveEnabled[w])
            continue;
        mixWaveform (waves[w], currentLevels[w], targetLevels[w], ! written);
        written = true;
    }
    if (! written)
        clearSignal(); // no wave has a level: never leave an old block standing

    if (syncUsers > 0)
    {
        syncPort.scaleA = syncIncrement();
        fillSyncMarks (0);
    }

    if (inputs[modAmplitude].count > 0)
    {
        if (perSample[modAmplitude])
        {
            const float* amp = modBlocks[modAmplitude];
            for (int i = 0; i < kBlockSize; ++i)
                signalBlock[i] *= amp[i];
        }
        else
        {
            const float amp = constants[modAmplitude];
            for (int i = 0; i < kBlockSize; ++i)
                signalBlock[i] *= amp;
        }
    }

    if (! enabled)
        clearSignal();

    snap = 0;
}

//==============================================================================
void OscillatorModule::sumModulations() noexcept
{
    sumPitch();
    sumAdditive (modFm);
    sumAdditive (modWidth);
    sumAdditive (modShape);
    sumAmplitude();
}

void OscillatorModule::sumPitch() noexcept
{
    InputPort& in = inputs[modPitch];
    const int count = modmath::liveCount (in);
    if (count == 0)
    {
        perSample[modPitch] = 0;
        constants[modPitch] = 0.0f;
        return;
    }

    float* block = modBlocks[modPitch];
    const float peakBefore = pitchPeak;
    float peak = peakBefore;
    float oneValue = 0.0f;     // one-value sources
    float firstValues = 0.0f;  // first samples of per-sample sources that did not raise the peak
    bool written = false;
    int follow = 0;

    for (int c = 0; c < count; ++c)
    {
        const PortConnection& conn = in.slots[c];
        const OutputPort& src = *conn.source;
        const float a = conn.targetAmount;

        if (src.rate == ports::ratePerSample)
        {
            const float* x = src.data;
            for (int i = 0; i < kBlockSize; ++i)
            {
                const float v = written ? block[i] + a * x[i] : a * x[i];
                block[i] = v;
                const float mag = std::fabs (v);
                if (mag > peak)
                    peak = mag;
            }
            written = true;

            // A pitch source is followed sample by sample only while it keeps widening the
            // excursion reached so far; otherwise its first value stands for the block.
            if (std::fabs (peak - peakBefore) >= 1.5f)
                follow = 1;
            else
                firstValues += a * x[0];
        }
        else
        {
            oneValue += a * src.data[0];
        }
    }

    pitchPeak = peak;
    perSample[modPitch] = follow;
    // When the block is followed, every per-sample source already stands in it.
    smoothConstant (modPitch, follow ? oneValue : oneValue + firstValues, false);
}

template <bool Multiply, typename TermOf>
void OscillatorModule::sumConnections (int mod, float start, TermOf termOf) noexcept
{
    InputPort& in = inputs[mod];
    const int count = modmath::liveCount (in);
    if (count == 0)
    {
        perSample[mod] = 0;
        constants[mod] = 0.0f;
        return;
    }

    bool follow = false;
    const float oneValue = portreading::foldSources<Multiply> (in, count, modBlocks[mod], kBlockSize, start, follow, termOf);
    perSample[mod] = follow ? 1 : 0;
    smoothConstant (mod, oneValue, Multiply);
}

void OscillatorModule::sumAdditive (int mod) noexcept
{
    sumConnections<false> (mod, 0.0f, [] (const PortConnection& conn) noexcept
    {
        const float a = conn.targetAmount;
        return [a] (float v) noexcept { return a * v; };
    });
}

void OscillatorModule::sumAmplitude() noexcept
{
    sumConnections<true> (modAmplitude, 1.0f, [] (const PortConnection& conn) noexcept
    {
        const float a = conn.targetAmount;
        const bool asIs = conn.mode == 1;

        // Depth rule: a > 0 scales between 1 - a and 1; a <= 0 pulls down from 1.
        return [a, asIs] (float v) noexcept
        {
            const float u = asIs ? v : std::fmax (0.0f, v + 0.5f);
            return a > 0.0f ? a * u + (1.0f - a) : 1.0f + a * u;
        };
    });
}

void OscillatorModule::smoothConstant (int mod, float target, bool multiply) noexcept
{
    float c = constants[mod];
    if (perSample[mod])
    {
        float* block = modBlocks[mod];
        int i = 0;
        while (i < kBlockSize)
        {
            const float next = c - (c - target) * c1s;
            block[i] = multiply ? block[i] * next : block[i] + next;
            ++i;
            const bool settled = next == c; // a step that changes nothing changes nothing again
            c = next;
            if (settled)
                break;
        }
        if (multiply)
            for (; i < kBlockSize; ++i)
                block[i] *= c;
        else
            for (; i < kBlockSize; ++i)
                block[i] += c;
    }
    else
    {
        c = c - (c - target) * c1b;
    }
    constants[mod] = portreading::flush (c);
}

//==============================================================================
/*  The block's frequencies and widths, as the oscillator reads them. The width glides to its
    target per sample; once no input moves per sample and the width has settled, the last
    values hold for the rest of the block.
*/
void OscillatorModule::computePitchBlock() noexcept
{
    const bool followPitch = perSample[modPitch] != 0;
    const bool followFm = perSample[modFm] != 0;
    const bool followWidth = perSample[modWidth] != 0;
    const bool anyFollowed = followPitch || followFm || followWidth;

    int count = kBlockSize; // samples computed; the rest repeat the last
    {
        const float target = widthTarget;
        const float* widthMod = modBlocks[modWidth];
        const float widthConstant = constants[modWidth];
        float w = smoothedWidth;
        int i = 0;
        while (i < kBlockSize)
        {
            w = snap ? target : portreading::flush (w - (w - target) * c1000b);
            const float gap = std::fabs (w - target);
            if (gap <= 0.0001f)
                w = target;
            widths[i] = modmath::clampOrLow (w + (followWidth ? widthMod[i] : widthConstant), 0.0f, 1.0f);
            ++i;
            if (! (gap > 0.0001f))
                break;
        }
        smoothedWidth = w;

        // Once the width has reached its target the smoother holds it there exactly (the step
        // from the target is the target), so only a per-sample input still moves it.
        if (unheard != 0 && i < kBlockSize)
        {
            // Nobody hears this block: the oscillator reads the first sample's width and keeps
            // the last one; the samples between stay as they were.
            widths[kBlockSize - 1] = followWidth ? modmath::clampOrLow (target + widthMod[kBlockSize - 1], 0.0f, 1.0f)
                                                 : widths[i - 1];
            i = kBlockSize;
        }
        else if (! anyFollowed)
            count = i;
        else if (followWidth)
            for (; i < kBlockSize; ++i)
                widths[i] = modmath::clampOrLow (target + widthMod[i], 0.0f, 1.0f);
        else
            for (const float held = widths[i - 1]; i < kBlockSize; ++i)
                widths[i] = held;
    }

    // Without per-sample pitch or FM every computed sample has the same frequency.
    int distinct = followPitch || followFm ? count : 1;
    {
        const float base = smoothedFrequency;
        const float* pitchMod = modBlocks[modPitch];
        const float pitchConstant = constants[modPitch];
        const bool fmConnected = inputs[modFm].count > 0;
        const float* fmMod = modBlocks[modFm];
        const float fmConstant = constants[modFm];

        const float amount = fmAmount;
        const auto modulate = [amount] (float f, float x) noexcept
        {
            f = f + x * amount;
            const float reflected = (1.0f - f) + 1.0f; // through-zero FM is reflected about 1 Hz
            return f < 1.0f ? reflected : f;
        };

        if (! followPitch && followFm && fmConnected)
        {
            // Audio-rate FM on a steady pitch: the pitch factor once, then several samples at once
            // (or one, where the FM block holds one value, bit for bit).
            const float pitched = pitchConstant != 0.0f ? (float) (pitchRatio ((double) pitchConstant) * (double) base) : base;
            if (holdsOneValue (fmMod, distinct))
                distinct = 1;
            int i = 0;
#if KOLVO_LANES
            // modulate and the clamp four at a time: the clamp's max and min, in this operand
            // order, give the very values its comparisons pick (0.1 and 16000 are not zeros).
            using Four = lanes::Floats<4>;
            const Four pitched4 = Four::splat (pitched), amount4 = Four::splat (amount), one = Four::splat (1.0f);
            for (; i + 4 <= distinct; i += 4)
            {
                const Four f = pitched4 + Four::load (fmMod + i) * amount4;
                const Four g = whereLess (f, one, (one - f) + one, f);
                min (max (g, Four::splat (0.1f)), Four::splat (16000.0f)).store (frequencies + i);
            }
#endif
            for (; i < distinct; ++i)
                frequencies[i] = modmath::clampOrLow (modulate (pitched, fmMod[i]), 0.1f, 16000.0f);
        }
        else
        {
            for (int i = 0; i < distinct; ++i)
            {
                float f = base;
                if (followPitch)
                    f = (float) (pitchRatio ((double) pitchMod[i]) * (double) f);
                else if (pitchConstant != 0.0f)
                    f = (float) (pitchRatio ((double) pitchConstant) * (double) f);

                if (fmConnected)
                {
                    const float x = followFm ? fmMod[i] : fmConstant;
                    if (followFm || x != 0.0f)
                        f = modulate (f, x);
                }

                frequencies[i] = modmath::clampOrLow (f, 0.1f, 16000.0f);
            }
        }
    }

    oneFrequency = distinct == 1;
    const float lastFrequency = frequencies[distinct - 1], lastWidth = widths[count - 1];
    for (int i = distinct; i < kBlockSize; ++i)
        frequencies[i] = lastFrequency;
    for (int i = count; i < kBlockSize; ++i)
        widths[i] = lastWidth;
    currentFrequency = frequencies[kBlockSize - 1];
}

void OscillatorModule::updateShape() noexcept
{
    const float shapeMod = perSample[modShape] ? modBlocks[modShape][sampleIndex] : constants[modShape];
    const float s = modmath::clampOrLow (shapeMod + shapeOffset, 0.0f, 1.0f);
    shapeValue = s;

    // The levels depend on the shape alone: while it holds (the usual block) they stand as
    // they were made for it.
    uint32_t bits;
    std::memcpy (&bits, &s, sizeof bits);
    if (levelsMade != 0 && bits == levelsShapeBits)
        return;
    levelsMade = 1;
    levelsShapeBits = bits;

    const ShapeSegment* segment = &kShapeSegments[0];
    while ((double) s >= segment->upTo)
        ++segment;

    for (int w = 0; w < numWaves; ++w)
    {
        const ShapeTerm& t = segment->level[w];
        const double level = t.offset + t.slope * ((double) s / t.divisor);
        targetLevels[w] = (float) (level > 0.0 ? level : 0.0);
    }
}

void OscillatorModule::mixWaveform (const double* wave, float& level, float target, bool write) noexcept
{
    if (signalUsers <= 0)
        return;

    float* out = signalBlock;
    if (std::fabs (level - target) <= 0.01f)
    {
        level = target;
        if (target == 0.0f)
        {
            if (write)
                clearSignal();
            return;
        }
#if KOLVO_LANES
        static_assert (kBlockSize % 4 == 0, "the four-lane mix takes whole blocks");
        if (vectorwidth::allows (vectorwidth::Width::four))
            return write ? mixSettledFours<true> (wave, target, out, kBlockSize)
                         : mixSettledFours<false> (wave, target, out, kBlockSize);
#endif
        if (write)
            for (int i = 0; i < kBlockSize; ++i)
                out[i] = (float) wave[i] * target;
        else
            for (int i = 0; i < kBlockSize; ++i)
                out[i] += (float) wave[i] * target;
        return;
    }

    for (int i = 0; i < kBlockSize; ++i)
    {
        level = portreading::flush (level - (level - target) * c50s);
        const float v = (float) wave[i] * level;
        out[i] = write ? v : out[i] + v;
    }
}

void OscillatorModule::stepLevel (float& level, float target) const noexcept
{
    if (std::fabs (level - target) <= 0.01f)
    {
        level = target;
        return;
    }
    for (int i = 0; i < kBlockSize; ++i)
        level = portreading::flush (level - (level - target) * c50s);
}

void OscillatorModule::fillSyncMarks (int32_t value) noexcept
{
    // Only this module writes the marks, and always all of them with one value: a block that
    // fills them with the value they hold leaves them as they are.
    if (value == syncMarksValue)
        return;
    syncMarksValue = value;
    for (auto& v : syncBlock)
        v = value;
}

void OscillatorModule::clearSignal() noexcept
{
    for (auto& v : signalBlock)
        v = 0.0f;
}

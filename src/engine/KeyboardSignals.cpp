/*
 * Sets up the keyboard's state and output blocks, hands out their ports with a count of readers,
 * and turns controller values into smoothed signals. The controller setters only store a target;
 * smoothControllers moves the signal towards it a block at a time, while the signal has readers.
 * The flag controllersMoving links the two: whatever can change a controller output raises it, and
 * smoothControllers drops it once a further pass would write nothing new. prepare comes first, as
 * it sets the block size and allocates the blocks. Triggers last until clearTriggers, which looks
 * only at those marked as raised.
 */
#include "engine/KeyboardCore.h"

#include <cmath>
#include <cstring>

namespace
{
    // After the given time the smoothed value has covered about 63% of the way. At 48000 Hz, 10 ms
    // is 480 samples, so the coefficient is 1 - exp(-1/480), about 0.0021.
    float onePoleCoefficient (float samplesPerMs, float ms)
    {
        return (float) (1.0 - std::exp (-1.0 / ((double) samplesPerMs * (double) ms)));
    }

    // A value decaying to 0 would otherwise pass through subnormal floats, which are slow on many
    // processors.
    inline float flushTiny (float y) noexcept { return std::fabs (y) < 1.0e-37f ? 0.0f : y; }

    /** y = y - (y - target) * c per sample, written into the block. */
    void smoothInto (KeyboardSignal& s, float& y, float target, float c) noexcept
    {
        // writeBlock drops the filled mark, so a later fill with the old value is not skipped. As
        // y is a reference, the next block carries on where this one ends.
        float* out = s.writeBlock();
        for (size_t i = 0, n = s.block.size(); i < n; ++i)
        {
            y = flushTiny (y - (y - target) * c);
            out[i] = y;
        }
    }

    /** External controller values: NaN is ignored, the rest clamped to the signal's range. */
    bool sanitise (float& v, float lo, float hi) noexcept
    {
        // Infinities are refused as well as NaN, and the caller then keeps its old target. A NaN
        // let through would stay in the smoothed value for good.
        if (! std::isfinite (v))
            return false;
        v = v < lo ? lo : (v > hi ? hi : v);
        return true;
    }
}

// Puts all state back to its start and allocates the global blocks. The voice signals belong to
// the caller and may be null, in which case the methods that use them do nothing with them.
void KeyboardCore::prepare (int newBlockSize, KeyboardVoiceSignals* voiceSignals, VoiceHoldTarget hold)
{
    blockSize = newBlockSize > 0 ? newBlockSize : 1;
    timeScale = 1.0f;
    voices = voiceSignals;
    // Nothing is known yet about what the voice blocks hold, so every bit is set and the first
    // clearTriggers writes them all.
    triggersSet = gatesSet = ~0u;
    triggerRaised = controllersMoving = true;
    holdVoice = hold;

    channelFilter = -1;
    highNote = 127;
    lowNote = 12;
    listChanged = 0;
    heldListCount = 0;
    voiceCount = 0;
    stackSize = 1;
    roundRobin = 0;
    windowBase = 0;
    voiceMode = 0;
    soundingNotes = 0;
    legatoFirstNote = 0;
    holdMode = 1;
    sustainEnable = 1;
    sustainRaw = 0;
    arpKeyHold = 0;
    sustainActive = 0;
    sustainPending = 0;
    sustainCount = 0;
    randomX = 0.1;
    randomFactor = 1.0f;
    forgetHeldKeys();

    for (int v = 0; v < kMaxVoices; ++v)
    {
        // The list is filled although voiceCount is 0, because setVoiceMode also reads the entries
        // past the count and needs valid voice numbers there.
        voiceList[v] = v;
        voiceOrder[v] = v;
        // Negative means not sounding, so no voice matches a key until one is assigned.
        voiceNote[v] = -60;
        voiceVelocity[v] = -1;
        currentPitch[v] = 60.0f;
        targetPitch[v] = 60.0f;
        glideStart[v] = -60.0f;
        glideOn[v] = 0;
        quantise[v] = 0;
        glideRate[v] = 1.0f;
        glideTime[v] = 0.0f;
        glideType[v] = 0;
        for (auto& f : followGlide)
            f[v] = 0;
    }
    glideParamsChanged = 0;
    keyPitchGlide = 1;
    forgetPitchMemos();

    freeRun = 0;
    arpRequested = 0;
    arpRunning = 0;
    arpAllowed = 0;
    phase = 0.0;
    periodA = periodB = 1.0;
    clockStopped = false;
    clockState = 0;
    octave = 0;
    octaveCount = 1;
    restart = 1;
    currentNote = -1;
    gateCountdown = 0;
    gateMs = 100.0f;
    octaveRepeats = 0;
    repeatCounter = 1;
    direction = 0;
    timingBusy = 0;
    syncRestart = 0;
    listIndex = 0;
    bouncing = 0;
    arpCount = 0;
    stepCount = -1;
    stepsOn = 0;
    stepIndex = 0;
    showStep (0);
    for (int i = 0; i < kMaxSteps; ++i)
        stepLevel[i] = stepLevel2[i] = 0.0f;

    pitchBend = modWheel = expression = channelPressure = Controller {};

    // Runs again with the stored rate because msPerBlock and the glide rates depend on the new
    // block size. It has to follow the reset of glideTime and timeScale, which it reads.
    setSampleRate (sampleRate);

    // allocate sets the use count to 0, so a reader counted before prepare must call getOutput
    // again to be counted.
    channelPressureSignal.allocate (blockSize, ports::polarityUnipolar);
    modWheelSignal.allocate (blockSize, ports::polarityUnipolar);
    modWheelBipolarSignal.allocate (blockSize, ports::polarityBipolar);
    pitchBendSignal.allocate (blockSize, ports::polarityBipolar);
    expressionSignal.allocate (blockSize, ports::polarityUnipolar);
    sustainSignal.allocate (blockSize, ports::polarityUnipolar);
    triggerSignal.allocate (blockSize, ports::polarityUnset);
    lastKeyPitchSignal.allocate (blockSize, ports::polarityBipolar);
    lastVelocitySignal.allocate (blockSize, ports::polarityUnipolar);
    gateSignal.allocate (blockSize, ports::polarityUnset);
    accentSignal.allocate (blockSize, ports::polarityUnipolar);
    accent2Signal.allocate (blockSize, ports::polarityUnipolar);
}

void KeyboardCore::setSampleRate (float rate)
{
    // Written as a negation so that NaN is caught too; a refused rate leaves all earlier values in
    // force.
    if (! (rate > 0.0f) || ! std::isfinite (rate))
        return;

    sampleRate = rate;
    samplePeriod = 1.0f / rate;
    samplesPerMs = rate / 1000.0f;
    // For example, 480 samples at 48 per ms make 10 ms.
    msPerBlock = (double) blockSize / (double) samplesPerMs;
    c50 = onePoleCoefficient (samplesPerMs, 50.0f);
    c10 = onePoleCoefficient (samplesPerMs, 10.0f);
    c30 = onePoleCoefficient (samplesPerMs, 30.0f);
    recomputeGateBlocks();

    for (int v = 0; v < kMaxVoices; ++v)
    {
        samplesPerMsVoice[v] = timeScale * samplesPerMs;
        const float time = glideTime[v];
        // A time of 0 would divide by zero, so it gets the fixed rate 1. Otherwise, at 48 samples
        // per ms with blocks of 480 and a glideTime of 2, the divisor is 0.1 * 2 * 10 = 2 and the
        // rate is 60.
        glideRate[v] = time == 0.0f ? 1.0f
                                    : (float) (120.0 / (((double) samplesPerMsVoice[v] / (double) blockSize) * (double) time * 10.0));
    }
}

void KeyboardCore::releaseBuffers()
{
    for (auto* s : { &channelPressureSignal, &modWheelSignal, &modWheelBipolarSignal, &pitchBendSignal,
                     &expressionSignal, &sustainSignal, &triggerSignal, &lastKeyPitchSignal,
                     &lastVelocitySignal, &gateSignal, &accentSignal, &accent2Signal })
        s->free();
    // The contents of the blocks are gone, so the next smoothControllers and clearTriggers must
    // not skip their work.
    controllersMoving = triggerRaised = true;
}

// Gives null for a number that is not a global signal, which callers have to test.
KeyboardSignal* KeyboardCore::globalSignal (int signal) noexcept
{
    switch (signal)
    {
        case sigChannelPressure: return &channelPressureSignal;
        case sigModWheel: return &modWheelSignal;
        case sigModWheelBipolar: return &modWheelBipolarSignal;
        case sigPitchBend: return &pitchBendSignal;
        case sigExpression: return &expressionSignal;
        case sigSustain: return &sustainSignal;
        case sigTrigger: return &triggerSignal;
        case sigLastKeyPitch: return &lastKeyPitchSignal;
        case sigLastVelocity: return &lastVelocitySignal;
        case sigGate: return &gateSignal;
        case sigAccent: return &accentSignal;
        case sigAccent2: return &accent2Signal;
        default: return nullptr;
    }
}

OutputPort* KeyboardCore::getOutput (int signal)
{
    auto* s = globalSignal (signal);
    if (s == nullptr)
        return nullptr;

    // Gates, triggers and the "last" values are written whether read or not: no count.
    controllersMoving = true;
    // The test is a range of signal numbers, so a signal that needs counting must not be numbered
    // from sigTrigger to sigGate.
    if (signal < sigTrigger || signal > sigGate)
        s->acquire();
    if (signal == sigModWheelBipolar)
        modWheelSignal.acquire(); // the bipolar wheel is computed from the wheel
    return &s->port;
}

// Mirrors getOutput: each counted request needs one release, and the bipolar wheel gives back its
// use of the plain wheel too. Otherwise the wheel would go on being computed with no reader.
void KeyboardCore::releaseOutput (int signal)
{
    if (signal >= sigTrigger && signal <= sigGate)
        return;
    controllersMoving = true;
    if (auto* s = globalSignal (signal))
        s->releaseUse();
    if (signal == sigModWheelBipolar)
        modWheelSignal.releaseUse();
}

// Ends the triggers of the previous block. Run after a block's note events, it would wipe out the
// triggers they had just raised.
void KeyboardCore::clearTriggers() noexcept
{
    // (With no bit set there is nothing to clear; the voices' records are not looked at.)
    if (triggersSet != 0 && voices != nullptr)
    {
        // The mask drops bits beyond the last voice, which prepare sets, and the 64-bit shift
        // stays defined even for 32 voices. Each pass takes the lowest set bit and removes it:
        // bits 1 and 3 visit voices 1 and 3 only.
        for (uint32_t set = triggersSet & ((uint32_t) (((uint64_t) 1 << kMaxVoices) - 1u)); set != 0; set &= set - 1u)
            voices[__builtin_ctz (set)].trigger.setFirst (0.0f);
        triggersSet = 0;
    }
    // Every other write of the keyboard's trigger leaves it at 0 in the whole block.
    if (triggerRaised)
    {
        triggerSignal.setFirst (0.0f);
        triggerRaised = false;
    }
}

// Stores the target only, so the output moves at the next smoothControllers. A value of 1.5 is
// stored as 1.
void KeyboardCore::setPitchBend (float value, int channel) noexcept
{
    if (controllerAccepts (channel) && sanitise (value, -1.0f, 1.0f))
    {
        pitchBend.target = value;
        controllersMoving = true;
    }
}

void KeyboardCore::setModWheel (float value, int channel) noexcept
{
    if (controllerAccepts (channel) && sanitise (value, 0.0f, 1.0f))
    {
        modWheel.target = value;
        controllersMoving = true;
    }
}

void KeyboardCore::setExpression (float value, int channel) noexcept
{
    if (controllerAccepts (channel) && sanitise (value, 0.0f, 1.0f))
    {
        expression.target = value;
        controllersMoving = true;
    }
}

void KeyboardCore::setChannelPressure (float value, int channel) noexcept
{
    if (controllerAccepts (channel) && sanitise (value, 0.0f, 1.0f))
    {
        channelPressure.target = value;
        controllersMoving = true;
    }
}

// Sets the target of every voice sounding the note, or of all sounding voices for -1. It need not
// raise controllersMoving, since smoothPressure does not look at that flag.
void KeyboardCore::setPolyPressure (float value, int note, int channel) noexcept
{
    if (! controllerAccepts (channel) || ! sanitise (value, 0.0f, 1.0f) || voices == nullptr)
        return;

    if (note == -1)
    {
        for (int i = 0; i < voiceCount; ++i)
        {
            auto& vs = voices[voiceList[i]];
            if (voiceNote[voiceList[i]] > 0)
                vs.pressureTarget = value;
            else
                vs.pressureTarget = vs.pressureSmoothed = 0.0f;
        }
        return;
    }

    if (! isKey (note) || note < lowNote || note > highNote)
        return;

    for (int i = 0; i < voiceCount; ++i)
        if (voiceNote[voiceList[i]] == note)
            voices[voiceList[i]].pressureTarget = value;
}

void KeyboardCore::smoothControllers() noexcept
{
    // Settled last block, and nothing has moved since: every step below would change nothing.
    if (! controllersMoving)
        return;

    // Each controller is written while read; after the last reader leaves, cleared once.
    auto idle = [] (KeyboardSignal& s, Controller& c) {
        if (s.written)
        {
            s.written = false;
            // Jumps to the target so that a later reader starts at the current value instead of
            // hearing a glide from an old one.
            c.smoothed = c.target;
            s.clear();
        }
    };

    auto smoothSimple = [this] (KeyboardSignal& s, Controller& c) {
        // The smoothing only creeps up on its target, so within 0.0001 it is ended by taking the
        // target itself. Without that the controller would hardly ever settle.
        if (std::fabs (c.smoothed - c.target) > 0.0001f)
            smoothInto (s, c.smoothed, c.target, c30);
        else
        {
            c.smoothed = c.target;
            s.fill (c.smoothed);
        }
        s.written = true;
    };

    if (pitchBendSignal.useCount > 0)
    {
        // Measured once per block: a far jump moves with the 10 ms coefficient, the rest with the
        // slower 50 ms one. From 0 to 1 at 48000 Hz in blocks of 480, the first block leaves about
        // 0.37, so the next one uses 50 ms.
        const float distance = std::fabs (pitchBend.smoothed - pitchBend.target);
        if (distance > 0.5f)
            smoothInto (pitchBendSignal, pitchBend.smoothed, pitchBend.target, c10);
        else if (distance < 0.0001f)
        {
            pitchBend.smoothed = pitchBend.target;
            pitchBendSignal.fill (pitchBend.smoothed);
        }
        else
            smoothInto (pitchBendSignal, pitchBend.smoothed, pitchBend.target, c50);
        pitchBendSignal.written = true;
    }
    else
        idle (pitchBendSignal, pitchBend);

    if (modWheelSignal.useCount > 0)
    {
        // The plain wheel goes first because the bipolar one is worked out from this block's
        // samples: 0.25 becomes -0.5.
        smoothSimple (modWheelSignal, modWheel);
        if (modWheelBipolarSignal.useCount > 0)
        {
            float* bipolar = modWheelBipolarSignal.writeBlock();
            for (size_t i = 0; i < modWheelBipolarSignal.block.size() && i < modWheelSignal.block.size(); ++i)
                bipolar[i] = 2.0f * modWheelSignal.block[i] - 1.0f;
            modWheelBipolarSignal.written = true;
        }
    }
    else
        idle (modWheelSignal, modWheel);

    // Kept apart from the wheel's own branch, as the bipolar signal can lose its last reader while
    // the wheel is still read.
    if (modWheelBipolarSignal.useCount <= 0 && modWheelBipolarSignal.written)
    {
        modWheelBipolarSignal.written = false;
        modWheelBipolarSignal.clear();
    }

    if (expressionSignal.useCount > 0)
        smoothSimple (expressionSignal, expression);
    else
        idle (expressionSignal, expression);

    if (channelPressureSignal.useCount > 0)
        smoothSimple (channelPressureSignal, channelPressure);
    else
        idle (channelPressureSignal, channelPressure);

    if (sustainSignal.useCount > 0)
    {
        // Follows the pedal itself, not sustainActive, and switches without smoothing.
        sustainSignal.fill (sustainRaw != 0 ? 1.0f : 0.0f);
        sustainSignal.written = true;
    }
    else if (sustainSignal.written)
    {
        sustainSignal.written = false;
        sustainSignal.clear();
    }

    controllersMoving = ! controllersSettled();
}

bool KeyboardCore::controllersSettled() const noexcept
{
    // Compares bits because KeyboardSignal::fill does: 0.0 and -0.0 are equal as floats, yet a
    // fill would still rewrite the block.
    auto bitsOf = [] (float v) {
        uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        return bits;
    };
    // A read controller settles at its target with its block filled with it (the step then
    // takes the target again and the fill finds it there); an unread one once it is cleared.
    auto settled = [&bitsOf] (const KeyboardSignal& s, const Controller& c) {
        if (s.useCount <= 0)
            return ! s.written;
        return s.written && bitsOf (c.smoothed) == bitsOf (c.target) && s.filled && s.filledWith == bitsOf (c.target);
    };
    // (The bipolar wheel, while read, is written again every block.)
    const bool bipolarSettled = modWheelBipolarSignal.useCount <= 0 && ! modWheelBipolarSignal.written;
    const bool sustainSettled = sustainSignal.useCount > 0
                                    ? sustainSignal.written && sustainSignal.filled && sustainSignal.filledWith == bitsOf (sustainRaw != 0 ? 1.0f : 0.0f)
                                    : ! sustainSignal.written;
    return settled (pitchBendSignal, pitchBend) && settled (modWheelSignal, modWheel) && bipolarSettled
           && settled (expressionSignal, expression) && settled (channelPressureSignal, channelPressure) && sustainSettled;
}

// Works on sounding voices only; setVoiceGate has already put the pressure of released ones to 0.
// It has no settled check, so a pressure block with a reader is written on every call.
void KeyboardCore::smoothPressure() noexcept
{
    if (voices == nullptr)
        return;

    for (int i = 0; i < voiceCount; ++i)
    {
        const int v = voiceList[i];
        if (voiceNote[v] <= 0)
            continue;

        auto& vs = voices[v];
        if (vs.pressure.useCount > 0)
        {
            smoothInto (vs.pressure, vs.pressureSmoothed, vs.pressureTarget * 1.0f, c30);
            vs.pressure.written = true;
        }
        else if (vs.pressure.written)
        {
            // Dropping the written mark makes this happen once after the last reader leaves, not
            // in every block.
            vs.pressure.written = false;
            vs.pressureTarget = vs.pressureSmoothed = 0.0f;
            vs.pressure.clear();
        }
    }
}

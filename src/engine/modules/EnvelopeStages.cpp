#include "engine/modules/EnvelopeModule.h"
#include "engine/modules/EnvelopeDetail.h"
#include "engine/ports/SilentWork.h"
#include "dsp/Lanes.h"
#include "dsp/VectorWidth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

using envelopedetail::flushStage;

namespace
{
    inline uint32_t bitsOf (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    inline bool isResting (int s) noexcept { return s == EnvelopeModule::finished || s == EnvelopeModule::idle; }

    inline bool isLongStage (int s) noexcept
    {
        return s == EnvelopeModule::attack || s == EnvelopeModule::decay || s == EnvelopeModule::release;
    }

    // With both poles in 0..1 a step lands between its stage's old value and where it heads,
    // give or take a few roundings of the larger: s1 stays between s1 and T, s2 between s2
    // and s1. When s1, s2 and T are all positive and the smallest of them is far above the
    // flush level and far above those roundings, no step of the block can come near the
    // flush level, and the steps need no check for it. (Any NaN fails the test.)
    inline bool stepsClearOfFlush (double s1, double s2, double T, double k1, double k2) noexcept
    {
        if (! (s1 > 0.0 && s2 > 0.0 && T > 0.0 && k1 >= 0.0 && k1 <= 1.0 && k2 >= 0.0 && k2 <= 1.0))
            return false;
        const double lowest = std::min (std::min (s1, s2), T), highest = std::max (std::max (s1, s2), T);
        return lowest > 1e-30 && lowest * 1e12 > highest;
    }

    /** Envelope x scale, 2e - 1 and (2e - 1) x scale, each where asked for. */
    template <bool Scaled, bool Bipolar, bool BipolarScaled>
    void deriveOutputs (const float* env, float* scaled, float* bipolar, float* bipolarScaled, float scale, int n) noexcept
    {
        for (int s = 0; s < n; ++s)
        {
            const float e = env[s];
            const float u = 2.0f * e - 1.0f;
            if (Scaled)
                scaled[s] = e * scale;
            if (Bipolar)
                bipolar[s] = u;
            if (BipolarScaled)
                bipolarScaled[s] = u * scale;
        }
    }
}

// ----------------------------------------------------------------------------------------------
// Gate steps

void EnvelopeModule::gateOn() noexcept
{
    triggered = 1;
    if (state == idle)
    {
        stage1 = stage2 = (double) restLevel;
        state = starting;
    }
    else
    {
        delayCounter = delayLength;
        state = delayed;
    }
    modulate();
    endLevel = restLevel;
    runPeak = effPeak;
    outputBlocks[0].fill (endLevel);
    forcedLatch = 0;
    gateState = 1;
}

void EnvelopeModule::gateOff() noexcept
{
    if (isResting (state))
        finish();
    else
        state = release;
    gateState = 0;
    gateSeen = repeatMode != 0 ? 1 : 0;
}

void EnvelopeModule::finish() noexcept
{
    outputBlocks[0].fill (std::fabs (endLevel) < 1e-38f ? 0.0f : endLevel);
    gateState = gateSeen = pauseCounter = forcedLatch = 0;
    stage1 = stage2 = (double) endLevel;
    if (state != idle)
        state = finished;
}

void EnvelopeModule::bringToRest() noexcept
{
    finish();
    outputBlocks[1].clear();
    outputBlocks[2].fill (-1.0f);
    outputBlocks[3].fill (-outputLevel);
}

// ----------------------------------------------------------------------------------------------
// Rendering

int EnvelopeModule::render() noexcept
{
    StageRun run;
    const BlockWork work = beginBlock (run);
    if (work == BlockWork::none)
        return state;
    if (work == BlockWork::stages)
        continueStages (run);
    finishBlock();
    return state;
}

inline bool EnvelopeModule::restsThisBlock() noexcept
{
    // At rest with the gate down (nothing left to bring to rest, no pause mode), only the
    // trigger, or without a trigger input the gate, can start the envelope, and the forced
    // release can only latch: the gate is not read where a trigger input is, nor the forced
    // release once it has latched. A start takes the full steps of beginBlock.
    if (! (hasBlocks && use.inUse != 0 && running == 0 && gateState == 0 && pauseMode == 0 && isResting (state)))
        return false;
    const GateSources& sources = gateSources;
    const bool byTrigger = sources.count[GateSources::trigger] > 0;
    const bool byGate = ! byTrigger && sources.count[GateSources::gate] > 0;
    const bool starts = byTrigger ? sources.sum (GateSources::trigger) > 0.4f
                                  : byGate && sources.sum (GateSources::gate) > 0.4f;
    if (starts)
        return false;
    pauseCounter = 0;
    if (byGate)
        gateSeen = 1;
    if (forcedLatch == 0 && sources.count[GateSources::forced] > 0 && sources.sum (GateSources::forced) > 0.4f)
        forcedLatch = 1;
    return true;
}

void EnvelopeModule::noteQuietLists (const QuietSources& quiet) noexcept
{
    const GateSources& sources = gateSources;
    auto bitsOf = [&] (int which, uint32_t& bits) {
        bits = 0;
        bool only = true;
        for (int i = sources.first (which), end = i + sources.count[which]; i < end; ++i)
        {
            int at = 0;
            while (at < quiet.count && quiet.ports[at] != sources.list[i])
                ++at;
            if (at < quiet.count && at < 32)
                bits |= 1u << at;
            else
                only = false;
        }
        return only;
    };
    QuietLists q;
    q.ports = quiet.ports;
    q.count = quiet.count;
    const bool byTrigger = sources.count[GateSources::trigger] > 0;
    q.byGate = ! byTrigger && sources.count[GateSources::gate] > 0;
    q.startOnly = byTrigger ? bitsOf (GateSources::trigger, q.startBits)
                            : bitsOf (GateSources::gate, q.startBits); // an empty list reads nothing
    q.forcedOnly = bitsOf (GateSources::forced, q.forcedBits);
    quietLists = q;
}

inline bool EnvelopeModule::restsUnchanged (const QuietSources& quiet) noexcept
{
    // (restingReads' first test here, so that a running envelope makes no call)
    if ((running | gateState | pauseMode | pauseCounter) != 0 || ! isResting (state))
        return false;
    uint32_t read = 0;
    return restingReads (quiet, read) && (read & quiet.set) == 0;
}

bool EnvelopeModule::restingReads (const QuietSources& quiet, uint32_t& read) noexcept
{
    // The resting pass (restsThisBlock) with all it reads 0: nothing starts, nothing latches,
    // and it changes nothing where the pause count is 0 already, the gate (read without a
    // trigger input) has been seen, and the forced release has latched or reads 0.
    if ((running | gateState | pauseMode | pauseCounter) != 0 || ! isResting (state) || ! hasBlocks || use.inUse == 0)
        return false;
    if (quietLists.ports != quiet.ports || quietLists.count != quiet.count)
        noteQuietLists (quiet);
    const QuietLists& q = quietLists;
    if (! q.startOnly || (q.byGate && gateSeen == 0))
        return false;
    read = q.startBits;
    if (forcedLatch == 0)
    {
        if (! q.forcedOnly)
            return false;
        read |= q.forcedBits;
    }
    return true;
}

EnvelopeModule::BlockWork EnvelopeModule::beginBlock (StageRun& run) noexcept
{
    const HeldBlock wasHeld = heldBlock;
    heldBlock.valid = false;
    heldThisBlock = false;
    if (! hasBlocks)
        return BlockWork::none;

    if (use.inUse == 0)
    {
        if (use.takeClearRequest())
        {
            finish();
            state = idle;
            running = 0;
        }
        return BlockWork::none;
    }

    if (restsThisBlock())
        return BlockWork::none;

    // The gate lists' sources (the spare input is never read).
    const GateSources& sources = gateSources;
    const int32_t trigCount = sources.count[GateSources::trigger], gateCount = sources.count[GateSources::gate];
    const int32_t forcedCount = sources.count[GateSources::forced];

    // The gate inputs' first samples.
    const float trig = sources.sum (GateSources::trigger);
    const float gate = sources.sum (GateSources::gate);
    const float forced = sources.sum (GateSources::forced);

    auto takeTrigger = [&] {
        gateOn();
        gateSeen = 1;
        if (gate > 0.4f)
            gateState = 1;
        else
            gateState = gateSeen = 0; // a trigger without a gate runs as a one-shot
    };

    if (pauseMode == 0)
    {
        pauseCounter = 0;
        if (trigCount <= 0 && gateCount > 0)
        {
            gateSeen = 1;
            if (gate > 0.4f && gateState == 0)
                gateOn();
            else if (gate < 0.1f && gateState == 1)
                gateOff();
        }
        if (trigCount > 0)
        {
            if (trig > 0.4f)
                takeTrigger();
            if (gateSeen != 0 && gateState == 1 && gate < 0.1f)
                gateOff();
        }
        if (forcedCount > 0 && forced > 0.4f && forcedLatch == 0)
        {
            forcedLatch = 1;
            if (! isResting (state))
                state = forcedRelease;
        }
    }
    else if (trigCount > 0)
    {
        if (trig > 0.4f)
            takeTrigger();
        if (gateSeen != 0 && gate < 0.1f)
            gateState = 0;
    }

    if (isResting (state))
    {
        if (running != 0)
            bringToRest();
        running = 0;
        return BlockWork::none;
    }

    modulate();

    if (state == starting)
    {
        outputBlocks[0].fill ((float) stage1);
        delayCounter = delayLength;
        state = delayed;
        return BlockWork::outputs;
    }

    // A held note that has settled in its sustain: the first step, from stage 1 snapped to
    // stage 2 as the one-pole follow enters, moves neither stage, so the block holds the
    // value and nothing else changes. (The same step as the stage loop, without its setup.)
    if (state == sustain && pauseMode == 0 && repeatMode == 0 && gateSeen != 0)
    {
        const double T = (double) effSustain, k = (double) sustainFollowK, held = stage2;
        const double a = flushStage (held + (T - held) * k);
        const double b = flushStage (held + (a - held) * 1.0);
        if (a == held && b == held)
        {
            stage1 = a;
            stage2 = b;
            const float value = (float) b;
            heldBlock = { bitsOf (value), bitsOf (outputScale), derivedInUse(), true };
            // The last block held the same value through the same scale into the same outputs:
            // they hold this block's already (finishBlock's flag is still set from it).
            if (wasHeld.valid && wasHeld.value == heldBlock.value && wasHeld.scale == heldBlock.scale
                && wasHeld.used == heldBlock.used && silentwork::skipping())
                return BlockWork::none;
            outputBlocks[0].fill (value);
            heldThisBlock = true;
            heldBlock.valid = false; // (until finishBlock has made the outputs)
            return BlockWork::outputs;
        }
    }

    // The stage's setup, as the stage loop enters it.
    run = StageRun {};
    run.s = 0;
    run.reached = false;
    run.s1 = stage1;
    run.s2 = stage2;
    const StageSetup r = setupStage (state, run.s2);
    run.target = r.target;
    run.k1 = r.k1;
    run.k2 = r.k2;
    if (r.flushStages)
    {
        run.s1 = flushStage (run.s1);
        run.s2 = flushStage (run.s2);
    }
    if (r.stagesToEnd)
        run.s1 = run.s2 = (double) endLevel;
    if (run.k2 == 1.0)
        run.s1 = run.s2;
    run.storedStage2 = run.s2;
    run.st = state;
    run.holdLeft = holdCounter;
    run.delayLeft = delayCounter;
    run.pauseLeft = pauseCounter;
    run.seen = gateSeen;
    run.gateNow = gateState;
    return BlockWork::stages;
}

void EnvelopeModule::finishBlock() noexcept
{
    // The derived outputs in use, in one pass over the envelope.
    using Derive = void (*) (const float*, float*, float*, float*, float, int) noexcept;
    static constexpr Derive derive[8] = {
        deriveOutputs<false, false, false>, deriveOutputs<false, false, true>,
        deriveOutputs<false, true, false>,  deriveOutputs<false, true, true>,
        deriveOutputs<true, false, false>,  deriveOutputs<true, false, true>,
        deriveOutputs<true, true, false>,   deriveOutputs<true, true, true>,
    };
    const int used = derivedInUse();
    derive[used] (outputBlocks[0].data(), outputBlocks[1].data(), outputBlocks[2].data(), outputBlocks[3].data(),
                  outputScale, blockSize);
    running = 1;
    heldBlock.valid = heldThisBlock;
    heldThisBlock = false;
}

bool EnvelopeModule::readsFrom (const void* first, const void* end) const noexcept
{
    const auto low = reinterpret_cast<std::uintptr_t> (first), high = reinterpret_cast<std::uintptr_t> (end);
    auto reads = [low, high] (const InputPort& in) {
        for (int i = 0; i < in.count; ++i)
        {
            const auto at = reinterpret_cast<std::uintptr_t> (in.slots[i].source);
            if (at >= low && at < high)
                return true;
        }
        return false;
    };
    return std::any_of (std::begin (mod), std::end (mod), reads) || std::any_of (std::begin (gates), std::end (gates), reads);
}

bool EnvelopeModule::clearOfFlush (const StageRun& run) noexcept
{
    return stepsClearOfFlush (run.s1, run.s2, run.target, run.k1, run.k2);
}

void EnvelopeModule::stageMarks (const StageRun& run, double& low, double& high) const noexcept
{
    constexpr double none = std::numeric_limits<double>::infinity();
    low = -none;
    high = none;
    if (run.st == attack)
        high = (double) runPeak - threshold;
    else if (run.st == decay)
        low = (double) effSustain + threshold;
    else
        low = (double) endLevel + threshold;
}

EnvelopeModule::StageSetup EnvelopeModule::setupStage (int newState, double s2) const noexcept
{
    const double P = (double) runPeak, S = (double) effSustain, E = (double) endLevel;
    StageSetup r;

    // (k1, k2) of a stage: one pole (k, 1) or two poles (k, 0.75 k); the one-pole attack jumps
    // stage 1 to its target and lets stage 2 follow.
    auto pair = [&r] (float k, int32_t twoPole, bool isAttack) {
        if (twoPole != 0)
        {
            r.k1 = (double) k;
            r.k2 = (double) (0.75f * k);
        }
        else if (isAttack)
        {
            r.k1 = 1.0;
            r.k2 = (double) k;
        }
        else
        {
            r.k1 = (double) k;
            r.k2 = 1.0;
        }
    };

    switch (newState)
    {
        case attack:
            r.target = P * attackOvershoot;
            pair (effAttackK, attackTwoPole, true);
            break;
        case decay:
            r.target = S - decayUndershoot;
            pair (effDecayK, decayTwoPole, false);
            break;
        case sustain:
            r.target = S;
            r.k1 = (double) sustainFollowK;
            r.k2 = 1.0;
            break;
        case release:
            r.target = E - releaseUndershoot;
            pair (effReleaseK, releaseTwoPole, false);
            r.flushStages = true;
            break;
        case forcedRelease:
            r.target = E - releaseUndershoot;
            pair (forcedReleaseK, releaseTwoPole, false);
            r.flushStages = true;
            break;
        case hold:
            r.target = P;
            r.k1 = r.k2 = 1.0;
            break;
        case delayed:
            r.target = s2;
            r.k1 = r.k2 = 1.0;
            break;
        case finished:
        case idle:
        case pause:
        default:
            r.target = E;
            r.k1 = r.k2 = 1.0;
            r.stagesToEnd = true;
            break;
    }
    return r;
}

void EnvelopeModule::continueStages (StageRun& from) noexcept
{
    if (from.s >= blockSize && ! from.reached)
        return keepStages (from); // the steps have been taken to the end of the block

    // The run state lives in locals for the block so the per-sample loops stay in registers;
    // the four stages that last get a loop of their own, the short ones step sample by sample.
    double s1 = from.s1, s2 = from.s2;
    int32_t st = from.st;
    int32_t holdLeft = from.holdLeft, delayLeft = from.delayLeft, pauseLeft = from.pauseLeft;
    int32_t seen = from.seen, gateNow = from.gateNow;

    const double P = (double) runPeak, S = (double) effSustain, E = (double) endLevel;
    double T = from.target, k1 = from.k1, k2 = from.k2;
    auto enter = [&] (int newState) {
        const StageSetup r = setupStage (newState, s2);
        T = r.target;
        k1 = r.k1;
        k2 = r.k2;
        if (r.flushStages)
        {
            s1 = flushStage (s1);
            s2 = flushStage (s2);
        }
        if (r.stagesToEnd)
            s1 = s2 = E;
    };

    const double storedStage2 = from.storedStage2;
    const double eps = threshold;
    const double attackReach = P - eps, decayReach = S + eps, releaseReach = E + eps;
    const double sustainK = (double) sustainFollowK;
    const int32_t holdSamples = holdLength, delaySamples = delayLength, pauseSamples = pauseLength;
    const bool pauses = pauseMode != 0, repeats = repeatMode != 0, resetsAttack = attackReset != 0;
    const bool cycles = pauses || repeats;
    float* out = outputBlocks[0].data();
    const int n = blockSize;
    int s = from.s;
    bool reachedFirst = from.reached; // the steps already taken (in lanes) reached the mark

    auto step = [&] {
        s1 = flushStage (s1 + (T - s1) * k1);
        s2 = flushStage (s2 + (s1 - s2) * k2);
    };

    auto clearOfFlush = [&] { return stepsClearOfFlush (s1, s2, T, k1, k2); };

    // The steps clear of the flush level, two per turn, on copies of the run state (so they
    // stay in registers). A follow of pole 1 (the one-pole stages) skips its multiplication
    // by 1, which changes no value.
    auto runClear = [&] (auto reached, auto unitFollow) {
        double a = s1, b = s2;
        const double target = T, ka = k1, kb = k2;
        float* const o = out;
        int i = s;
        bool done = false;
        auto advance = [&] {
            a = a + (target - a) * ka;
            b = unitFollow ? b + (a - b) : b + (a - b) * kb;
        };
        while (i + 2 <= n)
        {
            advance();
            o[i] = (float) b;
            if (reached (b))
            {
                i += 1;
                done = true;
                break;
            }
            advance();
            o[i + 1] = (float) b;
            i += 2;
            if (reached (b))
            {
                done = true;
                break;
            }
        }
        if (! done && i < n)
        {
            advance();
            o[i++] = (float) b;
            done = reached (b);
        }
        s1 = a;
        s2 = b;
        s = i;
        return done;
    };

    // Steps until stage 2 has reached its mark or the end of the block; true when reached.
    // While both stages stay clear of the flush level (nearly always) the steps skip the
    // flush, and the check that a value came near it leaves the loop instead of sitting on
    // the chain of dependent operations.
    auto run = [&] (auto reached) {
        if (reachedFirst)
        {
            reachedFirst = false;
            return true;
        }
        if (clearOfFlush())
            return k2 == 1.0 ? runClear (reached, std::true_type {}) : runClear (reached, std::false_type {});
        while (s < n)
        {
            for (;;)
            {
                const double a = s1 + (T - s1) * k1;
                const double b = s2 + (a - s2) * k2;
                if (std::fabs (a) < envelopedetail::kStageFlush || std::fabs (b) < envelopedetail::kStageFlush)
                    break;
                s1 = a;
                s2 = b;
                out[s++] = (float) s2;
                if (reached (s2))
                    return true;
                if (s >= n)
                    return false;
            }
            step();
            out[s++] = (float) s2;
            if (reached (s2))
                return true;
        }
        return false;
    };

    while (s < n || reachedFirst)
    {
        switch (st)
        {
            case attack:
                if (run ([attackReach] (double v) { return v > attackReach; }))
                {
                    if (holdSamples >= 1)
                    {
                        holdLeft = holdSamples;
                        st = hold;
                        k1 = k2 = 0.0;
                    }
                    else
                    {
                        st = decay;
                        enter (decay);
                    }
                    s1 = s2 = P;
                }
                continue;

            case decay:
                if (run ([decayReach] (double v) { return v < decayReach; }))
                {
                    st = sustain;
                    s1 = s2 = S;
                    T = S;
                    k1 = sustainK;
                    k2 = 1.0;
                }
                continue;

            case sustain:
                if (cycles || seen == 0)
                {
                    step();
                    out[s++] = (float) s2;
                    st = release;
                    enter (release);
                    continue;
                }
                // The follow rarely lands exactly on its target: it stops a few ulps short,
                // where a step no longer moves either stage. From there every further step of
                // the block gives the same values, so the rest of the block holds the last one.
                while (s < n)
                {
                    const double before1 = s1, before2 = s2;
                    step();
                    out[s++] = (float) s2;
                    if (s1 == before1 && s2 == before2)
                    {
                        std::fill (out + s, out + n, (float) s2);
                        s = n;
                    }
                }
                continue;

            case release:
                if (run ([releaseReach] (double v) { return v < releaseReach; }))
                {
                    k1 = k2 = 0.0;
                    s1 = s2 = E;
                    if (pauses)
                    {
                        st = pause;
                        pauseLeft = pauseSamples;
                        T = E;
                    }
                    else if (repeats && seen != 0)
                    {
                        T = storedStage2;
                        delayLeft = delaySamples;
                        st = delayed;
                    }
                    else
                    {
                        st = finished;
                        pauseLeft = 0;
                    }
                }
                continue;

            default:
                break;
        }

        // The short stages, one sample at a time.
        step();
        out[s++] = (float) s2;
        switch (st)
        {
            case finished:
            case idle:
                k1 = k2 = 0.0;
                gateNow = seen = 0;
                s1 = s2 = E;
                break;

            case pause:
                if (! repeats)
                {
                    pauseLeft = 0;
                    st = finished;
                }
                else if (--pauseLeft < 0)
                {
                    pauseLeft = 0;
                    if (seen != 0 && gateNow != 1)
                        st = finished;
                    else
                    {
                        T = storedStage2;
                        delayLeft = delaySamples;
                        st = delayed;
                    }
                }
                break;

            case hold:
                if (--holdLeft < 1)
                {
                    st = decay;
                    enter (decay);
                    s1 = s2 = P;
                }
                break;

            case delayed:
                if (--delayLeft < 0)
                {
                    delayLeft = 0;
                    st = attack;
                    enter (attack);
                    if (resetsAttack)
                        s1 = s2 = E;
                }
                break;

            case forcedRelease:
                if (s2 < releaseReach)
                {
                    k1 = k2 = 0.0;
                    pauseLeft = 0;
                    s1 = s2 = E;
                    st = finished;
                }
                break;

            default:
                break;
        }
    }

    from.s1 = s1;
    from.s2 = s2;
    from.st = st;
    from.seen = seen;
    from.gateNow = gateNow;
    from.holdLeft = holdLeft;
    from.delayLeft = delayLeft;
    from.pauseLeft = pauseLeft;
    keepStages (from);
}

void EnvelopeModule::keepStages (const StageRun& run) noexcept
{
    const bool finite = std::isfinite (run.s1) && std::isfinite (run.s2);
    stage1 = finite ? flushStage (run.s1) : flushStage ((double) endLevel);
    stage2 = finite ? flushStage (run.s2) : flushStage ((double) endLevel);
    state = run.st;
    gateSeen = run.seen;
    gateState = run.gateNow;
    holdCounter = run.holdLeft;
    delayCounter = run.delayLeft;
    pauseCounter = run.pauseLeft;
}

// Many envelopes' long stages side by side

namespace
{
    constexpr int maxLaneBlock = 64; // the longest block whose steps go through lanes

    /** A long stage's steps clear of the flush level, from sample 0 until the mark (below
        `low` or above `high`) or the end of the block: what the steps leave behind is put back
        into the envelope's run. */
    struct StageLane
    {
        double s1, s2, target, k1, k2, low, high;
        float* out;
        int done;     // the samples stepped
        bool reached; // at sample done - 1
    };

#if KOLVO_LANES
    /*  G registers of N envelopes' steps, side by side: every lane takes the stage loop's
        operations in their order (its one-pole follow's multiplication by 1 changes no value),
        stores its stage 2 into its row and ends where the stage loop's test of the mark would.
        Unused lanes step zeros and never reach a mark. */
    template <int N, int G>
    KOLVO_LANE_INLINE void stepStageLanes (StageLane* jobs, int count, int n) noexcept
    {
        using D = lanes::Doubles<N>;
        constexpr int width = N * G;
        constexpr double none = std::numeric_limits<double>::infinity();
        alignas (64) double v[7][(std::size_t) width];
        for (int j = 0; j < width; ++j)
        {
            const bool used = j < count;
            v[0][j] = used ? jobs[j].s1 : 0.0;
            v[1][j] = used ? jobs[j].s2 : 0.0;
            v[2][j] = used ? jobs[j].target : 0.0;
            v[3][j] = used ? jobs[j].k1 : 0.0;
            v[4][j] = used ? jobs[j].k2 : 0.0;
            v[5][j] = used ? jobs[j].low : -none;
            v[6][j] = used ? jobs[j].high : none;
        }
        D a[(std::size_t) G], b[(std::size_t) G], t[(std::size_t) G], k1[(std::size_t) G], k2[(std::size_t) G],
            low[(std::size_t) G], high[(std::size_t) G];
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
        {
            a[g] = D::load (v[0] + g * N);
            b[g] = D::load (v[1] + g * N);
            t[g] = D::load (v[2] + g * N);
            k1[g] = D::load (v[3] + g * N);
            k2[g] = D::load (v[4] + g * N);
            low[g] = D::load (v[5] + g * N);
            high[g] = D::load (v[6] + g * N);
        }

        alignas (64) double rows[(std::size_t) (width * maxLaneBlock)]; // lane j's stage 2 from row j
        alignas (64) double at[2][(std::size_t) width];
        double reachedA[(std::size_t) width], reachedB[(std::size_t) width];
        int reachedAt[(std::size_t) width];
        const std::uint64_t all = (std::uint64_t { 1 } << count) - 1u;
        std::uint64_t reached = 0;
        int steps = n;

        // Nearly always no lane reaches its mark in the block: the steps first run through it
        // with the marks' tests only gathered. Where a lane has reached its mark, the block's
        // steps are taken again from the start, each tested as it comes.
        using M = lanes::Mask<N>;
        M crossed[(std::size_t) G];
        const D zero = D::splat (0.0);
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
            crossed[g] = zero < zero;
        for (int i = 0; i < n; ++i)
        {
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
            {
                a[g] = a[g] + (t[g] - a[g]) * k1[g];
                b[g] = b[g] + (a[g] - b[g]) * k2[g];
                b[g].storeRows (rows + g * N * maxLaneBlock + i, maxLaneBlock);
                crossed[g] = crossed[g] | (b[g] < low[g]) | (high[g] < b[g]);
            }
        }
        int anyCrossed = 0;
#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
            anyCrossed |= crossed[g].bits();
        if (anyCrossed != 0)
        {
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
            {
                a[g] = D::load (v[0] + g * N);
                b[g] = D::load (v[1] + g * N);
            }
        }
        for (int i = 0; i < (anyCrossed != 0 ? n : 0); ++i)
        {
            std::uint64_t now = 0;
#pragma GCC unroll 4
            for (int g = 0; g < G; ++g)
            {
                a[g] = a[g] + (t[g] - a[g]) * k1[g];
                b[g] = b[g] + (a[g] - b[g]) * k2[g];
                b[g].storeRows (rows + g * N * maxLaneBlock + i, maxLaneBlock);
                now |= (std::uint64_t) (unsigned) ((b[g] < low[g]).bits() | (high[g] < b[g]).bits()) << (g * N);
            }
            now &= ~reached;
            if (now != 0) // rare: lanes that reached their marks, and their stages there
            {
#pragma GCC unroll 4
                for (int g = 0; g < G; ++g)
                {
                    a[g].store (at[0] + g * N);
                    b[g].store (at[1] + g * N);
                }
                for (std::uint64_t m = now; m != 0; m &= m - 1)
                {
                    const int k = __builtin_ctzll (m);
                    reachedAt[k] = i;
                    reachedA[k] = at[0][k];
                    reachedB[k] = at[1][k];
                }
                reached |= now;
                if (reached == all)
                {
                    steps = i + 1;
                    break;
                }
            }
        }

#pragma GCC unroll 4
        for (int g = 0; g < G; ++g)
        {
            a[g].store (at[0] + g * N);
            b[g].store (at[1] + g * N);
        }
        for (int j = 0; j < count; ++j)
        {
            StageLane& job = jobs[j];
            job.reached = ((reached >> j) & 1u) != 0;
            job.done = job.reached ? reachedAt[j] + 1 : steps;
            job.s1 = job.reached ? reachedA[j] : at[0][j];
            job.s2 = job.reached ? reachedB[j] : at[1][j];
            const double* row = rows + j * maxLaneBlock;
            for (int i = 0; i < job.done; ++i)
                job.out[i] = (float) row[i];
        }
    }

    /** Up to 16 envelopes (and four registers) side by side at a time. */
    template <int N>
    KOLVO_LANE_INLINE void stepStagesIn (StageLane* jobs, int count, int n) noexcept
    {
        constexpr int most = N * 4 < 16 ? N * 4 : 16;
        for (int first = 0; first < count; first += most)
        {
            const int c = std::min (count - first, most);
            switch ((c + N - 1) / N)
            {
                case 1: stepStageLanes<N, 1> (jobs + first, c, n); break;
                case 2: stepStageLanes<N, 2> (jobs + first, c, n); break;
                case 3: if constexpr (most >= 3 * N) stepStageLanes<N, 3> (jobs + first, c, n); break;
                default: if constexpr (most >= 4 * N) stepStageLanes<N, 4> (jobs + first, c, n); break;
            }
        }
    }

    KOLVO_LANES_TWO void stepStagesTwo (StageLane* jobs, int count, int n) noexcept { stepStagesIn<2> (jobs, count, n); }
    KOLVO_LANES_FOUR void stepStagesFour (StageLane* jobs, int count, int n) noexcept { stepStagesIn<4> (jobs, count, n); }
    KOLVO_LANES_EIGHT void stepStagesEight (StageLane* jobs, int count, int n) noexcept { stepStagesIn<8> (jobs, count, n); }
#endif

    /** The steps at the widest width allowed; false (nothing done) where no lanes are. */
    bool stepStages (StageLane* jobs, int count, int n) noexcept
    {
        using vectorwidth::Width;
#if KOLVO_LANES
        if (vectorwidth::allows (Width::eight))
            return stepStagesEight (jobs, count, n), true;
        if (vectorwidth::allows (Width::four))
            return stepStagesFour (jobs, count, n), true;
        if (vectorwidth::allows (Width::two))
            return stepStagesTwo (jobs, count, n), true;
#endif
        (void) jobs, (void) count, (void) n;
        return false;
    }
}

void EnvelopeModule::renderTogether (EnvelopeModule* const* envelopes, int count, int* states, const QuietSources* quiet) noexcept
{
    // The envelopes' long stages go into lanes; the rest of each block, and every block
    // where no lanes are, steps in the stage loop. (The lanes leave where they stopped.)
    constexpr int most = 64;
    for (int first = 0; first < count; first += most)
    {
        const int n = std::min (count - first, most);
        // The envelopes at rest that nothing starts first, in a short pass whose reads of
        // their sources overlap; then the others' blocks.
        int others[most];
        int otherCount = 0;
        for (int i = 0; i < n; ++i)
        {
            EnvelopeModule& e = *envelopes[first + i];
            if ((quiet != nullptr && e.restsUnchanged (*quiet)) || e.restsThisBlock())
                states[first + i] = e.state;
            else
                others[otherCount++] = i;
        }

        // The envelopes with more of the block to do than its start, their runs and jobs.
        int busy[most];
        StageRun runs[most];
        BlockWork work[most];
        StageLane jobs[most];
        int jobOf[most];
        int busyCount = 0, jobCount = 0, laneBlock = 0;
        for (int o = 0; o < otherCount; ++o)
        {
            const int i = others[o];
            EnvelopeModule& e = *envelopes[first + i];
            StageRun& run = runs[busyCount];
            const BlockWork w = e.beginBlock (run);
            if (w == BlockWork::none)
            {
                states[first + i] = e.state;
                continue;
            }
            const int b = busyCount++;
            busy[b] = i;
            work[b] = w;
            jobOf[b] = -1;
            if (w != BlockWork::stages || ! isLongStage (run.st) || ! clearOfFlush (run)
                || e.blockSize > maxLaneBlock || (jobCount > 0 && e.blockSize != laneBlock))
                continue;
            laneBlock = e.blockSize;
            StageLane& job = jobs[jobCount];
            job.s1 = run.s1;
            job.s2 = run.s2;
            job.target = run.target;
            job.k1 = run.k1;
            job.k2 = run.k2;
            e.stageMarks (run, job.low, job.high);
            job.out = e.outputBlocks[0].data();
            jobOf[b] = jobCount++;
        }
        if (jobCount > 0 && ! stepStages (jobs, jobCount, laneBlock))
            for (int b = 0; b < busyCount; ++b)
                jobOf[b] = -1;

        for (int b = 0; b < busyCount; ++b)
        {
            EnvelopeModule& e = *envelopes[first + busy[b]];
            if (jobOf[b] >= 0)
            {
                const StageLane& job = jobs[jobOf[b]];
                runs[b].s1 = job.s1;
                runs[b].s2 = job.s2;
                runs[b].s = job.done;
                runs[b].reached = job.reached;
            }
            if (work[b] == BlockWork::stages)
                e.continueStages (runs[b]);
            e.finishBlock();
            states[first + busy[b]] = e.state;
        }
    }
}

#include "engine/modules/EnvelopeModule.h"
#include "engine/modules/EnvelopeDetail.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

using envelopedetail::flushStage;

namespace
{
    inline bool isResting (int s) noexcept { return s == EnvelopeModule::finished || s == EnvelopeModule::idle; }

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
    if (outputBlocks[0].empty())
        return state;

    if (use.inUse == 0)
    {
        if (use.takeClearRequest())
        {
            finish();
            state = idle;
            running = 0;
        }
        return state;
    }

    for (int g = 0; g < 4; ++g)
        gateValue[g] = portreading::sumGateValues (gates[g]);

    const InputPort& trigIn = gates[inTrigger - inTrigger];
    const InputPort& gateIn = gates[inGate - inTrigger];
    const InputPort& forcedIn = gates[inForcedRelease - inTrigger];
    const float trig = gateValue[inTrigger - inTrigger];
    const float gate = gateValue[inGate - inTrigger];
    const float forced = gateValue[inForcedRelease - inTrigger];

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
        if (trigIn.count <= 0 && gateIn.count > 0)
        {
            gateSeen = 1;
            if (gate > 0.4f && gateState == 0)
                gateOn();
            else if (gate < 0.1f && gateState == 1)
                gateOff();
        }
        if (trigIn.count > 0)
        {
            if (trig > 0.4f)
                takeTrigger();
            if (gateSeen != 0 && gateState == 1 && gate < 0.1f)
                gateOff();
        }
        if (forcedIn.count > 0 && forced > 0.4f && forcedLatch == 0)
        {
            forcedLatch = 1;
            if (! isResting (state))
                state = forcedRelease;
        }
    }
    else if (trigIn.count > 0)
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
        return state;
    }

    modulate();

    if (state == starting)
    {
        outputBlocks[0].fill ((float) stage1);
        delayCounter = delayLength;
        state = delayed;
    }
    else
    {
        runStages();
    }

    // The derived outputs in use, in one pass over the envelope.
    using Derive = void (*) (const float*, float*, float*, float*, float, int) noexcept;
    static constexpr Derive derive[8] = {
        deriveOutputs<false, false, false>, deriveOutputs<false, false, true>,
        deriveOutputs<false, true, false>,  deriveOutputs<false, true, true>,
        deriveOutputs<true, false, false>,  deriveOutputs<true, false, true>,
        deriveOutputs<true, true, false>,   deriveOutputs<true, true, true>,
    };
    const int used = (outputUse[1] > 0 ? 4 : 0) | (outputUse[2] > 0 ? 2 : 0) | (outputUse[3] > 0 ? 1 : 0);
    derive[used] (outputBlocks[0].data(), outputBlocks[1].data(), outputBlocks[2].data(), outputBlocks[3].data(),
                  outputScale, blockSize);
    running = 1;
    return state;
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

void EnvelopeModule::runStages() noexcept
{
    // A held note that has settled in its sustain: the first step, from stage 1 snapped to
    // stage 2 as the one-pole follow enters, moves neither stage, so the block holds the
    // value and nothing else changes. (The same step as the stage loop below, without its
    // setup.)
    if (state == sustain && pauseMode == 0 && repeatMode == 0 && gateSeen != 0)
    {
        const double T = (double) effSustain, k = (double) sustainFollowK, held = stage2;
        const double a = flushStage (held + (T - held) * k);
        const double b = flushStage (held + (a - held) * 1.0);
        if (a == held && b == held)
        {
            outputBlocks[0].fill ((float) b);
            stage1 = a;
            stage2 = b;
            return;
        }
    }

    // The run state lives in locals for the block so the per-sample loops stay in registers;
    // the four stages that last get a loop of their own, the short ones step sample by sample.
    double s1 = stage1, s2 = stage2;
    int32_t st = state;
    int32_t holdLeft = holdCounter, delayLeft = delayCounter, pauseLeft = pauseCounter;
    int32_t seen = gateSeen, gateNow = gateState;

    const double P = (double) runPeak, S = (double) effSustain, E = (double) endLevel;
    double T = 0.0, k1 = 1.0, k2 = 1.0;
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
    enter (st);
    if (k2 == 1.0)
        s1 = s2;

    const double storedStage2 = s2;
    const double eps = threshold;
    const double attackReach = P - eps, decayReach = S + eps, releaseReach = E + eps;
    const double sustainK = (double) sustainFollowK;
    const int32_t holdSamples = holdLength, delaySamples = delayLength, pauseSamples = pauseLength;
    const bool pauses = pauseMode != 0, repeats = repeatMode != 0, resetsAttack = attackReset != 0;
    const bool cycles = pauses || repeats;
    float* out = outputBlocks[0].data();
    const int n = blockSize;
    int s = 0;

    auto step = [&] {
        s1 = flushStage (s1 + (T - s1) * k1);
        s2 = flushStage (s2 + (s1 - s2) * k2);
    };

    // With both poles in 0..1 a step lands between its stage's old value and where it heads,
    // give or take a few roundings of the larger: s1 stays between s1 and T, s2 between s2
    // and s1. When s1, s2 and T are all positive and the smallest of them is far above the
    // flush level and far above those roundings, no step of the block can come near the
    // flush level, and the steps need no check for it. (Any NaN fails the test.)
    auto clearOfFlush = [&] {
        if (! (s1 > 0.0 && s2 > 0.0 && T > 0.0 && k1 >= 0.0 && k1 <= 1.0 && k2 >= 0.0 && k2 <= 1.0))
            return false;
        const double lowest = std::min (std::min (s1, s2), T), highest = std::max (std::max (s1, s2), T);
        return lowest > 1e-30 && lowest * 1e12 > highest;
    };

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

    while (s < n)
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

    if (! std::isfinite (s1) || ! std::isfinite (s2))
        s1 = s2 = E;
    stage1 = flushStage (s1);
    stage2 = flushStage (s2);
    state = st;
    gateSeen = seen;
    gateState = gateNow;
    holdCounter = holdLeft;
    delayCounter = delayLeft;
    pauseCounter = pauseLeft;
}

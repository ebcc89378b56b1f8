#include "engine/modules/EnvelopeModule.h"
#include "engine/modules/EnvelopeDetail.h"

#include <algorithm>
#include <cmath>

using envelopedetail::flushStage;

namespace
{
    inline bool isResting (int s) noexcept { return s == EnvelopeModule::finished || s == EnvelopeModule::idle; }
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

    const float* env = outputBlocks[0].data();
    const int n = blockSize;
    if (outputUse[1] > 0)
    {
        float* o = outputBlocks[1].data();
        for (int s = 0; s < n; ++s)
            o[s] = env[s] * outputScale;
    }
    if (outputUse[2] > 0)
    {
        float* o = outputBlocks[2].data();
        for (int s = 0; s < n; ++s)
            o[s] = 2.0f * env[s] - 1.0f;
    }
    if (outputUse[3] > 0)
    {
        float* o = outputBlocks[3].data();
        for (int s = 0; s < n; ++s)
            o[s] = (2.0f * env[s] - 1.0f) * outputScale;
    }
    running = 1;
    return state;
}

void EnvelopeModule::setupStage (int newState, double& target, double& k1, double& k2, double& s1, double& s2) const noexcept
{
    const double P = (double) runPeak, S = (double) effSustain, E = (double) endLevel;

    // (k1, k2) of a stage: one pole (k, 1) or two poles (k, 0.75 k); the one-pole attack jumps
    // stage 1 to its target and lets stage 2 follow.
    auto pair = [&] (float k, int32_t twoPole, bool isAttack) {
        if (twoPole != 0)
        {
            k1 = (double) k;
            k2 = (double) (0.75f * k);
        }
        else if (isAttack)
        {
            k1 = 1.0;
            k2 = (double) k;
        }
        else
        {
            k1 = (double) k;
            k2 = 1.0;
        }
    };

    switch (newState)
    {
        case attack:
            target = P * attackOvershoot;
            pair (effAttackK, attackTwoPole, true);
            break;
        case decay:
            target = S - decayUndershoot;
            pair (effDecayK, decayTwoPole, false);
            break;
        case sustain:
            target = S;
            k1 = (double) sustainFollowK;
            k2 = 1.0;
            break;
        case release:
            target = E - releaseUndershoot;
            pair (effReleaseK, releaseTwoPole, false);
            s1 = flushStage (s1);
            s2 = flushStage (s2);
            break;
        case forcedRelease:
            target = E - releaseUndershoot;
            pair (forcedReleaseK, releaseTwoPole, false);
            s1 = flushStage (s1);
            s2 = flushStage (s2);
            break;
        case hold:
            target = P;
            k1 = k2 = 1.0;
            break;
        case delayed:
            target = s2;
            k1 = k2 = 1.0;
            break;
        case finished:
        case idle:
        case pause:
        default:
            target = E;
            k1 = k2 = 1.0;
            s1 = s2 = E;
            break;
    }
}

void EnvelopeModule::runStages() noexcept
{
    // The run state lives in locals for the block so the per-sample loop stays in registers.
    double s1 = stage1, s2 = stage2;
    int32_t st = state;
    int32_t holdLeft = holdCounter, delayLeft = delayCounter, pauseLeft = pauseCounter;

    double T = 0.0, k1 = 1.0, k2 = 1.0;
    setupStage (st, T, k1, k2, s1, s2);
    if (k2 == 1.0)
        s1 = s2;

    const double storedStage2 = s2;
    const double eps = threshold;
    const double P = (double) runPeak, S = (double) effSustain, E = (double) endLevel;
    const bool cycles = pauseMode != 0 || repeatMode != 0;
    float* out = outputBlocks[0].data();
    const int n = blockSize;

    for (int s = 0; s < n; ++s)
    {
        s1 = flushStage (s1 + (T - s1) * k1);
        s2 = flushStage (s2 + (s1 - s2) * k2);
        out[s] = (float) s2;

        switch (st)
        {
            case attack:
                if (s2 > P - eps)
                {
                    if (holdLength >= 1)
                    {
                        holdLeft = holdLength;
                        st = hold;
                        k1 = k2 = 0.0;
                    }
                    else
                    {
                        st = decay;
                        setupStage (decay, T, k1, k2, s1, s2);
                    }
                    s1 = s2 = P;
                }
                break;

            case decay:
                if (s2 < S + eps)
                {
                    st = sustain;
                    s1 = s2 = S;
                    T = S;
                    k1 = (double) sustainFollowK;
                    k2 = 1.0;
                }
                break;

            case sustain:
                if (cycles || gateSeen == 0)
                {
                    st = release;
                    setupStage (release, T, k1, k2, s1, s2);
                }
                else if (s1 == T && s2 == s1)
                {
                    // Settled: the rest of the block holds this value.
                    std::fill (out + s + 1, out + n, (float) s2);
                    s = n;
                }
                break;

            case release:
                if (s2 < E + eps)
                {
                    k1 = k2 = 0.0;
                    s1 = s2 = E;
                    if (pauseMode != 0)
                    {
                        st = pause;
                        pauseLeft = pauseLength;
                        T = E;
                    }
                    else if (repeatMode != 0 && gateSeen != 0)
                    {
                        T = storedStage2;
                        delayLeft = delayLength;
                        st = delayed;
                    }
                    else
                    {
                        st = finished;
                        pauseLeft = 0;
                    }
                }
                break;

            case finished:
            case idle:
                k1 = k2 = 0.0;
                gateState = gateSeen = 0;
                s1 = s2 = E;
                break;

            case pause:
                if (repeatMode == 0)
                {
                    pauseLeft = 0;
                    st = finished;
                }
                else if (--pauseLeft < 0)
                {
                    pauseLeft = 0;
                    if (gateSeen != 0 && gateState != 1)
                        st = finished;
                    else
                    {
                        T = storedStage2;
                        delayLeft = delayLength;
                        st = delayed;
                    }
                }
                break;

            case hold:
                if (--holdLeft < 1)
                {
                    st = decay;
                    setupStage (decay, T, k1, k2, s1, s2);
                    s1 = s2 = P;
                }
                break;

            case delayed:
                if (--delayLeft < 0)
                {
                    delayLeft = 0;
                    st = attack;
                    setupStage (attack, T, k1, k2, s1, s2);
                    if (attackReset != 0)
                        s1 = s2 = E;
                }
                break;

            case forcedRelease:
                if (s2 < E + eps)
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
    holdCounter = holdLeft;
    delayCounter = delayLeft;
    pauseCounter = pauseLeft;
}

/*
 * Turns one block of each waveform's ring into the mix and the single-waveform outputs.
 * renderOutputs first lets the morph set the mix targets, then visits the waveforms: the first one
 * rendered overwrites the mix and later ones add to it, which mixWritten tracks. Levels glide
 * toward their targets from block to block through the stored current levels. Sync marks, the
 * amplitude input and the silencing of an idle mix follow.
 */
#include "engine/vco-vcf/VcoModule.h"

#include "engine/ports/InputReading.h"

#include <algorithm>
#include <cmath>

// Reading one block from each ring into the mix and the single-waveform outputs.

namespace
{
    using portreading::flush;

    // Writes or adds `level x value(ring)` into `out`, gliding the level toward its target.
    // Returns the level reached.
    template <typename ValueFn>
    float writeLevelled (float* out, bool add, float current, float target, float k, ValueFn&& value) noexcept
    {
        constexpr int n = VcoModule::kBlockSize;
        // Within 0.01 the level jumps to its target and the glide ends. A zero target must still
        // clear the block when not adding, since out may hold old samples.
        if (std::fabs (current - target) <= 0.01f)
        {
            if (target == 0.0f)
            {
                if (! add)
                    std::fill (out, out + n, 0.0f);
                return 0.0f;
            }
            for (int i = 0; i < n; ++i)
                out[i] = add ? out[i] + value (i) * target : value (i) * target;
            return target;
        }
        float c = current;
        for (int i = 0; i < n; ++i)
        {
            c = flush (c + (target - c) * k);
            out[i] = add ? out[i] + value (i) * c : value (i) * c;
        }
        return c;
    }
}

void VcoModule::renderOutputs() noexcept
{
    if (waveMorph)
        updateWaveMorph();

    constexpr int order[numWaves] { wTriangle, wPwm, wSquare, wSaw, wSine };
    bool mixWritten = false;
    bool anyRendered = false;
    for (int w : order)
    {
        if (needed[w])
        {
            renderWave (w, mixWritten);
            anyRendered = true;
            // Each rendered waveform rearms the countdown, so the mix is zeroed for the first
            // three idle blocks and then left alone.
            mixClearCountdown = 3;
        }
        else if (w != wSine)
        {
            clearRingBlock (w);
        }
        else if (sineRingDirty)
        {
            // renderWave leaves the sine's samples in the ring, so the whole ring is cleared once
            // when the sine is no longer needed.
            std::fill (rings[wSine], rings[wSine] + kRingSize, 0.0);
            sineRingDirty = 0;
        }
    }

    // Sync trigger: the tick offsets of the wraps in this block, -1 elsewhere.
    if (outputUse[outSync] > 0)
    {
        outputs[outSync].scaleA = (float) periodSeconds;
        for (int i = 0; i < kBlockSize; ++i)
            syncMarks[i] = syncRing[(readPos + i) & kRingMask];
        syncOutputDirty = 1;
    }
    else if (syncOutputDirty)
    {
        std::fill (syncRing, syncRing + kRingSize, 0);
        syncOutputDirty = 0;
    }

    float* mix = outputBlocks[outMix];
    const ListState& amp = lists[liAmp];
    // Applied after the last waveform, so it scales the sum and leaves the single-waveform outputs
    // as they are.
    if (amp.port.count > 0 && outputUse[outMix] > 0)
    {
        if (amp.perSample)
            for (int i = 0; i < kBlockSize; ++i)
                mix[i] *= amp.buffer[historyLength + i];
        else
            for (int i = 0; i < kBlockSize; ++i)
                mix[i] *= amp.value;
    }

    if (! anyRendered && mixClearCountdown > 0)
    {
        --mixClearCountdown;
        std::fill (mix, mix + kBlockSize, 0.0f);
    }
}

void VcoModule::renderWave (int w, bool& mixWritten) noexcept
{
    const double* ring = rings[w];
    const int start = readPos;
    const bool isSine = w == wSine;
    auto value = [ring, start, isSine] (int i) noexcept {
        const double x = ring[(start + i) & kRingMask];
        // Rings other than the sine's are rescaled: 0 becomes -0.5, 0.25 becomes 0 and 0.5 becomes
        // 0.5.
        return (float) (isSine ? x : 2.0 * x - 0.5);
    };

    if (outputUse[outMix] > 0)
    {
        mixCurrent[w] = writeLevelled (outputBlocks[outMix], mixWritten, mixCurrent[w], mixTarget[w], c50, value);
        mixWritten = true;
    }
    const int slot = ownSlot (w);
    if (outputUse[slot] > 0)
        ownCurrent[w] = writeLevelled (outputBlocks[slot], false, ownCurrent[w], ownTarget[w], c50, value);

    if (isSine)
        sineRingDirty = 1;
    else
        clearRingBlock (w);
}

void VcoModule::clearRingBlock (int w) noexcept
{
    // The block one latency behind the read position: zero again before the generator adds to it.
    double* ring = rings[w];
    // The mask also wraps a negative difference: with a mask of 1023, readPos 0 and latency 64
    // give 960.
    const int start = (readPos - latency) & kRingMask;
    for (int i = 0; i < kBlockSize; ++i)
        ring[(start + i) & kRingMask] = 0.0;
}

void VcoModule::updateWaveMorph() noexcept
{
    // A per-sample wave input is taken at its newest value, the block's last sample.
    const ListState& in = lists[liWave];
    float input = 0.0f;
    if (in.port.count > 0)
        input = in.perSample ? in.buffer[historyLength + kBlockSize - 1] : in.value;
    float x = input + waveOffset;
    // clamp would let a NaN through, so a non-finite position becomes 0, which is pure saw.
    x = std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 0.0f;
    wavePosition = previousWavePosition = x;

    const double xd = (double) x;
    double saw = 0.0, pwm = 0.0, tri = 0.0, sine = 0.0;
    // Neighbouring waveforms crossfade linearly: x = 0.16665 gives saw and pwm 0.5 each, and x =
    // 0.5 gives about half pwm, half triangle.
    if (xd < 0.3333)
    {
        saw = 1.0 - xd / 0.3333;
        pwm = xd / 0.3333;
    }
    else if (xd < 0.6666)
    {
        pwm = 2.0 - xd / 0.3333;
        tri = xd / 0.3333 - 1.0;
    }
    else
    {
        // At x = 0.6666 this gives triangle 1 and sine 0, at x = 1 the reverse; max keeps rounding
        // at the ends from going below 0.
        tri = std::max (0.0, 2.999400119976005 - xd / 0.3334);
        sine = std::max (0.0, xd / 0.3334 - 1.99940012);
    }
    mixTarget[wSaw] = (float) saw;
    mixTarget[wPwm] = (float) pwm;
    mixTarget[wTriangle] = (float) tri;
    mixTarget[wSine] = (float) sine;
}

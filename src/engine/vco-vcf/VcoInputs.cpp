#include "engine/vco-vcf/VcoModule.h"

#include "engine/ports/InputReading.h"

#include "engine/vco-vcf/StartPhaseMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// How the oscillator reads its inputs once per generated block, and the per-sample control
// update that turns width, pitch and FM into the shape and frequency the generator uses.

namespace
{
    using portreading::flush;

    inline bool isBlockSource (const OutputPort& p) noexcept { return p.rate == ports::ratePerSample; }

    // Amplitude factor of one connection: the depth rule, unipolar sources as they are, others
    // lifted by 0.5 and held at 0 or above, for block and one-value sources alike.
    inline float amplitudeFactor (float x, float a, uint32_t mode) noexcept
    {
        return portreading::controlTerm (portreading::Rule::depth, a, mode, x, true);
    }

    inline float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }
}

void VcoModule::readInputs() noexcept
{
    const int h = historyLength;
    for (int l = 0; l < numLists; ++l)
    {
        ListState& in = lists[l];
        // Pitch and FM keep their history only while connected; the others always do.
        if ((l == liPitch || l == liFm) && in.port.count <= 0)
            continue;
        std::memmove (in.buffer, in.buffer + kBlockSize, sizeof (float) * (size_t) h);
    }

    readPitch (lists[liPitch]);
    readSum (lists[liFm]);
    readSum (lists[liPwm]);
    readSum (lists[liWave]);
    readAmplitude (lists[liAmp]);
}

void VcoModule::readPitch (ListState& in) noexcept
{
    float* buf = in.buffer + historyLength;
    if (in.port.count <= 0)
    {
        in.perSample = 0;
        in.value = 0.0f;
        return;
    }

    bool anyBlock = false;
    float runningPeak = pitchPeak;
    for (int c = 0; c < in.port.count; ++c)
    {
        const auto& con = in.port.slots[c];
        if (! isBlockSource (*con.source))
            continue;
        const float a = con.targetAmount;
        for (int i = 0; i < kBlockSize; ++i)
        {
            const float v = anyBlock ? buf[i] + a * con.source->data[i] : a * con.source->data[i];
            buf[i] = v;
        }
        anyBlock = true;
    }
    if (anyBlock)
        for (int i = 0; i < kBlockSize; ++i)
            runningPeak = std::max (runningPeak, std::fabs (buf[i]));

    // A block source is followed per sample only when its swing grows by 1.5 semitones or
    // more: that keeps the per-sample pow of the pitch ratio for real pitch sweeps.
    in.perSample = anyBlock && runningPeak >= pitchPeak + 1.5f ? 1 : 0;
    float part = 0.0f;
    for (int c = 0; c < in.port.count; ++c)
    {
        const auto& con = in.port.slots[c];
        if (in.perSample && isBlockSource (*con.source))
            continue;
        part += con.targetAmount * con.source->data[0];
    }
    if (std::isfinite (runningPeak))
        pitchPeak = runningPeak;
    smoothListValue (in, false, finiteOrZero (part));
}

template <bool Multiply, typename TermOf>
void VcoModule::readCombined (ListState& in, float start, TermOf termOf) noexcept
{
    if (in.port.count <= 0)
    {
        in.perSample = 0;
        in.value = 0.0f;
        return;
    }
    bool anyBlock = false;
    const float part = portreading::foldSources<Multiply> (in.port, in.port.count, in.buffer + historyLength, kBlockSize,
                                                           start, anyBlock, termOf);
    in.perSample = anyBlock ? 1 : 0;
    smoothListValue (in, Multiply, finiteOrZero (part));
}

void VcoModule::readSum (ListState& in) noexcept
{
    readCombined<false> (in, 0.0f, [] (const PortConnection& con) noexcept
    {
        const float a = con.targetAmount;
        return [a] (float x) noexcept { return a * x; };
    });
}

void VcoModule::readAmplitude (ListState& in) noexcept
{
    readCombined<true> (in, 1.0f, [] (const PortConnection& con) noexcept
    {
        const float a = con.targetAmount;
        const uint32_t mode = con.mode;
        return [a, mode] (float x) noexcept { return amplitudeFactor (x, a, mode); };
    });
}

void VcoModule::smoothListValue (ListState& in, bool multiply, float part) noexcept
{
    float v = in.value;
    if (in.perSample)
    {
        float* buf = in.buffer + historyLength;
        for (int i = 0; i < kBlockSize; ++i)
        {
            v += (part - v) * c1s;
            const float b = finiteOrZero (buf[i]);
            buf[i] = multiply ? b * v : b + v;
        }
    }
    else
    {
        v += (part - v) * c1b;
    }
    in.value = flush (v);
}

float VcoModule::inputAt (const ListState& in, int index) const noexcept
{
    if (! in.perSample)
        return in.value;
    // A replay may reach back into the previous block, never further than its history.
    const int i = std::clamp (index, -historyLength, kBlockSize - 1);
    return in.buffer[historyLength + i];
}

int VcoModule::updateControls (int index) noexcept
{
    // 1. Width glide.
    if (restartRequest)
        smoothedWidth = widthTarget;
    else
    {
        smoothedWidth = flush (smoothedWidth + (widthTarget - smoothedWidth) * cw);
        if (std::fabs (smoothedWidth - widthTarget) <= 0.0001f)
            smoothedWidth = widthTarget;
    }

    // 2. Modulated or random width.
    float w = smoothedWidth;
    if (lists[liPwm].port.count > 0)
        w += inputAt (lists[liPwm], index);
    if (randomWidth)
    {
        const double x = vcovcf::startPhaseMap::advance (logisticScale, vcovcf::startPhaseMap::kStartLow,
                                                         vcovcf::startPhaseMap::kStartHigh);
        w = std::clamp ((float) (0.1 + 0.8 * x), 0.1f, 0.9f);
    }
    w = std::isfinite (w) ? std::clamp (w, 0.0f, 1.0f) : pendingWidth;

    // 3. The triangle's corner drifts with the value kept at the last switch-off. It stays well
    //    inside the cycle, so neither side of the triangle has zero length.
    const float b = std::clamp (0.5f + driftDepth * 0.01f * keptLogistic, 0.05f, 0.95f);

    // 4. Shape changes wait for the next wrap.
    if (w != pendingWidth || b != pendingBreak)
    {
        pendingWidth = w;
        pendingBreak = b;
        shapeChangePending = 1;
    }
    if (pendingTriangleMode != triangleModeInUse)
        shapeChangePending = 1;

    // 5.-7. Frequency with pitch and linear FM.
    double f = currentFrequency;
    const ListState& pitch = lists[liPitch];
    const float p = inputAt (pitch, index);
    if (pitch.perSample || p != 0.0f)
        f *= ratio ((double) p);
    const ListState& fm = lists[liFm];
    if (fm.port.count > 0)
    {
        const float m = inputAt (fm, index);
        if (fm.perSample || m != 0.0f)
        {
            f += (double) m * (double) fmDepth;
            if (f < 1.0)
                f = 2.0 - f;   // folds back upward at 1 Hz
        }
    }
    // Above 0.4 fs a cycle would be shorter than the generator's event spacing needs.
    const double fMax = std::min (16000.0, 0.4 * (double) sampleRate);
    f = std::isfinite (f) ? std::clamp (f, 0.1, fMax) : pendingFrequency;
    if (f != pendingFrequency)
    {
        pendingFrequency = f;
        frequencyChangePending = 1;
    }

    // 8. A new frequency takes effect at once unless an event is waiting to be applied.
    if (! eventPending && frequencyChangePending)
    {
        frequencyChangePending = 0;
        frequencyInUse = pendingFrequency;
        periodSeconds = 1.0 / frequencyInUse;
        updatePeriod();
    }

    int perSampleInputs = pitch.perSample + fm.perSample + lists[liPwm].perSample;
    if (std::fabs (smoothedWidth - widthTarget) > 0.0001f)
        ++perSampleInputs;
    return perSampleInputs;
}

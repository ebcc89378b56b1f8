#include "engine/vco-vcf/VcoModule.h"

#include "engine/ports/InputReading.h"

#include "engine/vco-vcf/BandLimitedTables.h"
#include "engine/vco-vcf/SineTableRead.h"
#include "engine/vco-vcf/StartPhaseMap.h"

#include <algorithm>
#include <climits>
#include <cmath>

// The cycle generator: naive waveforms per segment into the rings, and at every segment end a
// band-limited step or ramp around the exact tick of the event.
//
// The cycle phase phi runs from +0.5 down to -0.5. A cycle is split into segments ending at
// the width point (0), 0.2 (1, clamped triangle only), the triangle's corner (2), 0.8 (3,
// clamped only) and the wrap (4). An event is detected at the first sample past a segment end
// and applied eventDelay samples later, when the samples before it can still be corrected; the
// generator then steps back and regenerates from just before the event so that a following
// segment end that lies close by is detected at its own sample.

namespace
{
    inline int32_t nearest (double x) noexcept { return (int32_t) (x + 0.5); }
    using portreading::flush;

    // The generator applies one event per segment; a cycle has at most five. This bounds the
    // work of one block even for inputs no cycle could follow.
    constexpr int kMaxStepsPerBlock = VcoModule::kBlockSize * 64;
}

void VcoModule::selectStepTables() noexcept
{
    const auto& t = vcovcf::stepTablesFor (sampleRate);
    stride = t.stride;
    tableLength = t.length;
    tableCentre = t.centre;
    eventDelay = t.eventDelay;
    stepTable = t.step;
    rampTable = t.ramp;

    // Two blocks ahead, plus the table length when it is longer than a block (it never is).
    latency = 2 * kBlockSize;
    const int tableSamples = tableLength / stride;
    if (tableSamples > kBlockSize)
        latency += tableSamples;
}

void VcoModule::fillRing() noexcept
{
    if (ringPrimed)
    {
        generate();
        return;
    }
    while (((writePos - readPos) & kRingMask) < latency)
    {
        generate();
        restartRequest = 0;
    }
    ringPrimed = 1;
}

void VcoModule::generate() noexcept
{
    // Drift and frequency smoothing, once per block.
    const double x = vcovcf::startPhaseMap::advance (logisticScale, vcovcf::startPhaseMap::kDriftLow,
                                                     vcovcf::startPhaseMap::kDriftHigh);
    driftValue = flush (driftValue * (1.0f - c5b) - (driftValue - (float) (1.0 - 2.0 * x)) * driftRate);
    if (restartRequest)
        smoothedFrequency = frequencyParam;
    else
        smoothedFrequency = flush (smoothedFrequency
                                   + ((driftValue * driftDepth + 1.0f) * frequencyParam - smoothedFrequency) * c5b);
    currentFrequency = smoothedFrequency;

    readInputs();
    sampleIndex = 0;

    double* saw = rings[wSaw];
    double* pwm = rings[wPwm];
    double* sq = rings[wSquare];
    double* tri = rings[wTriangle];
    double* sine = rings[wSine];

    int controlsActive = 1;
    bool first = true;
    int steps = 0;
    for (int loop = 0; loop < kBlockSize; ++loop)
    {
        if (first || controlsActive != 0)
            controlsActive = updateControls (sampleIndex);
        first = false;

        tablePos += tableIncrement;
        if (tablePos >= (float) sineSize)
            tablePos -= (float) sineSize;

        phi -= increment;
        naiveValues();

        if (phi <= breakPhase && ++steps < kMaxStepsPerBlock)
        {
            if (! eventPending)
            {
                const double limit = 3.0 * (double) stride;   // clamped before it becomes an integer
                eventOffset = nearest (std::clamp ((double) period * (breakPhase - phi), -limit, limit));
                eventPending = 1;
            }
            if (++samplesSinceEvent > eventDelay)
                loop -= applySegmentEvent();
        }

        saw[writePos] += nSaw;
        pwm[writePos] += pwmLevel;
        sq[writePos] += squareLevel;
        tri[writePos] += nTri;
        syncRing[writePos] = markWrap ? eventOffset : -1;
        markWrap = 0;
        if (tableWaveOn)
            sine[writePos] = sineSample();

        ++sampleIndex;
        writePos = (writePos + 1) & kRingMask;
    }
}

void VcoModule::naiveValues() noexcept
{
    nSaw = sawLine[segment].at (phi);
    nTri = triLine[segment].at (phi);
}

void VcoModule::moveToNextSegment() noexcept
{
    previousSegment = segment;
    segment = nextSegment[segment];
}

void VcoModule::addCorrection (double* ring, double amount, const float* table, bool isStep) noexcept
{
    // The detecting sample sits at table index centre + offset; every sample before or after
    // it one stride less or more.
    const int n = samplesSinceEvent;
    const int base = tableCentre + eventOffset;
    int idx = (n - 2) * stride + base;
    int pos = (writePos - 1) & kRingMask;
    while (idx > 0)
    {
        if (idx < tableLength)
            ring[pos] += amount * (double) table[idx];
        else
            ring[pos] += amount * (isStep ? 1.0 : (double) table[tableLength - 1]);
        idx -= stride;
        pos = (pos - 1) & kRingMask;
    }
    if (! isStep)
        return;
    idx = (n - 1) * stride + base;
    pos = writePos;
    while (idx < tableLength)
    {
        ring[pos] += amount * ((double) table[idx] - 1.0);
        idx += stride;
        pos = (pos + 1) & kRingMask;
    }
}

int VcoModule::applySegmentEvent() noexcept
{
    const int ended = segment;
    const bool clamped = triangleModeInUse != 0;
    const double corner = rampFall - rampRise;
    switch (ended)
    {
        case 0: // the width point
            moveToNextSegment();
            if (clamped && widthInUse >= 0.2f && widthInUse < 0.8f)
                addCorrection (rings[wTriangle], corner, rampTable, false);
            addCorrection (rings[wSaw], sawStep, stepTable, true);
            addCorrection (rings[wPwm], -0.5, stepTable, true);
            pwmLevel -= 0.5;
            break;
        case 2: // the triangle's corner and the square's edge
            moveToNextSegment();
            if (! clamped)
                addCorrection (rings[wTriangle], corner, rampTable, false);
            addCorrection (rings[wSquare], -0.5, stepTable, true);
            squareLevel -= 0.5;
            break;
        case 1:
        case 3: // the clamped triangle's corners at 0.2 and 0.8
            moveToNextSegment();
            addCorrection (rings[wTriangle], corner, rampTable, false);
            break;
        default: // the wrap
            moveToNextSegment();
            addCorrection (rings[wSaw], 0.5, stepTable, true);
            addCorrection (rings[wPwm], 0.5, stepTable, true);
            addCorrection (rings[wSquare], 0.5, stepTable, true);
            addCorrection (rings[wTriangle], -corner, rampTable, false);
            pwmLevel += 0.5;
            squareLevel += 0.5;
            phi += 1.0;
            markWrap = 1;
            break;
    }
    const int n = samplesSinceEvent;
    samplesSinceEvent = 0;
    eventPending = 0;

    // Changes that waited for this event take effect before the replay, so that what the
    // replay takes out is exactly what the regeneration puts back.
    applyPendingChange (ended == 4);
    breakPhase = segPhase[segment];

    const int replay = n + 1;
    double* saw = rings[wSaw];
    double* pwm = rings[wPwm];
    double* sq = rings[wSquare];
    double* tri = rings[wTriangle];
    for (int r = 0; r < replay; ++r)
    {
        phi += increment;
        naiveValues();
        tablePos -= tableIncrement;
        if (tablePos < 0.0f)
            tablePos += (float) sineSize;   // may round up to exactly the size; the read masks it
        writePos = (writePos - 1) & kRingMask;
        saw[writePos] -= nSaw;
        pwm[writePos] -= pwmLevel;
        sq[writePos] -= squareLevel;
        tri[writePos] -= nTri;
        --sampleIndex;
    }
    return replay;
}

void VcoModule::applyPendingChange (bool atWrap) noexcept
{
    if (atWrap && shapeChangePending)
    {
        widthInUse = pendingWidth;
        breakInUse = pendingBreak;
        triangleModeInUse = pendingTriangleMode;
        frequencyInUse = pendingFrequency;
        periodSeconds = 1.0 / frequencyInUse;
        shapeChangePending = 0;
        frequencyChangePending = 0;
        updatePeriod();
    }
    else if (frequencyChangePending)
    {
        frequencyInUse = pendingFrequency;
        periodSeconds = 1.0 / frequencyInUse;
        frequencyChangePending = 0;
        updatePeriod();
    }
}

void VcoModule::updatePeriod() noexcept
{
    if (restartRequest)
    {
        // A fresh start takes the current shape at once instead of waiting for a wrap.
        widthInUse = pendingWidth;
        breakInUse = pendingBreak;
        triangleModeInUse = pendingTriangleMode;
        shapeChangePending = 0;
    }

    const double f = frequencyInUse;
    // Integer ticks per cycle; at very low rates and frequencies this would not fit 32 bits.
    const double ticks = std::clamp ((double) stride * (double) sampleRate / f, 2.0, (double) INT_MAX);
    period = std::max (2, nearest (std::min (ticks, (double) INT_MAX - 1.0)));
    const double P = (double) period;
    increment = (double) stride / P;

    tableIncrement = (float) ((double) sineSize * f / (double) sampleRate);
    if (shapedSine)
    {
        tableIncrement *= 0.5f;
        k1 = 0.990025;
        k5 = 2.0 / (std::sqrt (0.009975) - 1.0);
        k4 = -1.0 - k5;
    }

    const double w = widthInUse, b = breakInUse;
    if (restartRequest)
    {
        const double x = vcovcf::startPhaseMap::advance (logisticScale, vcovcf::startPhaseMap::kStartLow,
                                                         vcovcf::startPhaseMap::kStartHigh);
        phi = 0.3 - 0.6 * x;
        previousWidth = (float) w;
        previousBreak = (float) b;
        keptLogistic = (float) x;
    }

    breakTicks[0] = nearest (P * w);
    breakTicks[1] = nearest (P * 0.2);
    breakTicks[2] = nearest (P * b);
    breakTicks[3] = nearest (P * 0.8);
    for (int k = 0; k < 4; ++k)
        segPhase[k] = 0.5 - (double) breakTicks[k] / P;
    segPhase[4] = -0.5;

    // Segment order.
    const bool clamped = triangleModeInUse != 0;
    const bool widthFirst = w < b;
    if (widthFirst)
    {
        if (clamped && w < 0.2)
        {
            nextSegment[0] = 1; nextSegment[1] = 2; nextSegment[2] = 4; nextSegment[3] = 4; nextSegment[4] = 0;
        }
        else
        {
            nextSegment[0] = 2; nextSegment[1] = 2; nextSegment[2] = 4; nextSegment[3] = 4; nextSegment[4] = 0;
        }
    }
    else if (clamped && w >= 0.8)
    {
        nextSegment[2] = 3; nextSegment[3] = 0; nextSegment[0] = 4; nextSegment[4] = 2; nextSegment[1] = 0;
    }
    else
    {
        nextSegment[2] = 0; nextSegment[0] = 4; nextSegment[4] = 2; nextSegment[1] = 0; nextSegment[3] = 0;
    }

    // When width and corner swapped order, the running segment changes name with them.
    const bool wasWidthFirst = previousWidth < previousBreak;
    if (! restartRequest && wasWidthFirst != widthFirst && (segment == 0 || segment == 2))
    {
        segment = segment == 0 ? 2 : 0;
        for (int s = 0; s < 5; ++s)
            if (nextSegment[s] == segment && s != segment)
                previousSegment = s;
    }
    previousWidth = (float) w;
    previousBreak = (float) b;

    // Saw lines.
    if (sawMode == 0)
    {
        for (auto& l : sawLine)
            l = Line { 0.25, 0.5 };
        sawStep = 0.0;
    }
    else if (w >= b)
    {
        const double s = 0.5 / w;
        sawLine[0] = sawLine[3] = sawLine[2] = Line { 0.5 - 0.25 / w, s };
        sawLine[1] = sawLine[4] = Line { 0.25 / w, s };
        sawStep = (1.0 - w) * 0.5 / w;
    }
    else
    {
        const double s = 0.5 / (1.0 - w);
        sawLine[0] = sawLine[3] = Line { 0.5 - 0.25 / (1.0 - w), s };
        sawLine[2] = sawLine[1] = sawLine[4] = Line { 0.25 / (1.0 - w), s };
        sawStep = w * 0.5 / (1.0 - w);
    }

    // Triangle lines and the ramp sizes at its corners.
    const double span = (double) (tableLength - tableCentre);
    Line D, E, F;
    if (! clamped)
    {
        E = Line { 0.25 / b, -0.5 / b };
        F = Line { 0.25 / (1.0 - b), 0.5 / (1.0 - b) };
        D = widthFirst ? E : F;
        const double B2 = (double) std::clamp (breakTicks[2], 1, period - 1);
        rampRise = span * 0.5 / B2;
        rampFall = -span * 0.5 / (P - B2);
    }
    else
    {
        const double wc = std::clamp (w, 0.2, 0.8);
        D = Line { 0.25 / wc, -0.5 / wc };
        F = Line { 0.25 / (1.0 - wc), 0.5 / (1.0 - wc) };
        E = wc < b ? F : D;
        const double Bw = (double) std::clamp (nearest (P * wc), 1, period - 1);
        rampRise = span * 0.5 / Bw;
        rampFall = -span * 0.5 / (P - Bw);
    }
    triLine[0] = w < 0.8 ? D : F;
    triLine[1] = triLine[3] = D;
    triLine[2] = E;
    triLine[4] = F;

    if (restartRequest)
    {
        tablePos = (float) (std::fabs (phi) * (double) sineMask);
        placeInCycle();
        restartRequest = 0;
    }
    breakPhase = segPhase[segment];
}

void VcoModule::placeInCycle() noexcept
{
    // Only the segments 0, 2 and 4 are used to start from, also in clamped mode.
    const double t = 0.5 - phi;
    const double w = widthInUse, b = breakInUse;
    const bool widthFirst = w < b;
    const int firstSeg = widthFirst ? 0 : 2;
    const int middleSeg = widthFirst ? 2 : 0;
    if (t < std::min (w, b))
    {
        segment = firstSeg;
        previousSegment = 4;
        pwmLevel = 0.5;
        squareLevel = 0.5;
    }
    else if (t < std::max (w, b))
    {
        segment = middleSeg;
        previousSegment = firstSeg;
        pwmLevel = t < w ? 0.5 : 0.0;
        squareLevel = t < b ? 0.5 : 0.0;
    }
    else
    {
        segment = 4;
        previousSegment = middleSeg;
        pwmLevel = 0.0;
        squareLevel = 0.0;
    }
    breakPhase = segPhase[segment];
    eventPending = 0;
    samplesSinceEvent = 0;
}

double VcoModule::sineSample() noexcept
{
    int32_t i = 0;
    const double v = vcovcf::readSineTable (sineData, sineMask, tablePos, i);
    if (halfWaveSine)
        return 0.9 * std::max (0.0, v);
    if (shapedSine)
    {
        const double q = sineData[(i + sineSize / 4) & sineMask];
        const double A = std::sqrt (1.0 - q * q * 0.25);
        const double B = std::sqrt (1.0 - v * v * 0.25);
        const double C = std::sqrt (std::max (0.0, 1.0 - q * q * k1));
        return ((A * k3 + 2.0 * k2 + B * k3) * 0.5 - k4 - C * k5) * 0.7;
    }
    return 0.9 * v;
}

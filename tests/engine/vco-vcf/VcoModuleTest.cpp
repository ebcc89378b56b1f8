#include "SpectrumMeasure.h"
#include "VcoFixture.h"

#include "engine/vco-vcf/SineTableRead.h"
#include "engine/vco-vcf/StartPhaseMap.h"
#include "engine/vco-vcf/WindowFilterBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

// The oscillator as a patched module: ports, inputs, switching, and the faults it must not have.

namespace
{
    // A source block that holds one value, as per-sample (rate 1) or one-value (rate 2) output.
    struct ConstantSource
    {
        float block[VcoModule::kBlockSize];
        OutputPort port;

        ConstantSource (float value, int rate, int kind = ports::kindSignal)
        {
            std::fill (std::begin (block), std::end (block), value);
            port.kind = kind;
            port.rate = rate;
            port.data = block;
            port.buffer = block;
        }
    };

    // Frequency of a falling saw from its slope in the middle of the rendering: one unit of
    // output per cycle.
    double sawSlopeFrequency (const std::vector<float>& x, double fs, size_t at, size_t span)
    {
        return -(double) (x[at + span] - x[at]) / (double) span * fs;
    }
}

TEST (VcoModule, IsNeverRenderedWhileNoOutputIsInUse)
{
    PatchedVco p;
    p.vco.setFrequency (440.0f);
    p.vco.setActive (1, 0.0);
    EXPECT_EQ (p.vco.isActive(), 0);

    const OutputPort* saw = p.take (VcoModule::outSaw);
    EXPECT_EQ (p.vco.isActive(), 1);
    p.vco.releaseOutput (VcoModule::outSaw);
    p.vco.releaseOutput (VcoModule::outSaw);   // an unmatched release changes nothing
    EXPECT_EQ (p.vco.isActive(), 0);
    EXPECT_NE (saw, nullptr);
    EXPECT_EQ (p.vco.getOutput (7), nullptr);
    EXPECT_EQ (p.vco.getBlockSize(), 44);
}

TEST (VcoModule, ListInputsCountFifteenConnections)
{
    PatchedVco p;
    ConstantSource src (1.0f, ports::ratePerBlock);
    for (int input : { 7, 8, 9, 12, 13 })
    {
        for (int k = 0; k < 15; ++k)
            EXPECT_EQ (p.vco.connect (input, &src.port, (uint32_t) k, 0, 0), 0) << input;
        EXPECT_EQ (p.vco.connect (input, &src.port, 15, 0, 0), 1) << input;
        EXPECT_EQ (p.vco.connect (input, &src.port, 16, 0, 0), 1) << input;
    }
    for (int input : { 6, 10, 11, 14, 15, 16, 17, 18, 3, -1, 99 })
        EXPECT_EQ (p.vco.connect (input, &src.port, 1, 0, 0), 0) << input;
}

// Pitch in semitones, from a one-value or a per-sample source; the sixteenth connection is
// stored but not heard.
TEST (VcoModule, PitchInputTransposesInSemitones)
{
    struct Case { float semitones, amount; int rate; int extraConnections; };
    constexpr Case kCases[] {
        { 12.0f, 1.0f, ports::ratePerBlock, 0 }, { 12.0f, 1.0f, ports::ratePerSample, 0 },
        { 12.0f, 0.5f, ports::ratePerBlock, 0 }, { -12.0f, 1.0f, ports::ratePerSample, 0 },
        { 0.0f, 1.0f, ports::ratePerBlock, 15 },
    };
    for (const auto& c : kCases)
    {
        PatchedVco p;
        ConstantSource src (c.semitones, c.rate);
        ConstantSource loud (24.0f, ports::ratePerBlock);
        p.vco.connect (VcoModule::inPitch, &src.port, 5, 2, 0);
        p.vco.setAmount (5, VcoModule::inPitch, c.amount);
        for (int k = 0; k < c.extraConnections; ++k)
        {
            p.vco.connect (VcoModule::inPitch, k < 14 ? &src.port : &loud.port, (uint32_t) (10 + k), 2, 0);
            p.vco.setAmount ((uint32_t) (10 + k), VcoModule::inPitch, 1.0f);
        }
        p.vco.setFrequency (220.0f);
        const OutputPort* sine = p.take (VcoModule::outSine);
        p.vco.setActive (1, 0.0);
        const auto x = p.renderOne (sine, 600);
        const double expected = 220.0 * std::pow (1.059463094, (double) (c.semitones * c.amount));
        EXPECT_NEAR (measure::zeroCrossingFrequency (x, 44100.0, 4000), expected, expected * 0.003)
            << c.semitones << " x " << c.amount << " rate " << c.rate;
    }
}

// Linear FM that would take the frequency below 1 Hz folds it back up (0.5 Hz becomes 1.5 Hz).
TEST (VcoModule, LinearFmFoldsBackAtOneHertz)
{
    struct Case { float base, fmValue; double expected; };
    const Case kCases[] { { 100.0f, 100.0f / 440.0f, 200.0 }, { 100.0f, -99.5f / 440.0f, 1.5 } };
    for (const auto& c : kCases)
    {
        PatchedVco p;
        ConstantSource fm (c.fmValue, ports::ratePerBlock);
        p.vco.connect (VcoModule::inFm, &fm.port, 3, 2, 0);
        p.vco.setAmount (3, VcoModule::inFm, 1.0f);
        p.vco.setFrequency (c.base);
        const OutputPort* saw = p.take (VcoModule::outSaw);
        p.vco.setActive (1, 0.0);
        const auto x = p.renderOne (saw, 1000);
        if (c.expected > 10.0)
            EXPECT_NEAR (measure::zeroCrossingFrequency (x, 44100.0, 4000), c.expected, c.expected * 0.005);
        else
        {
            // Less than a cycle: the saw's slope tells the frequency. Skip any wrap in the span.
            double f = 0.0;
            for (size_t at = 4000; at + 4410 < x.size(); at += 4410)
                if (x[at + 4410] < x[at])
                {
                    f = sawSlopeFrequency (x, 44100.0, at, 4410);
                    break;
                }
            EXPECT_NEAR (f, c.expected, 0.05);
        }
    }
}

TEST (VcoModule, AmplitudeInputScalesTheMix)
{
    struct Case { float value, amount; uint32_t mode; float gain; };
    constexpr Case kCases[] { { 0.5f, 1.0f, 1, 0.5f }, { 0.0f, 1.0f, 2, 0.5f }, { 0.5f, 0.5f, 1, 0.75f }, { 1.0f, -1.0f, 1, 0.0f } };
    for (const auto& c : kCases)
    {
        PatchedVco p;
        p.vco.configure (1, 0, 0, 0, 0, 0, 0, 0, 0);
        ConstantSource amp (c.value, ports::ratePerBlock);
        p.vco.connect (VcoModule::inAmplitude, &amp.port, 4, c.mode, 0);
        p.vco.setAmount (4, VcoModule::inAmplitude, c.amount);
        p.vco.setFrequency (300.0f);
        const OutputPort* mix = p.take (VcoModule::outMix);
        const OutputPort* saw = p.take (VcoModule::outSaw);
        p.vco.setActive (1, 0.0);
        std::vector<std::vector<float>> x;
        p.render (60, { mix, saw }, x);
        EXPECT_NEAR (measure::rms (x[0], 1000) / measure::rms (x[1], 1000), c.gain, 0.01) << c.value << " " << c.amount;
    }
}

// The sync-trigger output marks one wrap per cycle with its tick offset, -1 elsewhere, and
// carries the period; a released sync output rests at -300000.
TEST (VcoModule, SyncOutputMarksEveryWrap)
{
    PatchedVco p;
    p.vco.setFrequency (441.0f);
    const OutputPort* sync = p.take (VcoModule::outSync);
    ASSERT_EQ (sync->kind, ports::kindSyncTrigger);
    p.vco.setActive (1, 0.0);
    int marks = 0, others = 0;
    for (int b = 0; b < 1002; ++b)
    {
        p.vco.render();
        if (b < 2)
            continue;
        for (int i = 0; i < VcoModule::kBlockSize; ++i)
        {
            if (sync->trigger[i] >= 0)
            {
                ++marks;
                EXPECT_LT (sync->trigger[i], 512);
            }
            else
                others += sync->trigger[i] == -1 ? 1 : 0;
        }
    }
    EXPECT_NEAR (marks, 441, 1);
    EXPECT_EQ (marks + others, 1000 * VcoModule::kBlockSize);
    EXPECT_NEAR (sync->scaleA, 1.0 / 441.0, 1e-6);

    p.vco.releaseOutput (VcoModule::outSync);
    for (int i = 0; i < VcoModule::kBlockSize; ++i)
        EXPECT_EQ (sync->trigger[i], -300000);
}

// Every oscillator draws its own start phase from the shared map, whatever phase it is given;
// after its last output is released it starts afresh when it is used again.
TEST (VcoModule, StartPhasesAreDrawnAndRestartsBeginAfresh)
{
    PatchedVco a, b;
    a.vco.setFrequency (100.0f);
    b.vco.setFrequency (100.0f);
    const OutputPort* sa = a.take (VcoModule::outSaw);
    const OutputPort* sb = b.take (VcoModule::outSaw);
    a.vco.setActive (1, 0.25);
    b.vco.setActive (1, 0.25);
    EXPECT_NE (a.vco.getPhase(), b.vco.getPhase());
    const auto xa = a.renderOne (sa, 10);
    const auto xb = b.renderOne (sb, 10);
    EXPECT_GT (std::fabs (xa.back() - xb.back()), 1e-3f);

    a.vco.releaseOutput (VcoModule::outSaw);
    EXPECT_EQ (a.vco.isActive(), 0);
    sa = a.take (VcoModule::outSaw);
    const auto again = a.renderOne (sa, 20);   // still switched on by the voice: sounds at once
    EXPECT_GT (measure::rms (again, 0), 0.2);
    EXPECT_NEAR (measure::zeroCrossingFrequency (again, 44100.0, 0), 100.0, 2.0);
}

// A rate change after prepare re-times everything, including the input history that replays
// read back into (longer at 96 kHz than at 44.1 kHz).
TEST (VcoModule, SampleRateChangeRetimesTheOscillatorAndItsInputHistory)
{
    struct Case { float prepared, changed; };
    constexpr Case kCases[] { { 44100.0f, 96000.0f }, { 96000.0f, 44100.0f }, { 44100.0f, 48000.0f } };
    for (const auto& c : kCases)
    {
        PatchedVco p (c.prepared);
        p.vco.setSampleRate (c.changed);
        // A per-sample pitch source with a growing swing keeps the input per sample every block.
        float pitch[VcoModule::kBlockSize];
        OutputPort src;
        src.data = src.buffer = pitch;
        p.vco.connect (VcoModule::inPitch, &src, 1, 2, 0);
        p.vco.setAmount (1, VcoModule::inPitch, 1.0f);
        p.vco.setFrequency (3000.0f);
        const OutputPort* sine = p.take (VcoModule::outSine);
        p.vco.setActive (1, 0.0);
        std::vector<float> x;
        for (int b = 0; b < 800; ++b)
        {
            for (int i = 0; i < VcoModule::kBlockSize; ++i)
                pitch[i] = (b % 2 == 0 ? 1e-3f : -1e-3f) * (float) (b + i);   // tiny, per sample
            p.vco.render();
            x.insert (x.end(), sine->data, sine->data + VcoModule::kBlockSize);
        }
        for (float v : x)
            ASSERT_TRUE (std::isfinite (v));
        EXPECT_NEAR (measure::zeroCrossingFrequency (x, c.changed, 2000), 3000.0, 15.0) << c.prepared << " -> " << c.changed;
    }
}

// The sine is read between table points; a position that rounds up to the table size must wrap,
// not read past the guard point. The table here has a poisoned entry just behind its guard.
TEST (VcoModule, SineNeverReadsPastItsTable)
{
    SharedLookupTables tables;
    const LookupTable& shared = *SharedLookupTables::getTable (0);
    std::vector<double> data (shared.data, shared.data + shared.count + 1);
    data.push_back (std::numeric_limits<double>::quiet_NaN());
    LookupTable poisoned = shared;
    poisoned.data = data.data();

    // A wrap from just below 0 rounds to exactly the table size.
    const float wrapped = -1e-5f + 8192.0f;
    ASSERT_EQ (wrapped, 8192.0f);
    for (float position : { wrapped, 8191.9995f, 0.0f, 4096.5f })
    {
        int32_t index = -1;
        const double v = vcovcf::readSineTable (data.data(), (int32_t) shared.last, position, index);
        EXPECT_TRUE (std::isfinite (v)) << position;
        EXPECT_GE (index, 0);
        EXPECT_LT (index, (int32_t) shared.count);
    }

    // And the running oscillator, whose replays step the position back across 0.

    for (double hz : { 11025.0, 5512.5, 1378.125, 7000.0, 16000.0, 2.6916504, 3333.3 })
        for (int options : { 0, 1, 2 })
        {
            PatchedVco p (44100.0f, &poisoned);
            p.vco.configure (0, 0, 0, 0, 1, options == 1, options == 2, 0, 0);
            p.vco.setFrequency ((float) hz);
            const OutputPort* sine = p.take (VcoModule::outSine);
            const OutputPort* mix = p.take (VcoModule::outMix);
            p.vco.setActive (1, 0.0);
            for (int b = 0; b < 400; ++b)
            {
                p.vco.render();
                for (int i = 0; i < VcoModule::kBlockSize; ++i)
                {
                    ASSERT_TRUE (std::isfinite (sine->data[i])) << hz << " Hz, block " << b;
                    ASSERT_TRUE (std::isfinite (mix->data[i])) << hz << " Hz, block " << b;
                    ASSERT_LE (std::fabs (sine->data[i]), 1.0f);
                }
            }
        }
}

// At high rates and the lowest frequency a cycle has more ticks than 32 bits hold; the period
// is held at the largest one instead of wrapping round to a negative or tiny period.
TEST (VcoModule, LowestFrequencyAtHighRatesKeepsAValidPeriod)
{
    for (float fs : { 96000.0f, 192000.0f, 384000.0f })
    {
        PatchedVco p (fs);
        p.vco.setFrequency (0.1f);
        const OutputPort* saw = p.take (VcoModule::outSaw);
        p.vco.setActive (1, 0.0);
        const auto x = p.renderOne (saw, (int) (fs * 0.5f) / VcoModule::kBlockSize);
        for (float v : x)
            ASSERT_TRUE (std::isfinite (v) && std::fabs (v) <= 0.6f) << fs;
        // Less than a cycle is rendered: read the saw's slope over a quarter that holds no wrap.
        const size_t span = x.size() / 4;
        size_t at = span;
        if (x[at + span] > x[at])
            at = 2 * span;
        const double f = sawSlopeFrequency (x, fs, at, span);
        EXPECT_GT (f, 0.09) << fs;
        EXPECT_LT (f, 0.5) << fs;
    }
}

// Non-finite settings from outside never reach the generator.
TEST (VcoModule, NonFiniteSettingsAreIgnored)
{
    PatchedVco p;
    p.vco.setFrequency (440.0f);
    const OutputPort* sine = p.take (VcoModule::outSine);
    p.vco.setActive (1, 0.0);
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    for (float v : bad)
    {
        p.vco.setFrequency (v);
        p.vco.setWidth (v, 0, 0);
        p.vco.setWaveOffset (v);
        p.vco.setDrift (v, v);
        p.vco.setWaveLevel (v, 0);
    }
    const auto x = p.renderOne (sine, 50);
    for (float v : x)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_NEAR (measure::zeroCrossingFrequency (x, 44100.0, 500), 440.0, 3.0);
}

// The start-phase map is advanced from every plug-in instance's audio thread.
TEST (StartPhaseMap, ConcurrentAdvancesStayInRange)
{
    auto worker = [] {
        for (int i = 0; i < 20000; ++i)
        {
            const double x = vcovcf::startPhaseMap::advance (1.0, vcovcf::startPhaseMap::kStartLow,
                                                             vcovcf::startPhaseMap::kStartHigh);
            if (! (x >= 1e-13 && x <= 0.9999999999999))
                return false;
        }
        return true;
    };
    bool ok1 = false, ok2 = false;
    std::thread t1 ([&] { ok1 = worker(); });
    std::thread t2 ([&] { ok2 = worker(); });
    t1.join();
    t2.join();
    EXPECT_TRUE (ok1 && ok2);
}

TEST (WindowFilterBlock, CountsItsInstancesAndNeverBelowZero)
{
    const int before = WindowFilterBlock::getInstanceCount();
    {
        WindowFilterBlock a, b, c;
        EXPECT_EQ (WindowFilterBlock::getInstanceCount(), before + 3);
    }
    EXPECT_EQ (WindowFilterBlock::getInstanceCount(), before);
    EXPECT_GE (WindowFilterBlock::getInstanceCount(), 0);
}

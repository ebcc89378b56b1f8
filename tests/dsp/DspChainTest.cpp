/*
 * Checks a DspChain built with one or all of its oscillator, filter and effect parts: which parts
 * exist, what calls to absent parts do, and how odd rates, settings and samples are taken. Each
 * test builds its own objects, and where it renders sound it calls prepare first, then the
 * setters, then the process calls, whose state carries on from call to call. The filter tests push
 * a signal through sample by sample with filterThrough; the pull test drives a FilterPart directly
 * by tick number.
 */
#include "dsp/AllocationCounter.h"
#include "dsp/DspChain.h"
#include "dsp/EffectPart.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

namespace
{
    // The signal is a plain function pointer, so a lambda passed here cannot capture. Each call
    // counts from 0 again while the chain keeps its state: a second call restarts the signal, not
    // the filter.
    std::vector<double> filterThrough (DspChain& chain, int samples, double (*signal) (int))
    {
        std::vector<double> out;
        for (int i = 0; i < samples; ++i)
        {
            double x = signal (i);
            chain.processFilterSample (x);
            out.push_back (x);
        }
        return out;
    }

    // 0.07 radians per sample is about 491 Hz at 44.1 kHz, below the cutoffs the tests use with
    // it, so a working low-pass lets it through.
    double tone (int i) { return 0.2 * std::sin (i * 0.07); }
}

TEST (DspChain, BuildsOnlyTheRequestedParts)
{
    DspChain oscillatorChain (DspChain::oscillatorPart);
    EXPECT_NE (oscillatorChain.getOscillatorPart(), nullptr);
    EXPECT_EQ (oscillatorChain.getFilterPart(), nullptr);
    EXPECT_EQ (oscillatorChain.getEffectPart(), nullptr);

    DspChain filterChain (DspChain::filterPart);
    EXPECT_EQ (filterChain.getOscillatorPart(), nullptr);
    EXPECT_NE (filterChain.getFilterPart(), nullptr);

    DspChain effectChain (DspChain::effectPart);
    EXPECT_NE (effectChain.getEffectPart(), nullptr);
    EXPECT_EQ (effectChain.getFilterPart(), nullptr);

    // Without an argument the chain has all three parts.
    DspChain all;
    EXPECT_NE (all.getOscillatorPart(), nullptr);
    EXPECT_NE (all.getFilterPart(), nullptr);
    EXPECT_NE (all.getEffectPart(), nullptr);
}

TEST (DspChain, PerVoiceChainsStayUnderTwoMegabytes)
{
    const juce::dsp::ProcessSpec setup { 48000.0, 44, 1 };
    DspChain oscillatorChain (DspChain::oscillatorPart);
    DspChain filterChain (DspChain::filterPart);
    oscillatorChain.prepare (setup);
    filterChain.prepare (setup);

    // The cast binds before the shift, so the limits are size_t values: 2 << 20 is 2097152 bytes
    // and 64 << 10 is 65536. Both are read after prepare.
    EXPECT_LT (oscillatorChain.memoryBytes(), (size_t) 2 << 20);
    EXPECT_LT (filterChain.memoryBytes(), (size_t) 64 << 10);
}

TEST (DspChain, OperationsOnMissingPartsDoNothing)
{
    DspChain chain (DspChain::filterPart);
    chain.prepare ({ 44100.0, 64, 2 });

    // The outputs start at 1, so a sum of 0 needs the call to have written them; an early return
    // that left them alone would give 4.
    double s = 1, t = 1, n = 1, p = 1;
    chain.processOscillator (440.0f, s, t, n, p);
    EXPECT_EQ (s + t + n + p, 0.0);
    const float hz[3] = { 440.0f, 440.0f, 440.0f };
    double saws[3] = { 1, 1, 1 }, triangles[3] = { 1, 1, 1 }, sines[3] = { 1, 1, 1 }, pwms[3] = { 1, 1, 1 };
    chain.processOscillatorBlock (hz, nullptr, 3, saws, triangles, sines, pwms);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (saws[i] + triangles[i] + sines[i] + pwms[i], 0.0) << i;
    chain.setWidth (0.4f);
    EXPECT_EQ (chain.getWidth(), 0.0f);

    // Absent parts differ by the kind of call: oscillator outputs must become zero, but effects
    // and the filter work in place and must leave the samples as they came.
    juce::AudioBuffer<double> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 0.5);
    chain.setPlateAmount (50.0f);
    chain.processEffects (buffer);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5);

    DspChain oscillatorOnly (DspChain::oscillatorPart);
    double x = 0.25;
    oscillatorOnly.processFilterSample (x);
    EXPECT_EQ (x, 0.25);
}

TEST (DspChain, PrepareTruncatesTheRateForOscillatorAndFilterOnly)
{
    // The three parts hold their own rates: 48000.7 becomes 48000 for oscillator and filter, while
    // the effect part keeps the fraction.
    DspChain chain;
    chain.prepare ({ 48000.7, 256, 2 });
    EXPECT_EQ (chain.getOscillatorPart()->getSampleRate(), 48000.0);
    EXPECT_EQ (chain.getFilterPart()->context.sampleRate, 48000.0);
    EXPECT_EQ (chain.getEffectPart()->getContext().sampleRate, 48000.7);
}

TEST (DspChain, FilterModeAndModelFallBackOutsideTheirRanges)
{
    DspChain chain (DspChain::filterPart);
    auto& block = chain.getFilterPart()->block;

    for (int mode : { 7, -1 })
    {
        // Mode 2 is set first, so that a 0 afterwards comes from the fallback and not from the
        // mode the block began with.
        chain.setFilterMode (2);
        chain.setFilterMode (mode);
        EXPECT_EQ (block.getMode(), 0) << mode;
    }

    chain.setFilterModel (3);
    EXPECT_NE (dynamic_cast<const SVFilter*> (&block.currentModel()), nullptr);
    // An unknown model is treated unlike an unknown mode: the number 9 is kept and reported, while
    // the filter actually in use becomes the transistor ladder.
    chain.setFilterModel (9);
    EXPECT_EQ (block.getModel(), 9);
    EXPECT_NE (dynamic_cast<const TransistorLadder*> (&block.currentModel()), nullptr);
}

TEST (DspChain, ConstantInputDecaysThroughTheDcBlocker)
{
    for (int model = 0; model < 5; ++model)
    {
        DspChain chain (DspChain::filterPart);
        chain.prepare ({ 44100.0, 44, 1 });
        chain.setFilterModel (model);
        chain.setFilterCutoff (5000.0f);
        chain.setFilterResonance (0.3f);
        // A low-pass alone would hold a constant 0.5 at its output. After one second the last
        // sample must be below 0.005, a hundredth of the input.
        const auto out = filterThrough (chain, 44100, [] (int) { return 0.5; });
        EXPECT_LT (std::abs (out.back()), 0.005) << "model " << model;
    }
}

TEST (DspChain, NonFiniteSettingsNeverReachTheFilter)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    DspChain reference (DspChain::filterPart), poked (DspChain::filterPart);
    for (auto* chain : { &reference, &poked })
    {
        chain->prepare ({ 44100.0, 44, 1 });
        chain->setFilterModel (3);
        chain->setFilterCutoff (1200.0f);
        chain->setFilterResonance (0.8f);
    }
    // Each setter gets a NaN and an infinity after a good value, which must stay in force.
    poked.setFilterCutoff (nan);
    poked.setFilterResonance (inf);
    poked.setFilterCutoff (-inf);
    poked.setFilterResonance (nan);

    const auto a = filterThrough (reference, 4000, tone);
    const auto b = filterThrough (poked, 4000, tone);
    // The comparison is exact, and a NaN in either output would fail it too, since NaN is unequal
    // to itself.
    EXPECT_EQ (a, b);
}

TEST (DspChain, RecoversAfterANonFiniteSample)
{
    for (int model = 0; model < 5; ++model)
    {
        DspChain chain (DspChain::filterPart);
        chain.prepare ({ 44100.0, 44, 1 });
        chain.setFilterModel (model);
        chain.setFilterCutoff (2000.0f);
        chain.setFilterResonance (0.5f);

        // The filter is sounding when the bad samples arrive, so its state holds something that
        // could be spoilt.
        filterThrough (chain, 1000, tone);
        // 1e300 is finite, so a check for NaN and infinity lets it by, yet it is far beyond the
        // range of a float.
        for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300 })
        {
            double x = bad;
            chain.processFilterSample (x);
            EXPECT_TRUE (std::isfinite (x)) << "model " << model;
        }
        const auto after = filterThrough (chain, 2000, tone);
        EXPECT_TRUE (measure::allFinite (after)) << "model " << model;
        // Finite output is not enough: a filter stuck at zero would pass that, so the tone must be
        // heard again.
        EXPECT_GT (measure::peak (after), 0.01) << "model " << model;
    }
}

TEST (DspChain, PullPathComputesOncePerTick)
{
    FilterPart part;
    TickInfo tick;
    tick.tickId = 1;
    EXPECT_EQ (part.block.process (tick), 0.0) << "no input";

    // A constant source that counts how often it is pulled; lastOut does not count.
    struct Counter : IBlock
    {
        explicit Counter (DSPContext* c) : IBlock (c) {}
        double process (const TickInfo&) override { ++calls; return 0.5; }
        double lastOut() override { return 0.5; }
        int calls = 0;
    } source (&part.context);

    part.block.setModel (3);
    part.block.setInput (&source);
    part.block.setCutoffTarget (1000.0f);
    // Tick 1 has been used by the call without an input, so a new number is needed for the block
    // to compute again.
    tick.tickId = 2;
    const double first = part.block.process (tick);
    const double again = part.block.process (tick);
    EXPECT_EQ (first, again);
    EXPECT_EQ (source.calls, 1);

    // The band-pass adapter pulls the same tick without running the filter again.
    part.bandpass.process (tick);
    EXPECT_EQ (source.calls, 1);
    // On a new tick the band-pass adapter is the first to ask, so it makes the filter run, and the
    // source is pulled once more.
    tick.tickId = 3;
    part.bandpass.process (tick);
    EXPECT_EQ (source.calls, 2);
}

TEST (DspChain, OscillatorOperationsReachThePart)
{
    DspChain chain (DspChain::oscillatorPart);
    chain.prepare ({ 44100.0, 44, 1 });
    chain.setOscillatorNumber (2);
    chain.setWidth (0.3f);
    EXPECT_FLOAT_EQ (chain.getWidth(), 0.3f);
    EXPECT_EQ (chain.getOscillatorPart()->getOscillatorNumber(), 2);

    double s, t, n, p;
    // 100 samples at 440 Hz are 440 / 44100 × 100 = 0.998 of a cycle, so the phase has moved well
    // away from the 0 that the reset must restore.
    for (int i = 0; i < 100; ++i)
        chain.processOscillator (440.0f, s, t, n, p);
    EXPECT_GT (chain.getOscillatorPart()->getOscillator (OscillatorPart::sawWave)->getPhase(), 0.0);
    chain.resetOscillator();
    EXPECT_EQ (chain.getOscillatorPart()->getOscillator (OscillatorPart::sawWave)->getPhase(), 0.0);
}

TEST (DspChain, AudioPathsAllocateNothing)
{
    DspChain chain;
    chain.prepare ({ 44100.0, 512, 2 });
    chain.setFilterModel (3);
    chain.setPlateAmount (40.0f);
    juce::AudioBuffer<double> buffer (2, 512);
    buffer.clear();

    // The scope opens after prepare and after the buffer is made, as both may allocate; the audio
    // calls below may not.
    allocations::Scope scope;
    double s, t, n, p;
    // Frequency and cutoff change on every sample, so retuning is covered as well as steady
    // running.
    for (int i = 0; i < 4096; ++i)
    {
        chain.processOscillator (200.0f + (float) i, s, t, n, p);
        chain.setFilterCutoff (500.0f + (float) i);
        chain.processFilterSample (s);
    }
    chain.processEffects (buffer);
    EXPECT_EQ (scope.count(), 0u);
}

TEST (DspChain, OddRatesAndBlockSizesStillGiveFiniteOutput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (auto setup : { juce::dsp::ProcessSpec { 0.0, 0, 2 }, juce::dsp::ProcessSpec { nan, 64, 2 },
                       juce::dsp::ProcessSpec { -48000.0, 64, 2 }, juce::dsp::ProcessSpec { 8000.0, 1, 2 },
                       juce::dsp::ProcessSpec { 384000.0, 4096, 2 } })
    {
        DspChain chain;
        chain.prepare (setup);
        chain.setFilterModel (3);
        chain.setFilterCutoff (3000.0f);
        chain.setFilterResonance (0.7f);
        chain.setPlateAmount (70.0f);

        // 700 samples are more than each prepared block size here except 4096, so processEffects
        // must also cope with a block longer than announced.
        juce::AudioBuffer<double> buffer (2, 700);
        for (int i = 0; i < 700; ++i)
        {
            double s, t, n, p;
            chain.processOscillator (440.0f, s, t, n, p);
            chain.processFilterSample (s);
            ASSERT_TRUE (std::isfinite (s) && std::isfinite (t) && std::isfinite (n) && std::isfinite (p)) << setup.sampleRate;
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, p);
        }
        chain.processEffects (buffer);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 700; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << setup.sampleRate;
    }
}

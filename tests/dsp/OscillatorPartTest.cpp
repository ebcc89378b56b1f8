/*
 * Checks the band-limited wave tables and the oscillator part that reads them. The bank tests
 * build a bank directly and look at its table limits, lookup and harmonic content. The part tests
 * run an OscillatorPart one sample at a time, collect its four outputs through a shared render
 * helper, and compare pitch, harmonic ratios, peaks and duty cycle with values from theory. Most
 * use a fixture that has already called prepare at 44100 Hz. Since a part keeps its phases and
 * jitter between calls, successive renders in one test continue the same signal.
 */
#include "dsp/OscillatorPart.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
    constexpr double rate = 44100.0;

    // The four outputs of one render, one value per sample kept, so index i is the same moment in
    // each vector.
    struct Rendered
    {
        std::vector<double> saw, triangle, sine, pwm;
    };

    // Holds one pitch for the whole run. The first skip samples are processed and thrown away,
    // which still advances the part's state; the next samples are kept. The part is taken by
    // reference and left where the run ended, so tests can read its increment or phase afterwards.
    Rendered render (OscillatorPart& part, float hz, int samples, int skip = 0)
    {
        Rendered r;
        double s, t, n, p;
        for (int i = 0; i < skip; ++i)
            part.process (hz, s, t, n, p);
        for (int i = 0; i < samples; ++i)
        {
            part.process (hz, s, t, n, p);
            r.saw.push_back (s);
            r.triangle.push_back (t);
            r.sine.push_back (n);
            r.pwm.push_back (p);
        }
        return r;
    }

    // GoogleTest builds a new fixture for each test, so no phase, width or jitter carries over
    // from one test to another.
    struct PreparedPart : ::testing::Test
    {
        void SetUp() override { part.prepare ((int) rate); }
        OscillatorPart part;
    };
}

TEST (WaveTableBank, SetsHoldTheirBandLimitedTables)
{
    WaveTableBank bank;
    bank.build();

    for (const char* name : { "Sawtooth", "Square", "Triangle" })
    {
        const auto* set = bank.find (name);
        ASSERT_NE (set, nullptr) << name;
        EXPECT_EQ (set->getCount(), 50) << name;
        // An increment is in cycles per sample and a table is good up to its top: at 1/2048 of a
        // cycle per sample, harmonic 1024 just reaches half the sample rate. The last table's top
        // near 0.5 leaves room for the fundamental alone.
        EXPECT_DOUBLE_EQ (set->getEntry (0).topIncrement, 1.0 / 2048.0) << name;
        EXPECT_NEAR (set->getEntry (49).topIncrement, 0.5, 0.03) << name;

        // The tops must rise strictly, because picking a table means finding the first top above
        // the increment.
        for (int t = 1; t < set->getCount(); ++t)
            EXPECT_GT (set->getEntry (t).topIncrement, set->getEntry (t - 1).topIncrement) << name << " table " << t;
    }

    const auto* sine = bank.find ("Sine");
    ASSERT_NE (sine, nullptr);
    ASSERT_EQ (sine->getCount(), 8);
    // The tops double from table to table: 1/256 at t = 0, 1/128 at t = 1, up to 1/2 at t = 7.
    for (int t = 0; t < 8; ++t)
        EXPECT_NEAR (sine->getEntry (t).topIncrement, 1.0 / (256 >> t), 1e-12);

    // A name the bank does not hold gives a null pointer, not a fallback table.
    EXPECT_EQ (bank.find ("Pulse"), nullptr);
}

TEST (WaveTableBank, QuickIndexFindsTheTableASearchFinds)
{
    WaveTableBank bank;
    bank.build();

    for (const char* name : { "Sawtooth", "Square", "Triangle", "Sine" })
    {
        const auto* set = bank.find (name);
        ASSERT_NE (set, nullptr) << name;
        ASSERT_TRUE (set->hasQuickIndex()) << name;
        EXPECT_EQ (set->getCommonLength(), set->getEntry (0).length) << name;

        // The first table whose top lies above the increment, else the last.
        const auto searched = [set] (double inc)
        {
            // A top is exclusive: an increment equal to entry t's top moves on to t + 1. The last
            // entry has no upper limit, so 1.0 still gets an index inside the set.
            int t = 0;
            while (t < set->getCount() - 1 && inc >= set->getEntry (t).topIncrement)
                ++t;
            return t;
        };

        // Every top and its neighbours, the ends of the range, and a dense sweep between.
        std::vector<double> increments = { 0.0, -0.0, 1.0e-9, 0.1 / 192000.0, 0.5, 0.9999, 1.0 };
        for (int t = 0; t < set->getCount(); ++t)
        {
            const double top = set->getEntry (t).topIncrement;
            // The top itself and the closest doubles on either side: the one below must still
            // choose this table, the other two the next one, if there is one. An index that is off
            // by a single rounding step shows here.
            increments.insert (increments.end(), { top, std::nextafter (top, 0.0), std::nextafter (top, 2.0) });
        }
        // Steps of 0.07 percent give roughly 19,700 increments spread evenly over the octaves, so
        // the narrow low tables are sampled as densely as the wide high ones.
        for (double inc = 1.0e-6; inc < 1.0; inc *= 1.0007)
            increments.push_back (inc);

        for (double inc : increments)
            ASSERT_EQ (set->indexFor (inc), searched (inc)) << name << " at increment " << inc;

        // Many at once (the vector lanes and the tail), in runs of odd lengths.
        std::vector<int> indices (increments.size());
        std::vector<const float*> samples (increments.size());
        // Run lengths go 1, 3, 5, 7, 9, 11, 13, then 2, 4 and so on to 14, then 3 again. Both the
        // length and the starting offset of a batch keep changing; std::min cuts the last run to
        // what is left.
        for (size_t start = 0, run = 1; start < increments.size(); start += run, run = run % 13 + 2)
        {
            const int n = (int) std::min (run, increments.size() - start);
            set->indicesFor (increments.data() + start, n, indices.data() + start, samples.data() + start);
        }
        for (size_t i = 0; i < increments.size(); ++i)
        {
            ASSERT_EQ (indices[i], searched (increments[i])) << name << " at increment " << increments[i];
            // Compares addresses, not contents: the batch lookup must hand out the set's own
            // sample buffer for the index it reports.
            ASSERT_EQ (samples[i], set->getEntry (indices[i]).samples.get()) << name << " at increment " << increments[i];
        }
    }
}

TEST (WaveTableBank, TablesStartAtZeroAndTheFirstPeaksAt0999)
{
    WaveTableBank bank;
    bank.build();

    for (const char* name : { "Sawtooth", "Square", "Triangle", "Sine" })
    {
        const auto* set = bank.find (name);
        for (int t = 0; t < set->getCount(); ++t)
            EXPECT_NEAR (set->getEntry (t).samples[0], 0.0f, 1e-6f) << name << " table " << t;

        const auto& first = set->getEntry (0);
        float peak = 0.0f;
        for (int i = 0; i < first.length; ++i)
            peak = std::max (peak, std::abs (first.samples[(size_t) i]));
        // Only the first table is held to this peak; the later ones carry fewer harmonics and are
        // not checked for level here.
        EXPECT_NEAR (peak, 0.999f, 1e-5f) << name;
    }
}

TEST (WaveTableBank, TablesCarryOnlyTheirHarmonics)
{
    WaveTableBank bank;
    bank.build();

    // Harmonic k of a table read once per 2048 samples sits at bin k.
    const auto harmonicAmplitude = [] (const WaveTableEntry& entry, int k)
    {
        // Passing the table length as the sample rate makes frequency k mean k cycles per table,
        // so each harmonic is measured over whole cycles.
        std::vector<double> x (entry.samples.get(), entry.samples.get() + entry.length);
        return measure::amplitudeAt (x, (double) k, (double) entry.length);
    };

    const auto& sawTable = bank.find ("Sawtooth")->getEntry (40); // 11 harmonics
    EXPECT_NEAR (harmonicAmplitude (sawTable, 2) / harmonicAmplitude (sawTable, 1), 0.5, 1e-3);
    EXPECT_NEAR (harmonicAmplitude (sawTable, 11) / harmonicAmplitude (sawTable, 1), 1.0 / 11.0, 1e-3);
    // Harmonic 12 is the first one beyond this table's limit, so it must be absent and not merely
    // weak.
    EXPECT_LT (harmonicAmplitude (sawTable, 12), 1e-5);

    const auto& squareTable = bank.find ("Square")->getEntry (40);
    EXPECT_LT (harmonicAmplitude (squareTable, 2), 1e-5);
    EXPECT_NEAR (harmonicAmplitude (squareTable, 3) / harmonicAmplitude (squareTable, 1), 1.0 / 3.0, 1e-3);

    const auto& triangleTable = bank.find ("Triangle")->getEntry (40);
    EXPECT_NEAR (harmonicAmplitude (triangleTable, 3) / harmonicAmplitude (triangleTable, 1), 1.0 / 9.0, 1e-3);
    EXPECT_LT (harmonicAmplitude (triangleTable, 4), 1e-5);
}

// Folded harmonics of 3 kHz land 900 Hz from the true ones (44100 = 14.7 x 3000); the
// jitter's slow phase wander only widens the skirts of each harmonic.
TEST_F (PreparedPart, SawAt3kHzHasNoAliasAboveMinus80dB)
{
    constexpr int order = 15;
    // 32768 samples give bins about 1.35 Hz wide; the first 0.1 s is dropped.
    const auto r = render (part, 3000.0f, 1 << order, 4410);
    const auto spectrum = measure::spectrum (r.saw, order);
    const double binHz = rate / (1 << order);

    // 3 kHz falls at about bin 2229.1, between two bins, and the jitter moves it slightly, so the
    // fundamental is taken as the largest bin from 2900 to 3100 Hz.
    const double fundamental = *std::max_element (spectrum.begin() + (int) (2900 / binHz), spectrum.begin() + (int) (3100 / binHz));
    ASSERT_GT (fundamental, 0.3);

    // Everything further than 200 Hz from a harmonic of 3 kHz is alias (or noise).
    double worst = 0.0;
    double worstHz = 0.0;
    for (size_t k = (size_t) (100 / binHz); k < spectrum.size(); ++k)
    {
        const double hz = (double) k * binHz;
        // Example: harmonic 8 at 24000 Hz folds to 20100 Hz. The nearest multiple of 3000 is
        // 21000, 900 Hz away, so it counts as alias. Below 1500 Hz the nearest multiple is 0,
        // which also leaves out everything up to 200 Hz.
        const double nearestHarmonic = std::round (hz / 3000.0) * 3000.0;
        if (std::abs (hz - nearestHarmonic) > 200.0 && spectrum[k] > worst)
        {
            worst = spectrum[k];
            worstHz = hz;
        }
    }
    // Measured relative to the fundamental, so the limit does not depend on the saw's output
    // level.
    EXPECT_LT (measure::toDb (worst / fundamental), -80.0) << "worst alias at " << worstHz << " Hz";
    std::printf ("3 kHz saw: strongest component off the harmonics %.1f dB at %.0f Hz\n", measure::toDb (worst / fundamental), worstHz);
}

TEST_F (PreparedPart, SawRisesAtTheRequestedPitchWithOneOverKHarmonics)
{
    const auto r = render (part, 450.0f, 44100);
    EXPECT_NEAR (measure::frequencyOf (r.saw, rate), 450.0, 0.5);

    // 45 whole cycles: short enough that the jitter's slow detune does not smear harmonics.
    const std::vector<double> cycles (r.saw.begin(), r.saw.begin() + 4410);
    const double h1 = measure::amplitudeAt (cycles, 450.0, rate);
    EXPECT_NEAR (measure::amplitudeAt (cycles, 900.0, rate) / h1, 0.5, 0.02);
    EXPECT_NEAR (measure::amplitudeAt (cycles, 1350.0, rate) / h1, 1.0 / 3.0, 0.02);

    // Rising ramp (with the band-limited ripple of its edge): most steps go up.
    int rising = 0;
    // A cycle lasts 98 samples at 450 Hz. The fall and its ripple take up a few of them, hence 80
    // percent and not nearly all.
    for (size_t i = 1; i < r.saw.size(); ++i)
        rising += r.saw[i] > r.saw[i - 1] ? 1 : 0;
    EXPECT_GT (rising, (int) r.saw.size() * 8 / 10);
}

TEST_F (PreparedPart, TriangleAndSquareCarryOddHarmonics)
{
    // Half width makes the pulse symmetric, which cancels its even harmonics and lets it be
    // checked as a square.
    part.setWidth (0.5f);
    const auto r = render (part, 450.0f, 4410, 4410);

    const double t1 = measure::amplitudeAt (r.triangle, 450.0, rate);
    EXPECT_NEAR (measure::amplitudeAt (r.triangle, 1350.0, rate) / t1, 1.0 / 9.0, 0.01);
    EXPECT_LT (measure::amplitudeAt (r.triangle, 900.0, rate) / t1, 0.01);

    const double p1 = measure::amplitudeAt (r.pwm, 450.0, rate);
    EXPECT_NEAR (measure::amplitudeAt (r.pwm, 1350.0, rate) / p1, 1.0 / 3.0, 0.02);
    EXPECT_LT (measure::amplitudeAt (r.pwm, 900.0, rate) / p1, 0.01);

    // A square of about +-0.85 between the ripples of its edges.
    std::vector<double> magnitudes;
    for (double v : r.pwm)
        magnitudes.push_back (std::abs (v));
    // The median ignores the overshoot at the edges, which would dominate a peak reading.
    // nth_element puts only the middle value in its sorted place, and that is the only one read.
    std::nth_element (magnitudes.begin(), magnitudes.begin() + (long) magnitudes.size() / 2, magnitudes.end());
    EXPECT_NEAR (magnitudes[magnitudes.size() / 2], 0.85, 0.03);
}

TEST_F (PreparedPart, PwmIsHighForOneMinusWidthOfTheCycleWithoutDc)
{
    for (float width : { 0.25f, 0.5f, 0.8f })
    {
        part.setWidth (width);
        // One cycle of 441 samples is dropped after the width change, then 100 whole cycles are
        // kept, so the share of high samples and the mean are not skewed by a partial cycle.
        const auto r = render (part, 100.0f, 44100, 441);

        const double high = (double) std::count_if (r.pwm.begin(), r.pwm.end(), [] (double v) { return v > 0.0; });
        EXPECT_NEAR (high / (double) r.pwm.size(), 1.0 - width, 0.02) << "width " << width;
        // A plain pulse between -1 and 1 that is high for 75 percent of the cycle (width 0.25)
        // would average 0.5; the output has to be centred for each width.
        EXPECT_NEAR (measure::mean (r.pwm), 0.0, 0.02) << "width " << width;
    }
}

TEST_F (PreparedPart, PwmOfWidthZeroOrOneIsSilent)
{
    for (float width : { 0.0f, 1.0f })
    {
        part.setWidth (width);
        // Nothing is skipped, so the output must be silent from the first sample after the width
        // is set.
        const auto r = render (part, 220.0f, 2000);
        EXPECT_LT (measure::peak (r.pwm), 1e-6) << "width " << width;
    }
}

TEST_F (PreparedPart, SinePeakDependsOnTheOscillatorNumber)
{
    const double base = std::tanh (1.2 * 0.999);
    // The base peak is about 0.8333. The smallest factor step, 0.001, moves it by about 0.0008,
    // four times the tolerance, so the factors can be told apart. Number 0 shares the factor of
    // number 3.
    for (auto [number, factor] : { std::pair { 1, 1.0 }, { 2, 1.005 }, { 3, 1.001 }, { 0, 1.001 } })
    {
        part.setOscillatorNumber (number);
        const auto r = render (part, 100.0f, 4410);
        EXPECT_NEAR (measure::peak (r.sine), base * factor, 2e-4) << "oscillator " << number;
    }
}

TEST_F (PreparedPart, FrequenciesOutsideTheRangeAreHeldAtItsEdges)
{
    const auto high = render (part, 25000.0f, 4096);
    EXPECT_TRUE (measure::allFinite (high.saw) && measure::allFinite (high.sine));
    // The increment left by the last sample shows the clamp: 25000 Hz is held at 16000 Hz, about
    // 0.3628 cycles per sample.
    EXPECT_NEAR (part.getOscillator (OscillatorPart::sawWave)->getIncrement(), (double) (16000.0f / (float) rate), 1e-6);

    // Zero, negative, not-a-number and minus infinity must all land on the lower edge of 0.1 Hz,
    // about 2.27e-6 cycles per sample. A plain comparison clamp can let a NaN through, which would
    // then stay in the phase.
    for (float bad : { 0.0f, -50.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity() })
    {
        const auto r = render (part, bad, 64);
        EXPECT_TRUE (measure::allFinite (r.saw) && measure::allFinite (r.pwm) && measure::allFinite (r.sine));
        EXPECT_NEAR (part.getOscillator (OscillatorPart::sawWave)->getIncrement(), (double) (0.1f * (1.0f / (float) rate)), 1e-9);
    }

    const auto infinite = render (part, std::numeric_limits<float>::infinity(), 64);
    EXPECT_TRUE (measure::allFinite (infinite.saw));
}

TEST (OscillatorPart, ProcessingBeforePrepareGivesZeros)
{
    OscillatorPart part;
    // The outputs start at 1 so that the zeros prove process wrote them.
    double s = 1, t = 1, n = 1, p = 1;
    part.process (440.0f, s, t, n, p);
    EXPECT_EQ (s, 0.0);
    EXPECT_EQ (t, 0.0);
    EXPECT_EQ (n, 0.0);
    EXPECT_EQ (p, 0.0);
}

TEST_F (PreparedPart, SecondPrepareKeepsTheBankAndRestartsThePhases)
{
    const auto* saw = part.getBank().find ("Sawtooth");
    // 100 samples at 1000 Hz are about 2.27 cycles, which leaves the phase well away from 0 before
    // the restart.
    render (part, 1000.0f, 100);
    EXPECT_GT (part.getOscillator (OscillatorPart::sawWave)->getPhase(), 0.0);

    part.prepare ((int) rate);
    // The same address means pointers into the bank obtained before a second prepare still refer
    // to its set.
    EXPECT_EQ (part.getBank().find ("Sawtooth"), saw);
    for (auto w : { OscillatorPart::sawWave, OscillatorPart::pwmWave, OscillatorPart::triangleWave, OscillatorPart::sineWave })
        EXPECT_EQ (part.getOscillator (w)->getPhase(), 0.0);
}

TEST_F (PreparedPart, JitterStaysWithinAQuarterIncrementAndDiffersBetweenParts)
{
    OscillatorPart other;
    other.prepare ((int) rate);

    const float hz = 2000.0f;
    const double increment = (double) (hz * (1.0f / (float) rate));
    bool differ = false;
    double s, t, n, p, s2;
    for (int i = 0; i < 20000; ++i)
    {
        part.process (hz, s, t, n, p);
        other.process (hz, s2, t, n, p);
        // At 2000 Hz the increment is about 0.0454, so the jitter may reach about 0.0113 either
        // way. It is checked after each sample, as one excursion is enough to break the bound.
        EXPECT_LE (std::abs (part.getOscillator (OscillatorPart::sawWave)->getJitterState()), 0.25 * increment);
        differ = differ || s != s2;
    }
    EXPECT_TRUE (differ) << "two parts must not share one jitter sequence";
}

TEST_F (PreparedPart, NonFiniteWidthIsIgnored)
{
    part.setWidth (0.3f);
    // The earlier width has to survive; a stored NaN would spread into the pulse output.
    part.setWidth (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (part.getWidth(), 0.3f);
}

TEST (OscillatorPart, JitterComesFromThePartsOwnGenerator)
{
    OscillatorPart a, b;
    for (auto* part : { &a, &b })
    {
        part->prepare ((int) rate);
        // With equal seeds the two parts must produce the same jitter, whatever else happens
        // between their samples.
        part->setJitterSeed (77);
    }

    std::srand (1);
    const auto first = render (a, 1234.0f, 3000);
    std::srand (99);
    std::vector<double> second;
    double s, t, n, p;
    for (int i = 0; i < 3000; ++i)
    {
        (void) std::rand(); // other code drawing from the C library's generator changes nothing
        b.process (1234.0f, s, t, n, p);
        second.push_back (s);
    }
    // Exact equality is intended: with the same seed and pitch, even a last-bit difference means
    // something outside the part affected it.
    EXPECT_EQ (first.saw, second);

    // The jitter does move the phase: it is not a plain sum of increments.
    const double increment = a.getOscillator (OscillatorPart::sawWave)->getIncrement();
    // Without jitter the phase would be the fraction of 3000 × 1234 / 44100, about 0.946. Rounding
    // over 3000 additions stays far below 1e-9, so a larger gap must come from the jitter.
    const double plain = std::fmod (3000.0 * increment, 1.0);
    EXPECT_GT (std::abs (a.getOscillator (OscillatorPart::sawWave)->getPhase() - plain), 1e-9);
}

TEST_F (PreparedPart, SineIsASoftlySaturatedSine)
{
    // Oscillator 1 has a level factor of exactly 1, so the output can be compared with the
    // unscaled curve.
    part.setOscillatorNumber (1);
    const auto r = render (part, 450.0f, 4410, 4410);

    // The ideal curve tanh(1.2 × 0.999 sin θ) has only odd harmonics; its third is set by the
    // saturation.
    std::vector<double> ideal;
    for (int i = 0; i < 4410; ++i)
        ideal.push_back (std::tanh (1.2 * 0.999 * std::sin (2.0 * measure::pi * 450.0 * i / rate)));
    const double idealThird = measure::amplitudeAt (ideal, 1350.0, rate) / measure::amplitudeAt (ideal, 450.0, rate);

    const double first = measure::amplitudeAt (r.sine, 450.0, rate);
    EXPECT_NEAR (first, measure::amplitudeAt (ideal, 450.0, rate), 0.01);
    EXPECT_NEAR (measure::amplitudeAt (r.sine, 1350.0, rate) / first, idealThird, 0.005);
    EXPECT_LT (measure::amplitudeAt (r.sine, 900.0, rate) / first, 1e-3);
    // 2700 Hz is the sixth harmonic; the line before covers the second.
    EXPECT_LT (measure::amplitudeAt (r.sine, 2250.0 + 450.0, rate) / first, 1e-3) << "no even harmonics";
}

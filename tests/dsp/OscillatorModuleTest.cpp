/*
 * Drives an OscillatorModule block by block and checks its pitch, waves, pulse width, level, sync
 * marks, connections and output counting. The fixture prepares a module and acquires its signal
 * output; a test then sets values, attaches TestSource ports whose blocks it fills, and renders,
 * calling setActive before every render. A source acts only once it is connected and then given an
 * amount. Glides carry over from one block to the next, so many checks first render and discard
 * enough time for them to settle. The last tests build their own modules to compare sample rates
 * and, bit for bit, vector widths.
 */
#include "dsp/AllocationCounter.h"
#include "dsp/OscillatorModule.h"
#include "dsp/VoiceModuleTestSupport.h"
#include "support/EveryWidth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace voicetest;

namespace
{
    // One millisecond is 44.1 samples at this rate, the figure the glide formulas below are built
    // on.
    constexpr double kRate = 44100.0;
    constexpr int kBlock = OscillatorModule::kBlockSize;
    // Keys are the caller's own numbers for a connection: the one given to connect must be given
    // again to set the amount or to remove it.
    constexpr uint32_t kKeyPitch = 12;
    // The four waves stand about a third apart on the shape scale, and values in between mix the
    // two neighbours.
    constexpr float kShapeSaw = 0.0f, kShapePwm = 0.3333f, kShapeTriangle = 0.6666f, kShapeSine = 1.0f;

    // GoogleTest builds a new fixture for every test, so no connection, glide or phase carries
    // over from one test to another.
    class OscillatorModuleTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Preparing comes first and the output is acquired before any render, since a module
            // without users gives silence. No wave is chosen here; a test that wants sound calls
            // setShape itself.
            osc.prepare (kRate, 512, 1);
            signal = osc.acquireOutput (OscillatorModule::outputSignal);
            osc.setFrequency (261.62f);
            osc.setWidth (0.5f);
        }

        void setShape (float wave)
        {
            osc.setShapeOffset (wave);
            osc.requestShapeUpdate();
        }

        void connect (int port, TestSource& src, uint32_t key, float amount, uint32_t mode = 2)
        {
            // A failed ASSERT leaves only this helper, not the calling test. The amount has to
            // follow the connection, because one set earlier is lost.
            ASSERT_EQ (osc.connect (port, &src.port, key, mode, 0), 0);
            osc.setConnectionAmount (key, port, amount);
        }

        /** Runs the module as the engine host does: setActive then render, block after block. */
        std::vector<float> render (double seconds)
        {
            // Durations are rounded to whole blocks with at least one, so render (kBlock / kRate)
            // is exactly one block.
            const int blocks = std::max (1, (int) std::lround (seconds * kRate / kBlock));
            std::vector<float> out;
            out.reserve ((size_t) (blocks * kBlock));
            for (int b = 0; b < blocks; ++b)
            {
                osc.setActive (1);
                osc.render();
                // The samples are copied out after each block because the module reuses its signal
                // buffer for the next one.
                out.insert (out.end(), osc.getSignal(), osc.getSignal() + kBlock);
            }
            return out;
        }

        /** The share of the samples above zero: the pulse's high share, 1 - its width. */
        static double highShare (const std::vector<float>& x)
        {
            // A sample of exactly 0 counts as low. The vector must not be empty, as its size is
            // the divisor.
            int high = 0;
            for (float v : x)
                high += v > 0.0f ? 1 : 0;
            return (double) high / (double) x.size();
        }

        double renderedFrequency (double seconds = 1.0)
        {
            render (0.2); // modulation and level glides settle
            return measureFrequency (render (seconds), kRate);
        }

        OscillatorModule osc;
        // Points into osc and is not owned; it is kept to show that a second user is handed the
        // same port.
        OutputPort* signal = nullptr;
    };
}

TEST_F (OscillatorModuleTest, Key69SoundsAt440Hz)
{
    // The engine host's key-pitch route: key 69 is 9 semitones above the 261.62 Hz reference.
    TestSource keyPitch (ports::ratePerBlock, 9.0f / 48.0f);
    // Source value times amount gives semitones: 9/48 * 48 = 9, and 261.62 * 2^(9/12) is 439.99
    // Hz.
    connect (OscillatorModule::portPitch, keyPitch, kKeyPitch, 48.0f);
    for (float wave : { kShapeSaw, kShapeSine })
    {
        setShape (wave);
        EXPECT_NEAR (renderedFrequency(), 440.0, 440.0 * 0.003) << "wave " << wave;
    }
}

TEST_F (OscillatorModuleTest, FrequencyFollowsTargetAndPitchAcrossTheRanges)
{
    // Range multipliers 0.125..4 and tune factors of -12..+12 semitones on the reference.
    setShape (kShapeSine);
    TestSource pitch (ports::ratePerBlock, 0.0f);
    // With an amount of 1 the source's value is the semitone count itself.
    connect (OscillatorModule::portPitch, pitch, kKeyPitch, 1.0f);
    for (double range : { 0.125, 0.5, 1.0, 4.0 })
        for (float semitones : { -12.0f, 0.0f, 7.0f, 12.0f })
        {
            osc.setFrequency ((float) (261.62 * range));
            pitch.fill (semitones);
            // The cases run from 261.62 * 0.125 / 2 = 16.35 Hz up to 261.62 * 4 * 2 = 2092.96 Hz.
            // Half a second still holds about eight cycles of the lowest one.
            const double expected = 261.62 * range * std::pow (2.0, semitones / 12.0);
            EXPECT_NEAR (renderedFrequency (0.5), expected, expected * 0.003) << range << " x, " << semitones << " st";
        }
}

TEST_F (OscillatorModuleTest, FrequencyIsHeldWithinTheOscillatorRange)
{
    osc.setFrequency (30000.0f);
    render (0.05);
    EXPECT_DOUBLE_EQ (osc.getCurrentFrequency(), 16000.0);

    // This target is glided to, unlike the first one after a clear. With a time constant of 5 ms,
    // 0.2 s is 40 of them, which leaves far less than the tolerance of the fall from 16000 Hz.
    osc.setFrequency (0.01f);
    render (0.2);
    EXPECT_NEAR (osc.getCurrentFrequency(), 0.1, 1.0e-6);
}

TEST_F (OscillatorModuleTest, FrequencyTargetGlidesPerBlockAndSnapsAfterClear)
{
    osc.setFrequency (440.0f);
    render (kBlock / kRate);
    EXPECT_FLOAT_EQ ((float) osc.getCurrentFrequency(), 440.0f); // first render after a clear jumps

    osc.setFrequency (880.0f);
    render (kBlock / kRate);
    // The share of the distance covered in one block: 5 ms is 220.5 samples, and the remaining
    // distance shrinks by exp (-kBlock / 220.5) per block.
    const double c5b = 1.0 - std::exp (-kBlock / (5.0 * 44.1));
    EXPECT_NEAR (osc.getCurrentFrequency(), 440.0 + 440.0 * c5b, 0.05);

    render (0.2);
    EXPECT_NEAR (osc.getCurrentFrequency(), 880.0, 0.01);
}

TEST_F (OscillatorModuleTest, FrequencyModulationAddsHertzAndReflectsBelowOneHertz)
{
    // A source value of 1 at amount 1 adds 440 Hz, and a sum f below 1 Hz becomes 2 - f. In the
    // last case 100 - 220 = -120 turns into 122.
    struct Case { float base, fm, expected; };
    const Case cases[] = {
        { 261.62f, 0.1f, 261.62f + 44.0f },
        { 261.62f, -0.25f, 261.62f - 110.0f },
        { 100.0f, -100.5f / 440.0f, 2.5f },     // would be -0.5 Hz
        { 100.0f, -0.5f, 122.0f },              // -120 Hz reflects to 122 Hz
    };
    TestSource fm (ports::ratePerBlock);
    connect (OscillatorModule::portFm, fm, 22, 1.0f);
    for (const auto& c : cases)
    {
        osc.setFrequency (c.base);
        fm.fill (c.fm);
        render (0.1);
        // The source is filled anew for each case, but the base frequency glides, so 0.1 s, or 20
        // time constants, goes by before the reading.
        EXPECT_NEAR (osc.getCurrentFrequency(), c.expected, 0.01) << c.base << " Hz, fm " << c.fm;
    }

    // The checks above read the frequency the module reports; this one measures the sound it
    // makes, 261.62 + 44 Hz.
    setShape (kShapeSine);
    osc.setFrequency (261.62f);
    fm.fill (0.1f);
    EXPECT_NEAR (renderedFrequency(), 305.62, 305.62 * 0.003);
}

TEST_F (OscillatorModuleTest, AudioRateFrequencyModulationReflectsAndClampsEverySample)
{
    // A per-sample source takes the block path that modulates several samples at once (or
    // one, where the block holds one value); the last sample's frequency must be exactly the
    // one-sample formula's, whichever other values the block holds.
    TestSource fm (ports::ratePerSample);
    connect (OscillatorModule::portFm, fm, 22, 1.0f);
    const float base = 261.62f;
    // The values reach both edges of the formula: two land at about 1 Hz and 0 Hz around the
    // reflection, 36 gives 16101.62 Hz, just over the upper limit, and -40 gives about -17338 Hz,
    // which reflects to about 17340 and is then held at 16000.
    const float values[] = { 0.0f, 0.1f, -0.25f, -0.6f, (1.0f - base) / 440.0f, -base / 440.0f, 36.0f, 40.0f, -40.0f };
    // The shapes differ in what surrounds the last sample: x throughout, -1.5 in front, 0.37
    // everywhere else, or -0.0 in front. With x = 0 the last one holds values that compare equal
    // but differ in their bits.
    enum Block { oneValue, firstApart, allButTheLastApart, negativeZeroFirst };
    for (const Block shape : { oneValue, firstApart, allButTheLastApart, negativeZeroFirst })
    {
        for (float x : values)
        {
            // The formula is kept in float and in this order of steps, (1 - f) + 1 rather than 2 -
            // f, because the result is compared exactly and another order could round differently.
            float expected = base + x * 440.0f;
            if (expected < 1.0f)
                expected = (1.0f - expected) + 1.0f;
            expected = expected >= 0.1f ? (expected <= 16000.0f ? expected : 16000.0f) : 0.1f;

            osc.clearState(); // the next block starts on the target frequency
            osc.setFrequency (base);
            fm.fill (shape == allButTheLastApart ? 0.37f : x);
            if (shape == firstApart)
                fm.block[0] = -1.5f;
            if (shape == negativeZeroFirst)
                fm.block[0] = -0.0f;
            // The reported frequency is that of the block's last sample, so x must stand there
            // whatever the shape put before it.
            fm.block[kBlock - 1] = x;
            render (kBlock / kRate);
            EXPECT_EQ ((float) osc.getCurrentFrequency(), expected) << "fm " << x << ", block shape " << shape;
        }
    }
}

TEST_F (OscillatorModuleTest, WaveSettingMorphsSawPwmTriangleSine)
{
    // Harmonic ratios of the ideal waves at 441 Hz (100 samples per cycle).
    struct Case { float wave; double h2, h3, tolerance; };
    // The ideal levels of harmonic n are 1/n for the saw, 1/n for odd n only in the square, and
    // 1/n^2 for odd n only in the triangle.
    const Case cases[] = {
        { kShapeSaw, 0.5, 1.0 / 3.0, 0.03 },
        { kShapePwm, 0.0, 1.0 / 3.0, 0.03 },       // width 0.5: a square
        { kShapeTriangle, 0.0, 1.0 / 9.0, 0.02 },
        { kShapeSine, 0.0, 0.088, 0.02 },         // tanh-saturated sine: a little third harmonic
    };
    osc.setFrequency (441.0f);
    for (const auto& c : cases)
    {
        setShape (c.wave);
        // This stretch is thrown away: it lets the levels glide from the previous wave, which
        // would otherwise still be heard in the ratios.
        render (0.3);
        const auto x = render (0.2);
        const double h1 = magnitudeAt (x, 441.0, kRate);
        // h1 divides the next two readings, so a wave that is silent or far too weak is reported
        // here in its own right.
        EXPECT_GT (h1, 0.3) << c.wave;
        EXPECT_NEAR (magnitudeAt (x, 882.0, kRate) / h1, c.h2, c.tolerance) << "wave " << c.wave;
        EXPECT_NEAR (magnitudeAt (x, 1323.0, kRate) / h1, c.h3, c.tolerance) << "wave " << c.wave;
    }
}

TEST_F (OscillatorModuleTest, WaveLevelsOfTheShapeTable)
{
    struct Case { float wave, pwm, saw, triangle, sine; };
    // At 0.5 the shape lies (0.5 - 0.3333) / 0.3333 = 0.50015 of the way from PWM to triangle,
    // hence the two uneven halves. In each row the levels add up to 1.
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f },
        { 0.5f, 0.49985f, 0.0f, 0.50015f, 0.0f },
        { 1.0f, 0.0f, 0.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        setShape (c.wave);
        // One block is enough because the targets are read here, not the levels that glide towards
        // them.
        render (kBlock / kRate);
        // The index follows the module's own order, PWM, saw, triangle, sine, which is not the
        // order of the waves along the shape scale.
        EXPECT_NEAR (osc.getWaveTarget (0), c.pwm, 1.0e-4) << c.wave;
        EXPECT_NEAR (osc.getWaveTarget (1), c.saw, 1.0e-4) << c.wave;
        EXPECT_NEAR (osc.getWaveTarget (2), c.triangle, 1.0e-4) << c.wave;
        EXPECT_NEAR (osc.getWaveTarget (3), c.sine, 1.0e-4) << c.wave;
    }
}

TEST_F (OscillatorModuleTest, WaveChangeIsImmediateWhenIdleAndGlidesWhenSounding)
{
    setShape (kShapeSine);
    // No block is rendered before the level is read, so the jump to the full level has to happen
    // on activation itself.
    osc.setActive (1);
    EXPECT_FLOAT_EQ (osc.getWaveLevel (3), 1.0f); // idle module: no fade on activation

    render (0.1);
    setShape (kShapeSaw);
    render (3 * kBlock / kRate);
    const float sawLevel = osc.getWaveLevel (1);
    EXPECT_GT (sawLevel, 0.0f);
    EXPECT_LT (sawLevel, 0.5f); // the 50 ms glide is under way
    // The final levels are compared at float precision, so the glide must really arrive and not
    // merely come close; the sine must reach 0.
    render (0.5);
    EXPECT_FLOAT_EQ (osc.getWaveLevel (1), 1.0f);
    EXPECT_FLOAT_EQ (osc.getWaveLevel (3), 0.0f);
}

TEST_F (OscillatorModuleTest, WidthSetsTheShareOfThePwmCycle)
{
    setShape (kShapePwm);
    osc.setFrequency (441.0f);
    for (float width : { 0.1f, 0.25f, 0.5f, 0.75f, 0.9f })
    {
        osc.setWidth (width);
        render (0.5); // the width glides in
        const auto x = render (0.2);
        // At 441 Hz a cycle is 100 samples, so the tolerance allows about three of them. A width
        // of 0.25 must leave the pulse high for about 75.
        EXPECT_NEAR (highShare (x), 1.0 - width, 0.03) << "width " << width;
    }
}

TEST_F (OscillatorModuleTest, WidthModulationAddsToTheWidth)
{
    setShape (kShapePwm);
    osc.setFrequency (441.0f);
    osc.setWidth (0.2f);
    TestSource mod (ports::ratePerBlock, 0.5f);
    connect (OscillatorModule::portWidth, mod, 25, 1.0f);
    render (0.3);
    const auto x = render (0.2);
    // The widths add up to 0.2 + 0.5 = 0.7, so the high share is 0.3.
    EXPECT_NEAR (highShare (x), 0.3, 0.03);
}

TEST_F (OscillatorModuleTest, PerSampleWidthSourceIsFollowedEverySample)
{
    // A per-sample block of one value is followed as that value, one whose first sample stands
    // apart sample by sample: the square's high share follows every sample's width.
    struct Case { float first, rest; };
    // The last case is again a pair of zeros with different signs: equal as numbers, different in
    // bits, and to be heard as the plain width of 0.2.
    for (const Case c : { Case { 0.5f, 0.5f }, Case { 0.0f, 0.5f }, Case { 0.5f, 0.0f }, Case { -0.0f, 0.0f } })
    {
        osc.clearState();
        setShape (kShapePwm);
        osc.setFrequency (441.0f);
        osc.setWidth (0.2f);
        TestSource mod (ports::ratePerSample, c.rest);
        mod.block[0] = c.first;
        connect (OscillatorModule::portWidth, mod, 25, 1.0f);
        render (0.3);
        const auto x = render (0.2);
        // The first sample of a block has its own width and the other kBlock - 1 share another, so
        // the expected share is their weighted mean. For 0.5 throughout it is simply 1 - 0.7 =
        // 0.3.
        const double expected = ((kBlock - 1) * (1.0 - (0.2 + c.rest)) + (1.0 - (0.2 + c.first))) / kBlock;
        EXPECT_NEAR (highShare (x), expected, 0.03) << "first " << c.first << ", rest " << c.rest;
        // The module keeps the pointer to the source, and mod ends with this pass of the loop, so
        // the connection has to go first.
        osc.removeConnection (OscillatorModule::portWidth, 25);
    }
}

TEST_F (OscillatorModuleTest, ShapeModulationMovesTheWaveOnceAWaveIsSet)
{
    setShape (kShapeSaw);
    TestSource mod (ports::ratePerBlock, 1.0f);
    connect (OscillatorModule::portShape, mod, 25, 1.0f);
    render (0.5);
    // The setting of 0 plus a source of 1 at amount 1 reaches the far end of the scale, where only
    // the sine is left.
    EXPECT_FLOAT_EQ (osc.getShapeValue(), 1.0f);
    EXPECT_FLOAT_EQ (osc.getWaveLevel (3), 1.0f);
}

TEST_F (OscillatorModuleTest, WaveTargetsFollowTheShapeThroughEveryChange)
{
    // The wave levels are kept while the shape holds: after each change (a new wave setting,
    // the same setting again, a modulated shape gliding and settling) the targets must be
    // those a fresh module makes for the shape reached.
    const auto targetsFor = [] (float shape)
    {
        // A new module takes its first shape at once, without a glide, so a single block yields
        // the targets belonging to exactly this shape.
        OscillatorModule fresh;
        fresh.prepare (kRate, 512, 1);
        fresh.acquireOutput (OscillatorModule::outputSignal);
        fresh.setFrequency (261.62f);
        fresh.setShapeOffset (shape);
        fresh.requestShapeUpdate();
        fresh.setActive (1);
        fresh.render();
        std::array<float, 4> t {};
        for (int w = 0; w < 4; ++w)
            t[(size_t) w] = fresh.getWaveTarget (w);
        return t;
    };

    TestSource mod (ports::ratePerBlock, 0.5f);
    struct Step
    {
        const char* what;
        float wave;    // a new wave setting (< 0: none)
        int connectAt; // 1: connect the shape source now
        float source;  // the source's value from now on (< 0: as it was)
        // One to three blocks catch a modulated shape while it is still gliding; 400 let it
        // settle.
        int blocks;
    };
    // The order matters, as each step starts from the state the one before it left. Repeating a
    // setting, returning to an earlier one and setting it again under modulation are the cases
    // where kept levels could be out of date.
    const Step steps[] = {
        { "a wave", 0.2f, 0, -1.0f, 1 },
        { "the same wave again", 0.2f, 0, -1.0f, 1 },
        { "another wave", 0.9f, 0, -1.0f, 3 },
        { "the first wave back", 0.2f, 0, -1.0f, 1 },
        { "a shape source, gliding", -1.0f, 1, -1.0f, 1 },
        { "the source settled", -1.0f, 0, -1.0f, 400 },
        { "the source lower, gliding", -1.0f, 0, 0.1f, 2 },
        { "the lower source settled", -1.0f, 0, -1.0f, 400 },
        { "the same wave again, modulated", 0.2f, 0, -1.0f, 1 },
    };
    for (const Step& step : steps)
    {
        if (step.wave >= 0.0f)
            setShape (step.wave);
        if (step.connectAt != 0)
            connect (OscillatorModule::portShape, mod, 25, 1.0f);
        if (step.source >= 0.0f)
            mod.fill (step.source);
        render (step.blocks * kBlock / kRate);

        // The comparison uses the shape the module reports at this moment, not the one it is
        // heading for, so it holds in mid-glide as well. The targets must match exactly.
        const auto expected = targetsFor (osc.getShapeValue());
        for (int w = 0; w < 4; ++w)
            EXPECT_EQ (osc.getWaveTarget (w), expected[(size_t) w]) << step.what << ", wave " << w << ", shape " << osc.getShapeValue();
    }
}

TEST_F (OscillatorModuleTest, AmplitudeInputScalesTheSignal)
{
    struct Case { float value; uint32_t mode; float amount; double gain; };
    // The unipolar gains follow 1 - amount * (1 - value) for positive amounts and 1 - |amount| *
    // value for negative ones: 1 - 0.5 * 0.75 = 0.625 in the last row. A bipolar 0 counts as
    // halfway, 0.5.
    const Case cases[] = {
        { 0.0f, 1, 1.0f, 0.0f },     // unipolar source at 0, full depth: silent
        { 1.0f, 1, -1.0f, 0.0f },    // inverted depth with the source at 1: silent
        { 0.5f, 1, 1.0f, 0.5f },
        { 0.0f, 1, -1.0f, 1.0f },
        { 0.0f, 0, 1.0f, 0.5f },     // bipolar source at its centre
        { 0.25f, 1, 0.5f, 0.625f },
    };
    setShape (kShapeSine);
    render (0.2);
    // The loudness with nothing connected is gain 1, and the cases are measured relative to it.
    const double reference = rms (render (0.5));

    TestSource amp (ports::ratePerBlock);
    ASSERT_EQ (osc.connect (OscillatorModule::portAmplitude, &amp.port, 13, 0, 0), 0);
    for (const auto& c : cases)
    {
        // The mode is given only when connecting, so the source is taken off and connected again
        // for each case; the connection made before the loop gives the first pass something to
        // remove.
        osc.removeConnection (OscillatorModule::portAmplitude, 13);
        connect (OscillatorModule::portAmplitude, amp, 13, c.amount, c.mode);
        amp.fill (c.value);
        render (0.2);
        EXPECT_NEAR (rms (render (0.5)) / reference, c.gain, 0.01) << c.value << " mode " << c.mode << " amount " << c.amount;
    }
}

TEST_F (OscillatorModuleTest, PerSampleAmplitudeSourceShapesEverySample)
{
    setShape (kShapeSine);
    TestSource amp (ports::ratePerSample);
    // The source steps from 0 to 1 in the middle of the block, so a gain smoothed over samples or
    // read once per block could not leave the first half exactly 0.
    for (int i = 0; i < kBlock; ++i)
        amp.block[i] = i < kBlock / 2 ? 0.0f : 1.0f;
    connect (OscillatorModule::portAmplitude, amp, 13, 1.0f, 1);
    render (0.2);
    const auto x = render (kBlock / kRate);
    for (int i = 0; i < kBlock / 2; ++i)
        EXPECT_EQ (x[(size_t) i], 0.0f) << i;
    EXPECT_GT (peak (x, kBlock / 2), 0.0);
}

TEST_F (OscillatorModuleTest, PitchSourceWithinItsExcursionIsReadOncePerBlock)
{
    // A per-sample pitch source that widens the excursion is followed sample by sample; once it
    // stays within what it has reached, its first value of each block stands for the block.
    TestSource pitch (ports::ratePerSample);
    connect (OscillatorModule::portPitch, pitch, 2, 12.0f);
    osc.setFrequency (100.0f);
    // Times the amount of 12 this climbs towards an octave. The last sample stands at (kBlock - 1)
    // / kBlock of it, and its frequency is the one reported.
    for (int i = 0; i < kBlock; ++i)
        pitch.block[i] = (float) i / (float) kBlock; // rises 0 .. 12 semitones within the block
    render (kBlock / kRate);
    EXPECT_NEAR (osc.getCurrentFrequency(), 100.0 * std::pow (2.0, (kBlock - 1) / (double) kBlock), 0.01);

    // 0.5 * 12 is 6 semitones, half an octave, so the frequency settles at 100 * sqrt (2) = 141.42
    // Hz.
    pitch.fill (0.5f); // 6 semitones, inside the excursion already reached
    render (0.2);
    EXPECT_NEAR (osc.getCurrentFrequency(), 100.0 * std::sqrt (2.0), 0.01);
}

TEST_F (OscillatorModuleTest, DisabledModuleIsSilentButKeepsItsPhase)
{
    // This twin gets the same settings and is never disabled, so its phase shows where the other
    // one ought to be.
    OscillatorModule reference;
    reference.prepare (kRate, 512, 1);
    reference.acquireOutput (OscillatorModule::outputSignal);
    reference.setFrequency (441.0f);
    osc.setFrequency (441.0f);
    for (auto* m : { &osc, &reference })
    {
        m->setShapeOffset (kShapeSine);
        m->requestShapeUpdate();
    }

    auto step = [&] (int blocks, std::vector<float>& a, std::vector<float>& b)
    {
        // The vectors keep only the latest step's samples, so the checks that follow see the
        // disabled stretch and the resumed one separately.
        a.clear();
        b.clear();
        for (int n = 0; n < blocks; ++n)
            for (auto* m : { &osc, &reference })
            {
                m->setActive (1);
                m->render();
                auto& dst = m == &osc ? a : b;
                dst.insert (dst.end(), m->getSignal(), m->getSignal() + kBlock);
            }
    };

    std::vector<float> a, b;
    step (10, a, b);
    osc.setEnabled (false);
    step (37, a, b);
    EXPECT_EQ (peak (a), 0.0);
    osc.setEnabled (true);
    step (10, a, b);
    double maxDiff = 0.0;
    // Two sines out of phase would soon be far apart, so the largest difference between samples
    // serves as the measure of lost phase.
    for (size_t i = 0; i < a.size(); ++i)
        maxDiff = std::fmax (maxDiff, std::fabs (a[i] - b[i]));
    EXPECT_LT (maxDiff, 0.2); // in phase with the module that never stopped (up to the jitter)
}

TEST_F (OscillatorModuleTest, SyncOutputMarksAndIncrement)
{
    OutputPort* sync = osc.acquireOutput (OscillatorModule::outputSync);
    ASSERT_NE (sync, nullptr);
    EXPECT_EQ (sync->kind, ports::kindSyncTrigger);
    // The sync output carries no samples, only marks, which stay at -300000 until a block is
    // rendered for it.
    EXPECT_EQ (sync->data, nullptr);
    for (int i = 0; i < kBlock; ++i)
        EXPECT_EQ (sync->trigger[i], -300000);

    osc.setFrequency (441.0f);
    render (kBlock / kRate);
    for (int i = 0; i < kBlock; ++i)
        EXPECT_EQ (sync->trigger[i], 0);
    // The increment is the frequency over the sample rate, 441 / 44100 = 0.01 cycles per sample.
    EXPECT_FLOAT_EQ (sync->scaleA, 0.01f);

    osc.releaseOutput (OscillatorModule::outputSync);
    for (int i = 0; i < kBlock; ++i)
        EXPECT_EQ (osc.getSyncMarks()[i], -300000);
}

TEST_F (OscillatorModuleTest, SyncMarksFollowEveryChangeOfTheirUse)
{
    // The marks are written only when their value changes: each step of the use's life must
    // still leave every mark as it should be, the same value twice in a row included.
    enum Step { acquire, release, renderBlock, releaseBuffers, prepare, clearState, silence };
    struct Case
    {
        Step step;
        int32_t marks; // every mark after the step
    };
    // clearState resets the marks but keeps the use, so the next block writes 0 again.
    // releaseBuffers ends the use: after the following prepare, a block leaves -300000 until the
    // output is acquired once more. An inactive render changes nothing.
    const Case steps[] = {
        { acquire, -300000 },     { renderBlock, 0 },    { renderBlock, 0 },      { release, -300000 },
        { renderBlock, -300000 }, { acquire, -300000 },  { renderBlock, 0 },      { clearState, -300000 },
        { renderBlock, 0 },       { releaseBuffers, -300000 }, { prepare, -300000 }, { renderBlock, -300000 },
        { acquire, -300000 },     { renderBlock, 0 },    { silence, 0 },          { renderBlock, 0 },
        { prepare, -300000 },     { acquire, -300000 },  { renderBlock, 0 },
    };
    int i = 0;
    for (const Case& c : steps)
    {
        switch (c.step)
        {
            case acquire:        ASSERT_NE (osc.acquireOutput (OscillatorModule::outputSync), nullptr); break;
            case release:        osc.releaseOutput (OscillatorModule::outputSync); break;
            case renderBlock:    render (kBlock / kRate); break;
            case releaseBuffers: osc.releaseBuffers(); break;
            case prepare:        osc.prepare (kRate, 512, 1); break;
            case clearState:     osc.clearState(); break;
            case silence:        osc.setActive (0); osc.render(); break;
        }
        // ASSERT ends the test at the first wrong mark, since every later step builds on this
        // state.
        for (int k = 0; k < kBlock; ++k)
            ASSERT_EQ (osc.getSyncMarks()[k], c.marks) << "step " << i << ", mark " << k;
        ++i;
    }
}

TEST_F (OscillatorModuleTest, OutputUseCounting)
{
    setShape (kShapeSine);
    // Both users get the same port, and only the count tells them apart, so the sound must last
    // until the second release.
    EXPECT_EQ (osc.acquireOutput (OscillatorModule::outputSignal), signal); // a second user
    EXPECT_EQ (osc.acquireOutput (7), nullptr);
    EXPECT_EQ (osc.getUseCount (OscillatorModule::outputSignal), 2);

    render (0.05);
    osc.releaseOutput (OscillatorModule::outputSignal);
    EXPECT_GT (peak (render (0.05)), 0.5); // one user left: still sounding

    osc.releaseOutput (OscillatorModule::outputSignal);
    EXPECT_EQ (osc.getUseCount (OscillatorModule::outputSignal), 0);
    EXPECT_EQ (peak (render (0.05)), 0.0);
    // The count must stop at 0; if it went below, the next acquire would not bring the module back
    // to one user.
    osc.releaseOutput (OscillatorModule::outputSignal); // one release too many changes nothing
    EXPECT_EQ (osc.getUseCount (OscillatorModule::outputSignal), 0);
}

TEST_F (OscillatorModuleTest, IdleModuleRendersNothing)
{
    setShape (kShapeSine);
    render (0.05);
    osc.setActive (0);
    for (int b = 0; b < 10; ++b)
        osc.render();
    // The buffer still held a sounding block before setActive (0), so the zeros show that an idle
    // module clears it and does not leave the old samples for its readers.
    std::vector<float> x (osc.getSignal(), osc.getSignal() + kBlock);
    EXPECT_EQ (peak (x), 0.0);
}

TEST_F (OscillatorModuleTest, PortRules)
{
    TestSource src (ports::ratePerBlock, 1.0f);
    // One input takes fifteen sources, told apart by their keys; the sixteenth is turned away with
    // 1.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ (osc.connect (OscillatorModule::portFm, &src.port, (uint32_t) i, 2, 0), 0);
    EXPECT_EQ (osc.connect (OscillatorModule::portFm, &src.port, 15, 2, 0), 1);

    // These ports take nothing and still answer 0, as does a null source, so 0 alone does not
    // prove that a connection was made.
    for (int port : { -1, 0, 1, 6, 7, 11, 1000 })
        EXPECT_EQ (osc.connect (port, &src.port, 1, 0, 0), 0) << port;
    EXPECT_EQ (osc.connect (OscillatorModule::portPitch, nullptr, 1, 0, 0), 0);

    // The sync input only holds a sync-trigger output; anything else empties it.
    OscillatorModule other;
    other.prepare (kRate, 512, 2);
    const OutputPort* otherSync = other.acquireOutput (OscillatorModule::outputSync);
    osc.connect (OscillatorModule::portSync, otherSync, 8, 0, 0);
    EXPECT_EQ (osc.getSyncSource(), otherSync);
    // An ordinary source is not just ignored here: it also drops the sync source held so far.
    osc.connect (OscillatorModule::portSync, &src.port, 9, 0, 0);
    EXPECT_EQ (osc.getSyncSource(), nullptr);

    osc.connect (OscillatorModule::portReset, &src.port, 9, 0, 0);
    EXPECT_EQ (osc.getResetSource(), &src.port);
    // The reset input holds a single source, and removing empties it whatever key is given, even
    // one that was never connected.
    osc.removeConnection (OscillatorModule::portReset, 12345);
    EXPECT_EQ (osc.getResetSource(), nullptr);

    // A sync output has no samples: it is refused by the signal inputs.
    EXPECT_EQ (osc.connect (OscillatorModule::portPitch, otherSync, 8, 0, 0), 0);
    render (0.01);
}

TEST_F (OscillatorModuleTest, NewConnectionIsSilentUntilItsAmountIsSet)
{
    osc.setFrequency (200.0f);
    TestSource pitch (ports::ratePerBlock, 1.0f);
    // No connection has this key yet, so the amount is dropped and not saved for later; the first
    // check must still read 200 Hz.
    osc.setConnectionAmount (3, OscillatorModule::portPitch, 12.0f); // before connect: no effect
    ASSERT_EQ (osc.connect (OscillatorModule::portPitch, &pitch.port, 3, 2, 0), 0);
    render (0.1);
    EXPECT_NEAR (osc.getCurrentFrequency(), 200.0, 1.0e-3);
    // Given after the connection, the same amount works at once: 1 * 12 semitones is an octave,
    // 400 Hz. Removing the source brings 200 Hz back.
    osc.setConnectionAmount (3, OscillatorModule::portPitch, 12.0f);
    render (0.1);
    EXPECT_NEAR (osc.getCurrentFrequency(), 400.0, 0.01);
    osc.removeConnection (OscillatorModule::portPitch, 3);
    render (0.1);
    EXPECT_NEAR (osc.getCurrentFrequency(), 200.0, 1.0e-3);
}

TEST_F (OscillatorModuleTest, NonFiniteSettingsNeverReachTheOscillator)
{
    setShape (kShapeSine);
    osc.setFrequency (330.0f);
    render (0.1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Neither value may replace the last good target, so the module has to stay at 330 Hz.
    osc.setFrequency (nan);
    osc.setFrequency (inf);
    osc.setWidth (nan);
    osc.setShapeOffset (inf);
    TestSource fm (ports::ratePerBlock, 1.0f);
    // With a usable amount of 1 this source would add 440 Hz, so a steady 330 Hz shows that the
    // NaN amount had no effect.
    connect (OscillatorModule::portFm, fm, 4, nan);
    const auto x = render (0.2);
    EXPECT_TRUE (allFinite (x));
    EXPECT_NEAR (osc.getCurrentFrequency(), 330.0, 0.01);
    EXPECT_NEAR (measureFrequency (x, kRate), 330.0, 330.0 * 0.005);
}

TEST_F (OscillatorModuleTest, OddSampleRatesGiveAWorkingOscillator)
{
    // A rate of zero, below zero or NaN must still leave a module that sounds, as must the block
    // length of 0 given to prepare.
    for (double rate : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 22050.0, 96000.0, 192000.0 })
    {
        OscillatorModule m;
        m.prepare (rate, 0, 3);
        m.acquireOutput (OscillatorModule::outputSignal);
        m.setFrequency (440.0f);
        m.setShapeOffset (kShapeSaw);
        m.requestShapeUpdate();
        for (int b = 0; b < 20; ++b)
        {
            m.setActive (1);
            m.render();
        }
        // Only the last of the twenty blocks is looked at; a non-finite value that had entered the
        // running state would still be there.
        std::vector<float> x (m.getSignal(), m.getSignal() + kBlock);
        EXPECT_TRUE (allFinite (x)) << rate;
        EXPECT_GT (peak (x), 0.1) << rate;
    }
}

TEST_F (OscillatorModuleTest, ReleasedBuffersStopRenderingUntilPrepared)
{
    setShape (kShapeSine);
    render (0.05);
    osc.releaseBuffers();
    osc.setActive (1);
    osc.render();
    EXPECT_FALSE (osc.isPrepared());
    // The signal buffer stays readable after the release, holding kBlock zeros.
    std::vector<float> x (osc.getSignal(), osc.getSignal() + kBlock);
    EXPECT_EQ (peak (x), 0.0);
}

TEST_F (OscillatorModuleTest, OneValuePitchGlidesOverOneMillisecondPerBlock)
{
    osc.setFrequency (100.0f);
    TestSource pitch (ports::ratePerBlock, 0.0f);
    connect (OscillatorModule::portPitch, pitch, 2, 12.0f);
    render (0.05);
    pitch.fill (1.0f);
    render (kBlock / kRate);
    // The share covered in one block by a glide of 1 ms, 44.1 samples. It applies to the semitones
    // and not to the hertz, so it stands in the exponent: the source asks for one octave, and c1b
    // of an octave is reached.
    const double c1b = 1.0 - std::exp (-kBlock / 44.1);
    EXPECT_NEAR (osc.getCurrentFrequency(), 100.0 * std::pow (2.0, c1b), 0.01);
    render (0.05);
    EXPECT_NEAR (osc.getCurrentFrequency(), 200.0, 0.01);
}

TEST_F (OscillatorModuleTest, FollowedPitchBlockCountsEverySourceOnce)
{
    // A steady per-sample source joined by one that keeps widening the excursion: while the
    // block is followed sample by sample, the steady one must not be added a second time.
    osc.setFrequency (100.0f);
    // The steady source adds one semitone and settles first, so the block is read once for it by
    // the time the second source joins.
    TestSource steady (ports::ratePerSample, 1.0f), sweep (ports::ratePerSample, 0.0f);
    connect (OscillatorModule::portPitch, steady, 2, 1.0f);
    render (0.1);
    EXPECT_NEAR (osc.getCurrentFrequency(), 100.0 * std::pow (2.0, 1.0 / 12.0), 0.01);

    connect (OscillatorModule::portPitch, sweep, 3, 1.0f);
    for (int k = 0; k < 5; ++k)
    {
        // The sweep climbs two semitones per block without a step back, so every sample goes
        // beyond all earlier ones and the blocks keep being followed sample by sample.
        for (int i = 0; i < kBlock; ++i)
            sweep.block[i] = 2.0f * (float) (k * kBlock + i) / (float) kBlock;
        render (kBlock / kRate);
    }
    // The last sample of the fifth block has k = 4 and i = kBlock - 1, just under 10 semitones,
    // plus the steady 1. Adding the steady source twice would be off by a semitone, about 6 %,
    // against a tolerance of 0.2 %.
    const double semitones = 1.0 + 2.0 * (4 * kBlock + kBlock - 1) / (double) kBlock;
    const double expected = 100.0 * std::pow (2.0, semitones / 12.0);
    EXPECT_NEAR (osc.getCurrentFrequency(), expected, expected * 0.002);
}

TEST (OscillatorPartWaveMask, SkippedWavesKeepAdvancingInStep)
{
    // The module asks only for the waves it mixes; the others must keep their phases, so that a
    // wave change later finds every wave where the full computation would have it.
    OscillatorPart part;
    part.prepare (44100);
    double saw = 0, triangle = 0, sine = 0, pwm = 0;
    for (int i = 0; i < 10050; ++i) // 100.5 cycles: a wave left standing would be half a cycle off
        part.process (441.0f, saw, triangle, sine, pwm, OscillatorPart::sawMask);
    EXPECT_EQ (sine, 0.0);
    EXPECT_EQ (pwm, 0.0);

    const double sawPhase = part.getOscillator (OscillatorPart::sawWave)->getPhase();
    for (auto w : { OscillatorPart::pwmWave, OscillatorPart::triangleWave, OscillatorPart::sineWave })
    {
        // Phases wrap at 1, so the shorter way round is taken: 0.98 and 0.01 differ by 0.03, not
        // 0.97.
        const double d = std::fabs (part.getOscillator (w)->getPhase() - sawPhase);
        EXPECT_LT (std::fmin (d, 1.0 - d), 0.05) << w; // only their own jitter apart
    }

    // Without a mask all four waves are computed, so the outputs that stayed at 0 above must now
    // carry a value.
    part.process (441.0f, saw, triangle, sine, pwm);
    EXPECT_NE (sine, 0.0);
    EXPECT_NE (pwm, 0.0);
}

TEST_F (OscillatorModuleTest, RenderSettersAndPortsAllocateNothing)
{
    TestSource pitch (ports::ratePerSample, 0.5f), fm (ports::ratePerBlock, 0.1f);
    setShape (kShapeSine);
    // A block is rendered before counting starts, so only the running module is measured. The loop
    // then calls osc.render() directly, as the fixture's render fills a vector and would be
    // counted itself.
    render (0.01);

    const allocations::Scope scope;
    for (int b = 0; b < 200; ++b)
    {
        osc.setFrequency (200.0f + (float) b);
        osc.setWidth ((float) (b % 10) * 0.1f);
        osc.setShapeOffset ((float) (b % 4) / 3.0f);
        osc.requestShapeUpdate();
        // Every seventh block is rendered disabled, so that path is covered by the count as well,
        // as is clearState every fiftieth.
        osc.setEnabled (b % 7 != 0);
        osc.connect (OscillatorModule::portPitch, &pitch.port, 5, 2, 0);
        osc.setConnectionAmount (5, OscillatorModule::portPitch, 12.0f);
        osc.connect (OscillatorModule::portFm, &fm.port, 6, 2, 0);
        osc.setConnectionAmount (6, OscillatorModule::portFm, 1.0f);
        OutputPort* sync = osc.acquireOutput (OscillatorModule::outputSync);
        osc.setActive (1);
        osc.render();
        osc.releaseOutput (OscillatorModule::outputSync);
        osc.removeConnection (OscillatorModule::portPitch, 5);
        osc.removeConnection (OscillatorModule::portFm, 6);
        if (b % 50 == 0)
            osc.clearState();
        (void) sync;
    }
    EXPECT_EQ (scope.count(), 0u);
}

TEST_F (OscillatorModuleTest, SilentUntilItsFirstWaveSetting)
{
    // The output is in use and the module active, so the missing wave setting is the only reason
    // for the silence.
    EXPECT_EQ (peak (render (0.05)), 0.0f) << "no wave has a level yet";
    setShape (kShapeSaw);
    EXPECT_GT (peak (render (0.05)), 0.1f);
}

TEST_F (OscillatorModuleTest, AnOutputItDoesNotHaveStillCountsAUser)
{
    setShape (kShapeSaw);
    // The caller gets no port, yet the request is counted and must be given back with
    // releaseOutput (7) like any other.
    EXPECT_EQ (osc.acquireOutput (7), nullptr);
    render (0.01);
    osc.releaseOutput (OscillatorModule::outputSignal);
    EXPECT_EQ (osc.getUseCount (OscillatorModule::outputSignal), 0);
    render (0.01);
    EXPECT_NEAR (osc.getCurrentFrequency(), 261.62, 0.01) << "the unknown output's user keeps the module running";

    osc.releaseOutput (7);
    // Nothing is rendered in between, so the release itself has to clear the state, and the
    // reported frequency falls to 1.
    EXPECT_EQ (osc.getCurrentFrequency(), 1.0) << "the last user gone: the state is cleared";
}

TEST (OscillatorModuleRates, Key69SoundsAt440HzAtEveryRate)
{
    for (double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        OscillatorModule osc;
        osc.prepare (rate, 512, 1);
        osc.acquireOutput (OscillatorModule::outputSignal);
        osc.setFrequency (261.62f);
        osc.setShapeOffset (kShapeSaw);
        osc.requestShapeUpdate();
        TestSource keyPitch (ports::ratePerBlock, 9.0f / 48.0f);
        osc.connect (OscillatorModule::portPitch, &keyPitch.port, kKeyPitch, 2, 0);
        osc.setConnectionAmount (kKeyPitch, OscillatorModule::portPitch, 48.0f);

        std::vector<float> out;
        // 1.2 s are rendered at whatever rate is in use, and the first 0.2 s are left out below,
        // so the measurement gets about one settled second.
        const int blocks = (int) (1.2 * rate / kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            osc.setActive (1);
            osc.render();
            if (b * kBlock > rate * 0.2)
                out.insert (out.end(), osc.getSignal(), osc.getSignal() + kBlock);
        }
        EXPECT_NEAR (measureFrequency (out, rate), 440.0, 440.0 * 0.003) << rate << " Hz";
    }
}

// The settled levels mix their waves four samples at a time where the processor has the lanes:
// at every width the signal is the plain path's, bit for bit, for one wave (written), two (the
// second added to the first), and levels gliding to a new shape and settling there, 0 among them.
TEST (OscillatorModuleMix, EveryWidthMixesAsThePlainPath)
{
    struct Case
    {
        const char* name;
        // The shape from the start and the one set at block 20. Equal values keep the levels
        // settled, different ones make them glide.
        float first, then;
    };
    const Case cases[] = {
        { "saw alone", kShapeSaw, kShapeSaw },
        { "saw and PWM", 0.2f, 0.2f },
        { "PWM and triangle", 0.5f, 0.5f },
        { "sine alone", kShapeSine, kShapeSine },
        { "saw gliding to triangle and sine", kShapeSaw, 0.8f },
        { "triangle gliding to saw alone", kShapeTriangle, kShapeSaw },
    };
    const auto renderCase = [] (const Case& c)
    {
        OscillatorModule osc;
        osc.prepare (kRate, 512, 1);
        osc.acquireOutput (OscillatorModule::outputSignal);
        // Without a common seed the runs could draw different jitter and would differ whatever the
        // width, which would make an exact comparison meaningless.
        osc.setJitterSeed (99); // every module of the test draws the same jitter
        osc.setFrequency (261.62f);
        osc.setWidth (0.3f);
        osc.setShapeOffset (c.first);
        osc.requestShapeUpdate();
        std::vector<float> out;
        for (int b = 0; b < 200; ++b)
        {
            if (b == 20)
            {
                osc.setShapeOffset (c.then);
                osc.requestShapeUpdate();
            }
            osc.setActive (1);
            osc.render();
            out.insert (out.end(), osc.getSignal(), osc.getSignal() + kBlock);
        }
        return out;
    };
    // Comparing integers tells 0.0 from -0.0, which == on floats would not.
    const auto bitsOf = [] (float x)
    {
        uint32_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    };

    for (const Case& c : cases)
    {
        std::vector<float> plain;
        testwidths::atWidths ({ vectorwidth::Width::plain }, [&] (vectorwidth::Width) { plain = renderCase (c); });
        // The plain run happens inside a callback; an empty result would mean it was never called
        // and would leave nothing to compare.
        ASSERT_FALSE (plain.empty()) << c.name;
        testwidths::atEveryLaneWidth ([&] (vectorwidth::Width)
        {
            // The whole case is rendered again from a new module at this width, so both runs start
            // from the same state and take the same steps.
            const std::vector<float> lanes = renderCase (c);
            ASSERT_EQ (lanes.size(), plain.size()) << c.name;
            for (size_t i = 0; i < plain.size(); ++i)
                ASSERT_EQ (bitsOf (lanes[i]), bitsOf (plain[i])) << c.name << ", sample " << i;
        });
    }
}

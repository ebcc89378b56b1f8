/*
 * Checks a voice's filter module against computed gains, cutoffs and glides, and against a second
 * module that must reach the same samples by another route. The fixture holds one filter and one
 * audio source; tests connect further sources to its ports, write their blocks, call process and
 * read back the signal, the recorded cutoffs or the smoothed settings. A source's block has to be
 * written before the process call it is meant for, and the signal copied out before the next one.
 * Later tests compare bit patterns across vector widths, count allocations and patch an oscillator
 * in front of the filter.
 */
#include "dsp/AllocationCounter.h"
#include "dsp/FilterModule.h"
#include "dsp/OscillatorModule.h"
#include "dsp/VectorWidth.h"
#include "dsp/VoiceModuleTestSupport.h"
#include "engine/ports/SoundLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace voicetest;

namespace
{
    constexpr double kRate = 44100.0;
    constexpr int kBlock = soundlimits::kEngineBlock;
    // Key of the fixture's audio connection. Later calls that change its amount or remove it have
    // to pass the same key and port, so the keys the tests give to further sources differ from it.
    constexpr uint32_t kAudioKey = 19;

    /** One filter of a voice with one audio source, driven block by block as the engine host does. */
    class FilterModuleTest : public ::testing::Test
    {
    protected:
        // The filter starts each test active, with a silent source already connected, so a test
        // that feeds nothing still has an audio connection and one use of the output.
        void SetUp() override { setUpWithAudio (filter, audio); }

        /** A low-pass at 1 kHz, switched on, hearing one audio source at full level. */
        static void setUpWithAudio (FilterModule& f, TestSource& source)
        {
            // An ASSERT in a void helper returns from the helper alone. A caller that must not go
            // on with a half-prepared filter has to ask HasFatalFailure itself.
            ASSERT_EQ (f.prepare (kRate, kBlock), 0);
            f.acquireOutput();
            ASSERT_EQ (f.connect (FilterModule::portAudio, &source.port, kAudioKey, 0, 0), 0);
            f.setConnectionAmount (kAudioKey, FilterModule::portAudio, 1.0f);
            f.setParameters (1000.0f, 0.0f, FilterModule::lowPass, 1.0f);
            f.setActive (1);
        }

        // Connects first and sets the amount afterwards, since the amount is addressed by the key
        // and port of an existing connection. The source is handed over by address and tests
        // refill it later, so it has to live as long as the filter processes with it.
        void connect (int port, TestSource& src, uint32_t key, float amount)
        {
            ASSERT_EQ (filter.connect (port, &src.port, key, 2, 0), 0);
            filter.setConnectionAmount (key, port, amount);
        }

        // Returns blocks * kBlock samples in order. Without a feed the audio source keeps whatever
        // its block held before, which is silence in a test that never wrote to it.
        std::vector<float> run (int blocks, SineFeed* feed = nullptr)
        {
            std::vector<float> out;
            out.reserve ((size_t) (blocks * kBlock));
            for (int b = 0; b < blocks; ++b)
            {
                if (feed != nullptr)
                    feed->next (audio, kBlock);
                // Activation is repeated before each block, also when the filter is active
                // already. That must not restart anything: the cutoff glide test relies on a
                // repeated call leaving a glide under way.
                filter.setActive (1);
                filter.process();
                // The samples are copied out at once because the next process call renders into
                // the signal again.
                out.insert (out.end(), filter.getSignal(), filter.getSignal() + kBlock);
            }
            return out;
        }

        // Rounds to the nearest whole block. With blocks of 44 samples, 0.4 s is 17640 samples or
        // 400.9 blocks, which gives 401.
        static int blocksFor (double seconds) { return (int) std::lround (seconds * kRate / kBlock); }

        /** Gain in dB of a sine at hz, after the chain's own cutoff smoothing has settled. */
        double gainDb (double hz, double amplitude = 0.5)
        {
            // One feed serves both runs, so the sine goes on without a jump in phase between
            // settling and measuring; a new feed for the second run would put a click into the
            // measured part.
            SineFeed feed (hz, amplitude, kRate);
            run (blocksFor (0.4), &feed);
            // Only these 0.2 s are measured. They span about 20 periods of 100 Hz, the lowest
            // frequency the tests ask for, so a period cut off at the end hardly moves the rms.
            const auto out = run (blocksFor (0.2), &feed);
            // A sine's rms is its amplitude over the square root of 2, 0.354 for the default 0.5,
            // so a filter that passes the sine unchanged gives a ratio of 1 and 0 dB.
            return toDb (rms (out) / (amplitude / std::sqrt (2.0)));
        }

        FilterModule filter;
        TestSource audio { ports::ratePerSample };
    };
}

// Measures each type below, at or above a cutoff of 1 kHz. The limits leave room around a
// second-order response: at 8 kHz a low-pass with a peak gain near 1 gives about 1 / 63.5, or -36
// dB, and at a tenth of the cutoff a band-pass gives about -20 dB.
TEST_F (FilterModuleTest, TypesFilterAsLowBandHighPassAndNotch)
{
    // The gain has to lie between both limits, so too much attenuation fails as well as too
    // little.
    struct Case { int mode; double hz, minDb, maxDb; };
    const Case cases[] = {
        { FilterModule::lowPass, 100.0, -1.0, 1.0 },
        { FilterModule::lowPass, 1000.0, -1.5, 1.5 },
        { FilterModule::lowPass, 8000.0, -80.0, -30.0 },
        { FilterModule::bandPass, 1000.0, -1.5, 1.5 },
        { FilterModule::bandPass, 100.0, -80.0, -15.0 },
        { FilterModule::bandPass, 10000.0, -80.0, -15.0 },
        { FilterModule::highPass, 100.0, -80.0, -30.0 },
        { FilterModule::highPass, 1000.0, -1.5, 1.5 },
        { FilterModule::highPass, 8000.0, -1.5, 1.5 },
        { FilterModule::notch, 1000.0, -80.0, -20.0 },
        { FilterModule::notch, 100.0, -1.0, 1.0 },
        { FilterModule::notch, 8000.0, -1.5, 1.5 },
        { 5, 100.0, -1.0, 1.0 },       // any other type filters as low-pass
        { 5, 8000.0, -80.0, -30.0 },
    };
    for (const auto& c : cases)
    {
        // Resonance 0 gives the same damping in every type (0.5 in types 0-2, 1.0 for the notch).
        filter.setParameters (1000.0f, c.mode == FilterModule::notch ? 1.0f : 0.0f, c.mode, 1.0f);
        // The same filter runs through the cases without a reset, so what the previous type left
        // in it has to die away during the settling part of gainDb.
        const double db = gainDb (c.hz);
        EXPECT_GE (db, c.minDb) << "type " << c.mode << " at " << c.hz << " Hz";
        EXPECT_LE (db, c.maxDb) << "type " << c.mode << " at " << c.hz << " Hz";
    }
    // The type is reported as it was set, 5, although it filters as low-pass. This reads the last
    // case's setting, so a case of another type added at the end would change the expected value.
    EXPECT_EQ (filter.getMode(), 5);
}

// At resonance 0 the gain at the cutoff itself is about 0 dB. Two octaves higher a second-order
// low-pass is down to 1 / sqrt (15 * 15 + 16), about -23.8 dB, hence the limit of -20. The highest
// probe, 16 kHz, still lies below half the sample rate.
TEST_F (FilterModuleTest, CutoffSetsTheCorner)
{
    for (float cutoff : { 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f })
    {
        filter.setParameters (cutoff, 0.0f, FilterModule::lowPass, 1.0f);
        EXPECT_NEAR (gainDb (cutoff), 0.0, 1.5) << cutoff;
        EXPECT_LT (gainDb (4.0 * cutoff), -20.0) << cutoff;
    }
}

// The expected peaks fit a gain of 1 / (1 - resonance) at the cutoff: 0.5 gives 2, or 6.0 dB, and
// 0.8 gives 5, or 14.0 dB.
TEST_F (FilterModuleTest, ResonanceRaisesThePeakAtTheCutoff)
{
    struct Case { float resonance; double db, tolerance; };
    const Case cases[] = { { 0.0f, 0.0, 1.5 }, { 0.5f, 6.0, 1.5 }, { 0.8f, 14.0, 2.0 } };
    for (const auto& c : cases)
    {
        filter.setParameters (1000.0f, c.resonance, FilterModule::lowPass, 1.0f);
        // The sine is kept at 0.02 instead of the default 0.5, so that even the fivefold peak
        // reaches just 0.1 and the measurement stays a small-signal one.
        EXPECT_NEAR (gainDb (1000.0, 0.02), c.db, c.tolerance) << "resonance " << c.resonance;
    }
}

// The target rises from 0.5 to 1.0 with the parameter in types 0 to 2 and falls from 1.0 to 0.5 in
// type 3, so the notch turns the parameter round. The target is readable right after
// setParameters, with no block processed.
TEST_F (FilterModuleTest, ResonanceParameterMapping)
{
    struct Case { int mode; float resonance, target; };
    const Case cases[] = {
        { 0, 0.0f, 0.5f }, { 1, 0.0f, 0.5f }, { 2, 0.0f, 0.5f }, { 3, 0.0f, 1.0f },
        { 0, 1.0f, 1.0f }, { 2, 1.0f, 1.0f }, { 3, 1.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        filter.setParameters (1000.0f, c.resonance, c.mode, 1.0f);
        EXPECT_FLOAT_EQ (filter.getResonanceTarget(), c.target) << c.mode << " " << c.resonance;
    }
}

// The parameter alone puts the target at 1.0. Full modulation upwards has to end at 2.0 and full
// modulation downwards at 0.5, the two ends of the range in which the resonance is held.
TEST_F (FilterModuleTest, ResonanceModulationIsHeldWithinRange)
{
    filter.setParameters (1000.0f, 1.0f, FilterModule::lowPass, 1.0f);
    TestSource mod (ports::ratePerBlock, 1.0f);
    connect (FilterModule::portResonance, mod, 30, 1.0f);
    run (20);
    EXPECT_FLOAT_EQ (filter.getCurrentResonance(), 2.0f);
    // Refilling the source is enough to change the modulation; the connection and its amount stay
    // as they are.
    mod.fill (-1.0f);
    run (20);
    EXPECT_FLOAT_EQ (filter.getCurrentResonance(), 0.5f);
}

// Runs two modules side by side on the same sound, one with a resonance source of zeros and one
// without, and compares each sample exactly. A route that skips the resonance sum must therefore
// not differ from the one that computes it even by rounding.
TEST_F (FilterModuleTest, AResonanceInputOfZerosGivesWhatNoResonanceInputGives)
{
    // Without sources the resonance input holds zeros, which a source of zeros sums to as
    // well: the two must give the same samples, through resonances held at either end of
    // the range and one moving between them.
    struct Case { float resonance, later; int mode; int zeroRate; bool cutoffPerSample; };
    // The parameters -3 and 5 lie outside 0 to 1 and hold the resonance at an end of its range.
    // The change from resonance to later comes at block 20; the last case keeps its value, so
    // nothing moves there.
    const Case cases[] = {
        { 0.4f, 0.9f, FilterModule::lowPass, ports::ratePerSample, true },
        { -3.0f, 0.2f, FilterModule::bandPass, ports::ratePerBlock, false },
        { 5.0f, -0.5f, FilterModule::highPass, ports::ratePerSample, false },
        { 0.7f, 0.7f, FilterModule::notch, ports::ratePerBlock, true },
    };
    for (const Case& c : cases)
    {
        // The sources are declared before the modules, so they are destroyed after them. Both
        // modules hear the same sound and sweep objects, which rules out differences in the input.
        TestSource sound { ports::ratePerSample }, zeros { c.zeroRate, 0.0f }, sweep { ports::ratePerSample };
        FilterModule without, withZeros;
        setUpWithAudio (without, sound);
        setUpWithAudio (withZeros, sound);
        ASSERT_EQ (withZeros.connect (FilterModule::portResonance, &zeros.port, 31, 2, 0), 0);
        // With a negative amount the products of the zeros are -0, so the sum has to cope with
        // that sign too. ASSERT_EQ on floats takes +0 and -0 as equal.
        withZeros.setConnectionAmount (31, FilterModule::portResonance, -0.8f);
        for (FilterModule* f : { &without, &withZeros })
        {
            if (c.cutoffPerSample)
            {
                ASSERT_EQ (f->connect (FilterModule::portCutoff, &sweep.port, 32, 2, 0), 0);
                // The sweep runs between -1 and 1, so the cutoff moves 24 semitones to either side
                // of 1200 Hz, from 300 to 4800 Hz.
                f->setConnectionAmount (32, FilterModule::portCutoff, 24.0f);
            }
            f->setParameters (1200.0f, c.resonance, c.mode, 1.0f);
        }
        SineFeed feed (700.0, 0.5, kRate);
        for (int b = 0; b < 60; ++b)
        {
            // Changing the parameter in mid-run, at the same block for both, makes the resonance
            // move while the comparison goes on.
            if (b == 20)
                for (FilterModule* f : { &without, &withZeros })
                    f->setParameters (1200.0f, c.later, c.mode, 1.0f);
            feed.next (sound, kBlock);
            for (int i = 0; i < kBlock; ++i)
                sweep.block[i] = (float) std::sin (0.01 * (b * kBlock + i));
            // The sweep's phase is counted over the whole run, so it continues across blocks with
            // a period of about 628 samples.
            without.process();
            withZeros.process();
            for (int i = 0; i < kBlock; ++i)
                ASSERT_EQ (without.getSignal()[i], withZeros.getSignal()[i]) << "mode " << c.mode << ", block " << b;
            ASSERT_EQ (without.getCurrentResonance(), withZeros.getCurrentResonance()) << "mode " << c.mode << ", block " << b;
        }
    }
}

// Source value times amount is an offset in semitones, and 12 of them double the cutoff: 0.25 * 48
// = 12 gives 2000 Hz, and 0.25 * 24 = 6 gives 1414 Hz.
TEST_F (FilterModuleTest, CutoffModulationInSemitones)
{
    // Key tracking arrives as a one-value source (amount 48 x key tracking), the envelope
    // amount as a per-sample one (amount 96).
    struct Case { int rate; float value, amount; double ratio; };
    const Case cases[] = {
        { ports::ratePerBlock, 0.25f, 48.0f, 2.0 },
        { ports::ratePerBlock, -0.25f, 48.0f, 0.5 },
        { ports::ratePerBlock, 0.25f, 24.0f, std::sqrt (2.0) },
        { ports::ratePerSample, 0.125f, 96.0f, 2.0 },
        { ports::ratePerSample, -0.125f, 96.0f, 0.5 },
    };
    // A new key for each case, so no case can meet a connection left by the one before.
    uint32_t key = 40;
    for (const auto& c : cases)
    {
        TestSource mod (c.rate, c.value);
        connect (FilterModule::portCutoff, mod, key, c.amount);
        // A one-value source glides to its value, so the record is read after 20 blocks, when what
        // is left of the glide lies within the tolerance of 0.5 Hz.
        run (20);
        // The first, middle and last sample are checked because the record holds one cutoff for
        // each sample of the block; a record filled only in part would show here.
        for (int i : { 0, kBlock / 2, kBlock - 1 })
            EXPECT_NEAR (filter.getCutoffAt (i), 1000.0 * c.ratio, 0.5) << "rate " << c.rate << " value " << c.value << " sample " << i;
        EXPECT_NEAR (filter.getCurrentCutoff(), 1000.0 * c.ratio, 0.5);
        // The source lives for one pass of the loop, so its connection has to go before the pass
        // ends.
        filter.removeConnection (FilterModule::portCutoff, key++);
    }
}

// Compares the filter with one that never had a modulation, exactly and from the first block after
// the removal. A one-value source's glide may therefore leave no tail once the source has gone.
TEST_F (FilterModuleTest, AModulationWhoseSourcesAreRemovedAddsNothing)
{
    // Once its last source goes, an input's sum is zero again, block after block, whatever
    // the sources left in it: the targets are those of a filter never modulated.
    struct Case { int port, rate; float value, amount; };
    const Case cases[] = {
        { FilterModule::portCutoff, ports::ratePerSample, 0.5f, 24.0f },
        { FilterModule::portCutoff, ports::ratePerBlock, -0.25f, 48.0f },
        { FilterModule::portResonance, ports::ratePerSample, 0.2f, 1.0f },
        { FilterModule::portResonance, ports::ratePerBlock, -0.1f, 1.0f },
    };
    for (const auto& c : cases)
    {
        FilterModule plain;
        TestSource plainAudio { ports::ratePerSample };
        setUpWithAudio (plain, plainAudio);
        // setUpWithAudio can fail only by returning early, so the test has to stop itself here.
        ASSERT_FALSE (HasFatalFailure());

        TestSource mod (c.rate, c.value);
        connect (c.port, mod, 31, c.amount);
        // The second round repeats connecting and removing on an input that has been emptied once,
        // which shows whether state from the first use survives.
        for (int round = 0; round < 2; ++round)
        {
            run (8);
            filter.removeConnection (c.port, 31);
            // Three blocks are compared, not one, so that a leftover sum showing up only in a
            // later block is caught too.
            for (int b = 0; b < 3; ++b)
            {
                run (1);
                plain.process();
                for (int i = 0; i < kBlock; ++i)
                    ASSERT_EQ (filter.getCutoffAt (i), plain.getCutoffAt (i)) << "port " << c.port << " rate " << c.rate << " sample " << i;
                ASSERT_EQ (filter.getCurrentCutoff(), plain.getCurrentCutoff()) << "port " << c.port << " rate " << c.rate;
                ASSERT_EQ (filter.getCurrentResonance(), plain.getCurrentResonance()) << "port " << c.port << " rate " << c.rate;
            }
            connect (c.port, mod, 31, c.amount);
        }
        // The round above ends by connecting the source again. It has to be removed before mod
        // goes out of scope and before the next case uses key 31.
        filter.removeConnection (c.port, 31);
    }
}

// Twelve semitones move the corner from 1 to 2 kHz, which the measured gains show: about 0 dB at 2
// kHz and below -20 dB two octaves higher.
TEST_F (FilterModuleTest, CutoffModulationIsHeardAndHeldAt20kHz)
{
    TestSource mod (ports::ratePerBlock, 12.0f);
    connect (FilterModule::portCutoff, mod, 27, 1.0f);
    EXPECT_NEAR (gainDb (2000.0), 0.0, 1.5);
    EXPECT_LT (gainDb (8000.0), -20.0);

    // 60 semitones are five octaves, 32 kHz from a base of 1 kHz, so the cutoff has to stop at 20
    // kHz.
    mod.fill (60.0f);
    run (20);
    EXPECT_FLOAT_EQ (filter.getCurrentCutoff(), 20000.0f);
}

// The ramp from 0 to just under 1 is worth up to 12 semitones, so sample i sits i / kBlock of an
// octave above 1 kHz; the middle of the block is at 1414 Hz.
TEST_F (FilterModuleTest, PerSampleCutoffSourceIsFollowedEverySample)
{
    TestSource env (ports::ratePerSample);
    for (int i = 0; i < kBlock; ++i)
        env.block[i] = (float) i / (float) kBlock;
    connect (FilterModule::portCutoff, env, 28, 12.0f);
    // A single block has to be enough: a per-sample source is followed directly, without the glide
    // a one-value source gets.
    run (1);
    for (int i = 0; i < kBlock; ++i)
        EXPECT_NEAR (filter.getCutoffAt (i), 1000.0 * std::pow (2.0, (double) i / kBlock), 0.05) << i;
}

TEST_F (FilterModuleTest, SecondFilterFollowsTheFirstOnesCutoff)
{
    // Filter 1 at 800 Hz; following was switched on at a base of 500 Hz with filter 2 set to
    // 1000 Hz: filter 2 runs at 800 - 500 + 1000 = 1300 Hz, whatever its own cutoff says.
    filter.setParameters (800.0f, 0.0f, FilterModule::lowPass, 1.0f);
    // The first filter is active and glides from 1000 to 800 Hz, so it needs time before its
    // record can serve as a steady leader.
    run (blocksFor (0.2));

    FilterModule second;
    second.prepare (kRate, kBlock);
    second.acquireOutput();
    TestSource secondAudio (ports::ratePerSample);
    second.connect (FilterModule::portAudio, &secondAudio.port, kAudioKey, 0, 0);
    second.setConnectionAmount (kAudioKey, FilterModule::portAudio, 1.0f);
    second.setParameters (5000.0f, 0.0f, FilterModule::lowPass, 1.0f);

    second.setCutoffAt (0, 123.0); // ignored while not following
    EXPECT_NE (second.getCutoffAt (0), 123.0);
    second.setFollowing (1);
    // Following starts from a record of 500 Hz, not from the 5000 Hz set above and not from the
    // value refused two lines earlier.
    EXPECT_EQ (second.getCutoffAt (0), 500.0);

    // Hands the first filter's record to the second by hand, sample by sample, before either is
    // processed. The second thus runs on the first one's previous block, which makes no difference
    // while the first stays at 800 Hz. Writing the cutoffs after second.process would leave them
    // for the next block.
    auto runBoth = [&] (int blocks, SineFeed& feed)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
                second.setCutoffAt (i, std::clamp (filter.getCutoffAt (i) - 500.0 + 1000.0, 20.0, 20000.0));
            filter.setActive (1);
            second.setActive (1);
            filter.process();
            feed.next (secondAudio, kBlock);
            second.process();
            out.insert (out.end(), second.getSignal(), second.getSignal() + kBlock);
        }
        return out;
    };

    SineFeed atCutoff (1300.0, 0.5, kRate);
    // The output of this run is dropped; it only lets the second filter settle before the measured
    // 0.2 s.
    runBoth (blocksFor (0.4), atCutoff);
    EXPECT_NEAR (second.getCurrentCutoff(), 1300.0f, 0.01f);
    EXPECT_NEAR (toDb (rms (runBoth (blocksFor (0.2), atCutoff)) / (0.5 / std::sqrt (2.0))), 0.0, 1.5);

    // 5200 Hz is four times the followed cutoff of 1300 Hz, where the low-pass has to be down by
    // more than 20 dB.
    SineFeed above (5200.0, 0.5, kRate);
    runBoth (blocksFor (0.4), above);
    EXPECT_LT (toDb (rms (runBoth (blocksFor (0.2), above)) / (0.5 / std::sqrt (2.0))), -20.0);

    // Its own cutoff modulation still applies on top of the record.
    TestSource mod (ports::ratePerBlock, 12.0f);
    second.connect (FilterModule::portCutoff, &mod.port, 27, 2, 0);
    second.setConnectionAmount (27, FilterModule::portCutoff, 1.0f);
    runBoth (20, above);
    // Twelve semitones double the followed 1300 Hz to 2600 Hz. The 20 blocks before give the
    // one-value source time to finish its glide.
    EXPECT_NEAR (second.getCurrentCutoff(), 2600.0f, 0.5f);
}

// Checks followCutoffs against its own definition: one module takes the leader's record in bulk,
// the other gets each shifted and limited cutoff through setCutoffAt, and the two records must be
// equal.
TEST_F (FilterModuleTest, FollowingCopiesTheLeadersRecordAsSampleBySampleSettingWould)
{
    filter.setParameters (800.0f, 0.0f, FilterModule::lowPass, 1.0f);
    TestSource lfo (ports::ratePerSample);
    // Gives 16 to 64 semitones, a factor of about 2.5 to 40 on the leader's base cutoff, so the
    // peaks run into the limit of 20 kHz while the rest of the record keeps moving.
    for (int i = 0; i < kBlock; ++i)
        lfo.block[(size_t) i] = 24.0f * (float) std::sin (i * 0.3) + 40.0f;
    connect (FilterModule::portCutoff, lfo, 27, 1.0f);
    run (3); // a record that moves from sample to sample, up to the top of the range

    // The shift is added in Hz. The cases push it past both limits, ask for more or fewer samples
    // than a block, pair the leader with a follower of 17 samples, and let the leader follow as
    // well.
    struct Case
    {
        double shift;
        int count;
        int followerBlock;
        bool leaderFollows;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { 200.0, kBlock, kBlock, false }, { -5000.0, kBlock, kBlock, false }, { 30000.0, kBlock, kBlock, false },
        { 0.0, kBlock + 10, kBlock, false }, { 0.0, 7, kBlock, false }, { 0.0, kBlock, 17, false },
        { inf, kBlock, kBlock, false }, { -inf, kBlock, kBlock, false },
        { std::numeric_limits<double>::quiet_NaN(), kBlock, kBlock, false }, { 100.0, kBlock, kBlock, true },
    };

    for (const auto& c : cases)
    {
        FilterModule bulk, oneByOne;
        for (auto* f : { &bulk, &oneByOne })
        {
            f->prepare (kRate, c.followerBlock);
            f->setFollowing (1);
            // Fills the record with a value the copy does not aim for, so samples that must stay
            // untouched are recognisable: with a count of 7, those from index 7 on have to read
            // alike in both modules.
            for (int i = 0; i < c.followerBlock; ++i)
                f->setCutoffAt (i, 321.0);
        }
        filter.setFollowing (c.leaderFollows ? 1 : 0);

        bulk.followCutoffs (filter, c.shift, c.count);
        // The bound repeats what the bulk call must do by itself: stop at its own block size when
        // count is larger. An infinite shift is limited to 20 or 20000, whereas a NaN passes
        // std::clamp unchanged and is left to setCutoffAt.
        for (int i = 0; i < std::min (c.count, oneByOne.getBlockSize()); ++i)
            oneByOne.setCutoffAt (i, std::clamp (filter.getCutoffAt (i) + c.shift, 20.0, 20000.0));

        bulk.setFollowing (0);
        oneByOne.setFollowing (0);
        // The whole block is compared, including samples past count. As NaN is unequal to itself,
        // the NaN case also demands that neither record has taken one in.
        for (int i = 0; i < c.followerBlock; ++i)
            ASSERT_EQ (bulk.getCutoffAt (i), oneByOne.getCutoffAt (i)) << "shift " << c.shift << " count " << c.count << " sample " << i;
    }
    filter.setFollowing (0);

    // A module that does not follow keeps its own record.
    FilterModule notFollowing;
    // A freshly prepared module has 500 Hz in its record, and without following the copy has to
    // leave it there.
    notFollowing.prepare (kRate, kBlock);
    notFollowing.followCutoffs (filter, 100.0, kBlock);
    EXPECT_EQ (notFollowing.getCutoffAt (0), 500.0);
}

// The record must keep up even when there is no audio to filter, because other filters may take
// their cutoffs from it.
TEST_F (FilterModuleTest, WithoutAudioTheRecordStaysCurrentAndTheOutputSilent)
{
    run (5, nullptr);
    filter.removeConnection (FilterModule::portAudio, kAudioKey);
    // -120 semitones are ten octaves down, 1000 / 1024 or about 1 Hz, so the record has to stop at
    // 5 Hz. That is lower than the 20 Hz at which followed cutoffs are limited.
    TestSource mod (ports::ratePerBlock, -120.0f);
    connect (FilterModule::portCutoff, mod, 27, 1.0f);
    const auto out = run (20);
    EXPECT_EQ (peak (out), 0.0);
    EXPECT_DOUBLE_EQ (filter.getCutoffAt (10), 5.0);
    mod.fill (60.0f);
    run (20);
    EXPECT_DOUBLE_EQ (filter.getCutoffAt (10), 20000.0);
}

// Ten milliseconds are the time constant, 441 samples, not the length of the glide.
TEST_F (FilterModuleTest, GainGlidesOverTenMilliseconds)
{
    run (5);
    filter.setParameters (1000.0f, 0.0f, FilterModule::lowPass, 0.5f);
    run (10);
    // After 440 samples a share of exp (-440 / 441) = 0.369 of the way from 1 to 0.5 is left, so
    // the gain is about 0.684. The 440 stands for the ten blocks just run, at 44 samples each, and
    // has to change along with the block size.
    const double expected = 0.5 + 0.5 * std::pow (std::exp (-1.0 / 44.1 / 10.0), 440.0);
    EXPECT_NEAR (filter.getSmoothedGain(), expected, 1.0e-3);
}

// While the filter is active a new cutoff parameter is approached in one step per block; when it
// is switched on again the parameter is taken over at once, so a new note does not slide in from
// the last one's cutoff.
TEST_F (FilterModuleTest, CutoffParameterGlidesInBlockStepsAndJumpsOnActivation)
{
    run (5);
    filter.setParameters (2000.0f, 0.0f, FilterModule::lowPass, 1.0f);
    run (1);
    // The step for a time constant of 30 ms, or 1323 samples, taken over a whole block. A block of
    // 44 samples covers 3.3 percent of the distance, from 1000 to about 1032.7 Hz.
    const double c30b = 1.0 - std::exp (-kBlock / (30.0 * 44.1));
    EXPECT_NEAR (filter.getSmoothedCutoff(), 1000.0 + 1000.0 * c30b, 0.05);

    // The order matters: the parameter has to change while the filter is off, as the same call on
    // an active filter starts a glide, which the first half of this test shows.
    filter.setActive (0);
    filter.setParameters (3000.0f, 0.0f, FilterModule::lowPass, 1.0f);
    filter.setActive (1);
    // No block is processed before this reading, so the jump must happen in setActive itself.
    EXPECT_FLOAT_EQ (filter.getSmoothedCutoff(), 3000.0f);
}

TEST_F (FilterModuleTest, IdleModuleClearsItsOutputAndRendersNothing)
{
    SineFeed feed (200.0, 0.5, kRate);
    // Proves first that the filter was sounding, since silence after switching off would mean
    // nothing otherwise.
    EXPECT_GT (peak (run (20, &feed)), 0.1);
    filter.setActive (0);
    for (int b = 0; b < 5; ++b)
    {
        feed.next (audio, kBlock);
        filter.process();
        std::vector<float> x (filter.getSignal(), filter.getSignal() + kBlock);
        // Exact zero is required from the first block on, though the audio source keeps being fed:
        // the output may hold neither old samples nor a decaying tail.
        EXPECT_EQ (peak (x), 0.0);
    }
}

TEST_F (FilterModuleTest, NonFiniteInputAndSettingsNeverReachTheFilter)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN resonance has to count as 0, which maps to a target of 0.5. Because a NaN fails each
    // ordered comparison, it can slip through a plain range check.
    filter.setParameters (nan, nan, FilterModule::lowPass, nan);
    filter.setConnectionAmount (kAudioKey, FilterModule::portAudio, nan);
    EXPECT_FLOAT_EQ (filter.getResonanceTarget(), 0.5f);

    audio.fill (nan);
    // One block with NaN as input and as settings at the same time. Were a NaN to enter the
    // filter's state, it would stay there through feedback and the check on the following sine
    // would fail.
    filter.process();
    std::vector<float> x (filter.getSignal(), filter.getSignal() + kBlock);
    EXPECT_TRUE (allFinite (x));

    // Ordinary input afterwards: the filter recovers.
    EXPECT_NEAR (gainDb (100.0), 0.0, 1.0);
}

// Runs 2 s with a sine of 0.8 as input. Besides staying finite, the output may not exceed 1.5.
TEST_F (FilterModuleTest, FullResonanceStaysBoundedAcrossTheCutoffRange)
{
    // Resonance driven to its ceiling while a per-sample source sweeps the cutoff over the range.
    filter.setParameters (1000.0f, 1.0f, FilterModule::lowPass, 1.0f);
    TestSource res (ports::ratePerBlock, 1.0f);
    connect (FilterModule::portResonance, res, 30, 1.0f);
    TestSource sweep (ports::ratePerSample);
    connect (FilterModule::portCutoff, sweep, 31, 1.0f);

    SineFeed feed (300.0, 0.8, kRate);
    std::vector<float> out;
    for (int b = 0; b < blocksFor (2.0); ++b)
    {
        // The offset is computed from the sample's position in the whole run, so it climbs without
        // steps: -40 semitones at the start, 2.5 halfway and 45 at the end.
        for (int i = 0; i < kBlock; ++i)
            sweep.block[i] = (float) (-40.0 + 85.0 * (b * kBlock + i) / (2.0 * kRate)); // ~100 Hz .. 13 kHz, past fs / 4
        feed.next (audio, kBlock);
        filter.process();
        out.insert (out.end(), filter.getSignal(), filter.getSignal() + kBlock);
    }
    EXPECT_TRUE (allFinite (out));
    EXPECT_LE (peak (out), 1.5);
    // Looks at the last 4410 samples, 0.1 s, because a filter that had gone silent would pass both
    // checks above.
    EXPECT_GT (peak (out, out.size() - 4410), 0.01); // still sounding at the end
}

// An input takes 15 connections: the fixture's own and the 14 made here. The next attempt returns
// 1, which is the sole failure code met in this test.
TEST_F (FilterModuleTest, PortRulesAndUseCount)
{
    TestSource src (ports::ratePerBlock, 1.0f);
    for (int i = 0; i < 14; ++i) // one audio connection is already there
        EXPECT_EQ (filter.connect (FilterModule::portAudio, &src.port, (uint32_t) (100 + i), 0, 0), 0);
    EXPECT_EQ (filter.connect (FilterModule::portAudio, &src.port, 200, 0, 0), 1);
    // Unknown ports and a null source are answered with 0 as well, so the result says that the
    // input was not full, not that a connection was made.
    for (int port : { -1, 0, 4, 99 })
        EXPECT_EQ (filter.connect (port, &src.port, 1, 0, 0), 0) << port;
    EXPECT_EQ (filter.connect (FilterModule::portCutoff, nullptr, 1, 0, 0), 0);

    // Both calls have to return the same port. Each one counts as a use, and with the one from the
    // fixture that makes three.
    EXPECT_EQ (filter.acquireOutput(), filter.acquireOutput());
    EXPECT_EQ (filter.getUseCount(), 3);
    // Five releases for three uses: the count has to stop at 0 instead of going negative.
    for (int i = 0; i < 5; ++i)
        filter.releaseOutput();
    EXPECT_EQ (filter.getUseCount(), 0);
}

// prepare must accept sizes and rates it cannot use as they are: a block of 0 becomes 1, one of
// 1000 is cut to kMaxBlockSize, and a NaN or negative rate still has to give finite output.
TEST_F (FilterModuleTest, OddBlockSizesAndRates)
{
    struct Case { double rate; int block, expectedBlock; };
    const Case cases[] = {
        { 44100.0, 0, 1 }, { 48000.0, 1, 1 }, { 96000.0, 44, 44 }, { 44100.0, 1000, FilterModule::kMaxBlockSize },
        { std::numeric_limits<double>::quiet_NaN(), 44, 44 }, { -5.0, 44, 44 },
    };
    for (const auto& c : cases)
    {
        FilterModule f;
        EXPECT_EQ (f.prepare (c.rate, c.block), 0);
        EXPECT_EQ (f.getBlockSize(), c.expectedBlock);
        TestSource src (ports::ratePerSample, 0.25f);
        f.connect (FilterModule::portAudio, &src.port, 1, 0, 0);
        f.setConnectionAmount (1, FilterModule::portAudio, 1.0f);
        f.setActive (1);
        for (int b = 0; b < 50; ++b)
            f.process();
        std::vector<float> x (f.getSignal(), f.getSignal() + f.getBlockSize());
        EXPECT_TRUE (allFinite (x)) << c.rate << " / " << c.block;
        // getBlockSize is one past the last valid index. Reading there returns 500 instead of
        // touching memory outside the record.
        EXPECT_DOUBLE_EQ (f.getCutoffAt (f.getBlockSize()), 500.0); // outside the block
    }
}

// A one-value source is smoothed sample by sample with a time constant of 2 ms, 88.2 samples,
// which keeps a step in key tracking from jumping. The source is connected at 0 and run first, so
// the glide has a known start.
TEST_F (FilterModuleTest, OneValueCutoffSourceGlidesOverTwoMilliseconds)
{
    TestSource key (ports::ratePerBlock, 0.0f);
    connect (FilterModule::portCutoff, key, 27, 12.0f);
    run (5);
    key.fill (1.0f); // +12 semitones
    run (1);
    const double c2s = 1.0 - std::exp (-1.0 / (2.0 * 44.1));
    // The glide moves before the first sample is recorded: one step covers 1.13 percent of 12
    // semitones, which makes sample 0 about 1007.8 Hz instead of 1000.
    EXPECT_NEAR (filter.getCutoffAt (0), 1000.0 * std::pow (2.0, c2s), 0.05);
    run (20);
    EXPECT_NEAR (filter.getCutoffAt (0), 2000.0, 0.1); // 1.0594631^12 is a hair under 2

    // Beside a per-sample source the glide is added to it sample by sample.
    TestSource lfo (ports::ratePerSample);
    for (int i = 0; i < kBlock; ++i)
        lfo.block[(size_t) i] = 0.5f * (float) std::sin (0.3 * i);
    connect (FilterModule::portCutoff, lfo, 28, 12.0f);
    // One block with the new source but an unchanged key value, so that the glide below begins at
    // a settled 12 semitones.
    run (1);
    key.fill (-1.0f); // to -12 semitones, over this block and the next
    // Rebuilds the glide beside the module, starting from the settled value. It must carry over
    // from the first block to the second, so it is set up outside the loop.
    double glide = 12.0;
    for (int b = 0; b < 2; ++b)
    {
        run (1);
        for (int i = 0; i < kBlock; ++i)
        {
            glide += (-12.0 - glide) * c2s;
            // The per-sample source is repeated unchanged in each block and enters without
            // smoothing; only the one-value part is gliding.
            const double semitones = 12.0 * lfo.block[(size_t) i] + glide;
            EXPECT_NEAR (filter.getCutoffAt (i), 1000.0 * std::pow (2.0, semitones / 12.0), 0.05) << "block " << b << ", sample " << i;
        }
    }
}

// The cutoff input's sum: per-sample sources in connection order, then the one-value sources'
// value (gliding, then settled). A module whose per-sample sources are given already
// multiplied, beside a source of -0 (which changes no sum), must record the very cutoffs.
namespace
{
    // One set of sources for the cutoff input. What counts is the order of adding, as float sums
    // depend on it in their last bits.
    struct CutoffSumCase
    {
        const char* name;
        int perSampleSources;    // 1 or 2
        float oneValues[2];      // the one-value sources' values (0 for the second: none)
        float oneAmounts[2];
        bool zerosOfBothSigns;   // per-sample samples of +0 and -0 instead of a sine
    };

    // Value times amount gives the offset: 0.25 * 48 is 12 semitones, and 0.3 * 48 - 0.9 * 19.2 is
    // 14.4 - 17.28 = -2.88, the sum below zero. A value of 0 with an amount of -24 yields -0.
    const CutoffSumCase cutoffSumCases[] = {
        { "a sine beside one key value", 1, { 0.25f, 0.0f }, { 48.0f, 0.0f }, false },
        { "a sine beside two values summing below zero", 1, { 0.3f, -0.9f }, { 48.0f, 19.2f }, false },
        { "zeros of both signs beside a value of -0", 1, { 0.0f, 0.0f }, { -24.0f, 0.0f }, true },
        { "zeros of both signs beside a key value", 1, { 0.5f, 0.0f }, { 24.0f, 0.0f }, true },
        { "two sines beside one key value", 2, { -0.4f, 0.0f }, { 48.0f, 0.0f }, false },
    };

    // Google Test finds this by argument-dependent lookup and prints the name for a failing case
    // instead of the struct's bytes, so it has to stay in the namespace of the struct.
    void PrintTo (const CutoffSumCase& c, std::ostream* os) { *os << c.name; }

    class FilterModuleCutoffSum : public ::testing::TestWithParam<CutoffSumCase> {};
}

// One module multiplies its per-sample sources by their amounts, the other gets finished products
// at amount 1. Only the recorded cutoffs are compared, so the audio source stays silent.
TEST_P (FilterModuleCutoffSum, RecordsTheCutoffsOfTheSumInItsOrder)
{
    const CutoffSumCase c = GetParam();
    TestSource audio (ports::ratePerSample, 0.0f);
    FilterModule summing, given;
    for (FilterModule* f : { &summing, &given })
    {
        ASSERT_EQ (f->prepare (kRate, kBlock), 0);
        f->acquireOutput();
        ASSERT_EQ (f->connect (FilterModule::portAudio, &audio.port, kAudioKey, 0, 0), 0);
        f->setConnectionAmount (kAudioKey, FilterModule::portAudio, 1.0f);
        f->setParameters (1000.0f, 0.0f, FilterModule::lowPass, 1.0f);
        f->setActive (1);
    }
    const auto connect = [] (FilterModule& f, TestSource& src, uint32_t key, float amount)
    {
        ASSERT_EQ (f.connect (FilterModule::portCutoff, &src.port, key, 2, 0), 0);
        f.setConnectionAmount (key, FilterModule::portCutoff, amount);
    };
    const float amounts[2] = { 12.0f, -7.0f };
    TestSource perSample[2] { TestSource (ports::ratePerSample), TestSource (ports::ratePerSample) };
    TestSource products[2] { TestSource (ports::ratePerSample), TestSource (ports::ratePerSample) };
    // Adding -0 leaves any number as it is, including +0 and -0, whereas adding +0 would turn -0
    // into +0. The extra source therefore gives the second module a longer list to sum without
    // changing the result.
    TestSource negativeZeros (ports::ratePerSample, -0.0f);
    TestSource oneValue[2] { TestSource (ports::ratePerBlock, c.oneValues[0]), TestSource (ports::ratePerBlock, c.oneValues[1]) };
    for (int s = 0; s < c.perSampleSources; ++s)
    {
        // The products are connected in the order of the sources they stand for, and the source of
        // -0 follows them. Swapping them could alter the last bits of the sum.
        connect (summing, perSample[s], 30u + (uint32_t) s, amounts[s]);
        connect (given, products[s], 30u + (uint32_t) s, 1.0f);
    }
    connect (given, negativeZeros, 32, 1.0f);
    for (int s = 0; s < 2; ++s)
        if (c.oneAmounts[s] != 0.0f)
            for (FilterModule* f : { &summing, &given })
                connect (*f, oneValue[s], 40u + (uint32_t) s, c.oneAmounts[s]);

    // Long enough for the one-value sources' glide to settle where its steps leave it.
    for (int b = 0; b < 200; ++b)
    {
        for (int s = 0; s < c.perSampleSources; ++s)
            for (int i = 0; i < kBlock; ++i)
            {
                const int t = b * kBlock + i;
                // The zeros change sign in a pattern of three samples, shifted by the source's
                // number, so both signs occur within a block and meet the one-value sum.
                const float x = c.zerosOfBothSigns ? ((t + s) % 3 == 0 ? -0.0f : 0.0f)
                                                   : 0.5f * (float) std::sin (0.01 * (s + 1) * t);
                perSample[s].block[(size_t) i] = x;
                // Multiplied in float like the amounts and samples themselves, so the product
                // carries a single rounding before it is summed.
                products[s].block[(size_t) i] = amounts[s] * x;
            }
        for (FilterModule* f : { &summing, &given })
        {
            f->setActive (1);
            f->process();
        }
        // Exact equality is asked in each block, so the gliding part and the settled part are both
        // covered.
        for (int i = 0; i < kBlock; ++i)
            ASSERT_EQ (summing.getCutoffAt (i), given.getCutoffAt (i)) << "block " << b << ", sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Sources, FilterModuleCutoffSum, ::testing::ValuesIn (cutoffSumCases));

// These calls are made on the audio thread, where an allocation could block. The loop changes
// types, connections, following and the modulation sources from pass to pass, and resets the
// filter every 50 blocks.
TEST_F (FilterModuleTest, ProcessSettersAndPortsAllocateNothing)
{
    TestSource env (ports::ratePerSample, 0.2f), key (ports::ratePerBlock, 0.1f);
    SineFeed feed (300.0, 0.5, kRate);
    run (2, &feed);

    // Counting begins here, after the sources and the feed exist and two blocks have run. The
    // fixture's run cannot be used below this line, because the vector it returns allocates.
    const allocations::Scope scope;
    for (int b = 0; b < 200; ++b)
    {
        filter.setParameters (500.0f + 10.0f * (float) b, (float) (b % 10) * 0.1f, b % 4, 1.0f);
        filter.connect (FilterModule::portCutoff, &env.port, 28, 1, 0);
        filter.setConnectionAmount (28, FilterModule::portCutoff, 96.0f);
        filter.connect (FilterModule::portResonance, &key.port, 27, 2, 0);
        filter.setConnectionAmount (27, FilterModule::portResonance, 0.5f);
        // Following is on in one pass out of three, so the cutoffs written next are taken in some
        // passes and ignored in the others.
        filter.setFollowing (b % 3 == 0);
        for (int i = 0; i < kBlock; ++i)
            filter.setCutoffAt (i, 800.0);
        feed.next (audio, kBlock);
        filter.setActive (1);
        filter.process();
        (void) filter.getCutoffAt (b % kBlock);
        // Both connections are removed in the pass that made them; the same keys are connected
        // afresh in the next one.
        filter.removeConnection (FilterModule::portCutoff, 28);
        filter.removeConnection (FilterModule::portResonance, 27);
        if (b % 50 == 0)
            filter.reset();
    }
    EXPECT_EQ (scope.count(), 0u);
}

TEST (VoiceModulePatch, OscillatorOutputThroughTheFilter)
{
    // Oscillator output 0 patched straight into a filter's audio input, as the voice's
    // records connect them: the note's pitch survives, the low-pass takes off the harmonics.
    OscillatorModule osc;
    osc.prepare (kRate, 512, 1);
    const OutputPort* signal = osc.acquireOutput (OscillatorModule::outputSignal);
    osc.setFrequency (220.0f);
    osc.setShapeOffset (0.0f); // the sawtooth
    osc.requestShapeUpdate();

    FilterModule filter;
    filter.prepare (kRate, kBlock);
    filter.acquireOutput();
    ASSERT_EQ (filter.connect (FilterModule::portAudio, signal, 5, 0, 0), 0);
    filter.setConnectionAmount (5, FilterModule::portAudio, 1.0f);

    // Collects the oscillator's and the filter's output over the same samples. Both modules keep
    // their state between calls, so the second call continues where the first one ended.
    auto run = [&] (float cutoff)
    {
        filter.setParameters (cutoff, 0.0f, FilterModule::lowPass, 1.0f);
        std::vector<float> in, out;
        for (int b = 0; b < (int) (0.8 * kRate / kBlock); ++b)
        {
            osc.setActive (1);
            filter.setActive (1);
            // The oscillator has to render before the filter processes, since the filter reads the
            // oscillator's port during its own call.
            osc.render();
            filter.process();
            // The first 0.3 s are left out, so the glide to the new cutoff does not enter the
            // measured part.
            if (b * kBlock > kRate * 0.3)
            {
                in.insert (in.end(), osc.getSignal(), osc.getSignal() + kBlock);
                out.insert (out.end(), filter.getSignal(), filter.getSignal() + kBlock);
            }
        }
        return std::pair { in, out };
    };

    const auto [sawIn, open] = run (20000.0f);
    const auto [unused, closed] = run (300.0f);
    // The tolerance is 0.3 percent, 0.66 Hz at 220 Hz.
    EXPECT_NEAR (measureFrequency (open, kRate), 220.0, 220.0 * 0.003);
    EXPECT_NEAR (measureFrequency (closed, kRate), 220.0, 220.0 * 0.003);

    const double h1Open = magnitudeAt (open, 220.0, kRate), h5Open = magnitudeAt (open, 1100.0, kRate);
    const double h1Closed = magnitudeAt (closed, 220.0, kRate), h5Closed = magnitudeAt (closed, 1100.0, kRate);
    // The nth harmonic of a sawtooth has 1 / n of the fundamental's strength, so the fifth, at
    // 1100 Hz, comes to 0.2.
    EXPECT_NEAR (h5Open / h1Open, 0.2, 0.02);            // a sawtooth passes whole
    // At a cutoff of 300 Hz the fifth harmonic lies 3.7 times above the corner, where a
    // second-order low-pass passes about 0.08, while the fundamental below it is not weakened.
    EXPECT_LT (h5Closed / h1Closed, 0.2 * 0.1);          // more than 20 dB off the fifth harmonic
    EXPECT_NEAR (magnitudeAt (sawIn, 220.0, kRate), h1Open, 0.02);
}

TEST_F (FilterModuleTest, MixingUpToThreeSourcesInOnePassGivesWhatMixingThemOneByOneGives)
{
    // Up to three audio sources are mixed and made the filter's input in one pass. Each
    // module here is matched by one that hears the same sources and then enough of -0 (which
    // adds nothing to any sum) to have four, which it mixes source by source: the outputs
    // must agree bit for bit, through samples that are not finite, sums that overflow, tiny
    // and signed-zero samples, silence heard and unheard, amounts that glide, odd block sizes,
    // and a module hearing its own output (which must see the earlier sources' sums).
    enum class Feed { sines, withNonFinite, overflowing, tinyAndZeros, silence, negativeSilence };
    // readsItself adds the module's own output as a further source, so such a case must have at
    // most two others to stay within three.
    struct Case { int sources, block; Feed feed; bool heard; float amounts[3]; bool readsItself = false; };
    const Case cases[] = {
        { 1, 44, Feed::sines, true, { 0.8f } },
        { 2, 44, Feed::sines, true, { 1.0f, -0.6f } },
        { 3, 44, Feed::sines, true, { 0.3f, 0.9f, -1.2f } },
        { 3, 37, Feed::withNonFinite, true, { 1.0f, 0.5f, 0.25f } },
        { 2, 7, Feed::withNonFinite, true, { -1.0f, 2.0f } },
        { 3, 64, Feed::overflowing, true, { 1.0f, 1.0f, 1.0f } },
        { 2, 44, Feed::tinyAndZeros, false, { 1.0f, -1.0f } },
        { 1, 13, Feed::tinyAndZeros, true, { 0.5f } },
        { 3, 44, Feed::silence, false, { 1.0f, 0.7f, 0.2f } },
        { 1, 44, Feed::silence, true, { 1.0f } },
        { 2, 44, Feed::negativeSilence, false, { 1.0f, 1.0f } },
        { 3, 37, Feed::negativeSilence, true, { 0.6f, -0.4f, 1.0f } },
        { 1, 44, Feed::sines, true, { 0.9f }, true },
        { 2, 37, Feed::withNonFinite, true, { 0.5f, -0.7f }, true },
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : cases)
    {
        TestSource sources[3] = { TestSource { ports::ratePerSample }, TestSource { ports::ratePerSample },
                                  TestSource { ports::ratePerSample } };
        TestSource negativeZeros[3] = { TestSource { ports::ratePerSample, -0.0f }, TestSource { ports::ratePerSample, -0.0f },
                                        TestSource { ports::ratePerSample, -0.0f } };
        FilterModule onePass, oneByOne;
        for (FilterModule* f : { &onePass, &oneByOne })
        {
            ASSERT_EQ (f->prepare (kRate, c.block), 0);
            // Taken before connecting, because the module's own port may be needed as a source
            // below.
            const OutputPort* own = f->acquireOutput();
            for (int s = 0; s < c.sources; ++s)
            {
                ASSERT_EQ (f->connect (FilterModule::portAudio, &sources[s].port, 40u + (uint32_t) s, 0, 0), 0);
                f->setConnectionAmount (40u + (uint32_t) s, FilterModule::portAudio, c.amounts[s]);
            }
            if (c.readsItself)
            {
                ASSERT_EQ (f->connect (FilterModule::portAudio, own, 60u, 0, 0), 0);
                f->setConnectionAmount (60u, FilterModule::portAudio, 0.5f);
            }
            f->setParameters (900.0f, 0.4f, FilterModule::lowPass, 1.0f);
            f->setHeard (c.heard);
            f->setActive (1);
        }
        // Fills up to four sources. With two sources and its own output, s starts at 3 and one
        // source of -0 is added; its index is counted from 0 and its key from 50, clear of the
        // keys 40 to 42 and 60.
        for (int s = c.sources + (c.readsItself ? 1 : 0); s < 4; ++s)
        {
            ASSERT_EQ (oneByOne.connect (FilterModule::portAudio, &negativeZeros[s - c.sources - (c.readsItself ? 1 : 0)].port, 50u + (uint32_t) s, 0, 0), 0);
            oneByOne.setConnectionAmount (50u + (uint32_t) s, FilterModule::portAudio, 1.0f);
        }
        for (int b = 0; b < 40; ++b)
        {
            // At block 15 the amounts turn to minus half their value, so their glide passes
            // through zero in the middle of the comparison.
            if (b == 15)
                for (FilterModule* f : { &onePass, &oneByOne })
                    for (int s = 0; s < c.sources; ++s)
                        f->setConnectionAmount (40u + (uint32_t) s, FilterModule::portAudio, -0.5f * c.amounts[s]);
            for (int s = 0; s < c.sources; ++s)
                for (int i = 0; i < c.block; ++i)
                {
                    const int t = b * c.block + i;
                    float& x = sources[s].block[i];
                    x = (float) (0.5 * std::sin (0.05 * t * (s + 1) + s));
                    // Each fifth sample is replaced: by NaN when the position also divides by 3,
                    // otherwise by an infinity whose sign follows the parity of t. Infinities of
                    // opposite sign can meet in a sum and make a NaN there.
                    if (c.feed == Feed::withNonFinite && (t + s) % 5 == 0)
                        x = (t + s) % 3 == 0 ? nan : ((t % 2) != 0 ? inf : -inf);
                    else if (c.feed == Feed::overflowing)
                        x = (t % 4 == 0) ? 3.0e38f : x;
                    else if (c.feed == Feed::tinyAndZeros)
                        x = (t + s) % 3 == 0 ? -0.0f : ((t + s) % 3 == 1 ? 0.0f : 1.0e-41f * (float) (s + 1));
                    else if (c.feed == Feed::silence)
                        x = 0.0f;
                    else if (c.feed == Feed::negativeSilence)
                        x = -0.0f;
                }
            onePass.process();
            oneByOne.process();
            for (int i = 0; i < c.block; ++i)
            {
                // The bits are copied out because comparing floats would take +0 and -0 as equal
                // and a NaN as unequal to itself; both matter here.
                std::uint32_t one, other;
                std::memcpy (&one, onePass.getSignal() + i, sizeof one);
                std::memcpy (&other, oneByOne.getSignal() + i, sizeof other);
                ASSERT_EQ (one, other) << c.sources << " sources, block of " << c.block << ", feed " << (int) c.feed
                                       << ", block " << b << ", sample " << i;
            }
        }
    }
}

namespace
{
    // resonanceHeld leaves the resonance input without a source, so the resonance stays at its
    // parameter. perSampleCutoff only picks the rate of the cutoff source, which is connected
    // either way.
    struct WidthCase
    {
        const char* name;
        bool follows, perSampleCutoff, resonanceHeld;
        int sources, block;
        bool nanInSources;
    };

    /** The module's output, recorded cutoffs and last targets over the blocks, by their bits,
        rendered at this width (empty where the processor lacks it). */
    std::vector<std::uint64_t> filterWords (const WidthCase& c, vectorwidth::Width width)
    {
        std::vector<std::uint64_t> words;
        // The width is forced before the module is built, so preparing it and rendering with it
        // both happen at that width. The setting outlasts this function, and the test puts it back
        // at the end.
        if (! vectorwidth::force (width))
            return words;
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        FilterModule f;
        f.prepare (kRate, c.block);
        f.acquireOutput();
        // All four blocks are filled below whatever the case, but only the first c.sources of them
        // are connected.
        TestSource audio[4] = { TestSource { ports::ratePerSample }, TestSource { ports::ratePerSample },
                                TestSource { ports::ratePerSample }, TestSource { ports::ratePerSample } };
        const float amounts[4] = { 0.9f, -0.7f, 1.3f, 0.4f };
        for (int s = 0; s < c.sources; ++s)
        {
            f.connect (FilterModule::portAudio, &audio[s].port, 40u + (uint32_t) s, 0, 0);
            f.setConnectionAmount (40u + (uint32_t) s, FilterModule::portAudio, amounts[s]);
        }
        TestSource cutoff { c.perSampleCutoff ? ports::ratePerSample : ports::ratePerBlock };
        f.connect (FilterModule::portCutoff, &cutoff.port, 30, 2, 0);
        f.setConnectionAmount (30, FilterModule::portCutoff, 1.0f);
        TestSource resonance { ports::ratePerSample };
        if (! c.resonanceHeld)
        {
            f.connect (FilterModule::portResonance, &resonance.port, 31, 2, 0);
            f.setConnectionAmount (31, FilterModule::portResonance, 1.0f);
        }
        f.setParameters (2500.0f, 0.6f, FilterModule::bandPass, 1.0f);
        f.setFollowing (c.follows ? 1 : 0);
        f.setActive (1);
        for (int b = 0; b < 60; ++b)
        {
            for (int i = 0; i < c.block; ++i)
            {
                const int t = b * c.block + i;
                for (int s = 0; s < 4; ++s)
                    audio[s].block[i] = (float) (0.6 * std::sin (0.07 * t * (s + 1) + s));
                // Puts a value that is not finite into one sample out of seven, and t % c.sources
                // spreads these over the connected sources. At t = 3 it is a NaN, at t = 10
                // positive infinity, at t = 17 negative infinity.
                if (c.nanInSources && t % 7 == 3)
                    audio[t % c.sources].block[i] = t % 3 == 0 ? nan : (t % 2 == 0 ? inf : -inf);
                // Semitones past both ends of the cutoff's range, and resonances past both ends
                // of theirs, now and then.
                cutoff.block[i] = (float) (60.0 * std::sin (0.013 * t) + 25.0 * std::sin (0.31 * t));
                resonance.block[i] = (float) (1.2 * std::sin (0.05 * t));
                if (c.nanInSources && t % 11 == 5)
                    resonance.block[i] = nan;
                // A following module takes its cutoffs from outside, so the record is written anew
                // for each block before process; the values swing between 20 and 20000 Hz.
                if (c.follows)
                    f.setCutoffAt (i, 20.0 + 19980.0 * (0.5 + 0.5 * std::sin (0.02 * t)));
            }
            f.setActive (1);
            f.process();
            // Each sample adds two words, output then cutoff, and each block ends with one more
            // for the targets. A block of 37 samples thus makes 75 words, which is how a reported
            // word index leads back to its block and sample.
            for (int i = 0; i < c.block; ++i)
            {
                std::uint32_t out;
                std::memcpy (&out, f.getSignal() + i, sizeof out);
                const double record = f.getCutoffAt (i);
                std::uint64_t bits;
                std::memcpy (&bits, &record, sizeof bits);
                words.push_back (out);
                words.push_back (bits);
            }
            const float targets[2] = { f.getCurrentCutoff(), f.getCurrentResonance() };
            std::uint64_t both;
            // Packs the two floats into one 64-bit word, so both targets are compared by their
            // bits in a single step.
            std::memcpy (&both, targets, sizeof both);
            words.push_back (both);
        }
        return words;
    }
}

TEST (FilterModuleWidths, EveryWidthGivesThePlainOutputRecordAndTargets)
{
    // The module's targets (cutoff made from the modulation or from the followed record,
    // resonance per sample or held) and its audio mix run four samples at a time on the
    // vector widths, the rest sample by sample: each width must give the plain bits.
    const WidthCase cases[] = {
        { "own cutoff per block, resonance held, one source", false, false, true, 1, kBlock, false },
        { "own cutoff per sample, resonance moving, two sources", false, true, false, 2, kBlock, false },
        { "own cutoff per sample, resonance held, three sources", false, true, true, 3, 37, false },
        { "own cutoff per block, resonance moving, three sources with NaNs", false, false, false, 3, kBlock, true },
        { "following per block, resonance held, two sources", true, false, true, 2, kBlock, false },
        { "following per sample, resonance moving, one source with NaNs", true, true, false, 1, 37, true },
        { "following per sample, resonance held, three sources, short blocks", true, true, true, 3, 7, false },
        { "own cutoff per sample, resonance moving, four sources with NaNs", false, true, false, 4, 45, true },
        { "following per block, resonance moving, four sources", true, false, false, 4, kBlock, false },
    };
    using vectorwidth::Width;
    // Kept so that the tests running afterwards get the widest width again, not the one forced
    // last.
    const Width widest = vectorwidth::widest();
    // Blocks of 37 and 45 samples leave one sample over after groups of four, and blocks of 7
    // leave three, so the sample-by-sample remainder is exercised together with the groups.
    for (const WidthCase& c : cases)
    {
        const auto plain = filterWords (c, Width::plain);
        // Without this check an empty reference would leave the comparison nothing to compare.
        ASSERT_FALSE (plain.empty()) << c.name;
        for (Width width : { Width::two, Width::four, Width::eight })
        {
            const auto words = filterWords (c, width);
            // An empty result means that the processor lacks this width, which is skipped and not
            // counted as a failure.
            if (words.empty())
                continue;
            ASSERT_EQ (words.size(), plain.size()) << c.name;
            for (std::size_t i = 0; i < words.size(); ++i)
                ASSERT_EQ (words[i], plain[i]) << c.name << ", " << vectorwidth::nameOf (width) << ": word " << i;
        }
    }
    vectorwidth::force (widest);
}

// Modulation-matrix routes and the route-changing setters, measured on all 16 voices and
// on the rendered output.
#include "EngineHostSoundFixture.h"

#include "dsp/AllocationCounter.h"
#include "dsp/FilterModule.h"
#include "dsp/OscillatorModule.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The host's route calls take matrixids, while the table tests further down pass hostids to
    // the static helpers. The two sets have their own numbering, so a number from one must not be
    // carried over to the other.
    constexpr auto wheelSource = matrixids::modWheel, lfo1Source = matrixids::lfo1;
    constexpr auto vcf1Freq = matrixids::vcf1Cutoff, vco1Tune = matrixids::vco1Pitch;

    struct ChordFixture : EngineHostSoundFixture
    {
        /** Sixteen sines high enough that a lowered cutoff is plainly heard. */
        void playChord()
        {
            // The plain patch gives one voice to a note, so the sixteen keys 84 to 99 occupy all
            // sixteen voices. With fewer, the per-voice checks would read modules whose voice is
            // silent.
            for (int k = 0; k < 16; ++k)
                noteOn (84 + k);
            render (0.1);
            for (int v = 0; v < 16; ++v)
                ASSERT_NE (host.getEngine().isVoiceActive (v), 0) << v;
        }

        float cutoff (int v) const { return host.getFilterModule (0, v).getCurrentCutoff(); }

        void expectAllCutoffs (double hz, const char* what)
        {
            // The window scales with the target: 120 Hz at 12000 Hz, 7.5 Hz at 750 Hz. Render
            // before calling, so that the cutoffs have settled.
            for (int v = 0; v < 16; ++v)
                EXPECT_NEAR (cutoff (v), hz, hz * 0.01) << what << ", voice " << v;
        }
    };
}

TEST_F (ChordFixture, WheelRouteLowersEveryVoicesCutoffFromTheNextBlock)
{
    wheel (127);
    playChord();
    expectAllCutoffs (12000.0, "no route");
    const double top = 440.0 * std::pow (2.0, 30.0 / 12.0); // the chord's highest note
    // render returns a reference to the fixture's left buffer, which the next render overwrites,
    // so a measurement is reduced to a number before rendering on.
    const double open = measure::amplitudeAt (render (0.05), top, rate);
    const double openLevel = rms (render (0.2));

    host.updateRoute (wheelSource, vcf1Freq, -0.5f, 1); // -48 semitones at full wheel
    render (88.0 / rate); // at least one engine block past what the FIFO held
    // The wheel is still gliding here, so a fall of just over 1 Hz from 12000 Hz is enough to show
    // that the route is being read.
    for (int v = 0; v < 16; ++v)
        EXPECT_LT (cutoff (v), 11999.0f) << "moving in the next block, voice " << v;

    render (0.4); // the wheel signal glides in once something reads it
    // The amount -0.5 times 96 semitones is -48 semitones, four octaves down: 12000 / 16 = 750 Hz.
    expectAllCutoffs (750.0, "route on");
    // The top note, about 2489 Hz, now lies more than an octave and a half above the cutoff, so
    // the audio must confirm what the modules report.
    EXPECT_LT (measure::amplitudeAt (render (0.05), top, rate), open * 0.2);

    host.updateRoute (wheelSource, vcf1Freq, -0.5f, 0);
    render (0.1);
    expectAllCutoffs (12000.0, "route removed");
    EXPECT_NEAR (rms (render (0.2)), openLevel, openLevel * 0.03);
}

TEST_F (ChordFixture, RouteAmountsApplyOnlyToAConnectedRoute)
{
    wheel (127);
    playChord();

    host.setRouteAmount (wheelSource, vcf1Freq, -0.5f); // before the route exists: nothing
    render (0.1);
    expectAllCutoffs (12000.0, "amount before the route");

    // A quarter of 96 is 24 semitones, two octaves down: 12000 / 4 = 3000 Hz. Had the earlier -0.5
    // been kept, or the second enable added another route, the cutoff would be 750 Hz instead.
    host.updateRoute (wheelSource, vcf1Freq, -0.25f, 1); // the amount given now is the one used
    host.updateRoute (wheelSource, vcf1Freq, -0.25f, 1); // a second enable connects nothing more
    render (0.4);
    expectAllCutoffs (3000.0, "connected once at -24 semitones");

    // The new amount replaces the old one on the live route. Added to it, the two would make -72
    // semitones and 187.5 Hz.
    host.setRouteAmount (wheelSource, vcf1Freq, -0.5f);
    render (0.1);
    expectAllCutoffs (750.0, "amount changed");
    EXPECT_EQ (host.isRouteConnected (wheelSource, vcf1Freq), 1);

    host.updateRoute (wheelSource, vcf1Freq, 0.0f, 0);
    host.updateRoute (wheelSource, vcf1Freq, 0.0f, 0);
    EXPECT_EQ (host.isRouteConnected (wheelSource, vcf1Freq), 0);
    render (0.1);
    expectAllCutoffs (12000.0, "removed");
}

TEST_F (ChordFixture, LfoRouteMovesThePitchOfEveryVoice)
{
    host.getEngine().setLfo (0, 1, 10.0, 0.0, 0, 1.0, 0, 0); // sine, 5 Hz
    host.getEngine().setLfoShape (0, 1.0);
    playChord();

    // Ratio of the highest to the lowest frequency the oscillator module reports; 1 is a steady
    // pitch. Sixty steps of 5 ms cover 0.3 s, one and a half cycles at 5 Hz, so both extremes are
    // met wherever the LFO starts. A call advances the engine, so voices are measured one after
    // another.
    auto pitchSpread = [this] (int v) {
        double lo = 1.0e9, hi = 0.0;
        for (int b = 0; b < 60; ++b)
        {
            render (0.005);
            const double f = host.getOscillatorModule (0, v).getCurrentFrequency();
            lo = std::min (lo, f);
            hi = std::max (hi, f);
        }
        return hi / lo;
    };

    // Without the route the pitch must be steady, or the spread measured below would prove nothing
    // about the LFO.
    EXPECT_LT (pitchSpread (3), 1.0001);
    host.updateRoute (lfo1Source, vco1Tune, 0.1f, 1);
    for (int v = 0; v < 16; ++v)
        EXPECT_GT (pitchSpread (v), 1.05) << v;

    host.updateRoute (lfo1Source, vco1Tune, 0.1f, 0);
    // Lets the last modulated pitch pass, so that it does not count as spread in the next
    // measurement.
    render (0.05);
    for (int v = 0; v < 16; v += 5)
        EXPECT_LT (pitchSpread (v), 1.0001) << v;
}

TEST (EngineHostRouteTables, AmountsAreScaledToTheDestinationsUnits)
{
    // The id is a plain int so that the table can hold numbers outside the destinations, such as
    // -1 and 99.
    struct Case { int d; float amount; float expected; };
    // Rows are grouped by factor: 48 in the first, 96 in the second, 0.5 in the third and 1 in the
    // last. Destination 5 turns -1 into -96, destination 16 turns 1 into 0.5, and out-of-range ids
    // pass the amount through unchanged.
    const Case cases[] = {
        { 8, 0.5f, 24.0f }, { 15, 1.0f, 48.0f }, { 21, -0.25f, -12.0f }, { 51, 0.5f, 24.0f }, { 52, 0.5f, 24.0f },
        { 1, 0.5f, 48.0f }, { 5, -1.0f, -96.0f }, { 45, 0.25f, 24.0f }, { 46, 0.25f, 24.0f },
        { 10, 0.5f, 0.25f }, { 16, 1.0f, 0.5f },
        { 2, 0.5f, 0.5f }, { 0, 0.7f, 0.7f }, { 60, 0.3f, 0.3f }, { -1, 0.3f, 0.3f }, { 99, 0.3f, 0.3f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (EngineHost::scaleRouteAmount (hostids::Destination { c.d }, c.amount), c.expected) << c.d;
}

TEST (EngineHostRouteTables, ModesFollowTheSourcesRange)
{
    // Sources not listed below stay at mode 0, so one that wrongly joins a group fails just as one
    // that drops out of it does.
    int expected[30] = {};
    for (int s : { 2, 3, 4, 13, 14, 15, 16, 24 })
        expected[s] = 1;
    for (int s : { 5, 12, 17, 23, 25, 26, 27 })
        expected[s] = 2;
    for (int s = 0; s < 30; ++s)
        EXPECT_EQ (EngineHost::routeModeForSource (hostids::Source { s }), expected[s]) << s;
    EXPECT_EQ (EngineHost::routeModeForSource (hostids::Source { -1 }), 0);
    EXPECT_EQ (EngineHost::routeModeForSource (hostids::Source { 30 }), 0);
}

TEST_F (ChordFixture, MatrixIndicesOutsideTheTablesChangeNothing)
{
    wheel (127);
    playChord();
    // One index of each pair is unusable: sources -1, 18 and 0, then destinations -1, 44 and 0.
    // Index 0 is refused like the ones beyond the ends, so connectable routes start at 1 on both
    // sides.
    for (auto [ms, md] : { std::pair { -1, 11 }, { 7, -1 }, { 18, 11 }, { 7, 44 }, { 0, 11 }, { 7, 0 } })
    {
        const matrixids::Source s { ms };
        const matrixids::Destination d { md };
        host.updateRoute (s, d, -0.5f, 1);
        host.setRouteAmount (s, d, -0.5f);
        EXPECT_EQ (host.isRouteConnected (s, d), 0);
    }
    host.updateRoute (wheelSource, vcf1Freq, std::nanf (""), 1); // connected, at amount 0
    host.setRouteAmount (wheelSource, vcf1Freq, std::nanf (""));
    render (0.1);
    expectAllCutoffs (12000.0, "bad indices and NaN amounts");
    // A NaN that enters a recursive filter stays in its state, so the rendered samples are checked
    // as well as the cutoffs.
    EXPECT_TRUE (measure::allFinite (left));
}

//==============================================================================
namespace
{
    /** Share of the output's energy that is not at 440 Hz: 0 for a pure sine. */
    double impurity (const std::vector<double>& x, double rate)
    {
        double total = 0.0;
        for (double v : x)
            total += v * v;
        const double a = measure::amplitudeAt (x, 440.0, rate);
        // A sine of amplitude a has a mean square of a * a / 2. With a second sine at half the
        // amplitude of a 440 Hz one of amplitude 1, the total is 0.625 per sample and the pure
        // part 0.5, so the result is 0.2.
        const double pure = a * a * 0.5 * (double) x.size();
        // Silence gives 0 instead of a division by zero, and the clamp absorbs an amplitude
        // measured slightly too high.
        return total > 0.0 ? std::max (0.0, 1.0 - pure / total) : 0.0;
    }
}

TEST_F (EngineHostSoundFixture, FmRoutesModulateOscillatorOneInEitherMode)
{
    host.setOscillatorEnabled (1, 1); // oscillator 2 feeds the FM stage, not filter 1
    host.setRouting (2, 0);
    noteOn (69);
    render (0.1);
    // The phase jitter already spreads a little energy away from 440 Hz, so FM is judged against
    // this baseline and not against 0.
    const double plain = impurity (render (0.3), rate);

    // Into the pitch input the modulation is read about once per block, into the FM input
    // every sample; either way the sine is no longer pure.
    for (int mode : { 0, 1, 0, 1 })
    {
        // The modes alternate twice, so the change is tried in both directions while FM is already
        // running.
        host.setFmAmount (mode, 0.3);
        render (0.1);
        EXPECT_GT (impurity (render (0.3), rate), plain + 0.05) << "mode " << mode;
    }

    // Without FM the oscillator is back at its note at once. (The output's phase jitter,
    // grown at the high frequencies FM reached, takes a few seconds to settle again.)
    host.setFmAmount (1, 0.0);
    render (0.2);
    int v = 0;
    // Finds the voice that took the note; the search stops at 15, so v stays a valid index even if
    // none is active.
    while (v < 15 && host.getEngine().isVoiceActive (v) == 0)
        ++v;
    for (int b = 0; b < 10; ++b)
    {
        render (0.01);
        EXPECT_NEAR (host.getOscillatorModule (0, v).getCurrentFrequency(), 440.0, 0.05) << "amount 0";
    }
}

TEST_F (EngineHostSoundFixture, NewGainMultiplierIsHeardFromTheNextNoteOn)
{
    noteOn (69);
    render (0.2);
    const double before = rms (render (0.2));

    host.setVoiceMode (3, 1, 0.0, 0.5);
    // setVoiceMode only stores the multiplier. The sounding note keeps the gain it started with,
    // which the level check below confirms.
    EXPECT_DOUBLE_EQ (host.getPendingGainMultiplier(), 0.5);
    render (0.2);
    EXPECT_NEAR (rms (render (0.2)), before, before * 0.02) << "not before a note-on";

    noteOff (69);
    // The release must end first, or the old note's remainder would add to the level of the new
    // one.
    render (0.5);
    noteOn (69);
    render (0.3);
    EXPECT_NEAR (rms (render (0.2)), before * 0.5, before * 0.02);
}

TEST_F (EngineHostSoundFixture, FilterSettingsReachEveryVoiceAndNonFiniteOnesAreIgnored)
{
    host.setFilter (1, 2, 1200.0, 0.5, 0.5, 0.0, 0.0);
    for (int v = 0; v < 16; ++v)
    {
        EXPECT_EQ (host.getFilterModule (1, v).getMode(), 2);
        // The module's target is not on the setter's scale: 0.5 goes in and 0.75 arrives.
        EXPECT_FLOAT_EQ (host.getFilterModule (1, v).getResonanceTarget(), 0.75f);
    }
    EXPECT_DOUBLE_EQ (host.getFilterCutoff (1), 1200.0);

    // A non-finite cutoff drops the whole call: mode 0 is requested here too, yet the mode is
    // still 2 below.
    host.setFilter (1, 0, std::nan (""), 0.5, 0.5, 0.0, 0.0);
    host.setMasterTune (std::nan (""));
    host.setTune (0, HUGE_VAL);
    host.setPitchBendRange (std::nanf (""));
    EXPECT_DOUBLE_EQ (host.getFilterCutoff (1), 1200.0);
    EXPECT_EQ (host.getFilterModule (1, 0).getMode(), 2);

    // A NaN or infinite tuning value that had been stored would spoil this note's pitch.
    noteOn (69);
    EXPECT_NEAR (noteFrequency(), 440.0, 440.0 * jitterTolerance);
}

TEST_F (EngineHostSoundFixture, FollowingFilterTwoTracksFilterOnesCutoff)
{
    host.setRouting (1, 1); // filter 2 needs an input to run at all
    host.setFilter (0, 0, 800.0, 0.0, 0.0, 0.0, 0.0);
    host.setFilterFollow (1);
    // Switching on records filter 1's cutoff at that moment as the base from which its later moves
    // are measured.
    EXPECT_DOUBLE_EQ (host.getFollowBase(), 800.0);
    host.setFilter (0, 0, 1600.0, 0.0, 0.0, 0.0, 0.0); // filter 1 moves an octave
    host.setFilter (1, 0, 1000.0, 0.0, 0.0, 0.0, 0.0);
    host.setFilterFollow (1); // already on: the base stays
    EXPECT_DOUBLE_EQ (host.getFollowBase(), 800.0);

    noteOn (69);
    render (0.3);
    // filter 2 = filter 1's cutoff - base + its own: 1600 - 800 + 1000.
    EXPECT_TRUE (host.getFilterModule (1, 0).isFollowing());
    EXPECT_NEAR (host.getFilterModule (1, 0).getCurrentCutoff(), 1800.0, 2.0);

    // Switching off must return filter 2 to its own 1000 Hz, not leave it at the 1800 Hz it had
    // reached.
    host.setFilterFollow (0);
    render (0.3);
    EXPECT_FALSE (host.getFilterModule (1, 0).isFollowing());
    EXPECT_NEAR (host.getFilterModule (1, 0).getCurrentCutoff(), 1000.0, 2.0);
}

TEST_F (EngineHostSoundFixture, SettersRoutesAndRenderingAllocateNothing)
{
    noteOn (60);
    noteOn (64);
    render (0.1);
    // These buffers must exist before the scope starts, or their own allocation would be counted.
    // The loop calls processBlock directly because render refills its vectors, which can allocate.
    std::vector<double> l (512), r (512);

    allocations::Scope scope;
    // The remainders vary the combinations from block to block. Routing switches, for instance,
    // are cleared in blocks 0 to 6, set in 7 to 13, and so on.
    for (int b = 0; b < 40; ++b)
    {
        host.setTune (b % 3, 1.0 + 0.001 * b);
        host.setRange (b % 3, b % 6);
        host.setMasterTune (0.01 * b);
        host.setWave (b % 3, 0.02 * b);
        host.setOscillatorWidth (b % 3, 0.3);
        host.setLevel (b % 3, -3.0);
        host.setKeyTracking (b % 2);
        host.setFmAmount (b % 2, 0.1);
        host.setPitchBendRange (2.0f + (float) (b % 3));
        host.setVoiceMode (3, 1 + b % 2, 0.5, 1.0);
        host.setFilter (b % 2, b % 4, 500.0 + 10.0 * b, 0.3, 0.5, 0.4, 0.0);
        host.setFilterFollow (b % 2);
        host.setRouting (b % 7, (b / 7) % 2);
        // Index 0 takes part, for both ends in block 0, so refused routes are held to the
        // no-allocation rule along with accepted ones.
        host.updateRoute (matrixids::Source { b % 18 }, matrixids::Destination { b % 44 }, 0.3f, b % 2);
        host.setRouteAmount (matrixids::Source { b % 18 }, matrixids::Destination { b % 44 }, 0.2f);
        host.processBlock (l.data(), r.data(), true, 512);
    }
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_TRUE (std::all_of (l.begin(), l.end(), [] (double x) { return std::isfinite (x); }));
}

//==============================================================================
namespace
{
    struct CutoffCase
    {
        const char* name;
        double keyTracking;
        double envAmount;
        float eg2Sustain;
        int key;
        double expectedHz;
    };

    // Filter 1 at 1000 Hz: key tracking moves it by 48 x tracking semitones per 48 keys above
    // key 60; EG2 through its amount stage by 96 x amount x EG2 semitones.
    const CutoffCase cutoffCases[] = {
        { "Plain", 0.0, 0.0, 0.0f, 72, 1000.0 },
        { "HalfTrackingOctaveUp", 0.5, 0.0, 0.0f, 72, 1000.0 * std::pow (2.0, 0.5) },
        { "FullTrackingOctaveUp", 1.0, 0.0, 0.0f, 72, 2000.0 },
        { "FullTrackingOctaveDown", 1.0, 0.0, 0.0f, 48, 500.0 },
        { "TrackingAtMiddleC", 1.0, 0.0, 0.0f, 60, 1000.0 },
        { "EnvelopeHalfAtFullSustain", 0.0, 0.5, 1.0f, 60, 16000.0 },
        { "EnvelopeQuarterAtHalfSustain", 0.0, 0.25, 0.5f, 60, 1000.0 * std::pow (2.0, 1.0) },
        { "EnvelopeAmountWithoutEnvelope", 0.0, 0.5, 0.0f, 60, 1000.0 },
    };

    class EngineHostCutoff : public EngineHostSoundFixture, public ::testing::WithParamInterface<CutoffCase> {};
}

TEST_P (EngineHostCutoff, KeyTrackingAndEnvelopeRoutesMoveTheCutoff)
{
    const auto& c = GetParam();
    // The note may land on any voice, so EG2 is set on all sixteen, and before the note-on that
    // starts it.
    for (int v = 0; v < 16; ++v)
        host.getEngine().setEnvelope (1, v, 1.0, 1.0, c.eg2Sustain, 10.0, 0);
    // HalfTrackingOctaveUp plays 12 keys above 60, so 0.5 gives 6 semitones, a factor of 1.414.
    // EnvelopeHalfAtFullSustain gives 0.5 x 96 x 1 = 48 semitones, a factor of 16.
    host.setFilter (0, 0, 1000.0, 0.0, c.keyTracking, c.envAmount, 0.0);
    noteOn (c.key);
    render (0.3);

    int v = 0;
    while (v < 15 && host.getEngine().isVoiceActive (v) == 0)
        ++v;
    EXPECT_NEAR (host.getFilterModule (0, v).getCurrentCutoff(), c.expectedHz, c.expectedHz * 0.01) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, EngineHostCutoff, ::testing::ValuesIn (cutoffCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (EngineHostSoundFixture, SyncInputHoldsOneSourceAndAnyRemovalEmptiesIt)
{
    const OscillatorModule& osc1 = host.getOscillatorModule (0, 3);
    EXPECT_EQ (osc1.getSyncSource(), nullptr);

    using namespace hostids;
    host.connectRoute (vco1Sync, oscillator2Sync, 0, host.getRouteSource (oscillator2Sync, 3), 3, 0);
    EXPECT_NE (osc1.getSyncSource(), nullptr);
    EXPECT_TRUE (osc1.isSyncConnected());

    // The source named here was never connected to this input, yet the removal clears it. A caller
    // must not expect a mismatched removal to be ignored.
    host.disconnectRoute (vco1Sync, lfo1, EngineHost::routeKeyOffset, 3); // whatever the key
    EXPECT_EQ (osc1.getSyncSource(), nullptr);

    // Oscillator 2's sync input holds oscillator 1's sync output from the default routes.
    EXPECT_NE (host.getOscillatorModule (1, 3).getSyncSource(), nullptr);
}

TEST_F (EngineHostSoundFixture, RangeChoicesOutsideTheTableKeepTheMultiplier)
{
    host.setRange (0, 0);
    noteOn (60);
    render (0.05);
    int v = 0;
    while (v < 15 && host.getEngine().isVoiceActive (v) == 0)
        ++v;
    // Choice 0 lies three octaves below choice 3: 261.62 / 8 = 32.7025 Hz for key 60.
    EXPECT_NEAR (host.getOscillatorModule (0, v).getCurrentFrequency(), 32.7025, 0.001);

    // Choices 0 to 5 are the valid ones, so these two are the nearest invalid values. The call
    // after them pairs a valid choice with a bad slot, which tests the slot check alone.
    host.setRange (0, 6);
    host.setRange (0, -1);
    host.setRange (5, 4); // no such slot
    render (0.05);
    EXPECT_NEAR (host.getOscillatorModule (0, v).getCurrentFrequency(), 32.7025, 0.001);
}

// A silent voice's oscillator makes its waves only while a route reads it into a module that
// runs without the voice (here filter 1's cutoff and oscillator 1's pitch); the routes to the
// level stages, which stop with the voice, do not count. Routes come and go, in any order.
TEST_F (EngineHostSoundFixture, SilentVoicesOscillatorsAreHeardWhileARouteReadsThem)
{
    // heard is the expected state of oscillators 1 to 3 after the step, with the routes of earlier
    // steps still in place.
    struct Step { matrixids::Source source; matrixids::Destination destination; int enabled; bool heard[3]; };
    constexpr Step kSteps[] {
        { matrixids::oscillator2, matrixids::vcf1Cutoff, 1, { false, true, false } },
        { matrixids::oscillator3, matrixids::vco1Pitch, 1, { false, true, true } },
        { matrixids::oscillator2, matrixids::vcf1Cutoff, 0, { false, false, true } },
        { matrixids::oscillator1, matrixids::vcf2Cutoff, 1, { true, false, true } },
        { matrixids::oscillator3, matrixids::vco1Pitch, 0, { true, false, false } },
        { matrixids::oscillator1, matrixids::vcf2Cutoff, 0, { false, false, false } },
    };
    render (0.01);
    // Voice 0 is left out because its modules run even while it is silent.
    for (int v = 1; v < EngineHost::numVoices; ++v)
        for (int slot = 0; slot < 3; ++slot)
            ASSERT_FALSE (host.getOscillatorModule (slot, v).isHeard()) << "voice " << v << ", oscillator " << slot;
    for (const auto& step : kSteps)
    {
        // Routes accumulate: after the second step oscillators 2 and 3 are both read, and removing
        // oscillator 2's route must leave oscillator 3 heard. The steps therefore depend on their
        // order.
        host.updateRoute (step.source, step.destination, 0.5f, step.enabled);
        render (0.01);
        for (int v = 1; v < EngineHost::numVoices; ++v)
            for (int slot = 0; slot < 3; ++slot)
                ASSERT_EQ (host.getOscillatorModule (slot, v).isHeard(), step.heard[slot])
                    << "step " << (&step - kSteps) << ", voice " << v << ", oscillator " << slot;
    }
}

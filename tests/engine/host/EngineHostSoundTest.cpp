// Played notes, measured from the engine host's output: pitch, tuning, pitch bend, the
// routing switches and the oscillator key tracking.
#include "EngineHostSoundFixture.h"

#include "dsp/FilterModule.h"
#include "dsp/OscillatorModule.h"
#include "engine/SynthEngineImpl.h"

#include <cmath>

namespace
{
    // 2 to the power 1/12, rounded to nine decimals. Twelve of these steps fall just short of an
    // octave, which is why one case below expects a factor of 1.99999999.
    constexpr double semitone = 1.059463094;

    struct PitchCase
    {
        const char* name;
        double masterTune;   // semitones
        float bendRange;     // semitones
        int bendValue;       // 14-bit, 8192 = centre
        // Choice 3 leaves the pitch alone, 4 doubles it and 0 divides it by eight.
        int rangeChoice;
        double tuneSemitones;
        int key;
        double expectedHz;
    };

    // The bend is (value - 8192) / 8192 of the range, so 16383 gives 8191 / 8192 = 0.99987793 and
    // 0 gives exactly -1. In MasterTuneAndBend the two parts nearly cancel, which shows that they
    // add up in semitones.
    const PitchCase pitchCases[] = {
        { "Reference", 0.0, 12.0f, 8192, 3, 0.0, 69, 440.0 },
        { "MasterTuneOctaveUp", 12.0, 12.0f, 8192, 3, 0.0, 69, 440.0 * 1.99999999 },
        { "MasterTuneMinusOneSemitone", -1.0, 12.0f, 8192, 3, 0.0, 69, 440.0 / semitone },
        { "MasterTuneFiftyCents", 0.5, 12.0f, 8192, 3, 0.0, 69, 440.0 * std::pow (semitone, 0.5) },
        { "BendFullUpRangeTwo", 0.0, 2.0f, 16383, 3, 0.0, 69, 440.0 * std::pow (semitone, 2.0 * 0.99987793) },
        { "BendFullDownRangeTwo", 0.0, 2.0f, 0, 3, 0.0, 69, 440.0 * std::pow (semitone, -2.0) },
        { "BendFullDownRangeTwelve", 0.0, 12.0f, 0, 3, 0.0, 69, 220.0 },
        { "RangeUp", 0.0, 12.0f, 8192, 4, 0.0, 69, 880.0 },
        { "RangeLowest", 0.0, 12.0f, 8192, 0, 0.0, 69, 55.0 },
        { "TuneFifth", 0.0, 12.0f, 8192, 3, 7.0, 69, 440.0 * std::pow (semitone, 7.0) },
        { "KeyOctaveDown", 0.0, 12.0f, 8192, 3, 0.0, 57, 220.0 },
        { "MasterTuneAndBend", -2.0, 2.0f, 16383, 3, 0.0, 69, 440.0 * std::pow (semitone, -2.0 + 2.0 * 0.99987793) },
    };

    class EngineHostPitch : public EngineHostSoundFixture, public ::testing::WithParamInterface<PitchCase> {};
}

TEST_P (EngineHostPitch, NoteSoundsAtItsFrequency)
{
    const auto& c = GetParam();
    host.setMasterTune (c.masterTune);
    host.setPitchBendRange (c.bendRange);
    host.setRange (0, c.rangeChoice);
    // setTune takes a frequency factor, so the case's semitones are converted: 7 become about
    // 1.498.
    host.setTune (0, std::pow (semitone, c.tuneSemitones));
    bend (c.bendValue);
    render (0.8); // the keyboard glides the bend over a few hundred milliseconds
    noteOn (c.key);

    const double hz = noteFrequency();
    EXPECT_NEAR (hz, c.expectedHz, c.expectedHz * jitterTolerance) << c.name;
    // left still holds the 0.5 s that noteFrequency measured; the peak shows that the frequency
    // came from a sounding note.
    EXPECT_GT (measure::peak (left), 0.05);
}

INSTANTIATE_TEST_SUITE_P (Cases, EngineHostPitch, ::testing::ValuesIn (pitchCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (EngineHostSoundFixture, Key69SoundsAt440HzAtOtherRates)
{
    for (double r : { 48000.0, 96000.0 })
    {
        // Initialises the same host again at the new rate. It also updates rate, which render and
        // noteFrequency use to turn seconds and samples into each other.
        start (r);
        noteOn (69);
        EXPECT_NEAR (noteFrequency(), 440.0, 440.0 * jitterTolerance) << r;
        noteOff (69);
    }
}

TEST_F (EngineHostSoundFixture, BothChannelsSoundAndStayFinite)
{
    noteOn (60);
    render (0.3);
    EXPECT_TRUE (measure::allFinite (left));
    EXPECT_TRUE (measure::allFinite (right));
    EXPECT_GT (rms (right), 0.01);
    EXPECT_NEAR (rms (left), rms (right), rms (left) * 0.01); // filter pan 0: centred
}

TEST_F (EngineHostSoundFixture, KeyTrackingOffHoldsOscillatorTwoAt220Hz)
{
    host.setOscillatorEnabled (0, 0);
    host.setLevel (0, -40.0);
    host.setOscillatorEnabled (1, 1);
    host.setLevel (1, 0.0);
    // The argument works in reverse: 1 switches key tracking off and 0 switches it on. Oscillator
    // 1 was silenced above so that only oscillator 2's pitch is measured.
    host.setKeyTracking (1);
    host.setKeyTracking (1); // twice removes the route once

    for (int key : { 69, 81, 50 })
    {
        noteOn (key);
        EXPECT_NEAR (noteFrequency(), 220.0, 220.0 * jitterTolerance) << key;
        noteOff (key);
        // Lets the released note fade, so that the next measurement hears a single pitch.
        render (0.3);
    }

    // Once a tune factor is set, the untracked pitch is expected from 261.62 Hz and no longer from
    // 220 Hz: two semitones up make about 293.66 Hz.
    host.setTune (1, std::pow (semitone, 2.0)); // stored and applied while tracking is off
    noteOn (69);
    EXPECT_NEAR (noteFrequency(), 261.62 * std::pow (semitone, 2.0), 261.62 * std::pow (semitone, 2.0) * jitterTolerance);
    noteOff (69);
    render (0.3);

    host.setKeyTracking (0); // the tune factor as last set, and the key again
    noteOn (81);
    EXPECT_NEAR (noteFrequency(), 880.0 * std::pow (semitone, 2.0), 880.0 * std::pow (semitone, 2.0) * jitterTolerance);
}

TEST_F (EngineHostSoundFixture, VoiceDetuneSpreadsTheUnisonVoicesAroundTheCommonPitch)
{
    host.setMasterTune (12.0);
    // Eight notes on two voices each fill all sixteen voices, so the whole offset table below is
    // exercised.
    host.setVoiceMode (3, 2, 1.0, 1.0); // poly unison: two voices per note
    for (int k = 0; k < 8; ++k)
        noteOn (48 + 2 * k);
    render (0.05);

    const auto& keyboard = host.getEngine().getImpl().keyboardCore();
    // Offsets in cents by voice index. Voice 1 at -13.33 plays at about 0.9923 times the common
    // pitch; the tolerance of 1.0e-4 is under 0.2 cents, far finer than the smallest offset.
    const double offsets[16] = { 6.67, -13.33, 20, -26.67, 33.33, -40, 46.67, -53.33,
                                 60, -66.67, 73.33, -80, 86.67, -93, 33, 100 };
    for (int v = 0; v < 16; ++v)
    {
        // The note is read back from the keyboard, so the test does not depend on which voice took
        // which key.
        const int note = keyboard.getVoiceNote (v);
        // Master tune once, the voice's offset (cents at full spread) once.
        const double expected = 440.0 * std::pow (semitone, note - 69 + 12.0) * std::pow (semitone, offsets[v] / 100.0);
        EXPECT_NEAR (host.getOscillatorModule (0, v).getCurrentFrequency(), expected, expected * 1.0e-4) << v;
    }

    // No spread, or no unison: every voice at the common pitch.
    for (auto [count, spread] : { std::pair { 2, 0.0 }, { 1, 1.0 } })
    {
        // No key is pressed again: the new count and spread must reach voices that are already
        // sounding.
        host.setVoiceMode (3, count, spread, 1.0);
        render (0.05);
        for (int v = 0; v < 16; ++v)
        {
            const double expected = 440.0 * std::pow (semitone, keyboard.getVoiceNote (v) - 69 + 12.0);
            EXPECT_NEAR (host.getOscillatorModule (0, v).getCurrentFrequency(), expected, expected * 1.0e-4) << v;
        }
    }
}

TEST_F (EngineHostSoundFixture, DetunedUnisonIsHeardAsBeating)
{
    // Two unison voices a few cents apart: the envelope of their sum beats.
    host.setVoiceMode (3, 2, 1.0, 1.0);
    noteOn (69);
    render (0.1);
    const auto& x = render (1.0);
    double lo = 1.0e9, hi = 0.0;
    // A window of 441 samples is 10 ms, a little over four periods of 440 Hz, so its peak follows
    // the envelope. Voices 0 and 1, for example, lie 20 cents apart, which beats about five times
    // in the measured second.
    for (size_t start = 0; start + 441 <= x.size(); start += 441)
    {
        double p = 0.0;
        for (size_t i = start; i < start + 441; ++i)
            p = std::max (p, std::abs (x[i]));
        lo = std::min (lo, p);
        hi = std::max (hi, p);
    }
    EXPECT_LT (lo, hi * 0.8);
}

//==============================================================================
namespace
{
    struct RoutingCase
    {
        const char* name;
        // Switches 0, 2 and 4 feed oscillators 1, 2 and 3 into filter 1, switch 1 feeds oscillator
        // 1 into filter 2, and switch 6 puts the filters in series.
        int switches[7];     // switches 0-6
        int filter2Type;     // 0 low-pass (open), 2 high-pass at 15 kHz (closed to a 440 Hz sine)
        bool heard;
    };

    const RoutingCase routingCases[] = {
        { "OscillatorIntoFilter1", { 1, 0, 0, 0, 0, 0, 0 }, 2, true },
        { "OscillatorIntoClosedFilter2", { 0, 1, 0, 0, 0, 0, 0 }, 2, false },
        { "OscillatorIntoOpenFilter2", { 0, 1, 0, 0, 0, 0, 0 }, 0, true },
        { "BothFiltersOneClosed", { 1, 1, 0, 0, 0, 0, 0 }, 2, true },
        { "SerialThroughClosedFilter2", { 1, 0, 0, 0, 0, 0, 1 }, 2, false },
        { "SerialThroughOpenFilter2", { 1, 0, 0, 0, 0, 0, 1 }, 0, true },
        { "OtherOscillatorsOnly", { 0, 0, 1, 0, 1, 0, 0 }, 2, false }, // oscillator 1 not routed
        { "NothingRouted", { 0, 0, 0, 0, 0, 0, 0 }, 0, false },
    };

    class EngineHostRouting : public EngineHostSoundFixture, public ::testing::WithParamInterface<RoutingCase> {};
}

TEST_P (EngineHostRouting, SwitchesChooseTheFilterThatIsHeard)
{
    const auto& c = GetParam();
    host.setFilter (1, c.filter2Type, c.filter2Type == 0 ? 12000.0 : 15000.0, 0.0, 0.0, 0.0, 0.0);
    // The serial switch goes first, while filter 1 still has its default inputs. The oscillator
    // switches that follow must then keep the filters' links to the amplifiers up to date
    // themselves.
    for (int s : { 6, 0, 1, 2, 3, 4, 5 })
        host.setRouting (s, c.switches[s]);

    noteOn (69);
    render (0.1);
    const double level = measure::amplitudeAt (render (0.5), 440.0, rate);
    // The two limits lie a factor of 50 apart, about 34 dB, so a filter that merely dampens the
    // note passes neither check.
    if (c.heard)
        EXPECT_GT (level, 0.1) << c.name;
    else
        EXPECT_LT (level, 0.002) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases, EngineHostRouting, ::testing::ValuesIn (routingCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (EngineHostSoundFixture, RoutingStatesFollowTheFilterInputs)
{
    // Initial: filter 1 fed by all three oscillators and heard, filter 2 silent.
    const int initial[9] = { 1, 0, 0, 1, 0, 1, 0, 1, 0 };
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (host.getRoutingState (i), initial[i]) << i;

    host.setRouting (1, 1); // oscillator 1 into filter 2: filter 2 now reaches the amplifiers
    EXPECT_EQ (host.getRoutingState (1), 1);
    host.setRouting (1, 0);
    EXPECT_EQ (host.getRoutingState (1), 0);

    // States 0 and 1 tell whether filter 1 and filter 2 reach the amplifiers, and state 2 whether
    // filter 1 feeds filter 2. Setting the switch a second time must leave them as they are.
    host.setRouting (6, 1); // serial: filter 1 only through filter 2
    EXPECT_EQ (host.getRoutingState (0), 0);
    EXPECT_EQ (host.getRoutingState (1), 1);
    EXPECT_EQ (host.getRoutingState (2), 1);
    host.setRouting (6, 1);
    EXPECT_EQ (host.getRoutingState (2), 1);

    for (int s : { 0, 2, 4 })
        host.setRouting (s, 0);
    host.setRouting (6, 0); // no oscillator into filter 1: it stays away from the amplifiers
    EXPECT_EQ (host.getRoutingState (0), 0);
    EXPECT_EQ (host.getRoutingState (1), 0);

    // One oscillator returning to filter 1 is enough to bring it back to the amplifiers.
    host.setRouting (2, 1);
    EXPECT_EQ (host.getRoutingState (0), 1);
    host.setRouting (9, 1); // no such switch: only the output checks run
    EXPECT_EQ (host.getRoutingState (0), 1);
}

TEST_F (EngineHostSoundFixture, VoiceModulesRunWithTheirVoiceAndVoiceZeroAlways)
{
    render (0.02);
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_TRUE (host.getOscillatorModule (slot, 0).isActive()) << "voice 0 runs while silent";
    EXPECT_TRUE (host.getFilterModule (1, 0).isActive());

    noteOn (69);
    render (0.05);
    // The search starts at 1 because voice 0's modules run anyway and would prove nothing about
    // following the voice.
    int v = 1;
    while (v < 15 && host.getEngine().isVoiceActive (v) == 0)
        ++v;
    ASSERT_NE (host.getEngine().isVoiceActive (v), 0);
    // Picks a neighbour that is not playing: with a single note held, voice 14 is free if the note
    // took voice 15.
    const int idle = v == 15 ? 14 : v + 1;
    for (int slot = 0; slot < 3; ++slot)
    {
        EXPECT_TRUE (host.getOscillatorModule (slot, v).isActive());
        EXPECT_FALSE (host.getOscillatorModule (slot, idle).isActive());
    }
    EXPECT_TRUE (host.getFilterModule (0, v).isActive());
    EXPECT_FALSE (host.getFilterModule (0, idle).isActive());

    // Released and faded out: its modules stop again.
    noteOff (69);
    render (0.5);
    EXPECT_FALSE (host.getOscillatorModule (0, v).isActive());
    EXPECT_FALSE (host.getFilterModule (0, v).isActive());
}

TEST_F (EngineHostSoundFixture, ResetSilencesTheNextBlockAndPlayingResumes)
{
    for (int k : { 60, 64, 67 })
        noteOn (k);
    render (0.2);
    // Without a sounding chord the silence after the reset would mean nothing, so the test stops
    // here if there is none.
    ASSERT_GT (rms (left), 0.05);

    host.resetVoices();
    render (0.1);
    // Past the samples the FIFO held, only the DC blocker's small tail remains.
    EXPECT_LT (measure::peak (std::vector<double> (left.begin() + 2 * 44, left.end())), 0.02);
    EXPECT_LT (measure::peak (render (0.05)), 1.0e-3);

    // The reset must leave the host playable at the right pitch without being initialised again.
    noteOn (69);
    EXPECT_NEAR (noteFrequency(), 440.0, 440.0 * jitterTolerance);
}

// Parameters heard through the VST3 host: each change is automated the way a host does it and
// measured on the rendered audio.
#include "plugin/SoundFixture.h"
#include "plugin/VoicePaths.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct SoundThroughHost : testhost::SoundFixture
{
    void SetUp() override
    {
        ASSERT_TRUE (host.load()) << host.getError();

        // Oscillator 1 alone as a sine at the key's pitch into filter 1, wide open, held;
        // no noise (its level starts at 0 dB).
        set ("bd_klv_vco1tof1_b", 1);
        set ("bd_klv_vco1range_s", 2);
        set ("bd_klv_vco1wave_s", 1);
        set ("bd_klv_vcf1freq_s", 16000);
        set ("bd_klv_eg1stn_s", 1);
        set ("bd_klv_noilevel_s", -90);
        host.render (512);
    }
};
} // namespace

TEST_F (SoundThroughHost, VcaOutRaisesAndLowersTheOutputByItsDecibels)
{
    play (69);
    const double unity = rms (render (0.3));
    ASSERT_GT (unity, 1.0e-3) << "the patch sounds";

    for (const float db : { 6.0f, 12.0f, -6.0f, -12.0f, 0.0f })
    {
        set ("bd_klv_output_s", db);
        const double level = rms (render (0.3));
        EXPECT_NEAR (measure::toDb (level / unity), db, 0.3) << db << " dB";
    }
}

TEST_F (SoundThroughHost, BypassSilencesAndReleasingItSoundsAgain)
{
    play (69);
    ASSERT_GT (rms (render (0.1)), 1.0e-3);

    set ("bd_klv_bypass_b", 1);
    EXPECT_EQ (measure::peak (render (0.2)), 0.0);

    set ("bd_klv_bypass_b", 0);
    render (0.05);
    EXPECT_GT (rms (render (0.1)), 1.0e-3);
}

TEST_F (SoundThroughHost, MasterTuneMovesThePitchByItsCents)
{
    play (69);
    const double base = measure::frequencyOf (render (0.5), rate);
    EXPECT_NEAR (base, 440.0, 440.0 * 0.003);

    for (const float cents : { 100.0f, 50.0f, -100.0f })
    {
        set ("bd_kolvo_mtune_s", cents);
        render (0.1);
        const double f = measure::frequencyOf (render (0.5), rate);
        EXPECT_NEAR (f / base, std::pow (2.0, cents / 1200.0), 0.002) << cents << " cents";
    }
}

TEST_F (SoundThroughHost, PlateAddsATailAfterTheNoteEnds)
{
    const auto tailAfterRelease = [this] (float plate)
    {
        set ("bd_klv_plate_s", plate);
        play (57);
        render (0.3);
        release (57);
        render (0.1);
        return rms (render (0.3));
    };

    const double dry = tailAfterRelease (0.0f);

    host.unload();   // a fresh instance: no tail of the first note
    SetUp();
    const double wet = tailAfterRelease (60.0f);

    EXPECT_LT (dry, 1.0e-4) << "without the plate the note ends";
    EXPECT_GT (wet, 1.0e-3) << "the plate rings on";
    EXPECT_GT (measure::toDb (wet / std::max (dry, 1.0e-9)), 20.0);
}

TEST_F (SoundThroughHost, VoiceDetuneSpreadsTheUnisonVoices)
{
    // The share of a held unison note that sits at the key's own pitch, in the best of
    // three 2 s stretches (long enough to resolve a few cents; the oscillators' phase
    // jitter lets two voices at one pitch drift apart only slowly): nearly all of it while
    // the voices are undetuned, little once Voice Detune spreads them.
    const auto shareAtPitch = [this] (float detune)
    {
        set ("bd_klv_unison_b", 1);
        set ("bd_klv_voice_detune_s", detune);
        play (69);
        render (0.2);
        double best = 0.0;
        for (int stretch = 0; stretch < 3; ++stretch)
        {
            const auto x = render (2.0);
            best = std::max (best, measure::amplitudeAt (x, 440.0, rate) / (std::sqrt (2.0) * std::max (rms (x), 1.0e-9)));
        }
        release (69);
        render (0.2);
        return best;
    };

    EXPECT_GT (shareAtPitch (0.0f), 0.5);
    EXPECT_LT (shareAtPitch (1.0f), 0.3);
}

TEST_F (SoundThroughHost, LfoRateSkewFollowsItsBpmSwitchAndTheHostHearsOfIt)
{
    set ("bd_klv_lfo1rate_s", 1.0f);
    auto* rateParameter = host.findParameter ("bd_klv_lfo1rate_s");
    ASSERT_NE (rateParameter, nullptr);
    const float free = rateParameter->getValue();
    EXPECT_NEAR (free, juce::NormalisableRange<float> (0.01f, 30.0f, 0.01f, 0.55f).convertTo0to1 (1.0f), 1.0e-4f);

    set ("bd_klv_lfo1sync_b", 1);
    host.render (512);
    testhost::pumpMessages (300);   // the skew follows on the message thread
    EXPECT_NEAR (rateParameter->getValue(), juce::NormalisableRange<float> (0.01f, 30.0f, 0.01f, 1.0f).convertTo0to1 (1.0f), 1.0e-4f);

    set ("bd_klv_lfo1sync_b", 0);
    testhost::pumpMessages (300);
    EXPECT_NEAR (rateParameter->getValue(), free, 1.0e-4f);
}

namespace
{
class OscillatorPitchThroughHost : public SoundThroughHost, public ::testing::WithParamInterface<testhost::OscillatorPath> {};
} // namespace

TEST_P (OscillatorPitchThroughHost, TuneRangeAndBendRangeMoveThePitch)
{
    // This oscillator alone, as a sine, from its lowest range up. The phase jitter's slow
    // wander is a share of the increment it was drawn at and fades over a few seconds, so
    // after a jump to a far lower pitch it would still move the reading by several times
    // its usual share: the steps never go down by more than an octave.
    const auto& path = GetParam();
    set ("bd_klv_vco1tof1_b", 0);
    set (path.toF1, 1);
    set (path.wave, path.sine);
    set (path.range, 0);

    const auto pitch = [this]
    {
        render (0.1);
        return measure::frequencyOf (render (0.4), rate);
    };

    send (juce::MidiMessage::noteOn (1, 69, 0.8f));
    const double lowest = pitch();
    ASSERT_GT (lowest, 0.0);

    for (const float semitones : { -12.0f, 0.5f, 7.0f, 12.0f })
    {
        set (path.tune, semitones);
        const double ratio = std::pow (2.0, semitones / 12.0);
        EXPECT_NEAR (pitch() / lowest, ratio, 0.003 * ratio) << path.tune << " = " << semitones;
    }
    set (path.tune, 0);

    double top = 0.0;
    for (int range = 1; range <= 4; ++range) // an octave a step
    {
        set (path.range, (float) range);
        top = pitch();
        const double ratio = std::pow (2.0, range);
        EXPECT_NEAR (top / lowest, ratio, 0.003 * ratio) << path.range << " = " << range;
        if (range == (int) path.unityRange)
        {
            EXPECT_NEAR (top, 440.0, 440.0 * 0.003) << "key 69 at " << path.range << " = " << range;
        }
    }

    // A full bend moves the pitch by PB Range semitones.
    juce::MidiBuffer bend;
    bend.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    for (const float semitones : { 2.0f, 7.0f })
    {
        set ("bd_klv_pbrange_s", semitones);
        render (0.01, bend);
        const double ratio = std::pow (2.0, semitones / 12.0);
        EXPECT_NEAR (pitch() / top, ratio, 0.003 * ratio) << "PB Range " << semitones;
    }

    // Master Tune moves every oscillator by its cents.
    const double bent = pitch();
    set ("bd_kolvo_mtune_s", 100.0f);
    EXPECT_NEAR (pitch() / bent, std::pow (2.0, 1.0 / 12.0), 0.003) << "Master Tune";
}

INSTANTIATE_TEST_SUITE_P (Oscillators, OscillatorPitchThroughHost, ::testing::ValuesIn (testhost::oscillatorPaths),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (SoundThroughHost, OscillatorTwoWithoutKeyTrackingHoldsItsPitch)
{
    // Key tracking off: oscillator 2 plays 261.62 Hz three semitones down (220 Hz) times its
    // range, whatever the key. A Tune change made while tracking is off takes the place of
    // those three semitones.
    set ("bd_klv_vco1tof1_b", 0);
    set ("bd_klv_vco2tof1_b", 1);
    set ("bd_klv_vco2wave_s", 1);
    set ("bd_klv_vco2range_s", 2);
    set ("bd_klv_vco2keyoff_b", 1);

    const auto pitchOf = [this] (int key)
    {
        play (key);
        const double f = measure::frequencyOf (render (0.4), rate);
        release (key);
        render (0.1);
        return f;
    };

    for (const int key : { 45, 69, 81 })
        EXPECT_NEAR (pitchOf (key), 220.0, 220.0 * 0.003) << "key " << key;

    set ("bd_klv_vco2tune_s", 7.0f);
    EXPECT_NEAR (pitchOf (81), 261.62 * std::pow (2.0, 7.0 / 12.0), 0.003 * 392.0) << "tuned while not tracking";

    set ("bd_klv_vco2keyoff_b", 0);
    // Tracking again, with the tune kept: key 62 seven semitones up is 440 Hz.
    EXPECT_NEAR (pitchOf (62), 440.0, 440.0 * 0.003) << "tracking again";
}

TEST_F (SoundThroughHost, FilterCutoffAndNoiseLevelShapeTheLevel)
{
    play (81);   // 880 Hz
    const double open = rms (render (0.3));
    ASSERT_GT (open, 1.0e-3);

    set ("bd_klv_vcf1freq_s", 110.0f);
    render (0.1);
    EXPECT_LT (measure::toDb (rms (render (0.3)) / open), -6.0) << "a low cutoff takes the note down";

    // Oscillator out of the filter: only the noise is left, at its level.
    set ("bd_klv_vco1tof1_b", 0);
    render (0.1);
    EXPECT_LT (rms (render (0.3)), 1.0e-4);
    set ("bd_klv_noilevel_s", 0.0f);
    render (0.1);
    const double noise = rms (render (0.3));
    EXPECT_GT (noise, 1.0e-3);
    set ("bd_klv_noilevel_s", -20.0f);
    render (0.1);
    EXPECT_NEAR (measure::toDb (rms (render (0.3)) / noise), -20.0, 1.5);
}

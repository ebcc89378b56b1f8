// Parameters heard through the VST3 host: each change is automated the way a host does it and
// measured on the rendered audio.
#include "host/PluginHost.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
struct SoundThroughHost : ::testing::Test
{
    testhost::PluginHost host;
    static constexpr double rate = 48000.0;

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

    void set (const char* id, float plain) { ASSERT_TRUE (host.setParameterPlain (id, plain)) << id; }

    std::vector<double> render (double seconds, const juce::MidiBuffer& midi = {})
    {
        const auto out = host.render ((int) (seconds * rate), 0, midi);
        std::vector<double> left ((size_t) out.getNumSamples());
        for (int i = 0; i < out.getNumSamples(); ++i)
            left[(size_t) i] = out.getSample (0, i);
        return left;
    }

    void play (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
        render (0.2, midi);
    }

    void release (int note)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        render (0.01, midi);
    }

    static double rms (const std::vector<double>& x)
    {
        double sum = 0.0;
        for (double v : x)
            sum += v * v;
        return x.empty() ? 0.0 : std::sqrt (sum / (double) x.size());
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
    // Two voices a few cents apart beat; undetuned they hold a steady level.
    const auto levelSwing = [this] (float detune)
    {
        set ("bd_klv_unison_b", 1);
        set ("bd_klv_voice_detune_s", detune);
        play (69);
        render (0.2);
        const auto x = render (1.0);

        double lowest = 1.0e9, highest = 0.0;
        for (size_t start = 0; start + 480 <= x.size(); start += 480)
        {
            const double level = rms ({ x.begin() + (long) start, x.begin() + (long) start + 480 });
            lowest = std::min (lowest, level);
            highest = std::max (highest, level);
        }
        release (69);
        render (0.2);
        return highest / std::max (lowest, 1.0e-9);
    };

    EXPECT_LT (levelSwing (0.0f), 1.2);
    EXPECT_GT (levelSwing (1.0f), 3.0);
}

TEST_F (SoundThroughHost, LfoRateSkewFollowsItsBpmSwitchAndTheHostHearsOfIt)
{
    set ("bd_klv_lfo1rate_s", 1.0f);
    auto* rate = host.findParameter ("bd_klv_lfo1rate_s");
    ASSERT_NE (rate, nullptr);
    const float free = rate->getValue();
    EXPECT_NEAR (free, juce::NormalisableRange<float> (0.01f, 30.0f, 0.01f, 0.55f).convertTo0to1 (1.0f), 1.0e-4f);

    set ("bd_klv_lfo1sync_b", 1);
    host.render (512);
    testhost::pumpMessages (300);   // the skew follows on the message thread
    EXPECT_NEAR (rate->getValue(), juce::NormalisableRange<float> (0.01f, 30.0f, 0.01f, 1.0f).convertTo0to1 (1.0f), 1.0e-4f);

    set ("bd_klv_lfo1sync_b", 0);
    testhost::pumpMessages (300);
    EXPECT_NEAR (rate->getValue(), free, 1.0e-4f);
}

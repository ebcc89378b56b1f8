// A fresh instance with the Default preset it creates, as a new user meets it through the
// host: the controls whose defaults lie outside their ranges (PB Range, ARP Rate, VCO3 Range)
// play as the range limits them, without being touched first.
#include "plugin/SoundFixture.h"
#include "dsp/SignalMeasure.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cmath>

namespace
{
struct FreshInstanceThroughHost : testhost::SoundFixture
{
    void SetUp() override
    {
        ASSERT_TRUE (host.load()) << host.getError();

        // Only what makes a pitch measurable: filter 1 open, the note held, no noise. None of
        // the controls under test is set.
        set ("bd_klv_vcf1freq_s", 16000);
        set ("bd_klv_eg1stn_s", 1);
        set ("bd_klv_noilevel_s", -90);
        host.render (512);
    }

    /** Oscillator 1 alone, as a sine, in the range where key 69 sounds at 440 Hz. Voice 0
        keeps running between notes, so its wave levels glide from the saw to the sine; the
        glide is let finish first, since a fading saw step near the sine's rising zero
        crossing adds crossings and fools the pitch reading. */
    void useOscillatorOne()
    {
        set ("bd_klv_vco1tof1_b", 1);
        set ("bd_klv_vco1range_s", 2);
        set ("bd_klv_vco1wave_s", 1);
        render (0.5);
    }

    double pitch()
    {
        render (0.1);
        return measure::frequencyOf (render (0.4), rate);
    }
};
} // namespace

TEST_F (FreshInstanceThroughHost, PitchBendMovesThePitchAtTheDefaultBendRange)
{
    useOscillatorOne();
    send (juce::MidiMessage::noteOn (1, 69, 0.8f));
    const double centre = pitch();
    ASSERT_NEAR (centre, 440.0, 440.0 * 0.003);

    // PB Range starts at the bottom of its range: one semitone for a full bend.
    juce::MidiBuffer bend;
    bend.addEvent (juce::MidiMessage::pitchWheel (1, 16383), 0);
    render (0.01, bend);
    const double up = std::pow (2.0, 1.0 / 12.0);
    EXPECT_NEAR (pitch() / centre, up, 0.003 * up);
}

TEST_F (FreshInstanceThroughHost, ArpeggiatorAtTheDefaultRateSoundsAHeldNote)
{
    useOscillatorOne();
    set ("bd_klv_arpon_b", 1);
    host.render (512);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
    const auto sound = render (1.0, midi);
    EXPECT_GT (rms (sound), 1.0e-3);
    EXPECT_NEAR (measure::frequencyOf (std::vector<double> (sound.begin() + (long) (0.3 * rate), sound.end()), rate),
                 440.0, 440.0 * 0.005);
}

TEST_F (FreshInstanceThroughHost, OscillatorThreeAtItsDefaultRangePlaysTheTopRange)
{
    // Range 4, the top of VCO3's range: an octave above the range where key 69 is 440 Hz.
    set ("bd_klv_vco1tof1_b", 0);
    set ("bd_klv_vco3tof1_b", 1);
    set ("bd_klv_vco3wshape_s", 3);
    send (juce::MidiMessage::noteOn (1, 69, 0.8f));
    EXPECT_NEAR (pitch(), 880.0, 880.0 * 0.003);
}

namespace
{
// JUCE's host lists programs only for plug-ins with several; a VST3 host (and Steinberg's
// validator) reads the one program list through the component's unit info.
struct ProgramListReader : juce::ExtensionsVisitor
{
    int lists = -1, programs = -1;
    juce::String name;

    void visitVST3Client (const VST3Client& client) override
    {
        Steinberg::Vst::IUnitInfo* units = nullptr;
        auto* component = client.getIComponentPtr();
        if (component == nullptr || component->queryInterface (Steinberg::Vst::IUnitInfo_iid, (void**) &units) != Steinberg::kResultOk
            || units == nullptr)
            return;

        lists = units->getProgramListCount();
        Steinberg::Vst::ProgramListInfo info {};
        if (lists > 0 && units->getProgramListInfo (0, info) == Steinberg::kResultOk)
        {
            programs = info.programCount;
            Steinberg::Vst::String128 text {};
            if (units->getProgramName (info.id, 0, text) == Steinberg::kResultOk)
                name = juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) text));
        }
        units->release();
    }
};
} // namespace

TEST (FreshInstanceProgram, TheOneProgramIsNamedAfterTheLoadedPreset)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();
    ProgramListReader reader;
    host.getPlugin().getExtensions (reader);
    EXPECT_EQ (reader.lists, 1);
    EXPECT_EQ (reader.programs, 1);
    EXPECT_EQ (reader.name, "Default");
}

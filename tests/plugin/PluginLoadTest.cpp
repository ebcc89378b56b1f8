// The built bundle as a host sees it: class info, buses, precision, silence.
#include "host/PluginHost.h"

#include <gtest/gtest.h>

namespace
{
    // Returns the largest absolute sample over all channels. One NaN or infinite sample turns the
    // result into INFINITY, and since jmax never lowers m, it stays there, so a single bad sample
    // fails any later bound check. An empty buffer gives 0.
    float peak (const juce::AudioBuffer<float>& b)
    {
        float m = 0.0f;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                m = std::isfinite (b.getSample (ch, i)) ? juce::jmax (m, std::abs (b.getSample (ch, i))) : INFINITY;
        return m;
    }

    // One note held from sample 0 to 3000, with a mod wheel move at 100 while it sounds. In the
    // 9000-sample render below, that leaves 6000 samples after the note-off, so the release is
    // measured too.
    juce::MidiBuffer someNotes()
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 100);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 3000);
        return midi;
    }
}

TEST (PluginLoad, DescribesAnInstrumentWithMidiInAndStereoOut)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    // The scan below runs before this test has created a PluginHost, so JUCE is initialised by
    // hand first.
    testhost::ensureJuceInitialised();
    format.findAllTypesForFile (types, KOLVO_VST3_BUNDLE);
    // Fatal on purpose: types[0] is dereferenced next, and an empty scan would leave nothing
    // there.
    ASSERT_EQ (types.size(), 1);

    const auto& d = *types[0];
    EXPECT_EQ (d.name, "KOLVO");
    EXPECT_EQ (d.manufacturerName, "Brisel Devices");
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.category, "Instrument|Synth");

    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();
    auto& plugin = host.getPlugin();
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_EQ (plugin.getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
    // The first argument false selects the output side, so this is the first output bus.
    EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (plugin.supportsDoublePrecisionProcessing());
    EXPECT_EQ (plugin.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin.hasEditor());
    EXPECT_NE (plugin.getBypassParameter(), nullptr);
    EXPECT_EQ (plugin.getBypassParameter()->getName (64), "Bypass");
}

TEST (PluginLoad, AcceptsMonoOrStereoOutputOnly)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();
    auto& plugin = host.getPlugin();

    struct Case { juce::AudioChannelSet set; bool accepted; };
    const Case cases[] = {
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::quadraphonic(), false },
    };

    for (const auto& c : cases)
    {
        // Only an output bus is added. The input list stays empty, in line with an instrument that
        // has no audio inputs.
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.set);
        // One instance serves all cases, and a bus layout may only change while the processor is
        // not prepared to play, so resources are released before each attempt.
        plugin.releaseResources();
        EXPECT_EQ (plugin.setBusesLayout (layout), c.accepted) << c.set.getDescription();
    }
}

TEST (PluginLoad, EditorOpensAndCloses)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();
    // The caller owns the returned editor. It is declared after host, so even an early exit
    // destroys it before the plug-in it belongs to.
    std::unique_ptr<juce::AudioProcessorEditor> editor (host.getPlugin().createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // Lets the message loop run while the editor is open, so work it has queued gets a chance to
    // execute before the close.
    testhost::pumpMessages (20);
    editor.reset();
}

// Every setup answers with finite, bounded sound when played, and with exact silence
// while no note has been played.
struct SilenceCase
{
    testhost::Setup setup;
    // Samples asked for per block, which may be fewer than the block size announced in setup: 1000
    // of 1024, 1 of 64, 77 of 480.
    int renderBlock;
};

class PluginSilence : public ::testing::TestWithParam<SilenceCase> {};

TEST_P (PluginSilence, RendersFiniteSilence)
{
    const auto& param = GetParam();
    // Each pass loads a new instance, so no voice or controller value from one pass can leak into
    // the other.
    for (const bool withNotes : { false, true })
    {
        testhost::PluginHost host;
        // The transport rolls in both passes, so the silent one also shows that a running host
        // clock alone triggers no sound.
        host.transport.playing = true;
        host.transport.bpm = 133.0;
        ASSERT_TRUE (host.load (param.setup)) << host.getError();
        const auto midi = withNotes ? someNotes() : juce::MidiBuffer();

        float loudest = 0.0f;
        if (param.setup.doublePrecision)
        {
            const auto out = host.renderDouble (9000, param.renderBlock, midi);
            ASSERT_EQ (out.getNumChannels(), param.setup.outputChannels);
            for (int ch = 0; ch < out.getNumChannels(); ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    const double x = out.getSample (ch, i);
                    // Same sticky INFINITY rule as peak(), repeated because that helper takes
                    // float buffers only.
                    loudest = std::isfinite (x) ? juce::jmax (loudest, (float) std::abs (x)) : INFINITY;
                }
        }
        else
        {
            const auto out = host.render (9000, param.renderBlock, midi);
            ASSERT_EQ (out.getNumChannels(), param.setup.outputChannels);
            loudest = peak (out);
        }

        if (withNotes)
            EXPECT_LE (loudest, 4.0f) << "finite and bounded";
        else
            EXPECT_EQ (loudest, 0.0f) << "silent before any note";

        // The position must count the samples requested, not whole blocks. With blocks of 77, 116
        // of them make 8932 and the last holds just 68.
        EXPECT_EQ (host.getSamplePosition(), 9000);
    }
}

INSTANTIATE_TEST_SUITE_P (Setups, PluginSilence, ::testing::Values (
    SilenceCase { { 48000.0, 512, 2, false }, 512 },
    SilenceCase { { 44100.0, 256, 2, true }, 256 },
    SilenceCase { { 96000.0, 1024, 1, false }, 1000 },
    SilenceCase { { 22050.0, 64, 2, false }, 1 },
    SilenceCase { { 48000.0, 480, 1, true }, 77 }),
    [] (const ::testing::TestParamInfo<SilenceCase>& testCase)
    {
        // GoogleTest names must be unique and hold only letters, digits and underscores, so the
        // rate is cast to int to lose its decimal point. The first case becomes
        // 48000Hz_block512_stereo_float.
        const auto& s = testCase.param.setup;
        return (juce::String ((int) s.sampleRate) + "Hz_block" + juce::String (testCase.param.renderBlock)
                + (s.outputChannels == 1 ? "_mono" : "_stereo") + (s.doublePrecision ? "_double" : "_float"))
            .toStdString();
    });

TEST (PluginLoad, StateRoundTripsThroughTheHost)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();

    auto* gain = host.findParameter ("bd_klv_vco2gain_s");
    ASSERT_NE (gain, nullptr);
    // setValue takes the normalised 0 to 1 value, while the state holds the plain one: 0.25 here
    // is read back as -30 below.
    gain->setValue (0.25f);

    const auto saved = host.getPluginState();
    auto xml = host.getStateXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KOLVO");
    EXPECT_NEAR (testhost::PluginHost::stateValueOf (*xml, "bd_klv_vco2gain_s"), -30.0, 1e-4);

    // A second instance, never touched by the setValue above, can only get -30 from the saved
    // bytes.
    testhost::PluginHost other;
    ASSERT_TRUE (other.load()) << other.getError();
    other.setPluginState (saved);
    auto restored = other.getStateXml();
    ASSERT_NE (restored, nullptr);
    EXPECT_NEAR (testhost::PluginHost::stateValueOf (*restored, "bd_klv_vco2gain_s"), -30.0, 1e-4);
    EXPECT_NEAR (other.findParameter ("bd_klv_vco2gain_s")->getValue(), 0.25f, 1e-6);

    // Bytes that are no state of ours change nothing.
    juce::MemoryBlock junk ("not a state", 11);
    // The check after this expects the restored -30, so a rejected blob must neither alter the
    // parameter nor reset it to its default.
    other.setPluginState (junk);
    restored = other.getStateXml();
    ASSERT_NE (restored, nullptr);
    EXPECT_NEAR (testhost::PluginHost::stateValueOf (*restored, "bd_klv_vco2gain_s"), -30.0, 1e-4);
}

TEST (PluginLoad, PlainParameterValuesThroughTheHost)
{
    testhost::PluginHost host;
    ASSERT_TRUE (host.load()) << host.getError();

    struct Case { const char* id; float plain; };
    for (const auto& c : { Case { "bd_klv_vcf1freq_s", 440.0f }, Case { "bd_klv_eg2atck_s", 1.5f },
                           Case { "bd_klv_arpon_b", 1.0f }, Case { "klv_amt_LFO1__VCO1_Tune", -500.0f },
                           Case { "bd_kolvo_mtune_s", 50.0f } })
    {
        ASSERT_TRUE (host.setParameterPlain (c.id, c.plain)) << c.id;
        // The tolerance grows with the value, because the trip through a normalised float loses
        // precision in proportion to the range: about 0.44 at 440, but 0.002 at 1.
        EXPECT_NEAR (host.getParameterPlain (c.id), c.plain, 1e-3f * (1.0f + std::abs (c.plain))) << c.id;
    }

    // A VST3 processor receives parameter changes along with a process call, so a short block is
    // rendered before its state is read.
    host.render (128);
    auto xml = host.getStateXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_NEAR (testhost::PluginHost::stateValueOf (*xml, "bd_klv_vcf1freq_s"), 440.0, 0.01);
    EXPECT_NEAR (testhost::PluginHost::stateValueOf (*xml, "klv_amt_LFO1__VCO1_Tune"), -500.0, 0.5);

    EXPECT_FALSE (host.setParameterPlain ("no_such_parameter", 1.0f));
    // An unknown id reads as NaN, which cannot be mistaken for a real value as 0 could.
    EXPECT_TRUE (std::isnan (host.getParameterPlain ("no_such_parameter")));
}

// Some hosts send a larger block than they announced: every sample is still rendered, in
// both precisions, and nothing overruns a buffer.
TEST (PluginLoad, BlockLargerThanPreparedIsRenderedWhole)
{
    for (const bool doublePrecision : { false, true })
    {
        testhost::PluginHost host;
        // Prepared for 512 samples, then rendered in blocks of 1024, twice the announced size.
        ASSERT_TRUE (host.load (testhost::Setup { 44100.0, 512, 2, doublePrecision })) << host.getError();

        juce::MidiBuffer midi;
        // No note-off follows, so the note is held through all four blocks and a silent tail means
        // samples were not rendered.
        midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.9f), 0);
        juce::AudioBuffer<float> out (2, 4096);
        if (doublePrecision)
        {
            const auto d = host.renderDouble (4096, 1024, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4096; ++i)
                    out.setSample (ch, i, (float) d.getSample (ch, i));
        }
        else
        {
            out = host.render (4096, 1024, midi);
        }

        // Sound reaches the end of every 1024-sample block, not only its first 512 samples.
        for (int block = 0; block < 4; ++block)
        {
            float tail = 0.0f;
            // Starts 88 samples past the prepared 512, so sound from the first part of a block
            // cannot count. For block 0 this covers samples 600 to 1023.
            for (int i = block * 1024 + 600; i < (block + 1) * 1024; ++i)
                tail = juce::jmax (tail, std::abs (out.getSample (0, i)));
            EXPECT_TRUE (std::isfinite (tail)) << block;
            EXPECT_GT (tail, 0.0f) << "block " << block << (doublePrecision ? " double" : " float");
        }
    }
}

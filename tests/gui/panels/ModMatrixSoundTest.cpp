// The matrix editor driving the real processor: a connection ticked in the editor is heard
// from the next block on every sounding voice, its knob sets how strongly, and unticking it
// gives the plain sound back.
#include "gui/panels/ModMatrixTestSupport.h"

#include <cmath>
#include <vector>

namespace
{
struct ModMatrixSound : paneltest::MatrixTest
{
    static constexpr double rate = 48000.0;
    static constexpr int block = 480;

    void SetUp() override
    {
        MatrixTest::SetUp();
        set ("bd_klv_vco1tof1_b", 1);
        set ("bd_klv_vco1wave_s", 0); // a ramp: bright enough to hear the cutoff move
        set ("bd_klv_vcf1freq_s", 3000);
        set ("bd_klv_eg1stn_s", 1);
        set ("bd_klv_noilevel_s", -90);
        processor->setPlayConfigDetails (0, 2, rate, block);
        processor->prepareToPlay (rate, block);
        open();
    }

    void set (const juce::String& id, float plain)
    {
        auto* p = processor->getValueTreeState().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    std::vector<double> render (int blocks)
    {
        std::vector<double> out;
        juce::AudioBuffer<float> buffer (2, block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
            for (int i = 0; i < block; ++i)
                out.push_back (buffer.getSample (0, i));
        }
        return out;
    }

    /** The first difference's level over the signal's: rises with the share of high partials. */
    static double brightness (const std::vector<double>& x)
    {
        double d = 0.0, s = 0.0;
        for (size_t i = 1; i < x.size(); ++i)
        {
            d += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
            s += x[i] * x[i];
        }
        return s > 0.0 ? std::sqrt (d / s) : 0.0;
    }

    juce::MidiBuffer midi;
};
} // namespace

TEST_F (ModMatrixSound, WheelToCutoffTickedInTheEditorModulatesAllSixteenVoices)
{
    // Sixteen notes, one per voice, and the wheel fully up.
    for (int n = 0; n < 16; ++n)
        midi.addEvent (juce::MidiMessage::noteOn (1, 45 + 2 * n, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
    render (20);
    const double plain = brightness (render (30));
    ASSERT_GT (plain, 0.0);

    pickSource ("WHEEL");
    auto* row = targetRow ("VCF1 Freq");
    ASSERT_NE (row, nullptr);
    row->getKnob().setValue (-1000.0, juce::sendNotificationSync);
    render (5);
    EXPECT_NEAR (brightness (render (30)), plain, plain * 0.1) << "an amount alone, not connected, changes nothing";

    toggleTarget ("VCF1 Freq");
    ASSERT_TRUE (processor->isModConnected ("WHEEL", "VCF1 Freq"));
    render (5);
    const double lowered = brightness (render (30));
    // One voice of sixteen lowered would hardly move the sum's brightness; all of them halve it.
    EXPECT_LT (lowered, plain * 0.5) << "the full wheel closes every voice's filter";

    row->getKnob().setValue (1000.0, juce::sendNotificationSync);
    render (5);
    EXPECT_GT (brightness (render (30)), plain * 1.4) << "the knob turned up opens it";

    toggleTarget ("VCF1 Freq");
    ASSERT_FALSE (processor->isModConnected ("WHEEL", "VCF1 Freq"));
    render (5);
    EXPECT_NEAR (brightness (render (30)), plain, plain * 0.1) << "unticked: the plain sound again";
}

TEST_F (ModMatrixSound, TheNextBlockAlreadyFollowsATick)
{
    midi.addEvent (juce::MidiMessage::noteOn (1, 57, 0.8f), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), 0);
    pickSource ("WHEEL");
    targetRow ("VCF1 Freq")->getKnob().setValue (-1000.0, juce::sendNotificationSync);
    render (30);
    const double plain = brightness (render (10));

    toggleTarget ("VCF1 Freq");
    EXPECT_TRUE (processor->routingDirty.load()) << "the routing is marked for the audio thread";
    render (1);
    EXPECT_FALSE (processor->routingDirty.load()) << "the next block pushed it";
    EXPECT_LT (brightness (render (10)), plain * 0.5);
}

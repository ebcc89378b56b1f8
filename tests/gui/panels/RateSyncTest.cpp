// The rate knobs of the LFOs and the arpeggiator after their sync switch has moved: the text
// (and for the LFOs the scale) must follow the switch's new state, not the old one.

#include "gui/EditorHarness.h"
#include "gui/panels/AllPanels.h"

#include <thread>

using namespace testpanels;

namespace
{
    // The text the knob's value label shows.
    juce::String shownText (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getText();
        return "<no label>";
    }

    struct RateCase
    {
        const char* name;
        int lfo;            // 0 for the arpeggiator
        juce::String rateID, syncID;
    };

    // Counts the gestures a host would see on a parameter.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
        ~GestureCounter() override { parameter.removeListener (this); }
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { gestures += starting ? 1 : 0; }

        juce::AudioProcessorParameter& parameter;
        int gestures = 0;
    };

    void PrintTo (const RateCase& c, std::ostream* os) { *os << c.name; }

    const RateCase rateCases[] {
        { "LFO1", 1, ParamIDs::lfo1Rate, ParamIDs::lfo1Sync },
        { "LFO2", 2, ParamIDs::lfo2Rate, ParamIDs::lfo2Sync },
        { "ARP", 0, ParamIDs::arpRate, ParamIDs::arpSync },
    };

    class RateSync : public ::testing::TestWithParam<RateCase>
    {
    protected:
        void SetUp() override
        {
            const auto& c = GetParam();
            if (c.lfo > 0)
                panel = makeLfo (processor, c.lfo);
            else
                panel = std::make_unique<ARP_GUI> (processor, 84.0f, 1063.0f, 776.0f, 196.0f);
            const auto size = panelSizeAt (*panel, 2.0f);
            panel->setSize (size.x, size.y);
            rate = dynamic_cast<juce::RangedAudioParameter*> (processor.getValueTreeState().getParameter (c.rateID));
            sync = processor.getValueTreeState().getParameter (c.syncID);
            knob = panel->findSlider (c.rateID);
            button = panel->findButton (c.syncID);
            ASSERT_TRUE (rate != nullptr && sync != nullptr && knob != nullptr && button != nullptr);

            // A rate that reads differently as a division and as a number.
            rate->setValueNotifyingHost (rate->convertTo0to1 (3.0f));
            ASSERT_EQ (sync->getValue(), 0.0f);
        }

        // What the knob should show for its value with the switch as it is now.
        juce::String expectedText() const { return rate->getText (rate->getValue(), 0); }

        bool upToDate() const
        {
            if (shownText (*knob) != expectedText())
                return false;
            if (GetParam().lfo == 0)
                return true;
            const float skew = PluginProcessor::rateSkewFor (sync->getValue() > 0.5f);
            return rate->getNormalisableRange().skew == skew && knob->getSkewFactor() == (double) skew;
        }

        PluginProcessor processor;
        std::unique_ptr<SectionPanel> panel;
        juce::RangedAudioParameter* rate = nullptr;
        juce::AudioProcessorParameter* sync = nullptr;
        MSlider* knob = nullptr;
        MToggleButton* button = nullptr;
    };
}

TEST_P (RateSync, AClickOnTheSyncSwitchRefreshesTheRateAtTheNextTurnOfTheLoop)
{
    EditorHarness::Window window (*panel);
    ASSERT_TRUE (upToDate()) << shownText (*knob).toStdString() << " / " << expectedText();

    // Without the poll, only the click's own refresh can bring the knob up to date.
    panel->stopTimer (2);
    const float plainBefore = rate->convertFrom0to1 (rate->getValue());
    GestureCounter rateGestures (*rate);

    for (int click = 0; click < 4; ++click)
    {
        const auto textBefore = shownText (*knob);
        window.click (button->getBounds().getCentre().toFloat());
        EXPECT_EQ (sync->getValue() > 0.5f, click % 2 == 0);
        EditorHarness::pump (5);

        EXPECT_TRUE (upToDate()) << "click " << click << ": shows " << shownText (*knob) << ", expected "
                                 << expectedText();
        EXPECT_NE (shownText (*knob), textBefore);
        // The value stays; only its text and scale change.
        EXPECT_NEAR (rate->convertFrom0to1 (rate->getValue()), plainBefore, 1e-4f);
        EXPECT_NEAR (knob->getValue(), plainBefore, 1e-4);
    }
    // A host records no touch of the rate for a click on the switch.
    EXPECT_EQ (rateGestures.gestures, 0);
}

TEST_P (RateSync, AHostChangeOfTheSwitchFromAnotherThreadIsFollowedOnTheMessageThread)
{
    const auto skewBefore = rate->getNormalisableRange().skew;

    for (const float target : { 1.0f, 0.0f, 1.0f })
    {
        std::thread ([this, target] { sync->setValueNotifyingHost (target); }).join();

        // The range is never replaced on the thread that moved the switch.
        if (GetParam().lfo > 0 && target == 1.0f && skewBefore != 1.0f)
        {
            EXPECT_EQ (rate->getNormalisableRange().skew, skewBefore);
        }

        EXPECT_TRUE (EditorHarness::waitUntil ([this] { return upToDate(); }, 1000))
            << "sync " << target << ": shows " << shownText (*knob) << ", expected " << expectedText();
    }
}

TEST_P (RateSync, AnOutsideRefreshFollowsASwitchSetWhileThePanelWasNotLooking)
{
    // As after a preset load: the switch changes and the editor asks for the refresh at once.
    panel->stopTimer (2);
    sync->setValueNotifyingHost (1.0f);

    if (auto* lfo = dynamic_cast<LFO_GUI*> (panel.get()))
        lfo->updateRateRange();
    else
        dynamic_cast<ARP_GUI&> (*panel).refreshRateText();

    EXPECT_TRUE (upToDate()) << shownText (*knob) << " / " << expectedText();
}

INSTANTIATE_TEST_SUITE_P (Panels, RateSync, ::testing::ValuesIn (rateCases),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

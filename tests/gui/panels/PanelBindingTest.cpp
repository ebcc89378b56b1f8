// Every bound control moves exactly its own parameter, and the parameter moves the control.

#include "gui/EditorHarness.h"
#include "gui/panels/AllPanels.h"

#include <thread>

using namespace testpanels;

namespace
{
    // Drives panel controls and processor parameters against each other in both directions and
    // checks that nothing else moves. The parameterised tests walk a panel's rows by index,
    // because getControl (i) belongs to getControlRows()[i], and find the parameter through the
    // row's parameterID. Snapshots of all normalised values around a gesture expose side effects
    // on other parameters. Results that may arrive through the message loop are polled with
    // waitUntil. The processor outlives the panels in each test, so controls are destroyed while
    // their parameters still exist.
    std::vector<float> allValues (PluginProcessor& processor)
    {
        std::vector<float> values;
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());
        return values;
    }

    // The parameters whose normalised value differs between two snapshots.
    juce::StringArray changedBetween (PluginProcessor& processor, const std::vector<float>& before,
                                      const std::vector<float>& after)
    {
        juce::StringArray changed;
        const auto& parameters = processor.getParameters();
        // Both snapshots follow the order of getParameters(), so index i means the same parameter
        // in both and in the list. The comparison is exact, so even a tiny disturbance counts. A
        // parameter without an ID can't be reported and is passed over.
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i])
                if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[(int) i]))
                    changed.add (withID->paramID);
        return changed;
    }

    // A legal plain value of the slider's range other than its current one.
    double anotherValue (const juce::Slider& slider)
    {
        const auto range = slider.getRange();
        // A slider from 0 to 1 standing at 0.3 gets 1, and one standing at 1 gets 0. The value has
        // to differ from the current one, since setting a slider to the value it already holds
        // sends no notification.
        return slider.getValue() != range.getEnd() ? range.getEnd() : range.getStart();
    }

    // The test parameter is an index into allPanels(). A new fixture is built for each test
    // instance, so no panel sees parameter values left by another.
    class PanelBinding : public ::testing::TestWithParam<size_t>
    {
    protected:
        PluginProcessor processor;
    };
}

TEST_P (PanelBinding, MovingAControlChangesExactlyItsParameterAndTheHostMovesIt)
{
    auto panel = allPanels()[GetParam()].make (processor);
    panel->setSize (panelSizeAt (*panel, 1.0f).x, panelSizeAt (*panel, 1.0f).y);
    auto& tree = processor.getValueTreeState();
    // Counts the rows that were really exercised. The check at the end keeps a panel whose rows
    // are all skipped from passing.
    int bound = 0;

    for (size_t i = 0; i < panel->getControlRows().size(); ++i)
    {
        const auto& row = panel->getControlRows()[i];
        // Selectors write to a knob's parameter and have their own test below. A row may also have
        // no control, and then there is nothing to move.
        if (row.kind == panels::ControlKind::selector || panel->getControl (i) == nullptr)
            continue;
        auto* parameter = tree.getParameter (row.parameterID);
        ASSERT_NE (parameter, nullptr) << row.parameterID;
        ++bound;

        // The control moves its parameter and no other.
        const auto before = allValues (processor);
        if (row.kind == panels::ControlKind::knob)
        {
            auto* slider = panel->findSlider (row.parameterID);
            // The synchronous notification runs the slider's listeners before setValue returns, so
            // the second snapshot can be taken straight away.
            slider->setValue (anotherValue (*slider), juce::sendNotificationSync);
        }
        else
        {
            auto* button = panel->findButton (row.parameterID);
            button->setToggleState (! button->getToggleState(), juce::sendNotification);
        }
        // An empty list means the control reaches no parameter, and a longer one that it also
        // moves others.
        EXPECT_EQ (changedBetween (processor, before, allValues (processor)), juce::StringArray (row.parameterID));

        // The host moves the control, from the message thread at once and from another
        // thread at the next turn of the message loop.
        for (const bool fromAnotherThread : { false, true })
        {
            // The target is the far end of the range: 0.7 goes to 0 and 0.3 goes to 1. The first
            // round leaves the parameter at exactly 0 or 1, so the second flips it and the control
            // has to move again.
            const float target = parameter->getValue() > 0.5f ? 0.0f : 1.0f;
            if (fromAnotherThread)
                std::thread ([parameter, target] { parameter->setValueNotifyingHost (target); }).join();
            else
                parameter->setValueNotifyingHost (target);

            // A slider holds plain units while the host sends normalised ones, so the target is
            // converted before the two are compared. The small tolerance absorbs rounding between
            // float and double.
            const auto plain = parameter->convertFrom0to1 (target);
            const auto shows = [&] {
                if (row.kind == panels::ControlKind::knob)
                    return std::abs (panel->findSlider (row.parameterID)->getValue() - plain) < 1e-4;
                return panel->findButton (row.parameterID)->getToggleState() == (target > 0.5f);
            };
            // This check comes before any polling, because waitUntil alone would also accept a
            // control that follows the message thread late.
            if (! fromAnotherThread)
            {
                EXPECT_TRUE (shows()) << row.parameterID;
            }
            EXPECT_TRUE (EditorHarness::waitUntil (shows, 1000)) << row.parameterID << " from another thread";
        }
    }
    EXPECT_GT (bound, 0);
}

TEST_P (PanelBinding, ASelectorClickSetsItsKnobsParameterWhereverThePanelIsDrawn)
{
    auto panel = allPanels()[GetParam()].make (processor);
    auto& tree = processor.getValueTreeState();

    // The same panel is used at both sizes, so the selector areas have to follow a resize.
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto size = panelSizeAt (*panel, scale);
        panel->setSize (size.x, size.y);
        EditorHarness::Window window (*panel);

        for (size_t i = 0; i < panel->getControlRows().size(); ++i)
        {
            const auto& row = panel->getControlRows()[i];
            if (row.kind != panels::ControlKind::selector)
                continue;
            auto* parameter = tree.getParameter (row.parameterID);
            ASSERT_NE (parameter, nullptr);

            // Start away from the selector's value, then click inside its area, near a corner.
            const auto& range = parameter->getNormalisableRange();
            // If the parameter already held the selector's value, the test would pass without the
            // click doing anything. On a range of 0 to 3, a selector for 0 starts from 3 and the
            // others start from 0.
            parameter->setValueNotifyingHost (row.value == range.start ? 1.0f : 0.0f);
            const auto area = panel->getControl (i)->getBounds().toFloat();
            // So close to the corner, a click misses if the area is offset or scaled wrongly,
            // where a click in the centre might still hit.
            window.click (area.getTopLeft() + juce::Point<float> (2.0f, 2.0f));

            // The plain value is worked out from the normalised one: 2 on a range of 0 to 3 passes
            // through 0.6667, so an exact comparison could fail on rounding.
            const auto reached = [&] { return std::abs (parameter->convertFrom0to1 (parameter->getValue()) - row.value) < 1e-5f; };
            EXPECT_TRUE (EditorHarness::waitUntil (reached, 1000))
                << allPanels()[GetParam()].name << " selector " << i << " at scale " << scale << ": "
                << row.parameterID << " is " << parameter->convertFrom0to1 (parameter->getValue());
        }
    }
}

// Range is half open, so the indexes stop at size() - 1 and each one is valid in allPanels().
INSTANTIATE_TEST_SUITE_P (AllPanels, PanelBinding, ::testing::Range ((size_t) 0, allPanels().size()), nameOf);

TEST (PanelBindingCases, RightButtonPassesThroughTheArpeggiatorModeControlsAndKeyHold)
{
    PluginProcessor processor;
    ARP_GUI panel (processor, 84.0f, 1063.0f, 776.0f, 196.0f);
    panel.setSize (776, 196);
    EditorHarness::Window window (panel);
    auto& tree = processor.getValueTreeState();

    auto* mode = tree.getParameter (ParamIDs::arpMode);
    auto* hold = tree.getParameter (ParamIDs::arpKeyHold);
    const float modeBefore = mode->getValue(), holdBefore = hold->getValue();

    for (size_t i = 0; i < panel.getControlRows().size(); ++i)
    {
        const auto& row = panel.getControlRows()[i];
        // Only rows with this flag are clicked, as the right button has a meaning elsewhere in
        // this panel: on a step switch it steps down.
        if ((row.flags & panels::noHitWhileRight) == 0)
            continue;
        const auto centre = panel.getControl (i)->getBounds().getCentre().toFloat();
        window.click (centre, EditorHarness::right);
        // A change could arrive through the message loop, and without this pause the checks below
        // might read the values too early to see it.
        EditorHarness::pump (20);
    }
    EXPECT_EQ (mode->getValue(), modeBefore);
    EXPECT_EQ (hold->getValue(), holdBefore);

    // The left button still reaches the key-hold switch.
    window.click (panel.findButton (ParamIDs::arpKeyHold)->getBounds().getCentre().toFloat());
    // Without this the two checks above would also pass if clicks never reached the panel at all.
    EXPECT_TRUE (EditorHarness::waitUntil ([&] { return hold->getValue() != holdBefore; }, 1000));
}

TEST (PanelBindingCases, FilterOnePanIsLockedWhileFilterOneFeedsFilterTwo)
{
    PluginProcessor processor;
    // Both filter panels share one processor, so a lock that wrongly reached the second filter's
    // pan would show there.
    VCF1_GUI vcf1 (processor, 725.0f, 104.0f, 618.0f, 455.0f);
    VCF2_GUI vcf2 (processor, 725.0f, 104.0f, 618.0f, 455.0f);
    auto* mode = processor.getValueTreeState().getParameter (ParamIDs::vcf1ToF2Mode);
    auto* pan1 = vcf1.findSlider (ParamIDs::vcf1Pan);
    auto* pan2 = vcf2.findSlider (ParamIDs::vcf2Pan);
    ASSERT_TRUE (pan1->isEnabled());

    // Only mode 2 locks the pan. Going back to 2 in between means that both 1 and 0 are tried as
    // ways out of the locked state.
    for (const float plainMode : { 2.0f, 1.0f, 2.0f, 0.0f })
    {
        // From another thread, as automation would.
        std::thread ([&] { mode->setValueNotifyingHost (mode->convertTo0to1 (plainMode)); }).join();
        const bool locked = plainMode == 2.0f;
        EXPECT_TRUE (EditorHarness::waitUntil ([&] { return pan1->isEnabled() != locked; }, 1000)) << plainMode;
        // There is no wait here, so the alpha has to change in the same turn as the enabled state.
        // Half alpha reads back as 127/255 or 128/255, about 0.498 or 0.502, inside the tolerance.
        EXPECT_NEAR (pan1->getAlpha(), locked ? 0.5f : 1.0f, 0.01f);   // alpha is kept in eight bits
        EXPECT_TRUE (pan2->isEnabled());
    }
}

TEST (PanelBindingCases, DepthKnobReturnsToOnePercentNotToTheDefault)
{
    PluginProcessor processor;
    auto panel = makeLfo (processor, 1);
    auto* depth = panel->findSlider (ParamIDs::lfo1Depth);
    ASSERT_TRUE (depth->isDoubleClickReturnEnabled());
    // The cast matters: 0.01f widened to double is about 0.0099999998, which is not equal to the
    // double 0.01.
    EXPECT_EQ (depth->getDoubleClickReturnValue(), (double) 0.01f);
}

TEST (PanelBindingCases, AnUnknownIdentifierGivesAWorkingControlThatMovesNothing)
{
    PluginProcessor processor;
    // One identifier in each of these two panels names no parameter and the rest are real, so
    // construction has to get past a single failed lookup.
    EG_GUI eg (processor, 1366.0f, 104.0f, 618.0f, 455.0f, "bd_klv_nosuch_s", ParamIDs::eg1Decay, ParamIDs::eg1Sustain,
               ParamIDs::eg1Release);
    LFO_GUI lfo (processor, 725.0f, 583.0f, 618.0f, 455.0f, ParamIDs::lfo1Rate, ParamIDs::lfo1Wave, ParamIDs::lfo1Delay,
                 ParamIDs::lfo1Depth, "bd_klv_nosuch_b", ParamIDs::lfo1Sync, {});

    auto* fader = eg.findSlider ("bd_klv_nosuch_s");
    auto* button = lfo.findButton ("bd_klv_nosuch_b");
    ASSERT_NE (fader, nullptr);
    ASSERT_NE (button, nullptr);
    EXPECT_TRUE (fader->isVisible());

    const auto before = allValues (processor);
    fader->setValue (fader->getMaximum(), juce::sendNotificationSync);
    button->setToggleState (true, juce::sendNotification);
    // The whole list is compared, so a control that fell back to some other parameter would be
    // caught too.
    EXPECT_TRUE (changedBetween (processor, before, allValues (processor)).isEmpty());
    EXPECT_TRUE (button->getToggleState());
}

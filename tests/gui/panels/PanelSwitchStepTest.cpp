// Switches and selectors hold whole positions whatever moves them: a wheel turn over one
// that has never been clicked must not leave it between two positions.

#include "gui/EditorHarness.h"
#include "gui/panels/AllPanels.h"

using namespace testpanels;

namespace
{
    // Sends wheel turns, drags and clicks through a window to stepped controls and checks the
    // positions they land on. The wheel test covers every panel but only knobs whose parameter
    // steps by at least 1, while the other tests take particular levers and arpeggiator switches.
    // Mouse positions come from getBounds(), so they are worked out after setSize. Wholeness is
    // compared exactly, so 1.0001 counts as lying between positions. Each window is destroyed
    // before the panel it shows.
    bool isWhole (double v) { return v == std::floor (v); }

    class PanelSwitchSteps : public ::testing::TestWithParam<size_t>
    {
    protected:
        PluginProcessor processor;
    };
}

TEST_P (PanelSwitchSteps, WheelTurnsOverSteppedControlsLeaveWholeValues)
{
    auto panel = allPanels()[GetParam()].make (processor);
    const auto size = panelSizeAt (*panel, 2.0f);
    panel->setSize (size.x, size.y);
    EditorHarness::Window window (*panel);
    auto& tree = processor.getValueTreeState();

    for (const auto& row : panel->getControlRows())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (row.parameterID));
        auto* slider = row.kind == panels::ControlKind::knob ? panel->findSlider (row.parameterID) : nullptr;
        // Continuous knobs have an interval below 1, or 0 for no steps at all, and may rightly
        // hold fractions.
        if (slider == nullptr || parameter == nullptr || parameter->getNormalisableRange().interval < 1.0f)
            continue;

        // Nothing is reset between turns, so each starts from the position the last one left and a
        // leftover fraction would show up later.
        for (const float delta : { 0.2f, 0.45f, -0.3f, -1.0f, 0.05f })
        {
            window.wheel (slider->getBounds().getCentre().toFloat(), delta);
            // Lets changes waiting in the message loop arrive before the slider and the parameter
            // are compared.
            EditorHarness::pump (5);
            const float plain = parameter->convertFrom0to1 (parameter->getValue());
            EXPECT_TRUE (isWhole (slider->getValue())) << row.parameterID << " shows " << slider->getValue();
            EXPECT_TRUE (isWhole (plain)) << row.parameterID << " holds " << plain;
            // Small whole numbers are exact in both float and double, so the two sides can be
            // compared without a tolerance.
            EXPECT_EQ (slider->getValue(), (double) plain) << row.parameterID;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllPanels, PanelSwitchSteps, ::testing::Range ((size_t) 0, allPanels().size()), nameOf);

namespace
{
    struct LeverCase
    {
        const char* panel;
        juce::String parameterID;
    };

    const LeverCase leverCases[] {
        { "VCO1", ParamIDs::vco1Fm },
        { "VCF1", ParamIDs::vcf1ToF2Mode },
        { "ARP", ParamIDs::arpMode },
    };

    const PanelCase& panelNamed (const char* name)
    {
        // The name is wrapped in a String so that the text is compared; two const char pointers
        // would be compared by address.
        for (const auto& c : allPanels())
            if (juce::String (c.name) == name)
                return c;
        // A name that matches no entry gives the first panel, so the names in leverCases have to
        // agree with allPanels() for a lever to be looked up in its own panel.
        return allPanels().front();
    }
}

TEST (PanelLevers, LeversDragSidewaysOverTheirOwnWidthAtEverySize)
{
    for (const auto& lever : leverCases)
    {
        PluginProcessor processor;
        auto panel = panelNamed (lever.panel).make (processor);
        auto* parameter = processor.getValueTreeState().getParameter (lever.parameterID);
        const float top = parameter->getNormalisableRange().end;

        for (const float scale : { 1.0f, 2.0f })
        {
            const auto size = panelSizeAt (*panel, scale);
            panel->setSize (size.x, size.y);
            EditorHarness::Window window (*panel);
            // The round before leaves the lever at its top position, so each size starts again
            // from zero.
            parameter->setValueNotifyingHost (0.0f);
            const auto b = panel->findSlider (lever.parameterID)->getBounds().toFloat();
            const float y = b.getY() + 0.25f * b.getHeight();

            // The drag covers the lever's whole height, so even a slight response to vertical
            // movement would have room to show.
            window.drag ({ b.getCentreX(), y }, { b.getCentreX(), y + b.getHeight() });
            EXPECT_EQ (parameter->getValue(), 0.0f) << lever.parameterID << ": moved by a vertical drag at " << scale;

            // Half the width takes it half way; the whole width all the way.
            window.drag ({ b.getX() + 1.0f, y }, { b.getX() + 1.0f + 0.5f * b.getWidth(), y });
            // With a top of 2 the middle is 1; with a top of 3, 1.5 rounds to 2. Among whole
            // positions the tolerance of 0.5 admits the rounded one and neither neighbour that is
            // a full step away.
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), std::round (0.5f * top), 0.5f)
                << lever.parameterID << " at " << scale;
            // Without this the lever would start half way and could reach the top with only half
            // the travel.
            parameter->setValueNotifyingHost (0.0f);
            // The drag starts one pixel inside the left edge and ends one pixel past the right, so
            // the travel is exactly the width.
            window.drag ({ b.getX() + 1.0f, y }, { b.getX() + 1.0f + b.getWidth(), y });
            EXPECT_EQ (parameter->convertFrom0to1 (parameter->getValue()), top) << lever.parameterID << " at " << scale;
        }
    }
}

TEST (PanelLevers, ArpeggiatorStepsAndLastStepAnswerClicksThroughThePanel)
{
    PluginProcessor processor;
    ARP_GUI panel (processor, 84.0f, 1063.0f, 776.0f, 196.0f);
    // Half of 776 by 196, so the clicks have to find controls whose bounds have been scaled.
    panel.setSize (388, 98);
    EditorHarness::Window window (panel);
    auto& tree = processor.getValueTreeState();
    const auto plain = [&] (const juce::String& id) {
        auto* p = tree.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    };

    // Left steps up, right steps down, each wrapping round.
    const auto step = panel.findSlider (ParamIDs::arpStep3)->getBounds().getCentre().toFloat();
    const float start = plain (ParamIDs::arpStep3);
    window.click (step);
    // The start value is read, not assumed. There are three positions, so a click at 2 gives fmod
    // (3, 3) = 0.
    EXPECT_TRUE (EditorHarness::waitUntil ([&] { return plain (ParamIDs::arpStep3) == std::fmod (start + 1.0f, 3.0f); }, 1000));
    window.click (step, EditorHarness::right);
    window.click (step, EditorHarness::right);
    // One step up and two down come to one down, which is the same as two up among three
    // positions. From 0 the switch goes to 1, back to 0 and then round to 2.
    EXPECT_TRUE (EditorHarness::waitUntil ([&] { return plain (ParamIDs::arpStep3) == std::fmod (start + 2.0f, 3.0f); }, 1000));

    // The last-step switch takes the segment under the mouse.
    const auto span = panel.findSlider (ParamIDs::arpLastStep)->getBounds().toFloat();
    // Each segment differs from the one before it, so a value left over from the previous click
    // can't satisfy the wait.
    for (const int segment : { 3, 1, 5 })
    {
        // Aims at the middle of a fifth of the width: segment 1 is clicked at 0.1 of the span, 3
        // at 0.5 and 5 at 0.9, well away from the borders between segments.
        window.click ({ span.getX() + span.getWidth() * ((float) segment - 0.5f) / 5.0f, span.getCentreY() });
        EXPECT_TRUE (EditorHarness::waitUntil ([&] { return plain (ParamIDs::arpLastStep) == (float) segment; }, 1000))
            << segment << " gives " << plain (ParamIDs::arpLastStep);
    }
}

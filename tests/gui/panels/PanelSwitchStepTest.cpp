// Switches and selectors hold whole positions whatever moves them: a wheel turn over one
// that has never been clicked must not leave it between two positions.

#include "tests/gui/EditorHarness.h"
#include "tests/gui/panels/AllPanels.h"

using namespace testpanels;

namespace
{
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
        if (slider == nullptr || parameter == nullptr || parameter->getNormalisableRange().interval < 1.0f)
            continue;

        for (const float delta : { 0.2f, 0.45f, -0.3f, -1.0f, 0.05f })
        {
            window.wheel (slider->getBounds().getCentre().toFloat(), delta);
            EditorHarness::pump (5);
            const float plain = parameter->convertFrom0to1 (parameter->getValue());
            EXPECT_TRUE (isWhole (slider->getValue())) << row.parameterID << " shows " << slider->getValue();
            EXPECT_TRUE (isWhole (plain)) << row.parameterID << " holds " << plain;
            EXPECT_EQ (slider->getValue(), (double) plain) << row.parameterID;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllPanels, PanelSwitchSteps, ::testing::Range ((size_t) 0, allPanels().size()), nameOf);

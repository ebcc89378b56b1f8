// Where the panels put their controls: the design grid, truncated toward zero.

#include "gui/panels/AllPanels.h"

using namespace testpanels;

namespace
{
    // Compares the bounds of the panels' controls with values worked out independently of the
    // panels. The parameterised tests walk every row that has a control, at design size, where
    // only the panel's origin is subtracted, and at half size, where truncation matters. The
    // separate cases fix pixel positions and neighbours in particular panels. Bounds are read
    // right after setSize without running the message loop, so the layout has to be finished when
    // setSize returns.
    class PanelLayout : public ::testing::TestWithParam<size_t>
    {
    protected:
        PluginProcessor processor;
    };

    // Integer arithmetic for the expected values: the panel computes in floats, and the two
    // agree for every value on this grid.
    juce::Rectangle<int> expectedAt (const panels::DesignRect& r, juce::Rectangle<float> design, int width, int height)
    {
        const int px = (int) design.getX(), py = (int) design.getY();
        const int pw = (int) design.getWidth(), ph = (int) design.getHeight();
        // Multiplying first keeps the fraction until the division, which truncates toward zero in
        // C++ even for negative offsets. A width of 141 on a 618 wide panel drawn at 309 gives 309
        // * 141 / 618 = 70, where 141 / 618 on its own would already be 0.
        return { (r.x - px) * width / pw, (r.y - py) * height / ph, width * r.w / pw, height * r.h / ph };
    }
}

TEST_P (PanelLayout, EveryControlSitsOnTheDesignGridAtFullAndHalfSize)
{
    auto panel = allPanels()[GetParam()].make (processor);
    const auto design = panel->getDesignBounds();
    const auto& rows = panel->getControlRows();
    // With no rows the loops below would pass without checking anything.
    ASSERT_FALSE (rows.empty());

    // Design size: the design rectangle minus the panel's origin, exactly.
    panel->setSize ((int) design.getWidth(), (int) design.getHeight());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* control = panel->getControl (i);
        // A row without a control keeps its place in the table, so the index still matches for the
        // rows after it.
        if (control == nullptr)
            continue;
        const auto& r = rows[i].rect;
        EXPECT_EQ (control->getBounds(),
                   juce::Rectangle<int> (r.x - (int) design.getX(), r.y - (int) design.getY(), r.w, r.h))
            << "row " << i << " (" << rows[i].parameterID << ")";
    }

    // Half size: halved and truncated (an odd design height of 455 gives 227 pixels, and the
    // vertical scale is 227/455).
    const int halfWidth = (int) design.getWidth() / 2, halfHeight = (int) design.getHeight() / 2;
    // The panel already has a layout here. The new one has to start from the design rectangles
    // again, as scaling the current bounds would add up truncation errors.
    panel->setSize (halfWidth, halfHeight);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* control = panel->getControl (i);
        if (control == nullptr)
            continue;
        const auto expected = expectedAt (rows[i].rect, design, halfWidth, halfHeight);
        EXPECT_EQ (control->getBounds(), expected) << "row " << i << " (" << rows[i].parameterID << ")";
        // Reaches the horizontal values without expectedAt. An even design width such as 618
        // halves exactly, so plain division by two must agree; an odd height has no such shortcut.
        EXPECT_EQ (control->getX(), (rows[i].rect.x - (int) design.getX()) / 2) << "row " << i;
        EXPECT_EQ (control->getWidth(), rows[i].rect.w / 2) << "row " << i;
    }
}

TEST_P (PanelLayout, EveryBoundControlIsNamedAfterItsParameterAndSelectorsAreUnnamed)
{
    auto panel = allPanels()[GetParam()].make (processor);
    const auto& rows = panel->getControlRows();
    auto& tree = processor.getValueTreeState();

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* control = panel->getControl (i);
        if (control == nullptr)
            continue;
        EXPECT_EQ (control->getParentComponent(), panel.get());
        if (rows[i].kind == panels::ControlKind::selector)
        {
            // A selector's row carries the parameterID of a knob, so naming it as well would leave
            // two components with the same name.
            EXPECT_TRUE (control->getName().isEmpty()) << "row " << i;
            continue;
        }
        EXPECT_EQ (control->getName(), rows[i].parameterID);
        EXPECT_NE (tree.getParameter (rows[i].parameterID), nullptr) << rows[i].parameterID;
    }
}

INSTANTIATE_TEST_SUITE_P (AllPanels, PanelLayout, ::testing::Range ((size_t) 0, allPanels().size()), nameOf);

TEST (PanelLayoutCases, EnvelopeFadersStandSideBySideAndReachPastTheBottomEdge)
{
    PluginProcessor processor;
    auto panel = makeEg (processor, 2);
    panel->setSize (618, 455);

    // Each left edge is the one before plus the width of 141, so the faders touch without a gap.
    const int lefts[] { 30, 171, 312, 453 };
    const char* names[] { "bd_klv_eg2atck_s", "bd_klv_eg2dcy_s", "bd_klv_eg2stn_s", "bd_klv_eg2rls_s" };
    for (int i = 0; i < 4; ++i)
    {
        auto* fader = panel->findSlider (names[i]);
        ASSERT_NE (fader, nullptr) << names[i];
        EXPECT_EQ (fader->getBounds(), juce::Rectangle<int> (lefts[i], 71, 141, 398));
    }
    // The faders end at 71 + 398 = 469, which is 14 pixels below the panel's height of 455.
    EXPECT_EQ (panel->findSlider ("bd_klv_eg2rls_s")->getBottom() - panel->getHeight(), 14);
}

TEST (PanelLayoutCases, ArpeggiatorStepsSpanTheLastStepSwitchEdgeToEdge)
{
    PluginProcessor processor;
    ARP_GUI panel (processor, 84.0f, 1063.0f, 776.0f, 196.0f);
    panel.setSize (776, 196);

    const auto span = panel.findSlider (ParamIDs::arpLastStep)->getBounds();
    // Carries the expected edge from step to step: each must begin where the last one ended. A gap
    // or overlap fails at the next step, and the final check closes the row on the right, so the
    // identifiers have to be listed from left to right.
    int left = span.getX();
    for (const auto& id : { ParamIDs::arpStep1, ParamIDs::arpStep2, ParamIDs::arpStep3, ParamIDs::arpStep4,
                            ParamIDs::arpStep5 })
    {
        const auto step = panel.findSlider (id)->getBounds();
        EXPECT_EQ (step.getX(), left) << id;
        EXPECT_EQ (step.getY(), span.getBottom()) << id;
        left = step.getRight();
    }
    EXPECT_EQ (left, span.getRight());
}

TEST (PanelLayoutCases, OnlyLfoTwoHasAMonoSwitch)
{
    PluginProcessor processor;
    auto lfo1 = makeLfo (processor, 1);
    auto lfo2 = makeLfo (processor, 2);
    lfo1->setSize (618, 455);
    lfo2->setSize (618, 455);

    EXPECT_EQ (lfo1->findButton (ParamIDs::lfo2Mono), nullptr);
    ASSERT_NE (lfo2->findButton (ParamIDs::lfo2Mono), nullptr);
    EXPECT_EQ (lfo2->findButton (ParamIDs::lfo2Mono)->getBounds(), juce::Rectangle<int> (263, 382, 96, 48));

    // Nothing of LFO 1 lies where LFO 2's mono switch is.
    lfo1->setVisible (true);
    // The point is the centre of the 96 by 48 switch. getComponentAt gives the panel itself when
    // no child is hit, but null for an invisible component, so the panel is made visible first.
    EXPECT_EQ (lfo1->getComponentAt (263 + 48, 382 + 24), lfo1.get());
    // The mono switch must be the only difference in the number of children.
    EXPECT_EQ (lfo1->getNumChildComponents() + 1, lfo2->getNumChildComponents());
}

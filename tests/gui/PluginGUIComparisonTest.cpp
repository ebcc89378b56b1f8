// The A/B toggle and the side copy on the face, by real clicks, checked through the state
// bytes a host would save.
#include "EditorTestFixture.h"

using EditorTest::EditorFixture;
namespace H = EditorHarness;

namespace
{
struct ComparisonFixture : EditorFixture
{
    std::unique_ptr<PluginEditor> editor = openEditor();
    std::unique_ptr<H::Window> window = std::make_unique<H::Window> (*editor);
    PluginGUI& panel = editor->getMainPanel();

    juce::MemoryBlock state()
    {
        juce::MemoryBlock bytes;
        processor->getStateInformation (bytes);
        return bytes;
    }

    void clickToggle() { window->click (panel.getAbToggle().getBounds().getCentre().toFloat()); }
    void clickSideCopy() { window->click (panel.getSideCopyButton().getBounds().getCentre().toFloat()); }

    // The side-copy look shows the pair of the side in use (frames 2 and 3 on B).
    bool sideCopyShowsSideB()
    {
        auto& look = panel.getSideCopyLook();
        return look.offImage.getPixelData() == look.frames[2].getPixelData();
    }
};
} // namespace

TEST_F (ComparisonFixture, AKnobChangedOnASurvivesATripToBAndBack)
{
    setParameterPlain ("bd_klv_vcf1freq_s", 900.0f);
    const auto onA = state();

    clickToggle();   // B was never filled: it starts as A
    ASSERT_EQ (processor->stateSlotBActive, 1);
    EXPECT_TRUE (panel.getAbToggle().getToggleState());
    EXPECT_TRUE (sideCopyShowsSideB());
    EXPECT_EQ (processor->stateSlotA, onA);
    EXPECT_EQ (state(), onA);

    setParameterPlain ("bd_klv_vcf1freq_s", 250.0f);
    const auto onB = state();

    processor->routingDirty.store (false);
    clickToggle();   // back to A
    EXPECT_EQ (processor->stateSlotBActive, 0);
    EXPECT_FALSE (sideCopyShowsSideB());
    EXPECT_EQ (processor->stateSlotB, onB);
    EXPECT_EQ (state(), onA);
    EXPECT_NEAR (parameterPlain ("bd_klv_vcf1freq_s"), 900.0f, 0.5f);
    EXPECT_TRUE (processor->routingDirty.load());

    // A change on A, then B again: B is as it was left, and A keeps the change.
    setParameterPlain ("bd_klv_vcf1freq_s", 1200.0f);
    const auto changedA = state();
    clickToggle();
    EXPECT_EQ (state(), onB);
    EXPECT_EQ (processor->stateSlotA, changedA);
    clickToggle();
    EXPECT_EQ (state(), changedA);
}

TEST_F (ComparisonFixture, TheSideCopyPutsTheSoundInUseOnTheOtherSide)
{
    setParameterPlain ("bd_klv_vco1tune_s", 0.25f);
    const auto atCopy = state();
    clickSideCopy();
    EXPECT_EQ (processor->stateSlotB, atCopy);
    EXPECT_EQ (processor->stateSlotBActive, 0) << "the copy stays on A";
    EXPECT_EQ (state(), atCopy) << "the copy changes nothing in use";

    setParameterPlain ("bd_klv_vco1tune_s", -0.5f);   // A moves on after the copy
    const auto laterA = state();
    clickToggle();
    EXPECT_EQ (state(), atCopy);

    // On B the copy goes onto A.
    setParameterPlain ("bd_klv_vco1tune_s", 0.75f);
    const auto onB = state();
    clickSideCopy();
    EXPECT_EQ (processor->stateSlotA, onB);
    EXPECT_NE (processor->stateSlotA, laterA);
    clickToggle();
    EXPECT_EQ (state(), onB);
}

TEST_F (ComparisonFixture, AnEmptyOrUnreadableSideLoadsNothing)
{
    setParameterPlain ("bd_klv_output_s", -3.0f);
    const auto current = state();

    clickToggle();   // B empty
    EXPECT_EQ (state(), current);
    EXPECT_EQ (processor->stateSlotBActive, 1);

    processor->stateSlotA.replaceAll ("not a state", 11);
    clickToggle();   // A unreadable: the flag and the pictures change, the sound does not
    EXPECT_EQ (processor->stateSlotBActive, 0);
    EXPECT_FALSE (sideCopyShowsSideB());
    EXPECT_EQ (state(), current);
    EXPECT_FLOAT_EQ (parameterPlain ("bd_klv_output_s"), -3.0f);
}

TEST_F (ComparisonFixture, ANewFaceStartsFromTheStoredSide)
{
    clickToggle();
    window.reset();
    editor = openEditor();
    EXPECT_TRUE (editor->getMainPanel().getAbToggle().getToggleState());
    auto& look = editor->getMainPanel().getSideCopyLook();
    EXPECT_EQ (look.offImage.getPixelData(), look.frames[2].getPixelData());
}

#include "gui/ABComparison.h"
#include "gui/SectionNavigation.h"

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct ABComparisonTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;

    float plain (const juce::String& id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    void set (const juce::String& id, float value)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }
};
} // namespace

TEST_F (ABComparisonTest, AKnobChangedOnBSurvivesATripToAAndBack)
{
    const auto original = state();
    const float cutoff = plain ("bd_klv_vcf1freq_s");

    abcompare::switchSide (processor, true);   // B was never filled: it starts as A
    EXPECT_TRUE (abcompare::isSideB (processor));
    EXPECT_EQ (state(), original);
    EXPECT_EQ (processor.stateSlotA, original);

    set ("bd_klv_vcf1freq_s", 250.0f);
    const auto changedB = state();

    processor.routingDirty.store (false);
    abcompare::switchSide (processor, false);
    EXPECT_FALSE (abcompare::isSideB (processor));
    EXPECT_EQ (processor.stateSlotB, changedB);
    EXPECT_EQ (plain ("bd_klv_vcf1freq_s"), cutoff);
    EXPECT_EQ (state(), original);
    EXPECT_TRUE (processor.routingDirty.load());

    abcompare::switchSide (processor, true);
    EXPECT_NEAR (plain ("bd_klv_vcf1freq_s"), 250.0f, 0.01f);
    EXPECT_EQ (state(), changedB);
}

TEST_F (ABComparisonTest, SideCopyFillsTheOtherSideWithTheCurrentSound)
{
    set ("bd_klv_vco1tune_s", 0.25f);
    const auto onA = state();
    abcompare::copyToOtherSide (processor);
    EXPECT_EQ (processor.stateSlotB, onA);

    set ("bd_klv_vco1tune_s", -0.5f);   // A moves on after the copy
    abcompare::switchSide (processor, true);
    EXPECT_EQ (state(), onA);

    // On B the copy goes the other way.
    set ("bd_klv_vco1tune_s", 0.75f);
    const auto onB = state();
    abcompare::copyToOtherSide (processor);
    EXPECT_EQ (processor.stateSlotA, onB);
}

TEST_F (ABComparisonTest, AnUnreadableSideLoadsNothing)
{
    set ("bd_klv_output_s", -3.0f);
    const auto current = state();
    processor.stateSlotB.replaceAll ("not a state", 11);

    abcompare::switchSide (processor, true);
    EXPECT_TRUE (abcompare::isSideB (processor));
    EXPECT_EQ (state(), current);
}

TEST (SectionNavigation, SectionsAndVariantsWrap)
{
    using namespace sectionnav;
    EXPECT_EQ (wrapSection (4), vco);
    EXPECT_EQ (wrapSection (-1), lfo);
    EXPECT_EQ (wrapSection (none + 1), vco);   // the first down arrow on a new instance

    struct Case { int section, variant, expected; };
    const Case cases[] { { vco, 3, 0 }, { vco, -1, 2 }, { eg, 3, 0 }, { eg, -1, 2 }, { vcf, 2, 0 },
                         { vcf, -1, 1 }, { lfo, 2, 0 }, { none, 2, 0 }, { none, -1, 1 }, { eg, 1, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (wrapVariant (c.section, c.variant), c.expected) << c.section << " " << c.variant;
}

TEST (SectionNavigation, PopupsStayInsideThePanel)
{
    using namespace sectionnav;
    const juce::Rectangle<int> panel (0, 0, 1033, 654);
    const auto row = popupRow (1033, 654);
    EXPECT_EQ (row.getWidth(), 100);
    EXPECT_EQ (row.getHeight(), 20);
    EXPECT_EQ (popupRow (2066, 1308).getWidth(), 200);

    EXPECT_EQ (popupOrigin ({ 10, 20 }, row, panel), juce::Point<int> (10, 20));
    EXPECT_EQ (popupOrigin ({ 1020, 650 }, row, panel), juce::Point<int> (933, 634));
    EXPECT_EQ (popupOrigin ({ -5, -7 }, row, panel), juce::Point<int> (0, 0));
    // The octave list counts 4.4 rows for its limit.
    EXPECT_EQ (popupOrigin ({ 500, 640 }, row.withHeight (80), panel, 88), juce::Point<int> (500, 566));
    // A popup wider than a tiny panel opens at its left edge.
    EXPECT_EQ (popupOrigin ({ 30, 3 }, row, { 0, 0, 50, 10 }), juce::Point<int> (0, 0));
}

TEST (SectionNavigation, MutedControlsAreTheProcessorsFifteen)
{
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;
    const auto& ids = sectionnav::mutableControls();
    ASSERT_EQ (ids.size(), 15);
    for (const auto& id : ids)
    {
        processor.setParameterEnabled (id, false);
        EXPECT_FALSE (processor.isParameterEnabled (id)) << id;
        processor.setParameterEnabled (id, true);
    }
}

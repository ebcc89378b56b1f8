/*
 * Checks the copying of one section variant's parameters onto another against a real processor.
 * The popup descriptions supply a button text and two ID lists, source and target, which are
 * paired by position and handed to copyParameters; its return value is the number of pairs copied.
 * The tests scatter or set the parameters first, copy, and then compare plain values, so both a
 * missed target and a stray change show up. LFO rates need extra care in the order of calls,
 * because updateRateRanges has to run after the sync switches change and before rates are set.
 */
#include "gui/SectionCopy.h"

#include "core/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct SectionCopyTest : ::testing::Test
{
    // Declared before the processor because members are built in order and destroyed in reverse:
    // JUCE's message system has to exist for the processor's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    PluginProcessor processor;

    // Returns the value in the parameter's own units, not its 0 to 1 position. The ID must exist,
    // because the pointer is dereferenced unchecked.
    float plain (const juce::String& id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); }

    void set (const juce::String& id, float value)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        // A fatal assertion in a helper only leaves the helper; the calling test carries on with
        // the failure recorded.
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Moves every parameter of the processor somewhere away from its default, so a copy that
    // touches too much or too little shows.
    void scatterAll()
    {
        // The fixed seed gives the same positions on each call, so a failure can be repeated and
        // each copy case begins from the same scatter.
        juce::Random random (11);
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());
        // The sync switches were scattered too, so the rate ranges are brought into line with them
        // before any value is read.
        processor.updateRateRanges();
    }
};

struct CopyCase
{
    sectioncopy::Section section;
    int shown;       // variant shown, the target
    // Only the envelope popup offers two sources. For EG2 the upper button copies from EG1 and the
    // lower one from EG3.
    bool lower;      // envelope popup: the lower button
    int source;
};

const CopyCase copyCases[] {
    { sectioncopy::Section::vco, 1, false, 2 }, { sectioncopy::Section::vco, 2, false, 1 },
    { sectioncopy::Section::vcf, 1, false, 2 }, { sectioncopy::Section::vcf, 2, false, 1 },
    { sectioncopy::Section::lfo, 1, false, 2 }, { sectioncopy::Section::lfo, 2, false, 1 },
    { sectioncopy::Section::eg, 1, false, 2 },  { sectioncopy::Section::eg, 1, true, 3 },
    { sectioncopy::Section::eg, 2, false, 1 },  { sectioncopy::Section::eg, 2, true, 3 },
    { sectioncopy::Section::eg, 3, false, 1 },  { sectioncopy::Section::eg, 3, true, 2 },
};
} // namespace

TEST_F (SectionCopyTest, EachPopupMovesExactlyItsVariantsParameters)
{
    for (const auto& c : copyCases)
    {
        SCOPED_TRACE (sectioncopy::variantName (c.section, c.shown) + (c.lower ? " lower" : " upper"));
        scatterAll();

        juce::StringArray source, target;
        juce::String text;
        if (c.section == sectioncopy::Section::eg)
        {
            const auto menu = sectioncopy::envelopeCopyFor (c.shown);
            source = c.lower ? menu.lowerSource : menu.upperSource;
            text = c.lower ? menu.lowerText : menu.upperText;
            target = menu.target;
        }
        else
        {
            const auto menu = sectioncopy::oneButtonCopyFor (c.section, c.shown);
            source = menu.source;
            target = menu.target;
            text = menu.buttonText;
        }
        EXPECT_EQ (text, "Copy from " + sectioncopy::variantName (c.section, c.source));
        // Both lists must be right before going on, since the check below uses a position in the
        // target list to index the source list.
        ASSERT_EQ (source, sectioncopy::parametersOf (c.section, c.source));
        ASSERT_EQ (target, sectioncopy::parametersOf (c.section, c.shown));

        // A record of the whole processor in plain values, taken just before the copy, so that
        // parameters outside the target list can be shown not to have moved.
        std::map<juce::String, float> before;
        for (auto* p : processor.getParameters())
            if (auto* withID = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                before[withID->paramID] = plain (withID->paramID);

        EXPECT_EQ (sectioncopy::copyParameters (processor, source, target), target.size());

        for (const auto& [id, value] : before)
        {
            const int index = target.indexOf (id);
            if (index >= 0)
            {
                // The normalised position is copied; the target's own steps apply (the two
                // filters' key tracking have different steps).
                auto& tree = processor.getValueTreeState();
                // Source and target lists are disjoint, so the source still has its old position
                // after the copy. Passing that position through the target's conversion gives the
                // value the target should hold.
                const float expected = tree.getParameter (id)->convertFrom0to1 (tree.getParameter (source[index])->getValue());
                EXPECT_FLOAT_EQ (plain (id), expected) << id;
            }
            else
                EXPECT_EQ (plain (id), value) << id << " moved though it is not a target";
        }
    }
}

TEST_F (SectionCopyTest, ListsNameRealParametersAndVcoThreeHasNone)
{
    const std::pair<sectioncopy::Section, int> sections[] { { sectioncopy::Section::vco, 2 }, { sectioncopy::Section::vcf, 2 },
                                                            { sectioncopy::Section::eg, 3 }, { sectioncopy::Section::lfo, 2 } };
    for (auto [section, variants] : sections)
        for (int v = 1; v <= variants; ++v)
            for (const auto& id : sectioncopy::parametersOf (section, v))
                EXPECT_NE (processor.getValueTreeState().getParameter (id), nullptr) << id;

    EXPECT_TRUE (sectioncopy::parametersOf (sectioncopy::Section::vco, 3).isEmpty());
    EXPECT_EQ (sectioncopy::parametersOf (sectioncopy::Section::vcf, 1)[0], "bd_klv_vcf1freq_s");

    // A switch value outside 1-3 names EG1 and EG2 and copies nothing.
    const auto odd = sectioncopy::envelopeCopyFor (0);
    EXPECT_EQ (odd.upperText, "Copy from EG1");
    EXPECT_EQ (odd.lowerText, "Copy from EG2");
    EXPECT_EQ (sectioncopy::copyParameters (processor, odd.upperSource, odd.target), 0);
}

TEST_F (SectionCopyTest, SyncedRateLandsOnAnUnsyncedLfoAsTheSameRate)
{
    for (const bool sourceSynced : { true, false })
    {
        SCOPED_TRACE (sourceSynced ? "synced onto free" : "free onto synced");
        // The two LFOs start with opposite sync states. Ranges are refreshed before the rates are
        // set, so that 15 and 3 are converted with the ranges that belong to those states.
        set ("bd_klv_lfo2sync_b", sourceSynced ? 1.0f : 0.0f);
        set ("bd_klv_lfo1sync_b", sourceSynced ? 0.0f : 1.0f);
        processor.updateRateRanges();
        set ("bd_klv_lfo2rate_s", 15.0f);
        set ("bd_klv_lfo1rate_s", 3.0f);
        // Confirms that the source really holds 15 in this sync state; otherwise the result below
        // would be compared with a rate that was never set.
        ASSERT_NEAR (plain ("bd_klv_lfo2rate_s"), 15.0f, 0.01f);

        const auto menu = sectioncopy::oneButtonCopyFor (sectioncopy::Section::lfo, 1);
        sectioncopy::copyParameters (processor, menu.source, menu.target);

        EXPECT_EQ (plain ("bd_klv_lfo1sync_b"), sourceSynced ? 1.0f : 0.0f);
        // The rate must agree in plain units, not merely in position. LFO 1 started at 3, so 15
        // can only have come from the copy.
        EXPECT_NEAR (plain ("bd_klv_lfo1rate_s"), 15.0f, 0.01f);
    }
}

TEST_F (SectionCopyTest, MissingParametersAreSkipped)
{
    scatterAll();
    const float before = plain ("bd_klv_vcf1res_s");
    // The first pair has an unknown source and a real target, the second is complete. The bad pair
    // must leave its target alone without stopping or shifting the next one, hence a count of 1.
    const juce::StringArray source { "no_such_parameter", "bd_klv_vcf2freq_s" };
    const juce::StringArray target { "bd_klv_vcf1res_s", "bd_klv_vcf1freq_s" };

    EXPECT_EQ (sectioncopy::copyParameters (processor, source, target), 1);
    EXPECT_EQ (plain ("bd_klv_vcf1res_s"), before);
    EXPECT_FLOAT_EQ (plain ("bd_klv_vcf1freq_s"), plain ("bd_klv_vcf2freq_s"));
}

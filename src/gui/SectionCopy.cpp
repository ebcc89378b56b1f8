/*
 * Copies the parameters of one section variant onto another by building two identifier lists whose
 * entries match by position. A static table holds each section's prefix, variant count and name
 * endings, and both lists of a pair come from the same table row. The popup helpers pick source
 * and target variants and return the lists with button texts. copyParameters then walks the two
 * lists twice, switches before plain values, because the rate ranges have to be updated in
 * between.
 */
#include "gui/SectionCopy.h"

#include "core/PluginProcessor.h"

namespace sectioncopy
{
    namespace
    {
        struct SectionList
        {
            Section section;
            const char* prefix;   // the identifiers' section part, before the variant digit
            int variants;
            // The order counts: entry i of one variant is copied onto entry i of another. An
            // ending of "_b" puts a parameter in the switch pass.
            std::initializer_list<const char*> names;   // what follows the digit
        };

        // Variant 1's parameters; variant n swaps the digit after the prefix.
        const SectionList sectionLists[] {
            { Section::vco, "vco", 2, { "gain_s", "tune_s", "range_s", "wave_s", "width_s", "tof1_b", "tof2_b" } },
            { Section::vcf, "vcf", 2, { "freq_s", "res_s", "type_s", "pan_s", "env_s", "keyb_s" } },
            { Section::eg, "eg", 3, { "atck_s", "dcy_s", "stn_s", "rls_s" } },
            { Section::lfo, "lfo", 2, { "rate_s", "wave_s", "delay_s", "depth_s", "trig_b", "sync_b" } },
        };

        const SectionList& listOf (Section section)
        {
            for (const auto& list : sectionLists)
                if (list.section == section)
                    return list;
            // Reached only by a section without a table row. Debug builds stop here, release
            // builds carry on with the first row.
            jassertfalse;
            return sectionLists[0];
        }

        bool isSwitch (const juce::String& id) { return id.endsWith ("_b"); }

        void copyOne (juce::AudioProcessorValueTreeState& tree, const juce::String& sourceID, const juce::String& targetID)
        {
            auto* source = tree.getParameter (sourceID);
            auto* target = tree.getParameter (targetID);
            if (source == nullptr || target == nullptr)
                return;

            // The value is passed on in its 0 to 1 form, so the target's own range decides what
            // real value it becomes.
            const float normalised = source->getValue();
            target->beginChangeGesture();
            target->setValue (normalised);
            target->setValueNotifyingHost (normalised);
            target->endChangeGesture();
        }
    }

    juce::StringArray parametersOf (Section section, int variant)
    {
        const auto& list = listOf (section);
        juce::StringArray ids;
        // A variant the section lacks gives an empty list, which copyParameters treats as nothing
        // to copy. Variant 2 of vco begins with "bd_klv_vco2gain_s", while variant 3 gives no
        // entries.
        if (variant < 1 || variant > list.variants)
            return ids;

        for (const auto* name : list.names)
            ids.add (juce::String ("bd_klv_") + list.prefix + juce::String (variant) + name);
        return ids;
    }

    juce::String variantName (Section section, int variant)
    {
        return juce::String (listOf (section).prefix).toUpperCase() + juce::String (variant);
    }

    OneButtonCopy oneButtonCopyFor (Section section, int shownVariant)
    {
        // Variant 1 shown copies from 2; anything else counts as variant 2, copying from 1.
        const int target = shownVariant == 1 ? 1 : 2;
        // 3 - target swaps 1 and 2: with variant 1 shown the source is 2, otherwise it is 1.
        const int source = 3 - target;
        return { parametersOf (section, source), parametersOf (section, target),
                 "Copy from " + variantName (section, source) };
    }

    EnvelopeCopy envelopeCopyFor (int shownEnvelope)
    {
        EnvelopeCopy copy;
        // These defaults supply the button texts when the shown envelope is out of range.
        int upper = 1, lower = 2;
        if (shownEnvelope >= 1 && shownEnvelope <= 3)
        {
            // The two envelopes not shown, lower number first: 1 offers 2 and 3, 2 offers 1 and 3,
            // 3 offers 1 and 2.
            upper = shownEnvelope == 1 ? 2 : 1;
            lower = shownEnvelope == 3 ? 2 : 3;
            copy.upperSource = parametersOf (Section::eg, upper);
            copy.lowerSource = parametersOf (Section::eg, lower);
            copy.target = parametersOf (Section::eg, shownEnvelope);
        }
        copy.upperText = "Copy from " + variantName (Section::eg, upper);
        copy.lowerText = "Copy from " + variantName (Section::eg, lower);
        return copy;
    }

    int copyParameters (PluginProcessor& pluginProcessor, const juce::StringArray& source, const juce::StringArray& target)
    {
        auto& tree = pluginProcessor.getValueTreeState();
        // Lists of unequal length are paired up to the end of the shorter one.
        const int count = juce::jmin (source.size(), target.size());
        int copied = 0;

        for (int pass = 0; pass < 2; ++pass)
        {
            const bool switches = pass == 0;
            for (int i = 0; i < count; ++i)
            {
                if (isSwitch (target[i]) != switches)
                    continue;
                // copyOne makes the same check but returns nothing, so it is repeated here to keep
                // skipped pairs out of the count.
                if (tree.getParameter (source[i]) == nullptr || tree.getParameter (target[i]) == nullptr)
                    continue;
                copyOne (tree, source[i], target[i]);
                ++copied;
            }

            // Has to run after the last switch and before the first plain value. It runs on each
            // call, whichever section is copied.
            if (switches)
                pluginProcessor.updateRateRanges();
        }

        return copied;
    }
}

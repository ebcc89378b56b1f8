#pragma once

#include <juce_core/juce_core.h>

class PluginProcessor;

// "Copy from": one variant of a section copied onto another (VCO 1/2, VCF 1/2, EG 1-3,
// LFO 1/2). The main panel's popups fill their lists from here and call copyParameters.
namespace sectioncopy
{
    enum class Section { vco, vcf, eg, lfo };

    /** The parameters of one variant (1-based) of a section, in copy-list order. VCO 3 has
        no list: it is neither a source nor a target. */
    juce::StringArray parametersOf (Section section, int variant);

    /** The section's name for a variant, as the popup's buttons print it ("VCO2", "EG3"). */
    juce::String variantName (Section section, int variant);

    /** What a one-button popup offers for the variant shown: the other variant as source. */
    struct OneButtonCopy
    {
        juce::StringArray source, target;
        juce::String buttonText;
    };
    OneButtonCopy oneButtonCopyFor (Section section, int shownVariant);

    /** The envelope popup: two sources (upper, lower) onto the envelope shown. A value
        outside 1-3 names EG1 and EG2 and leaves the lists empty. */
    struct EnvelopeCopy
    {
        juce::StringArray upperSource, lowerSource, target;
        juce::String upperText, lowerText;
    };
    EnvelopeCopy envelopeCopyFor (int shownEnvelope);

    /** Copies each source parameter's normalised value onto the target at the same position,
        one host gesture per parameter; a pair naming a missing parameter is skipped. The
        switches go first and the LFO rate ranges are brought in line before the plain
        values follow: a rate's normalised position means another rate under the other
        sync switch's skew, so copying it first would land a synced 15 at about 8.5.
        Message thread. Returns the number of parameters copied. */
    int copyParameters (PluginProcessor& pluginProcessor, const juce::StringArray& source, const juce::StringArray& target);
}

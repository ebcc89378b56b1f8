/*
 * Defines the fixed strings, name lists and tempo factors that the header declares. Order matters
 * here: sources and destinations are known elsewhere by their index, and the two factor arrays are
 * read by the position of a division name. The strings and string lists are constructed during
 * static initialisation, so another file's static initialiser must not read them.
 */
#include "core/NameTables.h"

namespace names
{
    const juce::String productName { "Kolvo" };
    const juce::String presetFileExtension { ".KLVPreset" };
    const juce::String productFolderName { "KOLVO" };
    const juce::String stateTypeName { "KOLVO" };

    const juce::String extraChildType { "EXTRA" };
    const juce::String invalidStateValue { "INVALID" };

    const juce::String presetNameKey { "bd_klv_presetname" };
    const juce::String editorWidthKey { "bd_klv_width" };
    const juce::String editorHeightKey { "bd_klv_height" };
    const juce::String modifiedMarkKey { "bd_klv_reddotstate" };
    const juce::String versionKey { "bd_klv_version" };
    const juce::String vcoVariantKey { "bd_klv_vcosw_opt" };
    const juce::String vcfVariantKey { "bd_klv_vcfsw_opt" };
    const juce::String egVariantKey { "bd_klv_egsw_opt" };
    const juce::String lfoVariantKey { "bd_klv_lfosw_opt" };

    const juce::StringArray sectionNames { "VCO", "VCF", "EG", "LFO" };

    // Amount IDs look their source up here, case-sensitively, and keep its position, so "LFO1"
    // becomes 11. A name must hold no underscore, because the parser ends the source at the first
    // one.
    const juce::StringArray modSourceNames {
        "None", "EG1", "EG2", "EG3", "VELO", "WHEEL", "AT", "KB", "O2", "O3", "ARP", "LFO1", "LFO2"
    };

    // The parser turns underscores back into spaces before searching here, so it can match names
    // made of letters, digits and single spaces.
    const juce::StringArray modDestinationNames {
        "None",        "VCO1 Tune",   "O1TuneLIN",   "VCO1 Gain",   "VCO1 Wave",   "VCO1 PWM",
        "VCO1 AM",     "VCO2 Tune",   "VCO2 Gain",   "VCO2 Wave",   "VCO2 PWM",    "VCO2 AM",
        "VCO3 Gain",   "Noise LVL",   "Noise HPF",   "Noise LPF",   "Noise Pan",   "VCA OUT",
        "VCF1 Freq",   "VCF1 Res",    "VCF1 Pan",    "VCF1 EG AMT", "VCF2 Freq",   "VCF2 Res",
        "VCF2 Pan",    "VCF2 EG AMT", "FM Amt",      "LFO2 AM",     "LFO1 AM",     "EG1 AM",
        "EG2 AM",      "EG3 AM",      "LFO1 RATE",   "LFO2 RATE",   "Noise HPRes", "Noise LPRes",
        "EG1 Att",     "EG2 Att",     "EG3 Att",     "VCO3 Tune",   "EG1 Dec",     "EG2 Dec",
        "EG3 Dec"
    };

    // Entry i belongs to lfoSyncMultipliers[i]. A dotted length is 1.5 times as long and a triplet
    // 2/3: "1/8" is 2, "1/8D" 1.333333 and "1/8T" 3.
    const juce::StringArray syncDivisionNames {
        "8",    "8D",   "8T",   "4",    "4D",   "4T",   "2",    "2D",   "2T",   "1/1",
        "1/1D", "1/1T", "1/2",  "1/2D", "1/2T", "1/4",  "1/4D", "1/4T", "1/8",  "1/8D",
        "1/8T", "1/16", "1/16D", "1/16T", "1/32", "1/32D", "1/32T", "1/64", "1/64D", "1/64T"
    };

    // Stored as the floats nearest to the thirds shown, never computed at run time.
    const std::array<float, 30> lfoSyncMultipliers {
        -32.0f,  -48.0f,   -21.333334f, -16.0f, -24.0f,   -10.666667f, -8.0f, -12.0f,    -5.333333f, -4.0f,
        -6.0f,   -2.666667f, -2.0f,     -3.0f,  -1.333333f, 1.0f,      0.666667f, 1.5f,  2.0f,       1.333333f,
        3.0f,    4.0f,     2.666667f,   6.0f,   8.0f,     5.333333f,   12.0f, 16.0f,     10.666667f, 24.0f
    };

    const juce::StringArray syncDivisionNamesByLength {
        "1/1D", "1/1",  "1/2D",  "1/1T", "1/2",   "1/4D",  "1/2T", "1/4",  "1/8D", "1/4T", "1/8",
        "1/16D", "1/8T", "1/16", "1/32D", "1/16T", "1/32", "1/64D", "1/32T", "1/64", "1/64T"
    };

    // Entry i belongs to syncDivisionNamesByLength[i]. The -1.5 of "1/4D" is the same speed as the
    // LFO list's 0.666667.
    const std::array<float, 21> arpSyncMultipliers {
        -6.0f, -4.0f, -3.0f, -2.666667f, -2.0f, -1.5f, -1.333333f, 1.0f, 1.333333f, 1.5f, 2.0f,
        2.666667f, 3.0f, 4.0f, 5.333333f, 6.0f, 8.0f, 10.666667f, 12.0f, 16.0f, 24.0f
    };
}

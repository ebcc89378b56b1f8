#pragma once

#include <juce_core/juce_core.h>

#include <array>

// Read-only names shared by the processor, the parameter layout, the routing table, the
// state accessors and the editor. Built at load time and never written afterwards, so any
// thread may read them. Lists are read through juce::StringArray's operator[], which gives
// an empty string outside the list.
namespace names
{
    // Product and files.
    extern const juce::String productName;         // "Kolvo"
    extern const juce::String presetFileExtension; // ".KLVPreset"
    extern const juce::String productFolderName;   // "KOLVO"
    extern const juce::String stateTypeName;       // "KOLVO"

    // State tree.
    extern const juce::String extraChildType;    // "EXTRA"
    extern const juce::String invalidStateValue; // "INVALID"

    // Keys ("id") of EXTRA children.
    extern const juce::String presetNameKey;
    extern const juce::String editorWidthKey;
    extern const juce::String editorHeightKey;
    extern const juce::String modifiedMarkKey;
    extern const juce::String versionKey;
    extern const juce::String vcoVariantKey;
    extern const juce::String vcfVariantKey;
    extern const juce::String egVariantKey;
    extern const juce::String lfoVariantKey;

    // The editor's four switchable sections.
    extern const juce::StringArray sectionNames;

    // Modulation sources (13) and destinations (43); index 0 of each is "None".
    extern const juce::StringArray modSourceNames;
    extern const juce::StringArray modDestinationNames;

    // Tempo-sync divisions. A code c > 0 means c cycles per quarter note, c < 0 one cycle
    // every |c| quarter notes.
    extern const juce::StringArray syncDivisionNames;          // 30, for the LFO rates
    extern const std::array<float, 30> lfoSyncMultipliers;
    extern const juce::StringArray syncDivisionNamesByLength;  // 21, longest first, for the arpeggiator
    extern const std::array<float, 21> arpSyncMultipliers;
}

#pragma once

#include <juce_core/juce_core.h>

// The orders the browser shows: presets by base name ignoring case with Default first,
// folders in natural order (digit runs compare by value). Every order is total: names that
// compare equal ignoring case are ordered by their exact text, so a listing never depends on
// the order the file system returned.
namespace presets
{
/** Negative, zero or positive: base names ignoring case, then the exact file names by code
    point, then the full paths. */
int comparePresets (const juce::File& a, const juce::File& b);

/** Sorts presets by comparePresets; with defaultFirst, Default presets come first. Among
    several Defaults (names differing only in case) the one named exactly "Default.KLVPreset"
    (the one the processor loads) leads, then the others by comparePresets. */
void sortPresets (juce::Array<juce::File>& files, bool defaultFirst);

/** Natural order of two names: digit runs by value (leading zeros ignored), other
    characters ignoring case. Returns -1, 0 or 1; "Pad 01" and "pad 1" compare equal. */
int naturalCompare (const juce::String& a, const juce::String& b);

/** naturalCompare of the file names, ties broken by the exact names (no file is read). */
int compareFolders (const juce::File& a, const juce::File& b);
} // namespace presets

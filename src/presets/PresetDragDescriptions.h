#pragma once

#include <juce_core/juce_core.h>

// What a drag carries between the preset list and the folder tree: preset rows as
// {"kind": "files", "paths": [...]}, a folder as {"kind": "dir", "path": ...}.
namespace presets
{
/** The rows' description, or void (no drag) when there are none or one is not a preset file. */
juce::var makeFilesDescription (const juce::Array<juce::File>& files);

/** A folder's description, or void (no drag) for the presets root itself, a folder outside it,
    or anything that is not an existing folder. The favourites entry has no folder: no drag. */
juce::var makeFolderDescription (const juce::File& folder, const juce::File& presetsRoot);

/** The files of a "files" description (kind compared exactly, every path read as text; only
    absolute ones kept); false when it is not one or holds no path. */
bool parseFilesDescription (const juce::var& description, juce::Array<juce::File>& files);

/** The folder of a "dir" description; false when it is not one. */
bool parseFolderDescription (const juce::var& description, juce::File& folder);
} // namespace presets

#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The folders below the presets root as the folder tree shows them: names beginning with '.'
// are left out, siblings are in natural order, and a symbolic link that leads back to one of
// its own ancestors (or above the root) is shown without children, so the tree is finite.
namespace presets
{
struct FolderNode
{
    juce::File folder;
    std::vector<FolderNode> children;
    bool loopsBack = false; // a link to an ancestor: listed, never opened
};

/** The visible subfolders of folder in natural order (links to folders included). */
juce::Array<juce::File> listSubfolders (const juce::File& folder);

/** True as soon as folder has one visible subfolder. */
bool hasVisibleSubfolders (const juce::File& folder);

/** The whole hierarchy below root. Never recursive on the call stack; at most maxDepth levels
    below root and maxNodes folders in all. */
FolderNode buildFolderTree (const juce::File& root, int maxDepth = 64, int maxNodes = 100000);

/** Depth-first search for the node of folder (exact path); null when absent. */
const FolderNode* findFolderNode (const FolderNode& tree, const juce::File& folder);
} // namespace presets

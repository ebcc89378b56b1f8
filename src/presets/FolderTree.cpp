/*
 * Builds a finite, sorted tree of the visible folders below a root and finds nodes in it.
 * buildFolderTree lists each opened folder through listSubfolders and keeps its pending work on an
 * explicit stack, where every entry carries the resolved paths from the root down to its node. A
 * child whose resolved path leads back to one of those is marked and not opened, which is what
 * stops link cycles.
 */
#include "presets/FolderTree.h"

#include "platform/FileMoves.h"
#include "platform/Files.h"
#include "presets/PresetOrder.h"

#include <algorithm>
#include <sys/stat.h>

namespace presets
{
namespace
{
bool isLink (const juce::File& f)
{
    struct stat st;
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode);
}

// True when the resolved place is one of the ancestors or lies above one of them.
bool leadsBack (const juce::String& resolved, const std::vector<juce::String>& ancestors)
{
    // A link that cannot be resolved is treated like a loop: it is listed but never opened.
    if (resolved.isEmpty())
        return true;

    // The added slash makes the match end at a folder name: /a/b lies above /a/b/c but not above
    // /a/bc. The root "/" already ends in one.
    for (const auto& a : ancestors)
        if (a == resolved || a.startsWith (resolved == "/" ? resolved : resolved + "/"))
            return true;

    return false;
}
} // namespace

juce::Array<juce::File> listSubfolders (const juce::File& folder)
{
    juce::Array<juce::File> found;

    if (folder == juce::File())
        return found;

    for (const auto& entry : platform::readFolder (folder))
        if (entry.isFolder && ! entry.name.startsWithChar ('.'))
            found.add (folder.getChildFile (entry.name));

    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b) { return compareFolders (a, b) < 0; });
    return found;
}

// Uses the same filter as listSubfolders, so both agree on what is visible, but skips the sorting.
bool hasVisibleSubfolders (const juce::File& folder)
{
    for (const auto& entry : platform::readFolder (folder))
        if (entry.isFolder && ! entry.name.startsWithChar ('.'))
            return true;

    return false;
}

FolderNode buildFolderTree (const juce::File& root, int maxDepth, int maxNodes)
{
    FolderNode tree { root, {}, false };

    struct Pending
    {
        FolderNode* node;
        std::vector<juce::String> ancestors; // resolved paths from the root down to node
    };

    const auto rootResolved = platform::resolvedPath (root);

    if (rootResolved.isEmpty())
        return tree;

    std::vector<Pending> stack { { &tree, { rootResolved } } };
    // The root counts towards maxNodes, so a limit of 1 gives a root without children.
    int nodes = 1;

    while (! stack.empty())
    {
        auto pending = std::move (stack.back());
        stack.pop_back();

        const auto subfolders = listSubfolders (pending.node->folder);
        auto& children = pending.node->children;
        children.reserve ((size_t) subfolders.size());

        for (const auto& sub : subfolders)
        {
            if (nodes >= maxNodes)
                break;

            ++nodes;
            children.push_back ({ sub, {}, false });
        }

        if ((int) pending.ancestors.size() > maxDepth)
            continue;

        // Children are complete before any is opened, so the node pointers below stay valid.
        for (auto& child : children)
        {
            // Only a link needs resolving on disk; a plain folder lies at its parent's resolved
            // path plus its own name.
            const auto resolved = isLink (child.folder) ? platform::resolvedPath (child.folder)
                                                         : pending.ancestors.back() + "/" + child.folder.getFileName();

            if (leadsBack (resolved, pending.ancestors))
            {
                child.loopsBack = true;
                continue;
            }

            // Each branch gets its own copy, so only true ancestors count as loops: two sibling
            // links to the same outside folder are both opened.
            auto ancestors = pending.ancestors;
            ancestors.push_back (resolved);
            stack.push_back ({ &child, std::move (ancestors) });
        }
    }

    return tree;
}

// The result points into tree and is valid only while that tree is alive and unchanged.
const FolderNode* findFolderNode (const FolderNode& tree, const juce::File& folder)
{
    std::vector<const FolderNode*> stack { &tree };

    while (! stack.empty())
    {
        const auto* node = stack.back();
        stack.pop_back();

        if (node->folder.getFullPathName() == folder.getFullPathName())
            return node;

        // Pushed in reverse so the first child is popped first, which visits nodes in display
        // order.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back (&*it);
    }

    return nullptr;
}
} // namespace presets

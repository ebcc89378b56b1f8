#include "presets/FolderTree.h"
#include "presets/PresetTestFolder.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray childNames (const presets::FolderNode& node)
{
    juce::StringArray names;
    for (const auto& c : node.children)
        names.add (c.folder.getFileName());
    return names;
}

int countNodes (const presets::FolderNode& node)
{
    int n = 1;
    for (const auto& c : node.children)
        n += countNodes (c);
    return n;
}
} // namespace

TEST (FolderTree, NaturalOrderWithoutDotFolders)
{
    PresetTestFolder t;
    for (const auto* name : { "Pad 10", "pad 2", "Bass", ".git", ".hidden", "Lead 1", "Lead 01" })
        t.folder (name);
    t.preset ("NotAFolder.KLVPreset");

    const auto tree = presets::buildFolderTree (t.root);
    EXPECT_EQ (childNames (tree), (juce::StringArray { "Bass", "Lead 01", "Lead 1", "pad 2", "Pad 10" }));

    // A folder whose only subfolders begin with a dot shows as having none.
    t.folder ("Bass/.svn");
    EXPECT_FALSE (presets::hasVisibleSubfolders (t.root.getChildFile ("Bass")));
    EXPECT_TRUE (presets::hasVisibleSubfolders (t.root));
}

// Links back to an ancestor (or above the root) are listed but never opened; a pair of links
// that lead into each other ends too. The build returns at once and its size is finite.
TEST (FolderTree, SymbolicLinkLoopsEnd)
{
    PresetTestFolder t;
    const auto deep = t.folder ("A/B/C");
    ASSERT_TRUE (t.root.createSymbolicLink (deep.getChildFile ("ToRoot"), false));
    ASSERT_TRUE (t.root.getChildFile ("A").createSymbolicLink (deep.getChildFile ("ToA"), false));
    ASSERT_TRUE (deep.createSymbolicLink (deep.getChildFile ("ToSelf"), false));
    ASSERT_TRUE (t.base.createSymbolicLink (t.root.getChildFile ("ToAbove"), false));

    // Two folders outside the root whose links point at each other and back in.
    const auto x = t.base.getChildFile ("X"), y = t.base.getChildFile ("Y");
    x.createDirectory();
    y.createDirectory();
    ASSERT_TRUE (y.createSymbolicLink (x.getChildFile ("ToY"), false));
    ASSERT_TRUE (x.createSymbolicLink (y.getChildFile ("ToX"), false));
    ASSERT_TRUE (x.createSymbolicLink (t.root.getChildFile ("ToX"), false));

    const auto tree = presets::buildFolderTree (t.root);

    const auto* c = presets::findFolderNode (tree, deep);
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (childNames (*c), (juce::StringArray { "ToA", "ToRoot", "ToSelf" }));
    for (const auto& child : c->children)
    {
        EXPECT_TRUE (child.loopsBack) << child.folder.getFileName();
        EXPECT_TRUE (child.children.empty());
    }

    const auto* above = presets::findFolderNode (tree, t.root.getChildFile ("ToAbove"));
    ASSERT_NE (above, nullptr);
    EXPECT_TRUE (above->loopsBack);

    // ToX -> X -> ToY -> Y -> ToX (back to X): stops after one round.
    const auto* toX = presets::findFolderNode (tree, t.root.getChildFile ("ToX"));
    ASSERT_NE (toX, nullptr);
    EXPECT_FALSE (toX->loopsBack);
    EXPECT_LT (countNodes (tree), 40);
}

TEST (FolderTree, DeepHierarchyNeedsNoDeepStack)
{
    PresetTestFolder t;
    juce::String path;
    for (int i = 0; i < 80; ++i)
        path << (i == 0 ? "" : "/") << "d";
    t.folder (path);

    const auto tree = presets::buildFolderTree (t.root, 64);
    int depth = 0;
    for (const auto* n = &tree; ! n->children.empty(); n = &n->children.front())
        ++depth;
    EXPECT_GE (depth, 64);
    EXPECT_LE (depth, 66);
}

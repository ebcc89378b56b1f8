/*
 * Checks that renames, moves and copies never replace an existing target, and that a copy ends up
 * whole or not there at all. Each test builds its own folder, acts on real files and then inspects
 * both source and target, because a correct return value alone would not show lost data. The
 * full-device test needs a small mounted tmpfs and is skipped where mounting is refused. The last
 * test covers the check for whether one path lies inside another.
 */
#include "platform/FileMoves.h"
#include "presets/PresetTestFolder.h"

#include <gtest/gtest.h>

using platform::MoveOutcome;

TEST (FileMoves, RenameNeverReplaces)
{
    PresetTestFolder t;
    const auto a = t.preset ("A.KLVPreset");
    const auto b = t.preset ("B.KLVPreset");
    // Read before the calls so that the comparisons below catch a change to either file.
    const auto bytesA = a.loadFileAsString(), bytesB = b.loadFileAsString();

    EXPECT_EQ (platform::renameWithoutReplacing (a, b), MoveOutcome::targetExists);
    EXPECT_EQ (platform::moveWithoutReplacing (a, b), MoveOutcome::targetExists);
    EXPECT_FALSE (platform::copyWithoutReplacing (a, b));
    EXPECT_EQ (a.loadFileAsString(), bytesA);
    EXPECT_EQ (b.loadFileAsString(), bytesB);

    // A folder onto an empty folder is also refused (rename(2) would replace it).
    const auto f1 = t.folder ("F1"), f2 = t.folder ("F2");
    EXPECT_EQ (platform::renameWithoutReplacing (f1, f2), MoveOutcome::targetExists);
    EXPECT_TRUE (f1.isDirectory());

    // A case-only rename of the same file works.
    const auto c = t.preset ("case.KLVPreset");
    // On a file system that ignores case, the new name already leads to this same file, so a plain
    // existence check would refuse the rename.
    EXPECT_EQ (platform::renameWithoutReplacing (c, c.getSiblingFile ("Case.KLVPreset")), MoveOutcome::moved);
    EXPECT_TRUE (c.getSiblingFile ("Case.KLVPreset").existsAsFile());
}

TEST (FileMoves, CopyIsWholeOrAbsent)
{
    PresetTestFolder t;
    t.preset ("Src/One.KLVPreset");
    t.preset ("Src/Deep/Two.KLVPreset");
    const auto src = t.root.getChildFile ("Src");

    const auto copy = t.root.getChildFile ("Copy");
    ASSERT_TRUE (platform::copyWithoutReplacing (src, copy));
    // Compares the whole tree, including the nested Deep folder.
    EXPECT_TRUE (platform::sameContent (src, copy));

    // Into itself or its own child: refused, nothing created.
    EXPECT_FALSE (platform::copyWithoutReplacing (src, src.getChildFile ("Inner")));
    // The deeper target matters too: a copy that lands anywhere below its source could meet its
    // own output while walking the tree.
    EXPECT_FALSE (platform::copyWithoutReplacing (src, src.getChildFile ("Deep/Inner")));
    EXPECT_FALSE (src.getChildFile ("Inner").exists());

    // No hidden temporary folder or file is left anywhere.
    for (const auto& f : t.root.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        EXPECT_FALSE (f.getFileName().contains ("kolvo-tmp")) << f.getFullPathName();
}

TEST (FileMoves, FullDeviceLeavesNoPartialCopy)
{
    PresetTestFolder t;
    SmallTmpfs full (t.base.getChildFile ("full"), "size=16k");
    if (! full.mounted)
        GTEST_SKIP() << "mount is not permitted here";

    const auto big = t.preset ("Big.KLVPreset");
    // 102400 bytes cannot fit on the 16 KiB device, so the write has to run out of space.
    big.replaceWithText (juce::String::repeatedString ("y", 100 * 1024));
    const auto target = full.mountPoint.getChildFile ("Big.KLVPreset");

    EXPECT_FALSE (platform::copyWithoutReplacing (big, target));
    // Source and target are on different devices, so a move needs a copy as well. When that fails,
    // the source must keep its full size.
    EXPECT_EQ (platform::moveWithoutReplacing (big, target), MoveOutcome::failed);
    EXPECT_EQ (big.getSize(), 100 * 1024);
    // Hidden entries count here too, so a leftover temporary file would fail the check.
    EXPECT_EQ (full.mountPoint.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (FileMoves, InsideChecksResolveLinks)
{
    PresetTestFolder t;
    const auto outside = t.base.getChildFile ("Outside");
    outside.createDirectory();
    const auto link = t.root.getChildFile ("LinkOut");
    ASSERT_TRUE (outside.createSymbolicLink (link, false));

    EXPECT_TRUE (platform::isSameOrInside (t.root, t.root));
    EXPECT_TRUE (platform::isSameOrInside (t.folder ("Sub"), t.root));
    // By its path the link lies in the root, but it leads to a folder outside, so comparing path
    // text would give the wrong answer.
    EXPECT_FALSE (platform::isSameOrInside (link, t.root));
    EXPECT_FALSE (platform::isSameOrInside (t.root.getChildFile ("../Outside"), t.root));
    EXPECT_FALSE (platform::isSameOrInside (t.base.getChildFile ("PresetsX"), t.root)); // a prefix is not a parent
    // A default File has an empty path and counts as inside nothing.
    EXPECT_FALSE (platform::isSameOrInside (juce::File(), t.root));
}

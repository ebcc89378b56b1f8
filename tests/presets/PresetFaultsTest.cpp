/*
 * Runs the preset operations against a writer that fails, a full disk, a file in place of a folder
 * and a read-only folder. Each test sets up its files first, brings in the fault, and then checks
 * both the reported result and what is left on disk. The two tests that need a mount are skipped
 * where mounting is not permitted.
 */
#include "presets/PresetOperations.h"
#include "presets/PresetTestFolder.h"

#include <gtest/gtest.h>

// Disk faults: each operation fails with its message and every preset's bytes survive.
namespace
{
// The size is what matters: a few bytes fit anywhere, while 48 KB overflows the small disk below.
juce::MemoryBlock bigState (size_t n)
{
    juce::MemoryBlock block (n);
    block.fillWith ('s');
    return block;
}

// The lambda holds its own copy of the bytes, so it stays valid after the temporary passed in is
// gone. It gives the same state for any file.
presets::PresetOperations::StateSource source (juce::MemoryBlock bytes)
{
    return [bytes] (const juce::File&) { return bytes; };
}

// Counts temporary entries at any depth. The search flags don't leave out hidden files, and links
// are not followed, so the count stays within the folder.
int hiddenLeftovers (const juce::File& folder)
{
    int n = 0;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        n += f.getFileName().contains ("kolvo-tmp") ? 1 : 0;
    return n;
}
} // namespace

TEST (PresetFaults, FailingWriterKeepsTheOldBytes)
{
    PresetTestFolder t;
    const auto pad = t.preset ("Pad.KLVPreset");
    const auto before = t.snapshot();
    // The fourth argument replaces the file writer with one that writes nothing and reports
    // failure, so the fault needs no special disk.
    presets::PresetOperations ops (t.root, nullptr, t.trash,
                                   [] (const juce::File&, const juce::MemoryBlock&) { return false; });

    auto r = ops.overwrite (pad, source (bigState (100)));
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "Couldn't overwrite the selected preset!");

    r = ops.saveAs (t.root, "Fresh", source (bigState (100)));
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "Couldn't write the preset file.");
    EXPECT_FALSE (t.root.getChildFile ("Fresh.KLVPreset").exists());

    // Neither operation may change anything, so the whole snapshot must match, not just the old
    // preset.
    EXPECT_EQ (t.snapshot(), before);
}

TEST (PresetFaults, FullDisk)
{
    PresetTestFolder t;
    // Declared after t and therefore destroyed before it, while the folder that holds the mount
    // point still has its owner.
    SmallTmpfs disk (t.base.getChildFile ("disk"), "size=64k");
    if (! disk.mounted)
        GTEST_SKIP() << "mount is not permitted here";

    const auto root = disk.mountPoint.getChildFile ("Presets");
    root.createDirectory();
    const auto pad = root.getChildFile ("Pad.KLVPreset");
    pad.replaceWithText ("the old pad");
    root.getChildFile ("Sub").createDirectory();
    // Lies in the base folder, off the small disk, so the import has to bring all 40 KB across.
    const auto outside = t.base.getChildFile ("Big.KLVPreset");
    outside.replaceWithText (juce::String::repeatedString ("b", 40 * 1024));

    // Fill the disk so that only a few kilobytes are left.
    root.getChildFile ("filler").replaceWithText (juce::String::repeatedString ("f", 40 * 1024));

    presets::PresetOperations ops (root, nullptr, t.trash);

    // The filler takes 40 of the 64 KB, leaving at most 24. Neither 48 KB of state nor the 40 KB
    // import can fit, so each write must fail partway without harming what was there.
    auto r = ops.overwrite (pad, source (bigState (48 * 1024)));
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (pad.loadFileAsString(), "the old pad");

    r = ops.saveAs (root, "New", source (bigState (48 * 1024)));
    EXPECT_FALSE (r.ok);
    EXPECT_FALSE (root.getChildFile ("New.KLVPreset").exists());

    r = ops.importFiles ({ outside.getFullPathName() }, root.getChildFile ("Sub"));
    EXPECT_FALSE (r.ok);
    EXPECT_FALSE (root.getChildFile ("Sub/Big.KLVPreset").exists());
    EXPECT_TRUE (outside.existsAsFile());

    // A failed write must also clear away its temporary file, or the leftovers would go on using
    // up the full disk.
    EXPECT_EQ (hiddenLeftovers (root), 0);

    // Small writes still succeed once there is room.
    root.getChildFile ("filler").deleteFile();
    EXPECT_TRUE (ops.overwrite (pad, source (bigState (10))).ok);
}

TEST (PresetFaults, FileWhereAFolderShouldBe)
{
    PresetTestFolder t;
    const auto notAFolder = t.preset ("Pads");   // a file named like a folder
    const auto before = t.snapshot();
    presets::PresetOperations ops (t.root, nullptr, t.trash);

    // The destination is checked before writing, so the message differs from that of a failed
    // write.
    EXPECT_EQ (ops.saveAs (notAFolder, "X", source (bigState (10))).message, "Destination folder is invalid.");
    EXPECT_FALSE (ops.createFolder (notAFolder).ok);
    EXPECT_FALSE (ops.canImport ({ t.preset ("Y.KLVPreset").getFullPathName() }, notAFolder));

    // Presets root replaced by a file: nothing can be saved into it and nothing is lost.
    presets::PresetOperations broken (notAFolder, nullptr, t.trash);
    EXPECT_FALSE (broken.saveAs (notAFolder, "X", source (bigState (10))).ok);
    // Y.KLVPreset was added after the snapshot, so equality can't be asked for, only that nothing
    // is gone.
    EXPECT_TRUE (t.nothingLostSince (before));
}

TEST (PresetFaults, ReadOnlyFolder)
{
    PresetTestFolder t;
    const auto locked = t.folder ("Locked");
    const auto pad = t.preset ("Locked/Pad.KLVPreset");
    t.preset ("Locked/Deep/Inner.KLVPreset");
    const auto free = t.folder ("Free");
    const auto before = t.snapshot();

    // All files under Locked must exist by now, since nothing can be added once it is read-only. A
    // read-only mount stops root as well, which permission bits would not.
    ReadOnlyBind readOnly (locked);
    if (! readOnly.mounted)
        GTEST_SKIP() << "mount is not permitted here";

    presets::PresetFavourites favourites (nullptr);
    presets::PresetOperations ops (t.root, &favourites, t.trash);

    auto r = ops.overwrite (pad, source (bigState (10)));
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "Couldn't overwrite the selected preset!");

    EXPECT_EQ (ops.saveAs (locked, "New", source (bigState (10))).message, "Couldn't write the preset file.");
    EXPECT_EQ (ops.renamePreset (pad, "Renamed").message, "Could not rename preset.");
    EXPECT_EQ (ops.renameFolder (locked.getChildFile ("Deep"), "Other").message, "Could not rename folder.");
    // Deleting means moving to the trash. When that fails the preset must stay, not be removed for
    // good.
    EXPECT_EQ (ops.deletePreset (pad).message, "Could not move the preset to the trash, so it was not deleted.");
    EXPECT_EQ (ops.deleteFolder (locked.getChildFile ("Deep")).message,
               "Could not move the folder to the trash, so it was not deleted.");
    EXPECT_FALSE (ops.createFolder (locked).ok);
    // Free is writable, so only taking the original away can fail. A copy left behind here would
    // hold the name and make the copy further down fail.
    EXPECT_EQ (ops.dropPresets ({ pad }, free, false).message, "Some files could not be moved.");
    EXPECT_EQ (ops.dropFolder (locked.getChildFile ("Deep"), free, false).message, "Move failed. Check permissions or disk.");

    // Copies out of a read-only folder work and leave it alone.
    EXPECT_TRUE (ops.dropPresets ({ pad }, free, true).ok);

    EXPECT_TRUE (pad.existsAsFile());
    EXPECT_TRUE (locked.getChildFile ("Deep/Inner.KLVPreset").existsAsFile());
    // The refused folder move left no partly copied Deep in Free. Only folders are counted,
    // because the preset copied above belongs there.
    EXPECT_EQ (free.getNumberOfChildFiles (juce::File::findDirectories), 0);
    EXPECT_TRUE (t.nothingLostSince (before));
}

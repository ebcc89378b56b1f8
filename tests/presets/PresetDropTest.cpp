/*
 * Checks what dropping folders, presets and outside files does: where a drop lands, which drops
 * are refused, and what is on disk afterwards. The fixture joins one PresetOperations object to a
 * test folder and a favourites list, and the tests work on actual files in it. Where a test takes
 * a snapshot, it does so once its starting files exist, and compares at the end. The last test
 * leaves the disk operations aside and passes folders and presets through the drag descriptions
 * and back.
 */
#include "presets/PresetDragDescriptions.h"
#include "presets/PresetOperations.h"
#include "presets/PresetTestFolder.h"

#include <gtest/gtest.h>

namespace
{
struct Drops : ::testing::Test
{
    PresetTestFolder t;
    // Without a settings object the list lives in memory only, yet adding and looking up still
    // work.
    presets::PresetFavourites favourites { nullptr };
    // Must stay below the other two: members are initialised in declaration order, and this one
    // takes paths from t and the address of favourites.
    presets::PresetOperations ops { t.root, &favourites, t.trash };
};
} // namespace

// An empty File means two things here: as the argument it is the hidden root, as the result it
// says that nothing can be dropped there.
TEST_F (Drops, HiddenRootAndGapsLandInTheRoot)
{
    EXPECT_EQ (ops.dropFolderFor (juce::File()), t.root);
    EXPECT_EQ (ops.dropFolderFor (t.folder ("Pads")), t.root.getChildFile ("Pads"));
    EXPECT_EQ (ops.dropFolderFor (t.root.getChildFile ("FAV")), juce::File()); // the favourites node's folder
    // The root's own parent is outside the tree, and below, a preset file is no folder, so both
    // give the empty result.
    EXPECT_EQ (ops.dropFolderFor (t.base), juce::File());
    EXPECT_EQ (ops.dropFolderFor (t.preset ("P.KLVPreset")), juce::File());
}

// Folder drops that must be refused, moving and copying, and what stays where it was.
TEST_F (Drops, FolderDropsThatAreRefused)
{
    const auto pads = t.folder ("Pads");
    const auto inner = t.folder ("Pads/Inner");
    t.preset ("Pads/Inner/P.KLVPreset");
    const auto outside = t.base.getChildFile ("Outside");
    outside.createDirectory();
    // Taken after the last setup step, so that the equality check at the end holds only if the
    // refused drops changed nothing it records.
    const auto before = t.snapshot();

    struct Case { const char* what; juce::File dragged, onto; };
    // An empty onto stands for the root, so the second row is the first one again by another
    // route. An empty dragged means there is nothing to drop.
    const Case cases[] = {
        { "root onto itself", t.root, t.root },
        { "root onto the hidden root", t.root, juce::File() },
        { "root into a child", t.root, pads },
        { "folder onto itself", pads, pads },
        { "folder into its own child", pads, inner },
        { "folder out of the root", pads, outside },
        { "outside folder in", outside, t.root },
        { "missing folder", t.root.getChildFile ("Gone"), t.root },
        { "no folder", juce::File(), t.root },
    };

    for (const auto& c : cases)
        for (const bool copy : { false, true })
        {
            // The question and the act are tested separately: dropFolder is called even though the
            // answer was no, so it has to refuse by itself and not rely on its caller having
            // asked.
            EXPECT_FALSE (ops.canDropFolder (c.dragged, c.onto, copy)) << c.what << " copy " << copy;
            const auto r = ops.dropFolder (c.dragged, c.onto, copy);
            EXPECT_FALSE (r.ok) << c.what;
            // A refusal still carries the title of the action that was tried.
            EXPECT_EQ (r.title, copy ? "Copy Folder" : "Move Folder");
        }

    EXPECT_EQ (t.snapshot(), before);
    EXPECT_TRUE (inner.isDirectory());
    // Outside is still empty, so Pads was neither moved nor copied out of the root.
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (Drops, FolderMoveAndCopyNeverOverwrite)
{
    const auto pads = t.folder ("Pads");
    t.preset ("Pads/P.KLVPreset");
    const auto leads = t.folder ("Leads");
    t.folder ("Leads/pads"); // a name twin in the target
    const auto before = t.snapshot();

    // "Pads" meets "pads" in Leads. The names differ only in case, and that already counts as
    // taken, even where the file system would allow both.
    auto r = ops.dropFolder (pads, leads, false);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "A folder with the same name already exists here.");
    EXPECT_TRUE (pads.isDirectory());

    // Onto its own parent: its own name is there.
    r = ops.dropFolder (pads, t.root, true);
    EXPECT_EQ (r.title, "Copy Folder");
    EXPECT_EQ (r.message, "A folder with the same name already exists here.");

    const auto other = t.folder ("Other");
    r = ops.dropFolder (pads, other, true);
    ASSERT_TRUE (r.ok) << r.message;
    // On success the result names the folder that was dropped onto, not the new copy inside it.
    EXPECT_EQ (r.file, other);
    EXPECT_TRUE (pads.getChildFile ("P.KLVPreset").existsAsFile());
    EXPECT_TRUE (other.getChildFile ("Pads/P.KLVPreset").existsAsFile());

    r = ops.dropFolder (pads, juce::File(), false); // hidden root: already there
    EXPECT_FALSE (r.ok);

    // The twin that blocked the first move is now the target itself. Only names directly inside
    // the target count, and it is empty, so the folder lands as pads/Pads.
    r = ops.dropFolder (other.getChildFile ("Pads"), leads.getChildFile ("pads"), false);
    ASSERT_TRUE (r.ok);
    EXPECT_TRUE (leads.getChildFile ("pads/Pads/P.KLVPreset").existsAsFile());
    // Copies have been added since the snapshot, so the check is for loss and not for equality.
    EXPECT_TRUE (t.nothingLostSince (before));
}

TEST_F (Drops, PresetDropsMoveOrCopyAndNeverReplace)
{
    const auto a = t.preset ("A.KLVPreset");
    const auto b = t.preset ("B.KLVPreset");
    const auto def = t.preset ("Default.KLVPreset");
    const auto pads = t.folder ("Pads");
    // Differs from B.KLVPreset only in case; its bytes are kept to show later that the clash did
    // not replace it.
    const auto twin = t.preset ("Pads/b.KLVPreset");
    const auto twinBytes = twin.loadFileAsString();
    // Favourites are stored by full path, so moving A makes this entry stale unless the drop
    // updates it.
    favourites.add (a.getFullPathName());
    const auto before = t.snapshot();

    // The Default and presets from outside never go; neither onto a missing folder.
    EXPECT_FALSE (ops.canDropPresets ({ a, def }, pads));
    EXPECT_FALSE (ops.canDropPresets ({ a }, t.root.getChildFile ("FAV")));
    // An empty list is refused too, and one unfit file, like the Default above, refuses the whole
    // list.
    EXPECT_FALSE (ops.canDropPresets ({}, pads));
    EXPECT_TRUE (ops.canDropPresets ({ a, b }, pads));

    // Onto their own folder: every file fails, nothing moves.
    auto r = ops.dropPresets ({ a, b }, t.root, false);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.title, "Move Preset");
    EXPECT_EQ (r.message, "Some files could not be moved.");
    EXPECT_TRUE (a.existsAsFile() && b.existsAsFile());

    // b clashes with b ignoring case; a moves and stays a favourite.
    r = ops.dropPresets ({ a, b }, pads, false);
    // One failed file makes the whole result a failure, but the files that did move stay moved: A
    // is in Pads while B remains in the root.
    EXPECT_FALSE (r.ok);
    EXPECT_FALSE (a.exists());
    EXPECT_TRUE (pads.getChildFile ("A.KLVPreset").existsAsFile());
    EXPECT_TRUE (b.existsAsFile());
    EXPECT_EQ (twin.loadFileAsString(), twinBytes);
    EXPECT_TRUE (favourites.isFavourite (pads.getChildFile ("A.KLVPreset").getFullPathName()));

    r = ops.dropPresets ({ b }, t.folder ("Leads"), true);
    EXPECT_TRUE (r.ok);
    EXPECT_TRUE (b.existsAsFile());
    EXPECT_EQ (t.root.getChildFile ("Leads/B.KLVPreset").loadFileAsString(), b.loadFileAsString());

    // The copy made just before now holds the name in Leads, so a second copy fails instead of
    // replacing it or picking a new name.
    r = ops.dropPresets ({ b }, t.root.getChildFile ("Leads"), true);
    EXPECT_EQ (r.message, "Some files could not be copied.");
    EXPECT_TRUE (t.nothingLostSince (before));
}

TEST_F (Drops, ImportCopiesInAndNeverMovesOriginals)
{
    const auto outside = t.base.getChildFile ("Downloads");
    outside.createDirectory();
    const auto good = outside.getChildFile ("Fat Bass.KLVPreset");
    good.replaceWithText ("fat");
    const auto other = outside.getChildFile ("Other.klvpreset");
    other.replaceWithText ("other");
    const auto def = outside.getChildFile ("default.KLVPreset");
    def.replaceWithText ("default");
    const auto text = outside.getChildFile ("readme.txt");
    text.replaceWithText ("text");
    // Same name as the outside "Fat Bass" but for case. It sits in the root only, so the import
    // into Pads below is free to succeed.
    const auto taken = t.preset ("fat bass.KLVPreset");
    const auto takenBytes = taken.loadFileAsString();

    EXPECT_TRUE (ops.canImport ({ good.getFullPathName(), other.getFullPathName() }, t.root));
    // One unfit file refuses the list, and "default" counts as the Default in any case. The next
    // lines refuse a text file, a folder, a relative path and a target outside the root.
    EXPECT_FALSE (ops.canImport ({ good.getFullPathName(), def.getFullPathName() }, t.root));
    EXPECT_FALSE (ops.canImport ({ text.getFullPathName() }, t.root));
    EXPECT_FALSE (ops.canImport ({ outside.getFullPathName() }, t.root));
    EXPECT_FALSE (ops.canImport ({ "relative.KLVPreset" }, t.root));
    EXPECT_FALSE (ops.canImport ({ good.getFullPathName() }, outside));

    const auto pads = t.folder ("Pads");
    auto r = ops.importFiles ({ good.getFullPathName(), other.getFullPathName() }, pads);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (pads.getChildFile ("Fat Bass.KLVPreset").loadFileAsString(), "fat");
    // The lower-case extension is accepted and kept as it was.
    EXPECT_EQ (pads.getChildFile ("Other.klvpreset").loadFileAsString(), "other");

    // Into the root, "fat bass" is taken ignoring case: that file fails, nothing replaced.
    r = ops.importFiles ({ good.getFullPathName(), def.getFullPathName(), text.getFullPathName(), "" }, juce::File());
    // Four entries, no copy: the first name is taken, the others are a Default, a text file and an
    // empty path. importFiles has to turn these away without canImport being asked first.
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.title, "Import Preset");
    EXPECT_EQ (r.message, "Some files could not be copied.");
    EXPECT_EQ (taken.loadFileAsString(), takenBytes);
    // The root had no Default to clash with, so the name alone kept this file out.
    EXPECT_FALSE (t.root.getChildFile ("default.KLVPreset").exists());

    for (const auto& f : { good, other, def, text })
        EXPECT_TRUE (f.existsAsFile()) << f.getFileName();
    EXPECT_EQ (good.loadFileAsString(), "fat");
}

TEST_F (Drops, DescriptionsRefuseTheRootAndNonPresets)
{
    const auto pads = t.folder ("Pads");
    const auto a = t.preset ("Pads/A.KLVPreset");

    juce::File folder;
    // A description made from a folder must parse back to the same folder. A void one, as for the
    // root, its parent or the absent FAV, means there is nothing to drag.
    EXPECT_TRUE (presets::parseFolderDescription (presets::makeFolderDescription (pads, t.root), folder));
    EXPECT_EQ (folder, pads);
    EXPECT_TRUE (presets::makeFolderDescription (t.root, t.root).isVoid());
    EXPECT_TRUE (presets::makeFolderDescription (t.base, t.root).isVoid());
    EXPECT_TRUE (presets::makeFolderDescription (t.root.getChildFile ("FAV"), t.root).isVoid());

    juce::Array<juce::File> files;
    EXPECT_TRUE (presets::parseFilesDescription (presets::makeFilesDescription ({ a }), files));
    EXPECT_EQ (files, (juce::Array<juce::File> { a }));
    // A single non-preset voids the description of the whole selection.
    EXPECT_TRUE (presets::makeFilesDescription ({ a, t.preset ("notes.txt") }).isVoid());
    EXPECT_TRUE (presets::makeFilesDescription ({}).isVoid());
    // The two kinds must not be mistaken for each other, nor a bare string for a folder.
    EXPECT_FALSE (presets::parseFilesDescription (presets::makeFolderDescription (pads, t.root), files));
    EXPECT_FALSE (presets::parseFolderDescription (juce::var ("dir"), folder));
}

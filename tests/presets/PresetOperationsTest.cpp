/*
 * Runs presets::PresetOperations on real files in a temporary folder and checks both the returned
 * result and what is left on disk. The Operations fixture ties one operations object to a root, a
 * favourites list and a trash, and hands it state sources that record which target they were asked
 * about. Several tests take a snapshot of preset contents first and ask afterwards whether each
 * content still exists in the root or the trash, so a lost preset shows even when its name or
 * place changed.
 */
#include "presets/PresetOperations.h"
#include "presets/PresetTestFolder.h"

#include <gtest/gtest.h>

namespace
{
// The UTF-8 byte count leaves out the terminating zero, so a file written from this block reads
// back equal to the text.
juce::MemoryBlock bytesOf (const juce::String& text) { return { text.toRawUTF8(), (size_t) text.getNumBytesAsUTF8() }; }

// Each test gets a fresh fixture, so the root starts empty and the change count starts at zero.
struct Operations : ::testing::Test
{
    PresetTestFolder t;
    presets::PresetFavourites favourites { nullptr };
    // Members are built in declaration order: t and favourites must stay above ops, which takes
    // the root, the trash and the favourites' address.
    presets::PresetOperations ops { t.root, &favourites, t.trash };
    int changes = 0;
    juce::Array<juce::File> namedTargets;

    void SetUp() override { ops.onChanged = [this] { ++changes; }; }

    // The state source the processor side gives: records the target it was told about.
    presets::PresetOperations::StateSource state (const juce::String& text)
    {
        // The text is captured by value because the returned function outlives the argument;
        // namedTargets is reached through the fixture.
        return [this, text] (const juce::File& target) { namedTargets.add (target); return bytesOf (text); };
    }
};
} // namespace

TEST_F (Operations, SaveAsNumbersTakenNamesIgnoringCase)
{
    const auto pads = t.folder ("Pads");
    t.preset ("Pads/warm.KLVPreset");
    t.preset ("Pads/Soft (3).KLVPreset");

    struct Case { const char* typed; const char* file; };
    // The rows build on each other, since every save leaves its file in Pads. "Warm" clashes with
    // warm and becomes Warm(2); the later "warm" then finds both taken and becomes warm(3). A
    // typed bracket keeps its space, hence Soft (4).
    const Case cases[] = {
        { "New", "New.KLVPreset" },
        { "Warm", "Warm(2).KLVPreset" },       // "warm" exists: a case twin would be a clash
        { "warm", "warm(3).KLVPreset" },
        { "Soft (3)", "Soft (4).KLVPreset" },  // counting goes on from the bracket
        { "  Lead: big?. ", "Lead big.KLVPreset" },
        { "My.Pad", "My.KLVPreset" },
    };

    for (const auto& c : cases)
    {
        const auto r = ops.saveAs (pads, c.typed, state (c.typed));
        ASSERT_TRUE (r.ok) << c.typed << ": " << r.message;
        EXPECT_EQ (r.file, pads.getChildFile (c.file));
        // The state source returns the typed text as the file's bytes, which ties each file to its
        // own row.
        EXPECT_EQ (r.file.loadFileAsString(), c.typed);
        EXPECT_EQ (namedTargets.getLast(), r.file); // the state was told its name before it was taken
    }

    // One change for each of the six saves; the presets made through the fixture bypass ops and do
    // not count.
    EXPECT_EQ (changes, 6);
}

TEST_F (Operations, SaveAsRefusals)
{
    const auto before = t.snapshot();
    t.preset ("Default.KLVPreset");

    struct Case { juce::File folder; juce::String typed; juce::String message; };
    // The base folder exists but is the root's parent, so being a real directory is not enough for
    // a destination.
    const Case cases[] = {
        { t.root.getChildFile ("Missing"), "X", "Destination folder is invalid." },
        { t.base, "X", "Destination folder is invalid." },                 // outside the root
        { juce::File(), "X", "Destination folder is invalid." },
        { t.root, "", "Please enter a name." },
        { t.root, "default", "The name Default belongs to the Default Preset." },
        { t.root, "../escape", "A name cannot contain / or \\." },
        { t.root, "..", "A name cannot begin with a dot." },
        { t.root, "CON", "That name is reserved by the system." },
    };

    for (const auto& c : cases)
    {
        const auto r = ops.saveAs (c.folder, c.typed, state ("x"));
        EXPECT_FALSE (r.ok) << c.typed;
        EXPECT_EQ (r.title, "Save Preset");
        EXPECT_EQ (r.message, c.message) << c.typed;
    }

    EXPECT_TRUE (namedTargets.isEmpty()); // nothing was ever named or written
    // From the root, "../escape" would have landed here.
    EXPECT_FALSE (t.base.getChildFile ("escape.KLVPreset").exists());
    EXPECT_TRUE (t.nothingLostSince (before));
}

TEST_F (Operations, OverwriteReplacesOnlyWithAWholeState)
{
    const auto def = t.preset ("Default.KLVPreset");
    const auto pad = t.preset ("Pad.KLVPreset");

    // The Default preset may be overwritten, although renaming and deleting refuse it.
    EXPECT_TRUE (ops.overwrite (def, state ("new default")).ok);
    EXPECT_EQ (def.loadFileAsString(), "new default");

    // An empty state is a failure, never a deletion.
    const auto old = pad.loadFileAsString();
    // A source that yields no bytes must be noticed before the old file is touched; comparing the
    // old text afterwards proves that order.
    const auto r = ops.overwrite (pad, [] (const juce::File&) { return juce::MemoryBlock(); });
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.title, "Error whilst saving");
    EXPECT_EQ (r.message, "Couldn't overwrite the selected preset!");
    EXPECT_EQ (pad.loadFileAsString(), old);

    // Nothing to act on: a vanished or non-preset target.
    EXPECT_FALSE (ops.overwrite (t.root.getChildFile ("Gone.KLVPreset"), state ("x")).ok);
    // Unlike saveAs, overwrite must not create a file that is not there.
    EXPECT_FALSE (t.root.getChildFile ("Gone.KLVPreset").exists());
}

TEST_F (Operations, RenamePresetsAndFolders)
{
    const auto a = t.preset ("Pads/A.KLVPreset");
    const auto b = t.preset ("Pads/b.KLVPreset");
    const auto def = t.preset ("Pads/default.KLVPreset");
    favourites.add (a.getFullPathName());
    const auto before = t.snapshot();

    struct Case { juce::File file; const char* typed; const char* message; };
    // The first row uses a lower-case default inside Pads, so the protection goes by base name in
    // any case and is not limited to the root.
    const Case refusals[] = {
        { def, "Other", "Cannot rename the Default Preset!" },
        { a, "B", "A file with that name already exists." }, // "b" exists, ignoring case
        { a, "Default", "The name Default belongs to the Default Preset." },
        { a, "../A", "A name cannot contain / or \\." },
        { a, "LPT3", "That name is reserved by the system." },
        { a, "", "Please enter a name." },
    };

    for (const auto& c : refusals)
    {
        const auto r = ops.renamePreset (c.file, c.typed);
        EXPECT_FALSE (r.ok) << c.typed;
        EXPECT_EQ (r.title, "Rename Preset");
        EXPECT_EQ (r.message, c.message) << c.typed;
    }
    // The snapshot compares contents and not names, so the old path has to be checked separately.
    EXPECT_TRUE (a.existsAsFile());
    EXPECT_EQ (t.snapshot(), before);

    // A case-only rename renames; a favourite follows its preset.
    auto r = ops.renamePreset (a, "a");
    ASSERT_TRUE (r.ok) << r.message;
    EXPECT_EQ (r.file.getFileName(), "a.KLVPreset");
    // This starts from r.file because the first rename has already moved the preset away from the
    // path held in a. The favourite has to survive both steps, from A to a to Warm.
    r = ops.renamePreset (r.file, "Warm");
    ASSERT_TRUE (r.ok);
    EXPECT_TRUE (favourites.isFavourite (r.file.getFullPathName()));
    EXPECT_FALSE (favourites.isFavourite (a.getFullPathName()));
    // Each moved entry pairs a file's old place with its new one, and second is the new place.
    ASSERT_EQ (r.moved.size(), 1u);
    EXPECT_EQ (r.moved[0].second, r.file);

    // Folders: never the root; clashes ignoring case.
    t.folder ("Leads");
    EXPECT_FALSE (ops.renameFolder (t.root, "Other").ok);
    EXPECT_TRUE (t.root.isDirectory());
    const auto clash = ops.renameFolder (t.root.getChildFile ("Pads"), "LEADS");
    EXPECT_EQ (clash.message, "A folder with that name already exists.");
    EXPECT_EQ (clash.title, "Rename Folder");
    r = ops.renameFolder (t.root.getChildFile ("Pads"), "Soft");
    ASSERT_TRUE (r.ok);
    // Renaming the folder carries its presets along, so a favourite inside it needs its path
    // rewritten too.
    EXPECT_TRUE (r.file.getChildFile ("Warm.KLVPreset").existsAsFile());
    EXPECT_TRUE (favourites.isFavourite (r.file.getChildFile ("Warm.KLVPreset").getFullPathName()));
    EXPECT_TRUE (t.nothingLostSince (before));
}

TEST_F (Operations, NewFolderNumbersAfterTakenNames)
{
    t.folder ("New Folder");
    t.folder ("new folder (2)");
    // "New Folder" is taken and "new folder (2)" blocks the next number whatever its case, so
    // counting reaches 3.
    auto r = ops.createFolder (t.root);
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.file, t.root.getChildFile ("New Folder (3)"));
    EXPECT_TRUE (r.file.isDirectory());

    EXPECT_FALSE (ops.createFolder (t.base).ok); // outside the root
    EXPECT_FALSE (ops.createFolder (t.root.getChildFile ("Missing")).ok);
}

TEST_F (Operations, DeleteGoesToTheTrash)
{
    const auto pad = t.preset ("Pads/Pad.KLVPreset");
    const auto def = t.preset ("Default.KLVPreset");
    t.preset ("Pads/Deep/Other.KLVPreset");
    favourites.add (pad.getFullPathName());
    const auto before = t.snapshot();

    auto r = ops.deletePreset (def);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.message, "Cannot delete the Default Preset!");
    EXPECT_TRUE (def.existsAsFile());

    r = ops.deletePreset (pad);
    ASSERT_TRUE (r.ok);
    EXPECT_FALSE (pad.exists());
    // The trash keeps deleted items in its files subfolder, under their own names here.
    EXPECT_TRUE (t.trashFolder.getChildFile ("files/Pad.KLVPreset").existsAsFile());
    EXPECT_FALSE (favourites.isFavourite (pad.getFullPathName()));

    EXPECT_FALSE (ops.deleteFolder (t.root).ok);
    EXPECT_TRUE (t.root.isDirectory());
    r = ops.deleteFolder (t.root.getChildFile ("Pads"));
    ASSERT_TRUE (r.ok);
    // After a folder is deleted the result names the root, a place that still exists, and not the
    // vanished Pads.
    EXPECT_EQ (r.file, t.root);
    // The search goes through subfolders, so Pads/Deep/Other must turn up inside the trashed
    // folder.
    EXPECT_TRUE (t.nothingLostSince (before));
}

// A trash that cannot be made (a file where its folder should be): the preset stays, the
// result says so, and nothing is deleted for good instead.
TEST_F (Operations, NoTrashMeansNoDelete)
{
    const auto blocked = t.base.getChildFile ("NoTrash");
    blocked.replaceWithText ("in the way");
    // It shares the fixture's favourites, so a failed delete that dropped the entry would show
    // below.
    presets::PresetOperations noTrash (t.root, &favourites, platform::Trash (blocked));
    const auto pad = t.preset ("Pad.KLVPreset");
    const auto folder = t.folder ("Folder");
    favourites.add (pad.getFullPathName());

    const auto r = noTrash.deletePreset (pad);
    EXPECT_FALSE (r.ok);
    EXPECT_EQ (r.title, "Delete Preset");
    EXPECT_EQ (r.message, "Could not move the preset to the trash, so it was not deleted.");
    EXPECT_TRUE (pad.existsAsFile());
    // The favourite may go only once the move to the trash has succeeded.
    EXPECT_TRUE (favourites.isFavourite (pad.getFullPathName()));

    EXPECT_FALSE (noTrash.deleteFolder (folder).ok);
    EXPECT_TRUE (folder.isDirectory());
}

// The question named its target when it opened; another selection meanwhile changes nothing:
// the operation acts on what it is given, and a target that vanished is left alone.
TEST_F (Operations, ActsOnlyOnTheTargetItWasGiven)
{
    const auto a = t.preset ("A.KLVPreset");
    const auto folder = t.folder ("Folder");
    t.preset ("Folder/Inside.KLVPreset");

    ASSERT_TRUE (ops.deletePreset (a).ok);
    EXPECT_TRUE (folder.isDirectory());
    // The path no longer names a file, so the second request fails without picking another target.
    EXPECT_FALSE (ops.deletePreset (a).ok); // asked twice: nothing more happens
    EXPECT_TRUE (folder.getChildFile ("Inside.KLVPreset").existsAsFile());
}

// Drag and drop in the browser with the real mouse: preset rows and folders onto tree
// folders (moved, or copied with Shift), files from outside imported (copied, never moved),
// and what may never be dragged or dropped.
#include "BrowserFixture.h"

using namespace BrowserTest;

namespace
{
class DragDrop : public BrowserFixture
{
public:
    void prepare()
    {
        writePreset ("Alpha", 1.0f);
        writePreset ("Pads/Soft", 3.0f);
        writePreset ("Pads/Deep/Low", 4.0f);
        root.getChildFile ("Leads").createDirectory();
        open();
        openBrowser();
        clickFolder (root);
    }

    juce::File folder (const juce::String& relative) const { return root.getChildFile (relative); }

    void dragRowOnto (const juce::String& rowName, const juce::File& target, juce::ModifierKeys mods = H::left)
    {
        const int row = rowOf (rowName);
        ASSERT_GE (row, 0) << rowName;
        auto* item = treeItem (target);
        ASSERT_NE (item, nullptr) << target.getFullPathName();
        window->drag (rowPoint (row), treePoint (*item), mods);
        settle();
    }

    void dragFolderOnto (const juce::File& dragged, const juce::File& target, juce::ModifierKeys mods = H::left)
    {
        auto* from = treeItem (dragged);
        auto* to = treeItem (target);
        ASSERT_NE (from, nullptr);
        ASSERT_NE (to, nullptr);
        const auto start = treePoint (*from);
        window->drag (start, treePoint (*to), mods);
        settle();
    }

    // The drop arrives after the release, and the tree is rebuilt after the drop.
    void settle()
    {
        H::waitUntil ([&] { return ! manager().isDragAndDropActive(); });
        H::pump (150);
        juce::ModifierKeys::currentModifiers = {};
    }

    // A drop from a file manager, as the window system hands it to the window.
    void dropFromOutside (const juce::StringArray& paths, juce::Point<float> where)
    {
        juce::ComponentPeer::DragInfo info;
        info.files = paths;
        info.position = window->top().getLocalPoint (editor.get(), where).roundToInt();
        window->peer().handleDragMove (info);
        H::pump (20);
        window->peer().handleDragDrop (info);
        H::pump (100);
    }
};
} // namespace

TEST_F (DragDrop, APresetRowMovesOntoAFolderAndCopiesWithShift)
{
    prepare();
    const auto alpha = bytesOf (preset ("Alpha"));

    dragRowOnto ("Alpha", folder ("Leads"));
    EXPECT_FALSE (preset ("Alpha").exists());
    EXPECT_EQ (bytesOf (preset ("Leads/Alpha")), alpha);
    EXPECT_TRUE (H::waitUntil ([&] { return manager().getListModel().getCurrentFolder() == folder ("Leads"); }));

    dragRowOnto ("Alpha", folder ("Pads/Deep"), H::left.withFlags (juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (bytesOf (preset ("Leads/Alpha")), alpha);
    EXPECT_EQ (bytesOf (preset ("Pads/Deep/Alpha")), alpha);
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");
}

TEST_F (DragDrop, AFolderMovesOntoAnotherAndTheTreeShowsItThere)
{
    prepare();
    dragFolderOnto (folder ("Leads"), folder ("Pads/Deep"));
    EXPECT_FALSE (folder ("Leads").exists());
    EXPECT_TRUE (folder ("Pads/Deep/Leads").isDirectory());
    EXPECT_TRUE (H::waitUntil ([&] { return treeItem (folder ("Pads/Deep/Leads")) != nullptr; }));
    EXPECT_EQ (treeItem (folder ("Leads")), nullptr);
    EXPECT_EQ (manager().getListModel().getCurrentFolder(), folder ("Pads/Deep"));
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");

    // Onto an open folder with subfolders the tree takes the drop as one between its rows,
    // into that folder's parent (the root here).
    dragFolderOnto (folder ("Pads/Deep/Leads"), folder ("Pads"));
    EXPECT_TRUE (folder ("Leads").isDirectory());
    EXPECT_FALSE (folder ("Pads/Leads").exists());

    // Onto a folder where the name is taken: nothing moves, nothing is replaced.
    ASSERT_TRUE (folder ("Leads").getChildFile ("Deep").replaceWithText ("not a folder"));
    dragFolderOnto (folder ("Pads/Deep"), folder ("Leads"));
    EXPECT_TRUE (preset ("Pads/Deep/Low").existsAsFile());
    EXPECT_EQ (folder ("Leads").getChildFile ("Deep").loadFileAsString(), "not a folder");
    EXPECT_EQ (warnings, juce::StringArray ("Move Folder|A folder with the same name already exists here."));
}

// Nothing of this may move: the root, the favourites entry, a folder into its own child, the
// Default preset, or a preset onto the folder that holds it.
TEST_F (DragDrop, WhatMayNotMoveStaysWhereItWas)
{
    prepare();
    auto& m = manager();

    EXPECT_TRUE (m.getRootFolderItem()->getDragSourceDescription().isVoid());
    EXPECT_TRUE (m.getFavouritesItem()->getDragSourceDescription().isVoid());

    dragFolderOnto (root, folder ("Leads"));
    dragFolderOnto (folder ("Pads"), folder ("Pads/Deep"));
    dragFolderOnto (folder ("Pads"), folder ("Pads/Deep"), H::left.withFlags (juce::ModifierKeys::shiftModifier));
    clickFolder (root);
    dragRowOnto ("Default", folder ("Leads"));
    clickFolder (root);
    dragRowOnto ("Alpha", root);
    H::pump (100);

    EXPECT_TRUE (preset ("Default").existsAsFile());
    EXPECT_FALSE (preset ("Leads/Default").exists());
    EXPECT_TRUE (preset ("Alpha").existsAsFile());
    EXPECT_TRUE (preset ("Pads/Deep/Low").existsAsFile());
    EXPECT_FALSE (folder ("Pads/Deep/Pads").exists());
    EXPECT_FALSE (folder ("Leads/Presets").exists());
    EXPECT_TRUE (folder ("Leads").isDirectory());
}

TEST_F (DragDrop, TheDragDescriptionsNameFilesAndFolders)
{
    prepare();
    juce::SparseSet<int> rows;
    rows.addRange ({ rowOf ("Alpha"), rowOf ("Alpha") + 1 });
    const auto files = manager().getListModel().getDragSourceDescription (rows);
    EXPECT_EQ (files["kind"].toString(), "files");
    ASSERT_EQ (files["paths"].size(), 1);
    EXPECT_EQ (files["paths"][0].toString(), preset ("Alpha").getFullPathName());

    const auto dir = treeItem (folder ("Pads"))->getDragSourceDescription();
    EXPECT_EQ (dir["kind"].toString(), "dir");
    EXPECT_EQ (dir["path"].toString(), folder ("Pads").getFullPathName());
}

// Files from a file manager are copied in, never moved; what is not a preset, the Default and
// a taken name are refused; a drop below the last row lands in the root.
TEST_F (DragDrop, FilesFromOutsideAreImportedAsCopies)
{
    const auto outside = juce::File::createTempFile ("").getParentDirectory().getChildFile ("kolvo-import-" + juce::String (juce::Random().nextInt (1 << 30)));
    outside.createDirectory();
    writePreset ("Source", 9.0f);
    const auto incoming = outside.getChildFile ("Incoming.KLVPreset");
    const auto clash = outside.getChildFile ("low.KLVPreset");
    const auto notPreset = outside.getChildFile ("notes.txt");
    const auto defaultOne = outside.getChildFile ("default.KLVPreset");
    for (const auto& f : { incoming, clash, defaultOne })
        preset ("Source").copyFileTo (f);
    notPreset.replaceWithText ("hello");
    preset ("Source").deleteFile();
    prepare();

    const auto deep = folder ("Pads/Deep");
    dropFromOutside ({ incoming.getFullPathName() }, treePoint (*treeItem (deep)));
    EXPECT_TRUE (incoming.existsAsFile()) << "the original stays";
    EXPECT_EQ (bytesOf (preset ("Pads/Deep/Incoming")), bytesOf (incoming));
    EXPECT_TRUE (H::waitUntil ([&] { return manager().getListModel().getCurrentFolder() == deep && rowOf ("Incoming") >= 0; }));

    const auto lowBytes = bytesOf (preset ("Pads/Deep/Low"));
    for (const auto& refused : { notPreset, defaultOne })
    {
        dropFromOutside ({ refused.getFullPathName() }, treePoint (*treeItem (deep)));
        EXPECT_FALSE (deep.getChildFile (refused.getFileName()).exists()) << refused.getFileName();
    }

    warnings.clear();
    dropFromOutside ({ clash.getFullPathName() }, treePoint (*treeItem (deep)));
    EXPECT_EQ (bytesOf (preset ("Pads/Deep/Low")), lowBytes) << "never overwritten";
    EXPECT_EQ (warnings, juce::StringArray ("Import Preset|Some files could not be copied."));

    // Below the last row: the hidden top of the tree, which stands for the root.
    const auto below = at (tree(), { 40.0f, (float) tree().getHeight() - 4.0f });
    auto copy = outside.getChildFile ("Loose.KLVPreset");
    incoming.copyFileTo (copy);
    dropFromOutside ({ copy.getFullPathName() }, below);
    EXPECT_TRUE (preset ("Loose").existsAsFile());
    EXPECT_TRUE (copy.existsAsFile());

    outside.deleteRecursively();
}

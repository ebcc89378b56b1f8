// Loading presets (click, double click, keys, arrows) and the wiring of tree and list.
#include "presets/MPresetManager.h"

#include "platform/FileMoves.h"
#include "presets/PresetNames.h"
#include "presets/PresetOrder.h"

// Loads presets through the session and keeps the list and tree in step with the preset that is
// current. Clicks load through loadPresetFile, while the arrows and keys use loadRow, which can
// step past unreadable files; both report a success to nameStored and point the list back at
// currentPresetFile after a failure. Views are changed in a fixed order: first the folder or the
// favourites on listModel, then updateContent on the list, then the selection, because a row
// number only has meaning for the contents now shown.
bool MPresetManager::loadPresetFile (const juce::File& file)
{
    const auto result = session.load (file);

    if (! result.ok)
    {
        // The sound and the name stay as they were; the list points at the loaded preset again.
        warn (result.title, result.message);
        // When the loaded preset is not among the rows shown, this clears the selection.
        selectRowOf (currentPresetFile);
        return false;
    }

    nameStored (file);
    return true;
}

// Tries rows from the given one, in steps of direction, until one loads or the list ends. With 5
// rows, row 2 and direction 1, unreadable files in rows 2 and 3 lead to row 4 being loaded and
// selected, with one warning that names the file of row 2. A row outside the list returns false
// with no warning and no change of selection.
bool MPresetManager::loadRow (int row, int direction)
{
    // A preset that cannot be read is reported once and stepped over in the same direction,
    // so the arrows and keys never get stuck in front of it.
    bool reported = false;
    juce::String title, message;

    for (; juce::isPositiveAndBelow (row, listModel.getNumRows()); row += direction)
    {
        const auto file = listModel.getFile (row);
        const auto result = session.load (file);

        if (result.ok)
        {
            nameStored (file);
            // The row that loaded may lie beyond the one asked for, so it is selected here.
            list.selectRow (row);
            if (reported)
                warn (title, message);
            return true;
        }

        if (! reported)
        {
            reported = true;
            title = result.title;
            message = result.message + " (" + presets::baseNameOf (file) + ")";
        }

        // Without this, direction 0 would try the same unreadable row for ever.
        if (direction == 0)
            break;
    }

    if (reported)
    {
        warn (title, message);
        selectRowOf (currentPresetFile);
    }

    return false;
}

// With nothing selected the row passed on is negative. The save, rename and delete handlers check
// that the file exists before they act on it.
juce::File MPresetManager::selectedFile() const
{
    return listModel.getFile (list.getSelectedRow());
}

// Looks the file up in the rows as they are now, so the model has to be up to date first. A file
// that is not there clears the selection, so no unrelated row stays marked.
void MPresetManager::selectRowOf (const juce::File& file)
{
    const int row = listModel.indexOfFile (file);

    if (row >= 0)
        list.selectRow (row);
    else
        list.deselectAllRows();
}

// Returns the row to load, with delta already applied: from row 3 and delta 1 it gives 4. The
// result can be -1 or the row count, which stepPreset ignores.
int MPresetManager::anchorRowFor (const juce::File& file, int delta) const
{
    // The row the arrows step from: the current preset's, or, when it is no longer in its
    // folder, the place it would sort to.
    const int row = listModel.indexOfFile (file);
    // An empty file means no preset is loaded. Then delta 1 gives row 0, and delta -1 gives -1, so
    // stepping back does nothing.
    if (row >= 0 || file == juce::File())
        return row >= 0 ? row + delta : (delta > 0 ? delta - 1 : -1);

    // Counts the rows that sort ahead of the absent file. If 3 do, it would stand at row 3: next
    // takes row 3, which now fills that place, and previous takes row 2.
    int before = 0;
    for (int i = 0; i < listModel.size(); ++i)
    {
        const auto other = listModel.getFile (i);
        // A default name sorts ahead of the rest; comparePresets decides only when both files have
        // one or neither does. This must agree with the order of the list, or the count would not
        // be a valid row.
        const bool otherFirst = presets::hasDefaultName (other) != presets::hasDefaultName (file)
                                    ? presets::hasDefaultName (other)
                                    : presets::comparePresets (other, file) < 0;
        before += otherFirst ? 1 : 0;
    }

    return delta > 0 ? before : before - 1;
}

// Expects listModel to show the folder of the current preset already, which buttonClicked sees to.
void MPresetManager::stepPreset (int delta)
{
    const int row = anchorRowFor (currentPresetFile, delta);

    if (! juce::isPositiveAndBelow (row, listModel.getNumRows()))
        return;

    // The row is read back from the list because loadRow may have gone further than asked.
    if (loadRow (row, delta))
        list.scrollToEnsureRowIsOnscreen (list.getSelectedRow());
    repaint();
}

void MPresetManager::buttonClicked (juce::Button* button)
{
    if (button != &previousButton && button != &nextButton)
        return;

    // The arrows walk the current preset's own folder in list order, stopping at both ends.
    const auto folder = currentPresetFile != juce::File() ? currentPresetFile.getParentDirectory() : presetsRoot;
    listModel.setFolder (folder);
    list.updateContent();
    // If there is no row to step to, this is the selection that stays.
    selectRowOf (currentPresetFile);
    stepPreset (button == &previousButton ? -1 : 1);
}

//==============================================================================================
void MPresetManager::onPresetNameClicked()
{
    updatePresetNameDisplay();

    // Opening reads the folders again: folders made elsewhere meanwhile show up.
    if (! isBrowserVisible())
        rebuildTree ({});

    // Runs on opening and on closing alike, and while the browser's visibility is still the old
    // one.
    revealPresetFile (currentPresetFile);
    setBrowserVisible (! isBrowserVisible());
    hidePanels();
    resized();

    // Focus is taken only while the list shows, so closing the browser does not send the keyboard
    // to a hidden list.
    if (list.isVisible())
        list.grabKeyboardFocus();
}

// Accepts a preset or a folder. A file that is empty, gone or outside the presets root leaves tree
// and list untouched.
void MPresetManager::revealPresetFile (const juce::File& file)
{
    if (file == juce::File() || ! file.exists() || ! platform::isSameOrInside (file, presetsRoot))
        return;

    if (file.isDirectory())
    {
        selectFolderInTree (file);
        listModel.setFolder (file);
        list.updateContent();
        return;
    }

    const auto parent = file.getParentDirectory();
    if (! parent.isDirectory())
        return;

    selectFolderInTree (parent);
    // selectFolderInTree does nothing when it finds no item for the folder, so the list is filled
    // here in either case.
    listModel.setFolder (parent);
    list.updateContent();
    // The tree's folder callback clears the selected row, so the preset is selected only after the
    // tree has been dealt with.
    selectRowOf (file);
    list.scrollToEnsureRowIsOnscreen (list.getSelectedRow());
}

// Replaces every item of the tree, so a pointer to an old item must not be kept across this call.
// An empty select skips the selection of a folder.
void MPresetManager::rebuildTree (const juce::File& select)
{
    // Folders the user closed stay closed.
    std::unique_ptr<juce::XmlElement> openness;
    if (rootFolderItem != nullptr)
        openness = rootFolderItem->getOpennessState();

    // The tree does not own its root item. It has to let go of it before superRoot is replaced,
    // which deletes the old items, and the two raw pointers into them are cleared for the same
    // reason.
    tree.setRootItem (nullptr);
    favouritesItem = rootFolderItem = nullptr;
    superRoot = std::make_unique<SuperRootItem>();
    tree.setRootItem (superRoot.get());

    const auto callback = [this] (const juce::File& f) { onTreeFolderSelected (f); };
    favouritesItem = new FavoritesTreeItem (favouritesFolder, [this] (const juce::File&) { onFavouritesSelected(); });
    // The parent item takes ownership here; favouritesItem and rootFolderItem only observe.
    superRoot->addSubItem (favouritesItem);

    if (presetsRoot != juce::File())
    {
        // Added to an open item of the tree, it lists its whole hierarchy at once.
        rootFolderItem = new MTreeViewItem (presetsRoot, callback);
        superRoot->addSubItem (rootFolderItem);

        // Restored once the item is in the tree, when it has subfolders to apply the state to.
        if (openness != nullptr)
            rootFolderItem->restoreOpennessState (*openness);
    }

    layoutTreeItems();

    if (select != juce::File())
        selectFolderInTree (select);
}

// Searches depth first and returns the first item with the same full path, or null. The super root
// and the favourites item are never returned themselves, though their subitems are searched.
MTreeViewItem* MPresetManager::findFolderItem (juce::TreeViewItem* item, const juce::File& folder)
{
    // A null item, as from a tree that has no root yet, ends here too.
    auto* folderItem = dynamic_cast<MTreeViewItem*> (item);
    if (folderItem == nullptr)
        return nullptr;

    if (folderItem != superRoot.get() && folderItem != favouritesItem && folderItem->folder.getFullPathName() == folder.getFullPathName())
        return folderItem;

    // A closed folder on the way is opened, so its subfolders exist.
    if (folderItem != superRoot.get() && folderItem != favouritesItem && ! folderItem->isOpen() && folderItem->mightContainSubItems())
        folderItem->setOpen (true);

    for (int i = 0; i < item->getNumSubItems(); ++i)
        if (auto* found = findFolderItem (item->getSubItem (i), folder))
            return found;

    return nullptr;
}

void MPresetManager::selectFolderInTree (const juce::File& folder)
{
    if (auto* item = findFolderItem (tree.getRootItem(), folder))
    {
        item->setOpen (true);
        layoutTreeItems();
        // The second argument drops any other selection first, so a single folder is selected.
        item->setSelected (true, true);
        tree.scrollToKeepItemVisible (item);
    }
}

//==============================================================================================
void MPresetManager::onTreeFolderSelected (const juce::File& folder)
{
    listModel.setFolder (folder);
    newFolderButton.setEnabled (true);
    deleteButton.setEnabled (true);
    list.updateContent();
    // With no row selected, rename and delete refer to the folder.
    list.deselectAllRows();
    repaint();
}

void MPresetManager::onFavouritesSelected()
{
    listModel.setShowFavourites (true);
    // Delete has no target here until a preset is picked; onPresetClicked and the right key in the
    // tree switch it on again.
    newFolderButton.setEnabled (false);
    deleteButton.setEnabled (false);
    list.updateContent();
    list.deselectAllRows();
    repaint();
}

void MPresetManager::onPresetClicked (const juce::File& file)
{
    loadPresetFile (file);
    if (listModel.isShowingFavourites())
        deleteButton.setEnabled (true);
    repaint();
}

void MPresetManager::onPresetDoubleClicked (const juce::File& file)
{
    // A failed load leaves the browser open for another choice.
    if (loadPresetFile (file))
        setBrowserVisible (false);
}

void MPresetManager::onFavouritesChanged (const juce::File&)
{
    // An un-starred favourite leaves the favourites view at once; in a folder only its star
    // changes.
    if (! listModel.isShowingFavourites())
        return;

    // Taken before the reload, as row numbers shift when an entry leaves. If the un-starred file
    // was the selected one, selectRowOf finds no row and clears the selection.
    const auto before = selectedFile();
    listModel.setShowFavourites (true);
    list.updateContent();
    selectRowOf (before);
    list.repaint();
}

// Setting the same view again makes the model take in files that an operation has changed. The
// selection is left to the caller.
void MPresetManager::refreshList()
{
    if (listModel.isShowingFavourites())
        listModel.setShowFavourites (true);
    else
        listModel.setFolder (listModel.getCurrentFolder());
    list.updateContent();
}

//==============================================================================================
void MPresetManager::onListKey (const juce::KeyPress& key)
{
    if (isSaveShortcut (key))
        return saveShortcut();

    const int rows = listModel.getNumRows();
    const int last = list.getLastRowSelected();

    if (key.getKeyCode() == juce::KeyPress::leftKey)
    {
        tree.grabKeyboardFocus();
        // Rename and delete now refer to the folder. The favourites have none, so delete is
        // switched off there.
        list.deselectAllRows();
        if (listModel.isShowingFavourites())
            deleteButton.setEnabled (false);
    }
    else if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        // Return takes the selected preset: loaded already unless a load had failed.
        if (last >= 0 && listModel.getFile (last) != currentPresetFile && ! loadRow (last, 0))
            return;

        // Also reached when no row is selected or the selected preset is loaded already.
        setBrowserVisible (false);
        repaint();
    }
    else if (key.getKeyCode() == juce::KeyPress::upKey || key.getKeyCode() == juce::KeyPress::downKey)
    {
        if (rows == 0)
            return;

        const bool up = key.getKeyCode() == juce::KeyPress::upKey;
        // No selection counts as just outside the list: with 5 rows, up gives row 4 and down gives
        // row 0. At an end the row stays the same, so down on row 4 loads row 4 again.
        const int row = up ? juce::jmax ((last < 0 ? rows : last) - 1, 0) : juce::jmin (juce::jmax (last + 1, 0), rows - 1);
        list.selectRow (row);
        loadRow (row, up ? -1 : 1);
        list.scrollToEnsureRowIsOnscreen (list.getSelectedRow());
    }
}

void MPresetManager::onTreeKey (const juce::KeyPress& key)
{
    if (isSaveShortcut (key))
        return saveShortcut();

    if (tree.getRootItem() == nullptr || key.getModifiers().isAnyModifierKeyDown())
        return;

    const int code = key.getKeyCode();
    // A row is taken as 8 percent of this component's height. At a height of 500 that is 40, so a
    // tree view 200 high pages by 200 / 40 - 1 = 4 rows. The lower limits of 1 prevent a division
    // by zero and a page of no rows.
    const int rowHeight = juce::jmax (1, (int) (0.08 * getHeight()));
    const int page = juce::jmax (1, tree.getViewport()->getViewHeight() / rowHeight - 1);

    if (code == juce::KeyPress::upKey)            tree.moveSelectedRow (-1);
    else if (code == juce::KeyPress::downKey)     tree.moveSelectedRow (1);
    else if (code == juce::KeyPress::homeKey)     tree.moveSelectedRow (-0x3fffffff);
    else if (code == juce::KeyPress::endKey)      tree.moveSelectedRow (0x3fffffff);
    else if (code == juce::KeyPress::pageUpKey)   tree.moveSelectedRow (-page);
    else if (code == juce::KeyPress::pageDownKey) tree.moveSelectedRow (page);
    else if (code == juce::KeyPress::returnKey)
    {
        if (auto* item = tree.getSelectedItem (0); item != nullptr && item->mightContainSubItems())
            item->setOpen (! item->isOpen());
    }
    else if (code == juce::KeyPress::rightKey)
    {
        if (listModel.getNumRows() > 0)
        {
            const int row = juce::jmax (list.getLastRowSelected(), 0);
            list.selectRow (row);
            // Direction 0: an unreadable preset is reported but not stepped over.
            loadRow (row, 0);
        }
        if (listModel.isShowingFavourites())
            deleteButton.setEnabled (true);
        list.grabKeyboardFocus();
    }
}

//==============================================================================================
void MPresetManager::onDropped (const presets::OperationResult& result, const juce::File& target)
{
    warnAbout (result);
    session.follow (result);

    // The item the drop landed on is still in the middle of its drop handling: the tree is
    // rebuilt once that is over.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MPresetManager> (this), target]
    {
        // The browser may be gone by the time this runs, and the pointer is then null. The target
        // is held as a copy, so it does not depend on the caller's file.
        if (safe == nullptr)
            return;

        safe->rebuildTree (target != juce::File() ? target : safe->presetsRoot);
        safe->updatePresetNameDisplay();
        safe->resized();
    });
}

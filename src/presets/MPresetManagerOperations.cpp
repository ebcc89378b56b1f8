// The bottom row's operations and their questions. Every question captures what it names when
// it opens and acts on that alone; the model refuses anything outside the presets root, never
// overwrites, and reports each failure, which shows in an asynchronous one-button box.
#include "presets/MPresetManager.h"

#include "presets/PresetNames.h"

// Turns the button presses into file operations and brings the list, the tree and the shown name
// up to date afterwards. Saving and renaming a preset go through session, which is handed
// operations; work on folders and deletions go to operations directly. The result's ok flag is
// tested before the view is refreshed. Messages leave through warn: onWarning takes them when it
// is set, otherwise a box opens without waiting for its answer, so the code after a warning runs
// on at once.
void MPresetManager::warn (const juce::String& title, const juce::String& message)
{
    if (onWarning)
        return onWarning (title, message);

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  nullptr);
}

// Results without a message are passed over, so this can be called after a success as well as a
// failure.
void MPresetManager::warnAbout (const presets::OperationResult& result)
{
    if (result.hasMessage())
        warn (result.title, result.message);
}

// The stored targets stay as they are; the handlers set a new one before they show a question or
// name panel again.
void MPresetManager::hidePanels()
{
    for (auto* panel : std::initializer_list<juce::Component*> { &overwriteQuestion, &deleteQuestion, &renameNotice, &renamePanel, &saveAsPanel })
        panel->setVisible (false);
}

//==============================================================================================
void MPresetManager::onSaveClicked()
{
    const auto file = selectedFile();

    if (file.existsAsFile())
    {
        overwriteTarget = { file, false };
        overwriteQuestion.setInfoOnly (false);
        overwriteQuestion.showMessage ("Overwrite the preset '" + presets::baseNameOf (file) + "'?");
    }
    else
    {
        // Drops the target of an earlier question, so that confirming this notice cannot act on
        // it.
        overwriteTarget = {};
        overwriteQuestion.setInfoOnly (true);
        overwriteQuestion.showMessage ("Pick a preset to save!");
    }
}

// Serves the question and also saveShortcut, which passes the file directly.
void MPresetManager::overwritePreset (const juce::File& preset)
{
    // "Pick a preset to save!" names nothing: its confirm only closes it.
    if (preset == juce::File())
    {
        overwriteQuestion.setVisible (false);
        return;
    }

    const auto result = session.overwrite (operations, preset);

    if (! result.ok)
    {
        // The state keeps the name and mark it had; the question stays open. A preset gone
        // since the question opened is a failed save too.
        updatePresetNameDisplay();
        // A failure may come without a text of its own; the user is still told.
        if (result.hasMessage())
            warnAbout (result);
        else
            warn ("Error whilst saving", "Couldn't overwrite the selected preset!");
        return;
    }

    nameStored (preset);
    refreshList();
    // Looked up after the refresh, as the row number may have changed.
    selectRowOf (preset);
    setBrowserVisible (false);
}

// The letter matches in either case, and other modifiers may be held along with ctrl.
bool MPresetManager::isSaveShortcut (const juce::KeyPress& key) const
{
    return key.getModifiers().isCtrlDown() && (key.getKeyCode() == 's' || key.getKeyCode() == 'S');
}

void MPresetManager::saveShortcut()
{
    // Only the loaded preset is overwritten without a question.
    const auto file = selectedFile();

    // When another preset is selected, or the loaded one has gone from disk, the request goes on
    // to onSaveClicked.
    if (file != juce::File() && file == currentPresetFile && file.existsAsFile())
        return overwritePreset (file);

    // This has to come before the question, because onPresetNameClicked hides the panels. It also
    // reveals the loaded preset, so that the question can name it.
    if (! isBrowserVisible())
        onPresetNameClicked();

    onSaveClicked();
}

// Returning false lets other keys travel on to the parent component.
bool MPresetManager::keyPressed (const juce::KeyPress& key)
{
    if (! isSaveShortcut (key))
        return false;

    saveShortcut();
    return true;
}

//==============================================================================================
void MPresetManager::onSaveAsButton()
{
    if (saveAsPanel.isVisible())
    {
        saveAsPanel.setVisible (false);
        resized();
        return;
    }

    // The destination is fixed now; browsing elsewhere while the panel is open does not change
    // where the preset goes.
    saveAsTarget = { listModel.getCurrentFolder(), true };
    saveAsPanel.showWithText ("New Preset");
}

void MPresetManager::saveNewPreset (const juce::String& name)
{
    const auto result = session.saveAs (operations, saveAsTarget.file, name);

    // The panel stays up after a failure, so the name can be changed and tried again.
    if (! result.ok)
    {
        updatePresetNameDisplay();
        warnAbout (result);
        return;
    }

    nameStored (result.file);
    // The user may have browsed away since the panel opened, so tree and list are brought to the
    // folder of the new file.
    revealPresetFile (result.file);
    setBrowserVisible (false);
    saveAsPanel.setVisible (false);
    resized();
}

//==============================================================================================
void MPresetManager::onRenameClicked()
{
    const auto file = selectedFile();

    // No selected row means that the folder shown is to be renamed, which beginRename handles.
    if (list.getSelectedRow() < 0)
        return beginRename();

    if (file == juce::File() || ! file.existsAsFile())
        return;

    if (presets::hasDefaultName (file))
    {
        renameNotice.setInfoOnly (true);
        renameNotice.showMessage ("Cannot rename the Default Preset!");
        return;
    }

    renameNotice.setInfoOnly (false);
    beginRename();
}

// Chooses what is renamed: the selected preset, or the folder shown when no row is selected. The
// favourites view, the presets root and a folder that no longer exists open no panel.
void MPresetManager::beginRename()
{
    const auto file = selectedFile();

    if (list.getSelectedRow() >= 0)
    {
        if (file.existsAsFile())
        {
            renameTarget = { file, false };
            showRenamePanel (presets::baseNameOf (file));
        }
        // Returns even when the file is gone, so a selected row never leads to renaming the folder
        // instead.
        return;
    }

    const auto folder = listModel.getCurrentFolder();

    if (listModel.isShowingFavourites() || ! folder.isDirectory() || folder == presetsRoot)
        return;

    renameTarget = { folder, true };
    showRenamePanel (folder.getFileName());
}

// Works as a switch: with the panel already open it closes it and ignores the text.
void MPresetManager::showRenamePanel (const juce::String& text)
{
    if (renamePanel.isVisible())
        renamePanel.setVisible (false);
    else
        renamePanel.showWithText (text);
    resized();
}

void MPresetManager::renameSelected (const juce::String& newName)
{
    renamePanel.setVisible (false);
    const auto target = renameTarget;

    if (target.file == juce::File())
        return;

    if (! target.isFolder)
    {
        const auto result = session.renamePreset (operations, target.file, newName);
        warnAbout (result);

        if (result.ok)
        {
            refreshList();
            // A new name can sort to another place, so the row is found by the renamed file.
            selectRowOf (result.file);
            updatePresetNameDisplay();
        }
    }
    else
    {
        const auto result = operations.renameFolder (target.file, newName);
        warnAbout (result);
        // The folder rename did not go through the session, so the session is handed the result
        // here.
        session.follow (result);

        if (result.ok)
        {
            // The old path is no longer valid after the rename, so the list moves to the new one.
            listModel.setFolder (result.file);
            list.updateContent();
            rebuildTree (result.file);
            updatePresetNameDisplay();
        }
    }

    resized();
    repaint();
}

//==============================================================================================
void MPresetManager::createNewFolder()
{
    const auto result = operations.createFolder (listModel.getCurrentFolder());
    warnAbout (result);

    if (result.ok)
    {
        rebuildTree (result.file);
        // Shows the new folder and clears the selected row. beginRename depends on that: with a
        // row still selected it would offer to rename a preset instead of the folder.
        onTreeFolderSelected (result.file);
        resized();
    }

    // The new folder's name is ready to be typed over.
    beginRename();
}

//==============================================================================================
void MPresetManager::onDeleteClicked()
{
    const auto file = selectedFile();

    // A selected preset takes precedence; the folder is considered only when no row is selected.
    if (list.getSelectedRow() >= 0)
    {
        if (file == juce::File() || ! file.existsAsFile())
            return;

        deleteQuestion.setInfoOnly (presets::hasDefaultName (file));

        if (presets::hasDefaultName (file))
        {
            // With an empty target, deleteSelected only closes the notice.
            deleteTarget = {};
            deleteQuestion.showMessage ("Cannot delete the Default Preset!");
        }
        else
        {
            deleteTarget = { file, false };
            deleteQuestion.showMessage ("Delete preset '" + presets::baseNameOf (file) + "'?");
        }
        return;
    }

    const auto folder = listModel.getCurrentFolder();

    if (listModel.isShowingFavourites() || ! folder.isDirectory() || folder == presetsRoot)
        return;

    // A default-constructed iterator marks the end, so being equal to it at the start means there
    // is no entry. Files and subfolders both count, and without recursion the folder's own level
    // is enough to tell.
    const bool empty = juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories) == juce::RangedDirectoryIterator();
    deleteTarget = { folder, true };
    deleteQuestion.setInfoOnly (false);
    deleteQuestion.showMessage ("Delete folder '" + folder.getFileName() + (empty ? "'?" : "'? \r It is not empty"));
}

void MPresetManager::deleteSelected()
{
    // Copied and cleared before anything is deleted, so a second confirm finds an empty target and
    // does nothing.
    const auto target = deleteTarget;
    deleteQuestion.setVisible (false);
    deleteTarget = {};

    if (target.file == juce::File())
        return;

    if (! target.isFolder)
    {
        const auto result = operations.deletePreset (target.file);
        warnAbout (result);

        if (result.ok)
        {
            refreshList();
            // No neighbouring preset is selected in place of the deleted one.
            list.deselectAllRows();
        }
    }
    else
    {
        const auto result = operations.deleteFolder (target.file);
        warnAbout (result);

        if (result.ok)
        {
            // The deleted folder can no longer be shown, so list and tree move up to its parent.
            const auto parent = target.file.getParentDirectory();
            listModel.setFolder (parent);
            list.updateContent();
            rebuildTree (parent);
        }
    }

    resized();
    repaint();
}

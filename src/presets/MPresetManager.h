#pragma once

#include "gui/ButtonLAF.h"
#include "presets/MListBox.h"
#include "presets/MTreeView.h"
#include "presets/PresetBrowserLooks.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetInlinePanels.h"
#include "presets/PresetList.h"
#include "presets/PresetOperations.h"
#include "presets/PresetSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class PluginProcessor;

// The preset browser of the main panel. Collapsed, a header row: the current preset's name
// between "<" and ">", with a red dot while the sound differs from its file. Open, the folder
// tree and the preset list over a veil, the operation buttons beneath, and inline questions.
// The files, folders, favourites and operations are the headless model's; this is its face.
class MPresetManager : public juce::Component,
                       public juce::DragAndDropContainer,
                       public juce::Button::Listener,
                       public juce::Slider::Listener,
                       public juce::KeyListener,
                       public juce::MultiTimer
{
public:
    using WarningInlinePanel = PresetWarningPanel;
    using SaveAsInlinePanel = PresetNamePanel;

    explicit MPresetManager (PluginProcessor& processor);
    ~MPresetManager() override;

    //==========================================================================================
    // What the editor window and the main panel use.

    /** Shows the name stored in the state ("bd_klv_presetname"). */
    void updatePresetNameDisplay();

    /** The preset counts as unmodified again; the processor's modified timer restarts a second
        later, so the changes a load or save itself causes never mark it. */
    void clearModifiedIndicator();

    /** True when the state tree has an EXTRA child. */
    static bool hasExtraStateTree (const juce::ValueTree& state);

    void setBrowserVisible (bool show);
    bool isBrowserVisible() const noexcept { return closeButton.isVisible(); }

    /** True while one of the inline questions or name panels is up. */
    bool isInlinePanelVisible() const noexcept;

    const juce::String& getShownName() const noexcept { return shownName; }

    // Set whenever a preset's name is stored; the editor and the main panel consume them.
    bool editorRefreshPending = false;
    bool matrixRefreshPending = true;

    //==========================================================================================
    // Warnings: asynchronous one-button boxes. A test may take them instead.
    std::function<void (const juce::String& title, const juce::String& message)> onWarning;

    // The parts, for the main panel's tests and the editor's own.
    MTreeView& getTree() noexcept { return tree; }
    MListBox& getList() noexcept { return list; }
    MListBoxModel& getListModel() noexcept { return listModel; }
    juce::Button& getNameButton() noexcept { return nameButton; }
    juce::Button& getPreviousButton() noexcept { return previousButton; }
    juce::Button& getNextButton() noexcept { return nextButton; }
    juce::Button& getNewFolderButton() noexcept { return newFolderButton; }
    juce::Button& getSaveButton() noexcept { return saveButton; }
    juce::Button& getSaveAsButton() noexcept { return saveAsButton; }
    juce::Button& getRenameButton() noexcept { return renameButton; }
    juce::Button& getDeleteButton() noexcept { return deleteButton; }
    juce::Button& getCloseButton() noexcept { return closeButton; }
    WarningInlinePanel& getOverwriteQuestion() noexcept { return overwriteQuestion; }
    WarningInlinePanel& getDeleteQuestion() noexcept { return deleteQuestion; }
    WarningInlinePanel& getRenameNotice() noexcept { return renameNotice; }
    SaveAsInlinePanel& getRenamePanel() noexcept { return renamePanel; }
    SaveAsInlinePanel& getSaveAsPanel() noexcept { return saveAsPanel; }
    const juce::File& getPresetsRoot() const noexcept { return presetsRoot; }
    const juce::File& getCurrentPresetFile() const noexcept { return currentPresetFile; }
    presets::PresetListCache& getListCache() noexcept { return listCache; }
    presets::PresetOperations& getOperations() noexcept { return operations; }
    MTreeViewItem* getFavouritesItem() noexcept { return favouritesItem; }
    MTreeViewItem* getRootFolderItem() noexcept { return rootFolderItem; }

    //==========================================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override {}
    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    void timerCallback (int timerID) override;

private:
    // What a question or name panel acts on: captured when it opened, never the selection at
    // the time of the answer (the panels are not modal).
    struct Target
    {
        juce::File file;
        bool isFolder = false;
    };

    // Loading and browsing (MPresetManagerBrowse.cpp)
    bool loadPresetFile (const juce::File& file);
    bool loadRow (int row, int direction);
    void stepPreset (int delta);
    int anchorRowFor (const juce::File& file, int delta) const;
    void nameStored (const juce::File& file);
    void revealPresetFile (const juce::File& file);
    void rebuildTree (const juce::File& select);
    void selectFolderInTree (const juce::File& folder);
    MTreeViewItem* findFolderItem (juce::TreeViewItem* item, const juce::File& folder);
    void layoutTreeItems();
    void onPresetNameClicked();
    void onTreeFolderSelected (const juce::File& folder);
    void onFavouritesSelected();
    void onPresetClicked (const juce::File& file);
    void onPresetDoubleClicked (const juce::File& file);
    void onFavouritesChanged (const juce::File& file);
    void onListKey (const juce::KeyPress& key);
    void onTreeKey (const juce::KeyPress& key);
    void onDropped (const presets::OperationResult& result, const juce::File& target);
    void refreshList();
    void selectRowOf (const juce::File& file);
    juce::File selectedFile() const;

    // Operations (MPresetManagerOperations.cpp)
    void onSaveClicked();
    void overwritePreset (const juce::File& preset);
    bool isSaveShortcut (const juce::KeyPress& key) const;
    void saveShortcut();
    void onSaveAsButton();
    void saveNewPreset (const juce::String& name);
    void onRenameClicked();
    void beginRename();
    void showRenamePanel (const juce::String& text);
    void renameSelected (const juce::String& newName);
    void createNewFolder();
    void onDeleteClicked();
    void deleteSelected();
    void hidePanels();
    void warn (const juce::String& title, const juce::String& message);
    void warnAbout (const presets::OperationResult& result);

    void setupButton (juce::Button& button, LAFs::ButtonLAF& look);
    void layoutHeaderButton (juce::Button& button, float x, float w);
    int dotSize() const;

    //==========================================================================================
    PluginProcessor& processor;
    juce::File presetsRoot, favouritesFolder;
    juce::File currentPresetFile;
    juce::String shownName;

    std::unique_ptr<juce::PropertiesFile> settingsFile;
    juce::PropertiesFile* settings = nullptr;
    presets::PresetFavourites favourites;
    presets::PresetListCache listCache;
    presets::PresetOperations operations;
    presets::PresetSession session;

    LookAndFeel_MTree treeLook;
    MTreeView tree;
    std::unique_ptr<SuperRootItem> superRoot;
    MTreeViewItem* favouritesItem = nullptr;
    MTreeViewItem* rootFolderItem = nullptr;

    MListBoxModel listModel;
    MListBox list { "File List" };

    LAFs::ButtonLAF newFolderLook { 22, 0, false };
    juce::ToggleButton newFolderButton;
    LAFs::ButtonLAF deleteLook { 22, 0, false };
    juce::ToggleButton deleteButton;
    LAFs::ButtonLAF renameLook { 22, 0, false };
    juce::ToggleButton renameButton;
    LAFs::ButtonLAF closeLook { 22, 0, false };
    juce::ToggleButton closeButton;
    LAFs::ButtonLAF previousLook { 15, 0, false };
    juce::ToggleButton previousButton;
    LAFs::ButtonLAF nextLook { 16, 0, false };
    juce::ToggleButton nextButton;
    LAFs::ButtonLAF nameLook { 22, 0, false };
    juce::ToggleButton nameButton;

    float dimAlpha = 0.0f;

    LAFs::ButtonLAF saveLook { 22, 0, false };
    juce::ToggleButton saveButton;
    WarningInlinePanel overwriteQuestion, deleteQuestion, renameNotice;
    LAFs::ButtonLAF saveAsLook { 22, 0, false };
    juce::ToggleButton saveAsButton;
    TreeEditorLAF editorLook;
    SaveAsInlinePanel renamePanel, saveAsPanel;

    Target overwriteTarget, deleteTarget, renameTarget, saveAsTarget;

    static constexpr int dotTimer = 0, modifiedTimerRestart = 1;
    static constexpr int dotRepaintMs = 500, modifiedQuietMs = 1000;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPresetManager)
};

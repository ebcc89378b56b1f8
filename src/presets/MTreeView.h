#pragma once

#include "presets/PresetOperations.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MTreeView;

// The browser's folder tree: a "Favorites" node and the presets root with its folders, each
// folder listing its own subfolders when it opens. The tree has no keys of its own (the
// preset manager's key callback gets every key) and hands drops to the model's operations.
class MTreeViewItem : public juce::TreeViewItem
{
public:
    using FolderCallback = std::function<void (const juce::File&)>;

    MTreeViewItem (juce::File folder, FolderCallback onTreeFolderSelected);

    const juce::File folder;
    FolderCallback onTreeFolderSelected;

    // Set by the preset manager's layout.
    int itemHeight = 20;
    int itemWidth = 50;

    // A folder reached through a link that leads back to one of its ancestors: shown, never
    // listed, so the tree stays finite.
    bool loopsBack = false;

    bool mightContainSubItems() override;
    juce::String getUniqueName() const override;
    void itemOpennessChanged (bool isNowOpen) override;
    int getItemWidth() const override { return itemWidth; }
    int getItemHeight() const override { return itemHeight; }
    void paintItem (juce::Graphics&, int width, int height) override;
    void itemClicked (const juce::MouseEvent&) override;
    void itemDoubleClicked (const juce::MouseEvent&) override;
    void itemSelectionChanged (bool isNowSelected) override;

    // Drag and drop (the model decides what may land where).
    juce::var getDragSourceDescription() override;
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
    void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int insertIndex) override;

    /** The tree this item is in, as an MTreeView (null outside a tree). */
    MTreeView* getTree() const;

    /** The resolved path of the folder, kept for the loop test of the children. */
    juce::String resolvedFolder;

protected:
    virtual bool isFavouritesNode() const { return false; }

private:
    void listSubfolders();

    // Whether the folder has visible subfolders, read once per listing: the tree asks on
    // every paint of the row.
    bool subfoldersKnown = false, hasSubfolders = false;

    JUCE_DECLARE_NON_COPYABLE (MTreeViewItem)
};

// The favourites: no folder of its own on disk, no children, never dragged, nothing dropped.
class FavoritesTreeItem : public MTreeViewItem
{
public:
    FavoritesTreeItem (juce::File favouritesFolder, FolderCallback onSelected);

    bool mightContainSubItems() override { return false; }
    juce::String getUniqueName() const override { return "virtual:FAVORITES"; }
    void itemOpennessChanged (bool) override {}
    void paintItem (juce::Graphics&, int width, int height) override;
    juce::var getDragSourceDescription() override { return {}; }
    bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override { return false; }
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }

protected:
    bool isFavouritesNode() const override { return true; }
};

// The hidden top of the tree: its folder is empty, so a drop on it (between the top-level
// rows or below the last one) lands in the presets root.
class SuperRootItem : public MTreeViewItem
{
public:
    SuperRootItem() : MTreeViewItem ({}, {}) {}

    bool mightContainSubItems() override { return true; }
    juce::String getUniqueName() const override { return "superRoot"; }
    void itemOpennessChanged (bool) override {}
    void paintItem (juce::Graphics&, int, int) override {}
    juce::var getDragSourceDescription() override { return {}; }
};

class MTreeView : public juce::TreeView
{
public:
    MTreeView();

    /** Receives every key that reaches the tree; the tree consumes them all. */
    std::function<void (const juce::KeyPress&)> onTreeKey;

    /** The operations drops go through, and what the owner does after one (the item the drop
        landed on may be gone by then: the owner refreshes later). */
    presets::PresetOperations* operations = nullptr;
    std::function<void (const presets::OperationResult&, const juce::File& target)> onDropped;

    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;

    /** Depth-first over every item, from item (the root when null). */
    static void forEachItem (juce::TreeViewItem* item, const std::function<void (MTreeViewItem&, int depth)>& visit, int depth = 0);

    /** Shift counts as held now (during a drag: for the acceptance; at the drop: copy). */
    static bool shiftHeld();
};

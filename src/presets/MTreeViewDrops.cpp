// The tree items' side of drag and drop: what they hand out as a drag and what they take.
// The model's operations decide every case (root-only targets, no overwrites, no folder into
// itself); the tree reports the outcome to its owner, which refreshes once the drop is over.
#include "presets/MTreeView.h"

#include "presets/PresetDragDescriptions.h"

namespace
{
// The folder a drop on this item would land in; the model turns an empty folder (the hidden
// top of the tree) into the presets root.
const juce::File& dropFolderOf (const MTreeViewItem& item) { return item.folder; }
} // namespace

juce::var MTreeViewItem::getDragSourceDescription()
{
    auto* tree = getTree();
    if (tree == nullptr || tree->operations == nullptr)
        return {};

    return presets::makeFolderDescription (folder, tree->operations->getRoot());
}

bool MTreeViewItem::isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails& details)
{
    auto* tree = getTree();
    if (tree == nullptr || tree->operations == nullptr)
        return false;

    juce::File dragged;
    if (presets::parseFolderDescription (details.description, dragged))
        return tree->operations->canDropFolder (dragged, dropFolderOf (*this), MTreeView::shiftHeld());

    juce::Array<juce::File> files;
    if (presets::parseFilesDescription (details.description, files))
        return tree->operations->canDropPresets (files, dropFolderOf (*this));

    return false;
}

void MTreeViewItem::itemDropped (const juce::DragAndDropTarget::SourceDetails& details, int)
{
    auto* tree = getTree();
    if (tree == nullptr || tree->operations == nullptr)
        return;

    const bool copy = MTreeView::shiftHeld();
    const auto target = tree->operations->dropFolderFor (dropFolderOf (*this));
    presets::OperationResult result;

    juce::File dragged;
    juce::Array<juce::File> files;

    if (presets::parseFolderDescription (details.description, dragged))
        result = tree->operations->dropFolder (dragged, dropFolderOf (*this), copy);
    else if (presets::parseFilesDescription (details.description, files))
        result = tree->operations->dropPresets (files, dropFolderOf (*this), copy);
    else
        return;

    // This item may be deleted by the refresh: nothing of it is used after this call.
    if (tree->onDropped)
        tree->onDropped (result, target);
}

bool MTreeViewItem::isInterestedInFileDrag (const juce::StringArray& files)
{
    auto* tree = getTree();
    return tree != nullptr && tree->operations != nullptr && tree->operations->canImport (files, dropFolderOf (*this));
}

void MTreeViewItem::filesDropped (const juce::StringArray& files, int)
{
    auto* tree = getTree();
    if (tree == nullptr || tree->operations == nullptr)
        return;

    const auto target = tree->operations->dropFolderFor (dropFolderOf (*this));
    const auto result = tree->operations->importFiles (files, dropFolderOf (*this));

    if (tree->onDropped)
        tree->onDropped (result, target);
}

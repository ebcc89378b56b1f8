/*
 * Builds the folder tree lazily: opening a folder item makes its children from the disk, and
 * reopening it makes them afresh. Each child is tested against the resolved paths of the items
 * above it, so links cannot make the listing run in circles. Clicks and selection changes pass the
 * item's folder to a callback that children inherit from their parent. The view paints the
 * background and frame and passes on keys, and forEachItem lets an owner walk the items made so
 * far.
 */
#include "presets/MTreeView.h"

#include "platform/FileMoves.h"
#include "presets/FolderTree.h"

namespace
{
// Deeper than any preset library; a guard against hierarchies that never end.
constexpr int maxDepth = 64;

// True when the resolved folder is that of an item above, or contains one. With a parent at
// /p/a/b, a link to /p/a matches because /p/a/b starts with /p/a/. The added slash keeps /p/a from
// matching /p/ab; the path / already ends in one. An empty resolved path counts as leading back,
// so such a folder is not listed.
bool leadsBack (const juce::String& resolved, const MTreeViewItem& parent)
{
    if (resolved.isEmpty())
        return true;

    for (const juce::TreeViewItem* item = &parent; item != nullptr; item = item->getParentItem())
        if (const auto* folderItem = dynamic_cast<const MTreeViewItem*> (item))
        {
            const auto& a = folderItem->resolvedFolder;
            if (a.isNotEmpty() && (a == resolved || a.startsWith (resolved == "/" ? resolved : resolved + "/")))
                return true;
        }

    return false;
}

int depthOf (const juce::TreeViewItem& item)
{
    int depth = 0;
    for (auto* p = item.getParentItem(); p != nullptr; p = p->getParentItem())
        ++depth;
    return depth;
}
} // namespace

// The member folder is declared before resolvedFolder, so it is already set when its path is
// resolved here; f has been moved from by then.
MTreeViewItem::MTreeViewItem (juce::File f, FolderCallback callback)
    : folder (std::move (f)), onTreeFolderSelected (std::move (callback)), resolvedFolder (platform::resolvedPath (folder))
{
    // The selection fill spans the whole row, from its left edge.
    setDrawsInLeftMargin (true);
}

bool MTreeViewItem::mightContainSubItems()
{
    if (loopsBack)
        return false;

    if (! subfoldersKnown)
    {
        hasSubfolders = presets::hasVisibleSubfolders (folder);
        subfoldersKnown = true;
    }

    return hasSubfolders;
}

juce::String MTreeViewItem::getUniqueName() const
{
    return folder.getFullPathName();
}

void MTreeViewItem::itemOpennessChanged (bool isNowOpen)
{
    if (isNowOpen)
        listSubfolders();
}

void MTreeViewItem::listSubfolders()
{
    // Deletes the children of an earlier listing, so pointers to them must not be kept across a
    // reopening.
    clearSubItems();

    // The top item has depth 0, so items down to depth 64 list their folders and those at 65 do
    // not.
    if (loopsBack || depthOf (*this) > maxDepth)
        return;

    const auto subfolders = presets::listSubfolders (folder);
    hasSubfolders = ! subfolders.isEmpty();
    subfoldersKnown = true;

    for (const auto& sub : subfolders)
    {
        // addSubItem below takes ownership of the child; its loop flag and sizes are set first,
        // before the tree can ask for them.
        auto* child = new MTreeViewItem (sub, onTreeFolderSelected);
        child->loopsBack = leadsBack (child->resolvedFolder, *this);
        child->itemHeight = itemHeight;
        child->itemWidth = itemWidth;
        addSubItem (child);
    }

    // New items get their sizes from the owner's layout.
    if (auto* tree = getOwnerView())
        if (auto* owner = tree->getParentComponent())
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::Component> (owner)]
                                             {
                                                 // The owner may have been deleted before this
                                                 // message runs.
                                                 if (safe != nullptr)
                                                     safe->resized();
                                             });
}

void MTreeViewItem::paintItem (juce::Graphics& g, int width, int height)
{
    const int indent = getOwnerView() != nullptr ? getOwnerView()->getIndentSize() : 8;
    g.setFont (juce::Font ((float) height * 0.8f));
    g.setColour (juce::Colour (0x66ffffff));
    g.drawVerticalLine ((int) ((float) indent * 0.5f), 0.0f, (float) height);
    g.setColour (juce::Colours::white);
    g.drawText (folder.getFileName(), juce::Rectangle<int> (indent + 5, 0, juce::jmax (width, 0), height),
                juce::Justification::centredLeft, true);
}

void MTreeViewItem::itemClicked (const juce::MouseEvent&)
{
    // Selecting a new row already reports through itemSelectionChanged; the call below also covers
    // a click on a row that was selected before.
    setSelected (true, true);
    if (onTreeFolderSelected)
        onTreeFolderSelected (folder);
}

void MTreeViewItem::itemDoubleClicked (const juce::MouseEvent&)
{
    if (mightContainSubItems())
        setOpen (! isOpen());
}

void MTreeViewItem::itemSelectionChanged (bool isNowSelected)
{
    if (isNowSelected && onTreeFolderSelected)
        onTreeFolderSelected (folder);
}

MTreeView* MTreeViewItem::getTree() const
{
    return dynamic_cast<MTreeView*> (getOwnerView());
}

//==============================================================================================
FavoritesTreeItem::FavoritesTreeItem (juce::File favouritesFolder, FolderCallback onSelected)
    : MTreeViewItem (std::move (favouritesFolder), std::move (onSelected))
{
}

void FavoritesTreeItem::paintItem (juce::Graphics& g, int width, int height)
{
    g.setFont (juce::Font ((float) height * 0.9f));
    g.setColour (juce::Colour (0xffffff00));
    g.drawText ("Favorites", juce::Rectangle<int> ((int) ((float) width * 0.12f), 0, juce::jmax (width, 0), height),
                juce::Justification::centredLeft, true);
}

//==============================================================================================
MTreeView::MTreeView()
{
    setColour (juce::TreeView::oddItemsColourId, juce::Colours::transparentBlack);
    setColour (juce::TreeView::evenItemsColourId, juce::Colours::transparentBlack);
    setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colour (0x80d3d3d3));
}

bool MTreeView::keyPressed (const juce::KeyPress& key)
{
    if (onTreeKey)
        onTreeKey (key);
    return true;
}

void MTreeView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.fillAll (juce::Colour (0x80555555));
}

void MTreeView::paintOverChildren (juce::Graphics& g)
{
    juce::TreeView::paintOverChildren (g);
    g.setColour (juce::Colour (0x80d3d3d3));
    // At a width of 200 the rectangle is 220 wide, so its right edge is clipped and only the left,
    // top and bottom lines show.
    g.drawRect (juce::Rectangle<int> (0, 0, (int) (1.1f * (float) getWidth()), getHeight()), 1);
}

void MTreeView::forEachItem (juce::TreeViewItem* item, const std::function<void (MTreeViewItem&, int)>& visit, int depth)
{
    if (item == nullptr)
        return;

    // Items of other types are not visited, but their children still are, one level deeper.
    if (auto* folderItem = dynamic_cast<MTreeViewItem*> (item))
        visit (*folderItem, depth);

    for (int i = 0; i < item->getNumSubItems(); ++i)
        forEachItem (item->getSubItem (i), visit, depth + 1);
}

bool MTreeView::shiftHeld()
{
    return juce::ModifierKeys::currentModifiers.isShiftDown();
}

#pragma once

#include "presets/PresetList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MListBox;

// The rows of the preset list: a folder's presets or the favourites, read through the
// model's listing cache, so painting a row never touches the disk. A click on a row's star
// marks or unmarks it, a click elsewhere loads it, a double click loads it and closes the
// browser; rows drag onto the tree's folders.
class MListBoxModel : public juce::ListBoxModel
{
public:
    MListBoxModel (presets::PresetListCache& cache, presets::PresetFavourites& favourites, juce::File presetsRoot);

    std::function<void (const juce::File&)> onPresetDoubleClicked;
    std::function<void (const juce::File&)> onPresetClicked;
    std::function<void (const juce::File&)> onFavouritesChanged;
    MListBox* listBox = nullptr;

    int getNumRows() override { return rows.size(); }
    int size() const noexcept { return rows.size(); }
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& selectedRows) override;

    /** Lists a folder's presets (leaves the favourites); the caller updates the list. */
    void setFolder (const juce::File& folder);
    /** Shows the favourites, or the current folder again. */
    void setShowFavourites (bool show);
    /** Reads the shown rows again when their folder changed (one stat); true when they did. */
    bool refresh() { return rows.refresh(); }
    bool isShowingFavourites() const noexcept { return rows.isShowingFavourites(); }
    const juce::File& getCurrentFolder() const noexcept { return rows.getFolder(); }

    juce::File getFile (int row) const { return rows.getFile (row); }
    int indexOfFile (const juce::File& file) const { return rows.indexOfFile (file); }
    bool isFavourite (const juce::File& file) const { return favourites.isFavourite (file.getFullPathName()); }

    /** The star square of a row of the given height: (pad, pad, size, size). */
    static juce::Rectangle<int> starArea (int rowHeight);

private:
    presets::PresetFavourites& favourites;
    presets::PresetList rows;
};

// The list itself: its own background and frame, and no keys of its own (onListKey gets
// every key that reaches it, and none travels further).
class MListBox : public juce::ListBox
{
public:
    explicit MListBox (const juce::String& name);

    std::function<void (const juce::KeyPress&)> onListKey;

    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
};

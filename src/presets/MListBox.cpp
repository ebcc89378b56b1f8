/*
 * Draws the preset rows, turns clicks and drags on them into callbacks and drag descriptions, and
 * gives the list box its look. The model keeps its rows in a PresetList and reports clicks through
 * std::function members that may be unset. Painting and hit testing share starArea, so the star
 * reacts exactly where it is drawn. The owner must set listBox before clicks have an effect.
 */
#include "presets/MListBox.h"

#include "presets/PresetDragDescriptions.h"
#include "presets/PresetNames.h"

MListBoxModel::MListBoxModel (presets::PresetListCache& cache, presets::PresetFavourites& f, juce::File presetsRoot)
    : favourites (f), rows (cache, f, std::move (presetsRoot))
{
}

juce::Rectangle<int> MListBoxModel::starArea (int rowHeight)
{
    // A row height of 24 gives a padding of 3 and a star of 18; low rows keep at least 2 and 14.
    const int pad = juce::jmax (rowHeight / 8, 2);
    const int size = juce::jmax (rowHeight - 2 * pad, 14);
    return { pad, pad, size, size };
}

void MListBoxModel::setFolder (const juce::File& folder)
{
    rows.showFolder (folder);
}

void MListBoxModel::setShowFavourites (bool show)
{
    rows.showFavourites (show);
    if (show && listBox != nullptr)
        listBox->updateContent();
}

void MListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (rowIsSelected)
        g.fillAll (juce::Colour (0xff555555));

    // A ListBox may ask for rows past the end of the list, so the index is checked before any file
    // is fetched.
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    // Everything drawn here comes from the rows in memory: a repaint reads no file.
    const auto& file = rows.rows().getReference (row);
    const auto star = starArea (height);
    const bool favourite = isFavourite (file);

    g.setColour (favourite ? juce::Colour (0xffffff00) : juce::Colours::white);
    g.setFont (juce::Font ((float) star.getHeight() * 0.9f));
    g.drawFittedText (favourite ? juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x85")) : juce::String (juce::CharPointer_UTF8 ("\xe2\x98\x86")),
                      star, juce::Justification::centred, 1);

    const int x = star.getRight() + juce::jmax (height / 6, 6);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ((float) height * 0.8f));
    g.drawText (presets::baseNameOf (file), juce::Rectangle<int> (x, 0, juce::jmax (width - x - 4, 0), height),
                juce::Justification::centredLeft, true);
}

void MListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    if (! juce::isPositiveAndBelow (row, rows.size()) || listBox == nullptr)
        return;

    // Taken before the toggle: in the favourites view, unmarking can remove the row, and the
    // callback must still name the clicked file.
    const auto file = rows.getFile (row);
    const auto rowArea = listBox->getRowPosition (row, true);
    // Turns the click into a position inside the row, the coordinates starArea uses.
    const auto p = event.getEventRelativeTo (listBox).getPosition() - rowArea.getPosition();

    if (starArea (listBox->getRowHeight()).contains (p))
    {
        favourites.toggle (file.getFullPathName());
        if (rows.isShowingFavourites())
            rows.refresh();
        listBox->updateContent();
        listBox->repaintRow (row);

        if (onFavouritesChanged)
            onFavouritesChanged (file);
        return;
    }

    // Selects without scrolling and drops any other selection, before the callback runs.
    listBox->selectRow (row, true, true);

    if (onPresetClicked)
        onPresetClicked (file);
}

void MListBoxModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (juce::isPositiveAndBelow (row, rows.size()) && onPresetDoubleClicked)
        onPresetDoubleClicked (rows.getFile (row));
}

juce::var MListBoxModel::getDragSourceDescription (const juce::SparseSet<int>& selectedRows)
{
    juce::Array<juce::File> files;

    // Selected indexes that no longer match a row are left out of the drag.
    for (int i = 0; i < selectedRows.size(); ++i)
        if (juce::isPositiveAndBelow (selectedRows[i], rows.size()))
            files.add (rows.getFile (selectedRows[i]));

    return presets::makeFilesDescription (files);
}

//==============================================================================================
MListBox::MListBox (const juce::String&) : juce::ListBox ({}, nullptr)
{
    setMouseClickGrabsKeyboardFocus (true);
}

bool MListBox::keyPressed (const juce::KeyPress& key)
{
    if (onListKey)
        onListKey (key);
    return true;
}

void MListBox::paint (juce::Graphics& g)
{
    // The second fill is about 30 percent opaque (0x4c of 0xff), so over black it gives a very
    // dark grey.
    g.fillAll (juce::Colours::black);
    g.fillAll (juce::Colour (0x4c555555));
}

void MListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);
    g.setColour (juce::Colour (0x80d3d3d3));
    // The frame is 1.1 times as wide as the list, so its right edge is clipped away: at a width of
    // 200 it would lie near 220, and only the left, top and bottom lines show.
    g.drawRect (juce::Rectangle<int> (0, 0, (int) (1.1f * (float) getWidth()), getHeight()), 1);
}

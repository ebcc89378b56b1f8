#pragma once

#include "platform/Files.h"
#include "presets/PresetFavourites.h"

#include <map>

// The rows of the preset list: one folder's presets or the favourites. Folders are read once
// and kept; a listing is read again only when the folder's stamp (one stat) has changed or
// after invalidate(), which every file operation calls. Painting reads rows(), never a file.
namespace presets
{
/** The preset files directly in folder: Default first (ignoring case), then by base name
    ignoring case; names beginning with '.', folders and files without the preset extension
    are left out. Reads the folder every time. */
juce::Array<juce::File> scanPresetFolder (const juce::File& folder);

/** Listings of folders, reused while their folder has not changed. */
class PresetListCache
{
public:
    /** The folder's listing, read again when its stamp differs from the one it was read with
        (or when that stamp was too recent to trust: a change in the same clock tick as the
        read would not move it). */
    const juce::Array<juce::File>& get (const juce::File& folder);

    /** Forgets every listing (after any change made by the plug-in itself). */
    void invalidate() { entries.clear(); }

    /** How many folder reads get() has made (for tests and the bench). */
    int getScanCount() const noexcept { return scans; }

private:
    struct Entry
    {
        platform::FolderStamp stamp;
        bool trusted = false;
        juce::Array<juce::File> files;
    };

    std::map<juce::String, Entry> entries;
    int scans = 0;
};

class PresetList
{
public:
    PresetList (PresetListCache& cache, PresetFavourites& favourites, juce::File root);

    /** Shows a folder's presets (leaves the favourites view). */
    void showFolder (const juce::File& folder);

    /** Shows the favourites (existing favourite presets inside the root) or goes back to the
        folder shown before. */
    void showFavourites (bool show);

    /** Re-reads the rows when the shown folder changed on disk (or the cache was invalidated);
        true when the rows changed. */
    bool refresh();

    bool isShowingFavourites() const noexcept { return showingFavourites; }
    const juce::File& getFolder() const noexcept { return folder; }
    const juce::Array<juce::File>& rows() const noexcept { return files; }
    int size() const noexcept { return files.size(); }

    /** The row's file; an invalid File outside 0..size-1. */
    juce::File getFile (int row) const { return juce::isPositiveAndBelow (row, files.size()) ? files.getReference (row) : juce::File(); }

    /** The first row holding exactly this path, or -1. */
    int indexOfFile (const juce::File& file) const;

private:
    void reread();

    PresetListCache& cache;
    PresetFavourites& favourites;
    juce::File root, folder;
    juce::Array<juce::File> files;
    bool showingFavourites = false;
};
} // namespace presets

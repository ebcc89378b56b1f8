#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

// The favourite presets: absolute paths joined with line feeds under "favoritePresets" in the
// settings file. Several instances share that file, so every change reads the stored list
// again (under a lock), applies itself to it and writes it at once: one instance's star never
// erases another's.
namespace presets
{
class PresetFavourites
{
public:
    /** settings may be null: the marks then last as long as this object. lockFile guards
        read-change-write across instances and processes (none when invalid). */
    explicit PresetFavourites (juce::PropertiesFile* settings, juce::File lockFile = {});

    static const juce::String settingsKey; // "favoritePresets"

    /** Replaces the list with the stored one. */
    void load();

    /** The list as last read or written, in the order the paths were added. */
    const juce::StringArray& getPaths() const noexcept { return paths; }

    /** The path is in the list, letter case significant. */
    bool isFavourite (const juce::String& path) const { return indexOfExact (path) >= 0; }

    /** Appends the path unless it is there already. Returns false when the settings could not
        be written (the mark then still holds in memory). */
    bool add (const juce::String& path);

    /** Removes exactly this path; a path differing only in letter case stays. */
    bool remove (const juce::String& path);

    /** Adds or removes; returns whether the path is now a favourite. */
    bool toggle (const juce::String& path);

    /** After a rename or move: every entry equal to from, or below from when it is a folder,
        now points to the same place below to. */
    bool followMove (const juce::File& from, const juce::File& to);

    /** Existing preset files among the favourites that lie inside root, by base name ignoring
        case (a Default among the others, not first). Missing entries are skipped but kept. */
    juce::Array<juce::File> existingFiles (const juce::File& root) const;

    /** Splits a stored text at CR and LF, trims every line and drops empty ones. */
    static juce::StringArray parse (const juce::String& stored);

private:
    int indexOfExact (const juce::String& path) const;
    bool update (const std::function<void (juce::StringArray&)>& change);
    juce::StringArray readStored() const;

    juce::PropertiesFile* settings = nullptr;
    juce::File lockFile;
    juce::StringArray paths;
};
} // namespace presets

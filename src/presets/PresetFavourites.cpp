/*
 * Keeps the list of favourite paths in memory and, when there is a settings file, in one property
 * with a path per line. Edits go through update, which rereads the stored list, changes it and
 * writes it back under the lock file if one is given, so entries added by another instance
 * survive. Without settings the list lives in memory only.
 */
#include "presets/PresetFavourites.h"

#include "platform/FileMoves.h"
#include "platform/XdgFolders.h"
#include "presets/PresetNames.h"
#include "presets/PresetOrder.h"

#include <optional>

namespace presets
{
const juce::String PresetFavourites::settingsKey { "favoritePresets" };

PresetFavourites::PresetFavourites (juce::PropertiesFile* s, juce::File lock)
    : settings (s), lockFile (std::move (lock))
{
}

juce::StringArray PresetFavourites::parse (const juce::String& stored)
{
    juce::StringArray lines;
    lines.addTokens (stored, "\r\n", {});
    lines.trim();
    lines.removeEmptyStrings();
    return lines;
}

// Needs settings to be set; load and update test for null before they call it.
juce::StringArray PresetFavourites::readStored() const
{
    return parse (settings->getValue (settingsKey));
}

void PresetFavourites::load()
{
    if (settings == nullptr)
        return;

    std::optional<platform::FileLock> lock;

    if (lockFile != juce::File())
        lock.emplace (lockFile);

    settings->reload();
    paths = readStored();
}

int PresetFavourites::indexOfExact (const juce::String& path) const
{
    for (int i = 0; i < paths.size(); ++i)
        if (paths[i] == path)
            return i;

    return -1;
}

bool PresetFavourites::update (const std::function<void (juce::StringArray&)>& change)
{
    if (settings == nullptr)
    {
        change (paths);
        return true;
    }

    std::optional<platform::FileLock> lock;

    if (lockFile != juce::File())
        lock.emplace (lockFile);

    // Another instance may have written since this one last read.
    settings->reload();
    auto stored = readStored();
    change (stored);
    // Taken over before the save, so the list in memory has the change even when the save fails
    // and false is returned.
    paths = stored;
    settings->setValue (settingsKey, stored.joinIntoString ("\n"));
    return settings->save();
}

bool PresetFavourites::add (const juce::String& path)
{
    if (path.isEmpty())
        return false;

    return update ([&path] (juce::StringArray& list)
    {
        for (const auto& p : list)
            if (p == path)
                return;

        list.add (path);
    });
}

bool PresetFavourites::remove (const juce::String& path)
{
    return update ([&path] (juce::StringArray& list)
    {
        // Counts down so that removing an entry does not shift those still to be checked.
        for (int i = list.size(); --i >= 0;)
            if (list[i] == path)
                list.remove (i);
    });
}

bool PresetFavourites::toggle (const juce::String& path)
{
    if (isFavourite (path))
        remove (path);
    else
        add (path);

    // Reports the state after the change, not whether it was saved.
    return isFavourite (path);
}

bool PresetFavourites::followMove (const juce::File& from, const juce::File& to)
{
    const auto oldPath = from.getFullPathName();
    const auto newPath = to.getFullPathName();
    // For a move from /p/A to /p/B/A, the slash makes /p/A/x affected but not /p/AB/x. The text
    // after the old path, /x, is kept, giving /p/B/A/x.
    const auto isAffected = [&oldPath] (const juce::String& p) { return p == oldPath || p.startsWith (oldPath + "/"); };

    bool any = false;
    for (const auto& p : paths)
        any = any || isAffected (p);

    // With no affected entry in memory there is no lock and no write, and the call counts as a
    // success.
    if (! any || oldPath.isEmpty())
        return true;

    return update ([&] (juce::StringArray& list)
    {
        for (auto& p : list)
            if (isAffected (p))
                p = newPath + p.substring (oldPath.length());

        // A rewritten path may equal an entry that was already in the list.
        list.removeDuplicates (false);
    });
}

juce::Array<juce::File> PresetFavourites::existingFiles (const juce::File& root) const
{
    juce::Array<juce::File> files;

    for (const auto& p : paths)
    {
        if (! juce::File::isAbsolutePath (p))
            continue;

        const juce::File f (p);

        // Entries that fail these tests are only left out of the result; they stay in the list.
        if (hasPresetExtension (f) && f.existsAsFile() && platform::isSameOrInside (f, root))
            files.addIfNotAlreadyThere (f);
    }

    sortPresets (files, false);
    return files;
}
} // namespace presets

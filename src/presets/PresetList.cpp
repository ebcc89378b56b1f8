#include "presets/PresetList.h"

#include "presets/PresetNames.h"
#include "presets/PresetOrder.h"

namespace presets
{
namespace
{
// A stamp younger than this may not show a change made in the same tick of the file
// system's clock; such a listing is read again next time.
constexpr juce::int64 trustAfterNs = 2000000000;
} // namespace

juce::Array<juce::File> scanPresetFolder (const juce::File& folder)
{
    juce::Array<juce::File> files;

    if (folder == juce::File())
        return files;

    // Filtered here rather than by wildcard, so the extension's letter case does not matter.
    for (const auto& entry : platform::readFolder (folder))
        if (entry.isFile && ! entry.name.startsWithChar ('.') && entry.name.endsWithIgnoreCase (presetExtension()))
            files.add (folder.getChildFile (entry.name));

    sortPresets (files, true);
    return files;
}

//==============================================================================================
const juce::Array<juce::File>& PresetListCache::get (const juce::File& folder)
{
    const auto stamp = platform::folderStamp (folder);
    auto& entry = entries[folder.getFullPathName()];

    if (entry.trusted && entry.stamp == stamp)
        return entry.files;

    entry.files = scanPresetFolder (folder);
    entry.stamp = stamp;
    entry.trusted = stamp.valid && platform::wallClockNs() - stamp.modifiedNs > trustAfterNs;
    ++scans;
    return entry.files;
}

//==============================================================================================
PresetList::PresetList (PresetListCache& c, PresetFavourites& f, juce::File r)
    : cache (c), favourites (f), root (std::move (r)), folder (root)
{
}

void PresetList::showFolder (const juce::File& newFolder)
{
    folder = newFolder;
    showingFavourites = false;
    reread();
}

void PresetList::showFavourites (bool show)
{
    showingFavourites = show;
    reread();
}

bool PresetList::refresh()
{
    const auto before = files;
    reread();
    return files != before;
}

void PresetList::reread()
{
    files = showingFavourites ? favourites.existingFiles (root) : cache.get (folder);
}

int PresetList::indexOfFile (const juce::File& file) const
{
    for (int i = 0; i < files.size(); ++i)
        if (files.getReference (i).getFullPathName() == file.getFullPathName())
            return i;

    return -1;
}
} // namespace presets

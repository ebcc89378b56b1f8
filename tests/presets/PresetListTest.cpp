#include "presets/PresetList.h"
#include "presets/PresetTestFolder.h"

#include <gtest/gtest.h>

#include <sys/time.h>

namespace
{
// Sets a folder's modification time into the past, as a folder last changed long ago.
void ageFolder (const juce::File& folder)
{
    struct timeval times[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    ::utimes (folder.getFullPathName().toRawUTF8(), times);
}
} // namespace

TEST (PresetListCache, ReadsAFolderOnlyWhenItChanged)
{
    PresetTestFolder t;
    t.preset ("A.KLVPreset");
    t.preset ("B.KLVPreset");

    presets::PresetListCache cache;
    presets::PresetFavourites favourites (nullptr);
    presets::PresetList list (cache, favourites, t.root);

    // A folder changed just now is read each time (its stamp cannot be trusted yet)...
    list.showFolder (t.root);
    list.refresh();
    EXPECT_EQ (cache.getScanCount(), 2);

    // ...one that has been quiet is read once, however often the list asks.
    ageFolder (t.root);
    list.refresh();
    const int scans = cache.getScanCount();
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE (list.refresh());
    EXPECT_EQ (cache.getScanCount(), scans);
    EXPECT_EQ (list.size(), 2);

    // A file added from outside (the stamp moves) is seen at the next refresh.
    t.preset ("C.KLVPreset");
    EXPECT_TRUE (list.refresh());
    EXPECT_EQ (list.size(), 3);

    // After the plug-in's own operations the cache is dropped and read again.
    ageFolder (t.root);
    list.refresh();
    const int settled = cache.getScanCount();
    list.refresh();
    EXPECT_EQ (cache.getScanCount(), settled);
    cache.invalidate();
    list.refresh();
    EXPECT_EQ (cache.getScanCount(), settled + 1);

    EXPECT_EQ (list.getFile (-1), juce::File());
    EXPECT_EQ (list.getFile (3), juce::File());
    EXPECT_EQ (list.indexOfFile (t.root.getChildFile ("B.KLVPreset")), 1);
    EXPECT_EQ (list.indexOfFile (t.root.getChildFile ("b.KLVPreset")), -1);
}

TEST (PresetListCache, MissingFolderListsNothing)
{
    PresetTestFolder t;
    presets::PresetListCache cache;
    EXPECT_TRUE (cache.get (t.root.getChildFile ("missing")).isEmpty());
    EXPECT_TRUE (cache.get (t.preset ("file.KLVPreset")).isEmpty());
    EXPECT_TRUE (cache.get (juce::File()).isEmpty());
}

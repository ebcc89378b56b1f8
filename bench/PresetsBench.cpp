/*
 * Times the preset browser's folder work on throwaway folders: scanning and sorting, showing and
 * refreshing a list, reading the visible rows, and building a folder tree. Each bench fills a
 * BenchFolder first, outside the measured time, and the folder is deleted when the bench ends.
 */
#include "BenchRegistry.h"
#include "presets/FolderTree.h"
#include "presets/PresetList.h"

#include <cstdio>
#include <sys/time.h>

namespace
{
// Owns a temporary folder from construction to destruction. The name is chosen so that it does not
// exist yet, which matters because the destructor deletes the folder with everything in it.
struct BenchFolder
{
    BenchFolder() { folder.createDirectory(); }
    ~BenchFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("kolvo-presets-bench", "", false);
};

// Counts the node itself plus everything below it, so a folder without children gives 1.
int countNodes (const presets::FolderNode& node)
{
    int n = 1;
    for (const auto& c : node.children)
        n += countNodes (c);
    return n;
}
} // namespace

KOLVO_BENCH (benchPresetList, "presets: list a folder of 10,000 presets")
{
    BenchFolder b;
    // The fixed seed gives the same file names in every run, and the appended i keeps them unique
    // when a random number repeats.
    juce::Random random (7);

    for (int i = 0; i < 10000; ++i)
        b.folder.getChildFile ("Preset " + juce::String (random.nextInt (1000000)) + " " + juce::String (i) + ".KLVPreset")
            .replaceWithText ("x");

    b.folder.getChildFile ("Default.KLVPreset").replaceWithText ("x");

    // A quiet folder, as a user's presets folder is, so the cache may trust its stamp.
    struct timeval past[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    ::utimes (b.folder.getFullPathName().toRawUTF8(), past);

    juce::Array<juce::File> files;
    const double scan = bench::secondsFor ([&] { files = presets::scanPresetFolder (b.folder); });
    std::printf ("scan and sort %d presets: %.1f ms\n", files.size(), scan * 1000.0);

    presets::PresetListCache cache;
    presets::PresetFavourites favourites (nullptr);
    presets::PresetList list (cache, favourites, b.folder);
    const double first = bench::secondsFor ([&] { list.showFolder (b.folder); });
    // One hundred refreshes in one measurement: seconds times 1000 for milliseconds, divided by
    // 100, is the factor 10 in the printout.
    const double again = bench::secondsFor ([&] { for (int i = 0; i < 100; ++i) list.refresh(); });
    std::printf ("list shown: %.1f ms; refresh of an unchanged folder: %.4f ms each (%d folder reads in all)\n",
                 first * 1000.0, again * 10.0, cache.getScanCount());

    // What a repaint of the list uses: rows that are already in memory.
    size_t total = 0;
    const double paint = bench::secondsFor ([&] { for (int row = 0; row < 30; ++row) total += (size_t) list.getFile (row).getFileName().length(); });
    std::printf ("30 visible rows read for a repaint: %.4f ms (no file read; %zu characters)\n", paint * 1000.0, total);
}

KOLVO_BENCH (benchFolderTree, "presets: build a tree of 1,000 folders")
{
    BenchFolder b;

    // Makes 10 banks, 100 groups and 900 sets, 1,010 folders in all; creating a set creates its
    // parents too. The printout subtracts 1 for the root.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            for (int k = 0; k < 9; ++k)
                b.folder.getChildFile ("Bank " + juce::String (i) + "/Group " + juce::String (j) + "/Set " + juce::String (k))
                    .createDirectory();

    presets::FolderNode tree;
    const double build = bench::secondsFor ([&] { tree = presets::buildFolderTree (b.folder); });
    std::printf ("tree of %d folders: %.1f ms\n", countNodes (tree) - 1, build * 1000.0);
}

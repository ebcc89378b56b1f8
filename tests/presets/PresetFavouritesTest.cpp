#include "platform/XdgFolders.h"
#include "presets/PresetFavourites.h"
#include "presets/PresetList.h"
#include "presets/PresetTestFolder.h"

#include <gtest/gtest.h>

namespace
{
// One plug-in instance's view of the shared settings file.
struct Instance
{
    explicit Instance (const juce::File& file)
        : settings (platform::openPresetSettings (file)),
          favourites (settings.get(), platform::settingsLockFile (file))
    {
        favourites.load();
    }

    std::unique_ptr<juce::PropertiesFile> settings;
    presets::PresetFavourites favourites;
};

struct Favourites : ::testing::Test
{
    PresetTestFolder t;
    juce::File settingsFile = t.base.getChildFile ("config/Brisel Devices/KOLVO_Presets.settings");

    juce::String stored() const
    {
        return platform::openPresetSettings (settingsFile)->getValue (presets::PresetFavourites::settingsKey);
    }
};
} // namespace

// Both instances loaded the list before either changed it: each change re-reads the file, so
// neither erases the other's star.
TEST_F (Favourites, TwoInstancesNeverEraseEachOther)
{
    Instance one (settingsFile), two (settingsFile);

    ASSERT_TRUE (one.favourites.add ("/p/A.KLVPreset"));
    ASSERT_TRUE (two.favourites.add ("/p/B.KLVPreset"));
    ASSERT_TRUE (one.favourites.add ("/p/C.KLVPreset"));
    EXPECT_EQ (stored(), "/p/A.KLVPreset\n/p/B.KLVPreset\n/p/C.KLVPreset");

    ASSERT_TRUE (two.favourites.remove ("/p/A.KLVPreset"));
    EXPECT_EQ (stored(), "/p/B.KLVPreset\n/p/C.KLVPreset");
    EXPECT_EQ (one.favourites.getPaths().size(), 3); // until it next reads or writes

    one.favourites.load();
    EXPECT_EQ (one.favourites.getPaths(), (juce::StringArray { "/p/B.KLVPreset", "/p/C.KLVPreset" }));

    // A third instance opened later sees all of it.
    Instance three (settingsFile);
    EXPECT_EQ (three.favourites.getPaths(), one.favourites.getPaths());
}

TEST_F (Favourites, CaseOnlyTwinsAreSeparateFavourites)
{
    Instance one (settingsFile);
    const juce::String upper ("/p/Pad.KLVPreset"), lower ("/p/pad.KLVPreset");
    one.favourites.add (upper);
    one.favourites.add (lower);

    EXPECT_TRUE (one.favourites.isFavourite (upper));
    EXPECT_FALSE (one.favourites.isFavourite ("/p/PAD.KLVPreset"));

    EXPECT_FALSE (one.favourites.toggle (lower));
    EXPECT_TRUE (one.favourites.isFavourite (upper));
    EXPECT_FALSE (one.favourites.isFavourite (lower));
    EXPECT_EQ (stored(), upper);

    // Starring and un-starring gives back the stored text as it was; re-starring goes last.
    one.favourites.add ("/p/Z.KLVPreset");
    one.favourites.toggle ("/p/New.KLVPreset");
    one.favourites.toggle ("/p/New.KLVPreset");
    EXPECT_EQ (stored(), upper + "\n/p/Z.KLVPreset");
    one.favourites.toggle (upper);
    one.favourites.toggle (upper);
    EXPECT_EQ (stored(), "/p/Z.KLVPreset\n" + upper);
}

TEST_F (Favourites, StoredTextIsParsedLeniently)
{
    EXPECT_EQ (presets::PresetFavourites::parse ("a\r\n\r\n  b  \r\n"), (juce::StringArray { "a", "b" }));
    EXPECT_EQ (presets::PresetFavourites::parse (""), juce::StringArray());

    presets::PresetFavourites memoryOnly (nullptr);
    EXPECT_TRUE (memoryOnly.add ("/x"));
    EXPECT_TRUE (memoryOnly.isFavourite ("/x"));
}

// The favourites view: existing presets inside the root by name, Default among them; entries
// that are missing, folders, non-presets or outside the root are not shown but stay stored.
TEST_F (Favourites, ViewListsExistingPresetsAndKeepsMissingEntries)
{
    Instance one (settingsFile);
    const auto zed = t.preset ("Z/zed.KLVPreset");
    const auto def = t.preset ("Default.KLVPreset");
    const auto alpha = t.preset ("Y/Alpha.KLVPreset");
    const auto outside = t.base.getChildFile ("Out.KLVPreset");
    outside.replaceWithText ("x");

    for (const auto& p : { zed.getFullPathName(), t.root.getChildFile ("Gone.KLVPreset").getFullPathName(),
                           def.getFullPathName(), t.root.getChildFile ("Z").getFullPathName(), alpha.getFullPathName(),
                           outside.getFullPathName(), juce::String ("relative.KLVPreset") })
        one.favourites.add (p);

    presets::PresetListCache cache;
    presets::PresetList list (cache, one.favourites, t.root);
    list.showFavourites (true);

    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list.getFile (0), alpha);
    EXPECT_EQ (list.getFile (1), def);
    EXPECT_EQ (list.getFile (2), zed);
    EXPECT_EQ (one.favourites.getPaths().size(), 7);

    // Leaving the view shows the folder shown before.
    list.showFolder (t.root.getChildFile ("Z"));
    list.showFavourites (true);
    list.showFavourites (false);
    EXPECT_EQ (list.getFolder(), t.root.getChildFile ("Z"));
    EXPECT_EQ (list.getFile (0), zed);
}

TEST_F (Favourites, MovesAreFollowed)
{
    Instance one (settingsFile);
    one.favourites.add ("/p/Pads/Warm.KLVPreset");
    one.favourites.add ("/p/PadsOld/X.KLVPreset");
    one.favourites.add ("/p/Lead.KLVPreset");

    one.favourites.followMove (juce::File ("/p/Pads"), juce::File ("/p/Soft"));
    one.favourites.followMove (juce::File ("/p/Lead.KLVPreset"), juce::File ("/p/Soft/Lead.KLVPreset"));
    EXPECT_EQ (stored(), "/p/Soft/Warm.KLVPreset\n/p/PadsOld/X.KLVPreset\n/p/Soft/Lead.KLVPreset");
}

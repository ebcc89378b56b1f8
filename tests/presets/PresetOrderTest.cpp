#include "presets/PresetList.h"
#include "presets/PresetOrder.h"
#include "presets/PresetTestFolder.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& f : files)
        names.add (f.getFileName());
    return names;
}
} // namespace

// Each row: the files in a folder (created in this order) and the listing expected.
TEST (PresetOrder, FolderListings)
{
    struct Case { juce::StringArray files, expected; };
    const Case cases[] = {
        { { "default.KLVPreset", "b.KLVPreset", "A.KLVPreset", ".x.KLVPreset" },
          { "default.KLVPreset", "A.KLVPreset", "b.KLVPreset" } },
        // Non-presets and hidden names out; the extension's case does not matter.
        { { "Zed.klvpreset", "notes.txt", "Alpha.KLVPRESET", ".Default.KLVPreset", "Beta.KLVPreset.bak", "Gamma" },
          { "Alpha.KLVPRESET", "Zed.klvpreset" } },
        // Names equal ignoring case: a fixed order by exact text.
        { { "pad.KLVPreset", "PAD.KLVPreset", "Pad.KLVPreset", "Organ.KLVPreset" },
          { "Organ.KLVPreset", "PAD.KLVPreset", "Pad.KLVPreset", "pad.KLVPreset" } },
        // Two Defaults differing in case: the one the processor loads first, then the other.
        { { "default.KLVPreset", "Aaa.KLVPreset", "Default.KLVPreset", "DEFAULT.KLVPreset" },
          { "Default.KLVPreset", "DEFAULT.KLVPreset", "default.KLVPreset", "Aaa.KLVPreset" } },
        // Default only by its base name, never as a prefix.
        { { "Default 2.KLVPreset", "Defaults.KLVPreset", "Abc.KLVPreset" },
          { "Abc.KLVPreset", "Default 2.KLVPreset", "Defaults.KLVPreset" } },
    };

    for (const auto& c : cases)
    {
        PresetTestFolder t;
        for (const auto& name : c.files)
            t.preset (name);
        t.folder ("Sub.KLVPreset"); // a folder with the extension is no preset
        t.preset ("Sub/Inner.KLVPreset");

        EXPECT_EQ (namesOf (presets::scanPresetFolder (t.root)), c.expected) << c.files.joinIntoString (",");
    }
}

TEST (PresetOrder, NaturalOrderOfFolderNames)
{
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {
        { "Bass 2", "bass 10", -1 },
        { "pad 2", "Pad 10", -1 },
        { "Pad 01", "pad 1", 0 },
        { "a", "B", -1 },
        { "abc", "ab", 1 },
        { "x9", "x10", -1 },
        { "v1.10", "v1.9", 1 },
        { "n99999999999999999999999", "n100000000000000000000000", -1 }, // beyond 64 bits
        { "0", "00", 0 },
        { "", "a", -1 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (presets::naturalCompare (c.a, c.b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ (presets::naturalCompare (c.b, c.a), -c.expected) << c.b << " / " << c.a;
    }

    // Equal in natural order, still one fixed order.
    const juce::File d ("/p");
    EXPECT_NE (presets::compareFolders (d.getChildFile ("Pad 01"), d.getChildFile ("Pad 1")), 0);
}

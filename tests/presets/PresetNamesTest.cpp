/*
 * Checks the text rules for preset and folder names by passing fixed inputs to free functions and
 * comparing the answers. The first two tests work on strings and bare paths: splitting off the
 * extension, recognising Default, and cleaning or refusing a typed name. The last one needs a real
 * folder tree with a symbolic link, because it turns names stored in a state into files under a
 * root and back again.
 */
#include "presets/PresetNames.h"
#include "presets/PresetTestFolder.h"

#include <gtest/gtest.h>

using presets::NameKind;

TEST (PresetNames, BaseNamesAndPresetFiles)
{
    // Nothing is created under /p, so the expected answers can rest on the names alone.
    const juce::File d ("/p");
    EXPECT_EQ (presets::baseNameOf (d.getChildFile ("Warm Pad.KLVPreset")), "Warm Pad");
    // Only the last dot starts the extension, so a.b survives; the leading dot of .hidden starts
    // none, so that name stays whole.
    EXPECT_EQ (presets::baseNameOf (d.getChildFile ("a.b.KLVPreset")), "a.b");
    EXPECT_EQ (presets::baseNameOf (d.getChildFile (".hidden")), ".hidden");
    EXPECT_EQ (presets::baseNameOf (d.getChildFile ("noext")), "noext");
    EXPECT_TRUE (presets::hasPresetExtension (d.getChildFile ("x.klvpreset")));
    EXPECT_FALSE (presets::hasPresetExtension (d.getChildFile ("x.KLVPreset.bak")));
    // Default counts as a whole base name in any case, so "Default 2" is an ordinary preset.
    EXPECT_TRUE (presets::hasDefaultName (d.getChildFile ("DEFAULT.KLVPreset")));
    EXPECT_FALSE (presets::hasDefaultName (d.getChildFile ("Default 2.KLVPreset")));
}

// Typed names: what is kept, what is cleaned away and what is refused with a message.
TEST (PresetNames, TypedNamesAreCleanedOrRefused)
{
    // The result is compared only where ok is true; refused rows leave it empty.
    struct Case { juce::String typed; NameKind kind; bool ok; juce::String result; };
    const Case cases[] = {
        { "  Warm Pad  ", NameKind::preset, true, "Warm Pad" },
        { " Lead: big? .. ", NameKind::preset, true, "Lead big" },
        { "My.Pad", NameKind::preset, true, "My" },                       // the extension rule
        { "v1.2 Lead", NameKind::folder, true, "v1.2 Lead" },             // folders keep dots
        { "Bass (3)", NameKind::preset, true, "Bass (3)" },
        { juce::String::repeatedString ("n", 300), NameKind::folder, true, juce::String::repeatedString ("n", 128) },
        { "", NameKind::preset, false, {} },
        { "   ", NameKind::preset, false, {} },
        { "???", NameKind::preset, false, {} },
        { "../../etc/x", NameKind::preset, false, {} },
        { "a/b", NameKind::preset, false, {} },
        { "a\\b", NameKind::folder, false, {} },
        { "..", NameKind::folder, false, {} },
        { ".", NameKind::folder, false, {} },
        { ".hidden", NameKind::preset, false, {} },
        { "tab\there", NameKind::preset, false, {} },
        { "line\nfeed", NameKind::folder, false, {} },
        { juce::String::charToString (0x7f) + "x", NameKind::preset, false, {} },
        { "CON", NameKind::preset, false, {} },
        { "con", NameKind::folder, false, {} },
        { "Nul.txt", NameKind::folder, false, {} },
        { "AUX.KLVPreset", NameKind::preset, false, {} },
        { "prn ", NameKind::preset, false, {} },
        { "COM1", NameKind::preset, false, {} },
        { "lpt9.x", NameKind::folder, false, {} },
        { "COM0", NameKind::preset, true, "COM0" },
        { "COM10", NameKind::preset, true, "COM10" },
        { "Console", NameKind::preset, true, "Console" },
        { "Default", NameKind::preset, false, {} },
        { "dEfAuLt", NameKind::preset, false, {} },
        { "Default.old", NameKind::preset, false, {} },   // becomes Default by the extension rule
        { "Default", NameKind::folder, true, "Default" }, // a folder may be called Default
        { "Default 2", NameKind::preset, true, "Default 2" },
    };

    for (const auto& c : cases)
    {
        const auto check = presets::checkName (c.typed, c.kind);
        EXPECT_EQ (check.ok, c.ok) << c.typed;

        // Here a refusal only has to carry some message; the Operations tests compare the wording.
        if (c.ok)
            EXPECT_EQ (check.name, c.result) << c.typed;
        else
            EXPECT_TRUE (check.message.isNotEmpty()) << c.typed;
    }

    // The third argument lifts the ban on Default, which the same call without it refuses in the
    // table.
    EXPECT_TRUE (presets::checkName ("Default", NameKind::preset, true).ok);
}

TEST (PresetNames, StoredNamesNeverLeadOutsideTheRoot)
{
    PresetTestFolder t;
    t.preset ("Pads/Warm.KLVPreset");
    const auto outside = t.base.getChildFile ("Elsewhere");
    outside.createDirectory();
    // A real preset lies behind the link, so refusing Link/x cannot be put down to a missing file.
    outside.getChildFile ("x.KLVPreset").replaceWithText ("outside");
    ASSERT_TRUE (outside.createSymbolicLink (t.root.getChildFile ("Link"), false));

    EXPECT_EQ (presets::resolveStoredName (t.root, "Pads/Warm"), t.root.getChildFile ("Pads/Warm.KLVPreset"));
    EXPECT_EQ (presets::resolveStoredName (t.root, "Pads\\Warm"), t.root.getChildFile ("Pads/Warm.KLVPreset"));
    // Default.KLVPreset was not created here: resolving a name does not require its file to exist.
    EXPECT_EQ (presets::resolveStoredName (t.root, "Default"), t.root.getChildFile ("Default.KLVPreset"));

    // "./Pads/Warm" and "Pads//Warm" would reach an existing preset, yet they are refused like the
    // paths that leave the root.
    for (const auto* hostile : { "../../x", "..\\..\\x", "Pads/../../x", "/etc/passwd", "C:\\Windows\\x", "",
                                 "INVALID", "./Pads/Warm", "Pads//Warm", "Link/x", "a\nb" })
        EXPECT_EQ (presets::resolveStoredName (t.root, hostile), juce::File()) << hostile;

    EXPECT_EQ (presets::relativePresetName (t.root, t.root.getChildFile ("Pads/Warm.KLVPreset")), "Pads/Warm");
    // A file outside the root gets the empty name, which resolveStoredName refuses in turn.
    EXPECT_EQ (presets::relativePresetName (t.root, outside.getChildFile ("x.KLVPreset")), "");
}

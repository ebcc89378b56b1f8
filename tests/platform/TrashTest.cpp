#include "platform/Trash.h"
#include "platform/XdgFolders.h"
#include "presets/PresetTestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// GoogleTest builds a new fixture for each test, so each one starts with its own folder and trash.
struct TrashTest : ::testing::Test
{
    PresetTestFolder t;
};

// Returns the text after the first "Path=", still percent-encoded, or an empty string when no such
// line exists.
juce::String infoPathLine (const juce::File& infoFile)
{
    juce::StringArray lines;
    lines.addLines (infoFile.loadFileAsString());
    for (const auto& line : lines)
        if (line.startsWith ("Path="))
            return line.fromFirstOccurrenceOf ("Path=", false, false);
    return {};
}
} // namespace

TEST_F (TrashTest, HomeTrashFollowsXdgDataHome)
{
    EXPECT_EQ (platform::Trash().getFolder(), platform::dataHome().getChildFile ("Trash"));

    // Copied into a String because the pointer from getenv may not outlive the changes to the
    // variable below.
    const auto saved = juce::String (std::getenv ("XDG_DATA_HOME"));
    unsetenv ("XDG_DATA_HOME");
    const auto home = juce::File (juce::String (std::getenv ("HOME")));
    EXPECT_EQ (platform::Trash().getFolder(), home.getChildFile (".local/share/Trash"));
    // The XDG rules accept absolute paths only, so a relative value must count as unset and give
    // the default folder.
    setenv ("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ (platform::Trash().getFolder(), home.getChildFile (".local/share/Trash"));
    // The environment belongs to the whole process, so the old value goes back for tests that run
    // later.
    setenv ("XDG_DATA_HOME", saved.toRawUTF8(), 1);
}

TEST_F (TrashTest, MovesTheFileAndWritesItsInfo)
{
    // The name combines a space, an ampersand, a percent sign and a two-byte UTF-8 letter.
    // CharPointer_UTF8 is needed because a plain char string is expected to be ASCII.
    const auto name = juce::String (juce::CharPointer_UTF8 ("Warm & 100% \xc3\xbc.KLVPreset"));
    const auto file = t.preset ("Pads/" + name);
    const auto bytes = file.loadFileAsString();

    // The info file stores whole seconds, so the stamp can be slightly earlier than the real time.
    // Two seconds of margin on both sides absorb that.
    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2);
    const auto result = t.trash.moveToTrash (file);
    const auto after = juce::Time::getCurrentTime() + juce::RelativeTime::seconds (2);

    ASSERT_TRUE (result.ok);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (result.trashedAs.getFullPathName(), t.trashFolder.getChildFile ("files/" + name).getFullPathName());
    EXPECT_EQ (result.trashedAs.loadFileAsString(), bytes);

    const auto info = t.trashFolder.getChildFile ("info/" + name + ".trashinfo");
    ASSERT_TRUE (info.existsAsFile());
    juce::StringArray lines;
    lines.addLines (info.loadFileAsString());
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[0], "[Trash Info]");

    // The path is percent-encoded byte by byte (UTF-8), '/' kept.
    EXPECT_EQ (infoPathLine (info), platform::Trash::encodePath (file.getFullPathName()));
    // Space becomes %20, the ampersand %26, the percent sign %25, and the last letter its two
    // bytes %C3%BC.
    EXPECT_TRUE (infoPathLine (info).endsWith ("/Pads/Warm%20%26%20100%25%20%C3%BC.KLVPreset"));
    // Decoding must give back the exact original path, which is what a restore relies on.
    EXPECT_EQ (juce::URL::removeEscapeChars (infoPathLine (info)), file.getFullPathName());

    ASSERT_TRUE (lines[2].startsWith ("DeletionDate="));
    const auto date = lines[2].fromFirstOccurrenceOf ("=", false, false);
    // A date such as 2001-02-03T04:05:06 has 19 characters with the T at index 10. The fixed
    // substring positions below depend on this.
    ASSERT_EQ (date.length(), 19) << date;
    EXPECT_EQ (date[10], 'T');
    // juce::Time counts months from 0, so "02" becomes 1. The fields are read as local time.
    const auto stamp = juce::Time (date.substring (0, 4).getIntValue(), date.substring (5, 7).getIntValue() - 1,
                                   date.substring (8, 10).getIntValue(), date.substring (11, 13).getIntValue(),
                                   date.substring (14, 16).getIntValue(), date.substring (17, 19).getIntValue());
    EXPECT_TRUE (stamp >= before && stamp <= after) << date;
}

TEST_F (TrashTest, ClashingNamesGetNumberedAndKeepBothFiles)
{
    const juce::StringArray names { "A.KLVPreset", "A.KLVPreset", "A.KLVPreset", ".hidden", ".hidden" };
    // The number goes before the extension, so the second A.KLVPreset becomes A.2.KLVPreset. The
    // dot that starts .hidden does not begin an extension, so there the number goes at the end.
    const juce::StringArray expected { "A.KLVPreset", "A.2.KLVPreset", "A.3.KLVPreset", ".hidden", ".hidden.2" };

    for (int i = 0; i < names.size(); ++i)
    {
        // Separate source folders sub0 to sub4 keep the originals apart, so the names clash only
        // in the trash.
        const auto f = t.preset ("sub" + juce::String (i) + "/" + names[i]);
        const auto content = f.loadFileAsString();
        const auto r = t.trash.moveToTrash (f);
        ASSERT_TRUE (r.ok) << i;
        EXPECT_EQ (r.trashedAs.getFileName(), expected[i]);
        EXPECT_EQ (r.trashedAs.loadFileAsString(), content);
        // The info file must carry the numbered name too, because the pair is matched by name.
        EXPECT_TRUE (t.trashFolder.getChildFile ("info/" + expected[i] + ".trashinfo").existsAsFile());
    }

    // An info file left without its file (another program's half-finished trashing) also
    // takes the name.
    t.trashFolder.getChildFile ("info/B.KLVPreset.trashinfo").replaceWithText ("[Trash Info]\n");
    const auto r = t.trash.moveToTrash (t.preset ("B.KLVPreset"));
    ASSERT_TRUE (r.ok);
    EXPECT_EQ (r.trashedAs.getFileName(), "B.2.KLVPreset");
}

TEST_F (TrashTest, FolderGoesWholeIntoTheTrash)
{
    t.preset ("Bass/One.KLVPreset");
    t.preset ("Bass/Deep/Two.KLVPreset");
    // Taken before the move so that nothingLostSince has the earlier state to compare with.
    const auto before = t.snapshot();

    const auto r = t.trash.moveToTrash (t.root.getChildFile ("Bass"));
    ASSERT_TRUE (r.ok);
    EXPECT_FALSE (t.root.getChildFile ("Bass").exists());
    EXPECT_TRUE (r.trashedAs.getChildFile ("Deep/Two.KLVPreset").existsAsFile());
    EXPECT_TRUE (t.nothingLostSince (before));
}

// No trash folder yet: it is made. A trash that cannot be made (a file where its folder
// should be) or whose move fails keeps the file and says so; nothing is deleted for good.
TEST_F (TrashTest, FailuresKeepTheFile)
{
    {
        const auto f = t.preset ("First.KLVPreset");
        // Makes sure the trash folder really is absent, or the next lines would not show that it
        // gets created.
        ASSERT_FALSE (t.trashFolder.exists());
        EXPECT_TRUE (t.trash.moveToTrash (f).ok);
        EXPECT_TRUE (t.trashFolder.getChildFile ("files").isDirectory());
    }

    const auto blocked = t.base.getChildFile ("BlockedTrash");
    blocked.replaceWithText ("a file, not a folder");
    // The parent of this path is a regular file, so creating the folder must fail one level higher
    // than for blocked itself.
    const auto insideAFile = t.base.getChildFile ("BlockedTrash/Trash");

    // These replace the real move, so both failures can be produced without a second device or
    // special permissions.
    const auto failing = [] (const juce::File&, const juce::File&) { return platform::MoveOutcome::failed; };
    const auto crossing = [] (const juce::File&, const juce::File&) { return platform::MoveOutcome::crossDevice; };

    struct Case { const char* what; platform::Trash trash; };
    const Case cases[] = {
        { "trash folder is a file", platform::Trash (blocked) },
        { "trash below a file", platform::Trash (insideAFile) },
        { "move refused", platform::Trash (t.base.getChildFile ("T2"), failing) },
        { "cross-device move not done", platform::Trash (t.base.getChildFile ("T3"), crossing) },
        { "no trash folder at all", platform::Trash (juce::File()) },
    };

    for (const auto& c : cases)
    {
        const auto f = t.preset ("Keep.KLVPreset");
        const auto content = f.loadFileAsString();
        const auto r = c.trash.moveToTrash (f);
        EXPECT_FALSE (r.ok) << c.what;
        // A false result is not enough: the file must still be in its place with the same content.
        EXPECT_EQ (f.loadFileAsString(), content) << c.what;

        // No info file is left pointing at a file that is not in the trash.
        if (c.trash.getFolder().getFullPathName().isEmpty())
            continue;

        const auto info = c.trash.getFolder().getChildFile ("info");
        // The info folder may not exist when the trash could not be created. Where it does exist,
        // a record written before the failed move must have been removed again.
        if (info.isDirectory())
        {
            EXPECT_EQ (info.getNumberOfChildFiles (juce::File::findFiles), 0) << c.what;
        }
    }
}

TEST_F (TrashTest, CrossesDevicesByCopyingVerifyingAndDeleting)
{
    SmallTmpfs other (t.base.getChildFile ("other"), "size=1m");
    if (! other.mounted)
        GTEST_SKIP() << "mount is not permitted here";

    const auto f = other.mountPoint.getChildFile ("Far.KLVPreset");
    f.replaceWithText ("far away");
    const auto folder = other.mountPoint.getChildFile ("FarFolder");
    // create also makes the missing FarFolder, which replaceWithText would not do.
    folder.getChildFile ("In.KLVPreset").create();
    folder.getChildFile ("In.KLVPreset").replaceWithText ("inside");

    // A rename cannot cross from the tmpfs to the trash, so success here means that the content
    // was copied and the source removed.
    const auto r = t.trash.moveToTrash (f);
    ASSERT_TRUE (r.ok);
    EXPECT_FALSE (f.exists());
    EXPECT_EQ (r.trashedAs.loadFileAsString(), "far away");

    const auto rf = t.trash.moveToTrash (folder);
    ASSERT_TRUE (rf.ok);
    EXPECT_FALSE (folder.exists());
    EXPECT_EQ (rf.trashedAs.getChildFile ("In.KLVPreset").loadFileAsString(), "inside");

    // The trash on a full device: the copy fails, the original stays.
    SmallTmpfs full (t.base.getChildFile ("full"), "size=4k");
    // Asserts instead of skipping: the first mount worked, so this one is expected to work as
    // well.
    ASSERT_TRUE (full.mounted);
    const auto big = t.preset ("Big.KLVPreset");
    // 65536 bytes against a 4 KiB device, so the copy cannot finish.
    big.replaceWithText (juce::String::repeatedString ("x", 64 * 1024));
    platform::Trash fullTrash (full.mountPoint.getChildFile ("Trash"));
    EXPECT_FALSE (fullTrash.moveToTrash (big).ok);
    EXPECT_EQ (big.getSize(), 64 * 1024);
    // The part copied before space ran out must be gone as well. Hidden names are included in this
    // count.
    EXPECT_EQ (full.mountPoint.getChildFile ("Trash/files").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

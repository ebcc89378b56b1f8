/*
 * Checks where the shared documents folder lies, that atomic writes replace a file completely or
 * leave it alone, and which names count as stale temporary files. The write tests work in a
 * throwaway folder and count its entries, hidden files included, to show that no temporary file
 * stays behind.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    // Per process: CTest runs the cases of one suite side by side, and a folder two of them
    // found free at once would be deleted under the other.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("kolvo-files-test-" + juce::String (::getpid()), "", false);
};

int countChildren (const juce::File& folder)
{
    // Adds two separate counts: visible files and folders, then files whose names start with a
    // dot. Hidden folders are not counted.
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles)
         + (int) folder.findChildFiles (juce::File::findFiles, false, ".*").size();
}
} // namespace

TEST (SharedDocumentsFolder, LiesInsideHomeOnThisPlatform)
{
    const auto home = juce::File (juce::String (std::getenv ("HOME")));
    const auto docs = platform::sharedDocumentsFolder();

    ASSERT_NE (docs, juce::File());
    EXPECT_TRUE (docs.isAChildOf (home)) << docs.getFullPathName();
    EXPECT_FALSE (docs.getFullPathName().startsWith ("/opt"));
}

TEST (WriteFileAtomically, ReplacesContentAndLeavesNoTemporaryFile)
{
    TempFolder t;
    // Neither sub nor dir exists yet, so the first write also has to create the parent folders.
    const auto target = t.folder.getChildFile ("sub/dir/Default.KLVPreset");

    ASSERT_TRUE (platform::writeFileAtomically (target, "first", 5));
    // The length is passed separately and leaves out the terminating zero: "second!" is 7 bytes.
    ASSERT_TRUE (platform::writeFileAtomically (target, "second!", 7));

    EXPECT_EQ (target.loadFileAsString(), "second!");
    // One entry is the target itself; a leftover temporary file would make it two.
    EXPECT_EQ (countChildren (target.getParentDirectory()), 1);
}

TEST (WriteFileAtomically, FailureKeepsTheOldFile)
{
    TempFolder t;
    const auto target = t.folder.getChildFile ("Default.KLVPreset");
    ASSERT_TRUE (platform::writeFileAtomically (target, "keep", 4));

    // A folder in the way of the target and a parent that is a file cannot be written.
    const auto folderTarget = t.folder.getChildFile ("IsAFolder.KLVPreset");
    folderTarget.createDirectory();
    EXPECT_FALSE (platform::writeFileAtomically (folderTarget, "x", 1));
    EXPECT_FALSE (platform::writeFileAtomically (target.getChildFile ("below"), "x", 1));

    // A read-only folder refuses the temporary file.
    t.folder.setReadOnly (true);
    // Asks for the actual access instead of assuming it, since the read-only flag does not stop
    // root.
    const bool writable = t.folder.hasWriteAccess();
    const bool result = platform::writeFileAtomically (target, "new", 3);
    // Write access returns before the checks, so the folder can still be deleted at the end of the
    // test.
    t.folder.setReadOnly (false);

    if (! writable) // root ignores permissions
    {
        EXPECT_FALSE (result);
    }

    // Either outcome is accepted as long as it is complete: "new" after a successful write,
    // otherwise the old "keep".
    EXPECT_EQ (target.loadFileAsString(), writable && result ? "new" : "keep");
    // The two entries are Default.KLVPreset and the folder IsAFolder.KLVPreset.
    EXPECT_EQ (countChildren (t.folder), 2);
}

TEST (StaleTemporaryFile, MatchesOnlyOwnTemporaryNames)
{
    const auto dir = juce::File ("/tmp");
    // Only the name is judged, as no file is created here. A match needs the leading dot, the
    // kolvo-tmp marker and a hexadecimal ending; the names below each lack one of these, and "zz"
    // is not hexadecimal.
    EXPECT_TRUE (platform::isStaleTemporaryFile (dir.getChildFile (".Default.KLVPreset.kolvo-tmp-1a2b3c")));
    EXPECT_FALSE (platform::isStaleTemporaryFile (dir.getChildFile (".Default.KLVPreset")));
    EXPECT_FALSE (platform::isStaleTemporaryFile (dir.getChildFile (".hidden.KLVPreset")));
    EXPECT_FALSE (platform::isStaleTemporaryFile (dir.getChildFile ("Default.KLVPreset.kolvo-tmp-1a2b")));
    EXPECT_FALSE (platform::isStaleTemporaryFile (dir.getChildFile (".x.kolvo-tmp-zz")));
}

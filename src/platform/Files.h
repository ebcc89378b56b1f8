#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The plug-in's few seams to the file system. Everything else asks here rather than calling
// an operating-system function itself.
namespace platform
{
/** The documents folder shared by every user of the machine: the all-users documents on
    Windows, the user's own documents folder elsewhere (a plug-in cannot write to a shared
    folder there). Returns an invalid File when the system cannot tell. The folder is not
    created. */
juce::File sharedDocumentsFolder();

/** Writes the bytes to a hidden temporary file beside target, flushes it to disk and only
    then renames it over target, so target holds either its old content or all of the new
    one, never a part. Missing parent folders are created. Returns false, leaving target as
    it was and no temporary file behind, when any step fails. */
bool writeFileAtomically (const juce::File& target, const void* data, size_t numBytes);

/** As writeFileAtomically, but fails (leaving everything as it was) when anything exists at
    target by the time the new file would take its name. */
bool writeNewFileAtomically (const juce::File& target, const void* data, size_t numBytes);

/** True for a temporary file that writeFileAtomically left behind (a crash between writing
    and renaming); such files may be deleted. User files never match. */
bool isStaleTemporaryFile (const juce::File& file);

/** What changes when a folder's entries change: its modification and status-change times (to
    the nanosecond) and its identity. Two equal stamps mean the listing can be reused. */
struct FolderStamp
{
    juce::int64 modifiedNs = 0, changedNs = 0;
    juce::uint64 device = 0, inode = 0;
    bool valid = false;

    bool operator== (const FolderStamp& o) const noexcept
    {
        return valid == o.valid && modifiedNs == o.modifiedNs && changedNs == o.changedNs
            && device == o.device && inode == o.inode;
    }
    bool operator!= (const FolderStamp& o) const noexcept { return ! operator== (o); }
};

/** One stat of the folder; an invalid stamp when it is missing or not a folder. */
FolderStamp folderStamp (const juce::File& folder);

/** The names directly inside a folder (hidden ones included, "." and ".." not), each marked
    as a folder or a regular file; a symbolic link counts as what it points to, a dangling one
    as neither. Most entries need no stat: the folder's own listing names their type. */
struct FolderEntry
{
    juce::String name;
    bool isFolder = false, isFile = false;
};
std::vector<FolderEntry> readFolder (const juce::File& folder);

/** Nanoseconds of the wall clock, in the time base of FolderStamp. */
juce::int64 wallClockNs();
} // namespace platform

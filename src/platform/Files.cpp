/*
 * Writes files through a temporary neighbour and reads folder listings and time stamps with direct
 * system calls. Both public write functions run through writeThroughTemporary and differ only in
 * the last step, which either replaces the target or goes through renameWithoutReplacing.
 * isStaleTemporaryFile recognises the names built there, so the two must change together. The
 * dependence on FileMoves runs both ways, since nameExistsIgnoringCase there uses readFolder.
 */
#include "platform/Files.h"

#include "platform/FileMoves.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace platform
{
namespace
{
// ".<target name>.kolvo-tmp-<16 hex digits>": hidden, and not ending in any extension the
// plug-in lists, so a left-over never shows up as a preset.
const char* const temporaryMarker = ".kolvo-tmp-";
} // namespace

juce::File sharedDocumentsFolder()
{
   #if JUCE_WINDOWS
    const auto folder = juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory);
   #else
    // JUCE maps the "common documents" of Linux and macOS to folders a user cannot write
    // to; the user's own documents folder is the sensible stand-in.
    const auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
   #endif

    if (folder.getFullPathName().isEmpty() || ! juce::File::isAbsolutePath (folder.getFullPathName()))
        return {};

    return folder;
}

namespace
{
// Null data is accepted only with zero bytes, which writes an empty file. Parent folders created
// on the way stay even if a later step fails.
bool writeThroughTemporary (const juce::File& target, const void* data, size_t numBytes, bool mayReplace)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory() || (data == nullptr && numBytes > 0))
        return false;

    const auto folder = target.getParentDirectory();

    if (! folder.createDirectory().wasOk())
        return false;

    const auto temp = folder.getChildFile ("." + target.getFileName() + temporaryMarker
                                           + juce::String::toHexString (juce::Random().nextInt64()));
    bool written = false;

    {
        juce::FileOutputStream out (temp);

        // A JUCE output stream starts at the end of an existing file, so position and length are
        // reset in case the name was already taken.
        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
        {
            written = numBytes == 0 || out.write (data, numBytes);
            out.flush(); // fsync on POSIX: the bytes are on disk before the rename makes them visible
            written = written && out.getStatus().wasOk();
        }
    }

    // Checked after the block because the stream closes there; a size other than numBytes blocks
    // the rename.
    written = written && temp.getSize() == (juce::int64) numBytes;

    // replaceFileIn renames over the target in one step (rename(2), ReplaceFile on Windows).
    if (written && (mayReplace ? temp.replaceFileIn (target)
                               : renameWithoutReplacing (temp, target) == MoveOutcome::moved))
        return true;

    temp.deleteFile();
    return false;
}
} // namespace

bool writeFileAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    return writeThroughTemporary (target, data, numBytes, true);
}

bool writeNewFileAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    return writeThroughTemporary (target, data, numBytes, false);
}

bool isStaleTemporaryFile (const juce::File& file)
{
    const auto name = file.getFileName();

    if (! name.startsWithChar ('.'))
        return false;

    // The last marker counts, because the target's own name could contain the same text.
    const auto markerPos = name.lastIndexOf (temporaryMarker);
    const auto suffix = name.substring (markerPos + (int) std::strlen (temporaryMarker));

    // A position above 1 requires the dot plus at least one character of a target name, and also
    // rejects -1 for no marker. Fewer than 16 digits are allowed since toHexString drops leading
    // zeros: 255 gives "ff".
    return markerPos > 1
        && suffix.isNotEmpty()
        && suffix.length() <= 16
        && suffix.containsOnly ("0123456789abcdef");
}

FolderStamp folderStamp (const juce::File& folder)
{
    struct stat st;

    // stat follows links, so a link to a folder gives the stamp of that folder.
    if (folder.getFullPathName().isEmpty() || ::stat (folder.getFullPathName().toRawUTF8(), &st) != 0 || ! S_ISDIR (st.st_mode))
        return {};

    FolderStamp stamp;
    // The cast comes before the multiplication so it is done in 64 bits: 2 s and 5 ns give
    // 2000000005.
    stamp.modifiedNs = (juce::int64) st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changedNs = (juce::int64) st.st_ctim.tv_sec * 1000000000 + st.st_ctim.tv_nsec;
    stamp.device = (juce::uint64) st.st_dev;
    stamp.inode = (juce::uint64) st.st_ino;
    // Default stamps are invalid and compare equal to each other, so callers need to look at valid
    // as well.
    stamp.valid = true;
    return stamp;
}

// Entries come in the order of readdir, unsorted. A folder that cannot be opened gives the same
// empty list as an empty one.
std::vector<FolderEntry> readFolder (const juce::File& folder)
{
    std::vector<FolderEntry> entries;

    if (folder.getFullPathName().isEmpty())
        return entries;

    DIR* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return entries;

    // The descriptor belongs to dir and is closed by closedir, so it must not be closed
    // separately.
    const int fd = ::dirfd (dir);

    while (const auto* e = ::readdir (dir))
    {
        if (std::strcmp (e->d_name, ".") == 0 || std::strcmp (e->d_name, "..") == 0)
            continue;

        FolderEntry entry;
        // The name is copied because the next readdir may overwrite the entry.
        entry.name = juce::String::fromUTF8 (e->d_name);

        if (e->d_type == DT_DIR || e->d_type == DT_REG)
        {
            entry.isFolder = e->d_type == DT_DIR;
            entry.isFile = e->d_type == DT_REG;
        }
        else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
        {
            struct stat st;

            // Flag 0 follows links, and the name is resolved relative to the open folder. Some
            // file systems report DT_UNKNOWN, so those entries need this call too. On failure both
            // flags stay false.
            if (::fstatat (fd, e->d_name, &st, 0) == 0)
            {
                entry.isFolder = S_ISDIR (st.st_mode);
                entry.isFile = S_ISREG (st.st_mode);
            }
        }

        entries.push_back (std::move (entry));
    }

    ::closedir (dir);
    return entries;
}

// The real-time clock can jump when the system time is set, so differences are not dependable
// durations.
juce::int64 wallClockNs()
{
    struct timespec ts;
    ::clock_gettime (CLOCK_REALTIME, &ts);
    return (juce::int64) ts.tv_sec * 1000000000 + ts.tv_nsec;
}
} // namespace platform

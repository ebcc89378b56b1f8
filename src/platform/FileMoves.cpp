/*
 * Moves, copies and compares files and folder trees on top of POSIX calls. A move first tries
 * renameWithoutReplacing; only when that reports crossDevice does it go on to copyWithoutReplacing
 * and then removeTree. The copy grows under a temporary name, passes sameContent and takes its
 * real name through the same no-replace rename. Existence checks use lstat, so a symbolic link
 * counts as an entry itself, whatever it points to. No state is shared between calls; results
 * travel as return values and, for the system calls, errno.
 */
#include "platform/FileMoves.h"

#include "platform/Files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
 // Bit 0 of the renameat2 flags, defined here for C library headers that lack the name.
 #define RENAME_NOREPLACE (1 << 0)
#endif

namespace platform
{
namespace
{
bool lstatOf (const juce::File& f, struct stat& st)
{
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0;
}

// Also true for a dangling link, which a check that follows links would report as missing and a
// later rename could then replace.
bool existsAtAll (const juce::File& f)
{
    struct stat st;
    return lstatOf (f, st);
}

// Inode numbers are unique only within one file system, so the device has to match as well.
bool sameInode (const juce::File& a, const juce::File& b)
{
    struct stat sa, sb;
    return lstatOf (a, sa) && lstatOf (b, sb) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Takes errno as an argument, so it must be read straight after the failed call. ENOTEMPTY is what
// rename may report for a target folder that holds something, hence targetExists; EACCES, for
// instance, ends as failed.
MoveOutcome outcomeOfErrno (int error)
{
    if (error == EEXIST || error == ENOTEMPTY)
        return MoveOutcome::targetExists;

    return error == EXDEV ? MoveOutcome::crossDevice : MoveOutcome::failed;
}

// Staying in the target's folder keeps the final rename on one file system. The name has to keep
// the form that isStaleTemporaryFile recognises: a leading dot, the marker and up to 16 hex
// digits.
juce::File temporaryBeside (const juce::File& target)
{
    return target.getParentDirectory().getChildFile ("." + target.getFileName() + ".kolvo-tmp-"
                                                     + juce::String::toHexString (juce::Random().nextInt64()));
}

bool copyFileContent (const juce::File& source, const juce::File& target)
{
    juce::FileInputStream in (source);

    if (! in.openedOk())
        return false;

    bool ok = false;

    {
        // The inner scope closes the output before the permissions are set and the copy is read
        // back.
        juce::FileOutputStream out (target);

        if (! out.openedOk())
            return false;

        // -1 copies to the end of the input; a total that differs from the source size counts as
        // failure.
        ok = out.writeFromInputStream (in, -1) == source.getSize();
        out.flush();
        ok = ok && out.getStatus().wasOk();
    }

    // Permission bits follow the source; a failure here loses nothing.
    struct stat st;
    // The mask drops the file type bits: mode 0100644 becomes 0644.
    if (ok && ::stat (source.getFullPathName().toRawUTF8(), &st) == 0)
        ::chmod (target.getFullPathName().toRawUTF8(), st.st_mode & 07777);

    return ok && sameContent (source, target);
}

// Recurses over the tree and stops at the first failure, leaving what was copied so far;
// copyWithoutReplacing clears that away.
bool copyTree (const juce::File& source, const juce::File& target)
{
    struct stat st;

    if (! lstatOf (source, st))
        return false;

    if (S_ISLNK (st.st_mode))
    {
        char buffer[PATH_MAX];
        // readlink adds no terminating zero, so one byte of the buffer is held back for it.
        const auto n = ::readlink (source.getFullPathName().toRawUTF8(), buffer, sizeof (buffer) - 1);

        if (n < 0)
            return false;

        buffer[n] = 0;
        return ::symlink (buffer, target.getFullPathName().toRawUTF8()) == 0;
    }

    if (S_ISREG (st.st_mode))
        return copyFileContent (source, target);

    // Pipes, sockets and devices are refused. mkdir also fails on an existing folder, so a copy is
    // not merged into one.
    if (! S_ISDIR (st.st_mode) || ::mkdir (target.getFullPathName().toRawUTF8(), 0777) != 0)
        return false;

    for (const auto& entry : juce::RangedDirectoryIterator (source, false, "*", juce::File::findFilesAndDirectories,
                                                             juce::File::FollowSymlinks::no))
        if (! copyTree (entry.getFile(), target.getChildFile (entry.getFile().getFileName())))
            return false;

    return true;
}

// Deletes depth first and removes links themselves, not what they point to. A missing path counts
// as removed.
bool removeTree (const juce::File& f)
{
    struct stat st;

    if (! lstatOf (f, st))
        return true;

    if (S_ISDIR (st.st_mode))
    {
        // Results of the children can be ignored: if one remains, rmdir refuses the non-empty
        // folder and the failure surfaces there.
        for (const auto& entry : juce::RangedDirectoryIterator (f, false, "*", juce::File::findFilesAndDirectories,
                                                                 juce::File::FollowSymlinks::no))
            removeTree (entry.getFile());

        return ::rmdir (f.getFullPathName().toRawUTF8()) == 0;
    }

    return ::unlink (f.getFullPathName().toRawUTF8()) == 0;
}

bool streamsEqual (const juce::File& a, const juce::File& b)
{
    if (a.getSize() != b.getSize())
        return false;

    juce::FileInputStream ia (a), ib (b);

    if (! ia.openedOk() || ! ib.openedOk())
        return false;

    char ba[65536], bb[65536];

    // Reads both files in step. With 100000 bytes each, the rounds give 65536, 34464 and then 0,
    // which means equal; if one file changes length meanwhile, the counts differ and the answer is
    // false.
    for (;;)
    {
        const auto na = ia.read (ba, (int) sizeof (ba));
        const auto nb = ib.read (bb, (int) sizeof (bb));

        if (na != nb || na < 0)
            return false;

        if (na == 0)
            return true;

        if (std::memcmp (ba, bb, (size_t) na) != 0)
            return false;
    }
}
} // namespace

//==============================================================================================
MoveOutcome renameWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();

    if (from.isEmpty() || to.isEmpty() || ! existsAtAll (source))
        return MoveOutcome::failed;

    // The same file under another letter case (a case-insensitive file system): a plain rename.
    if (existsAtAll (target))
    {
        if (! sameInode (source, target))
            return MoveOutcome::targetExists;

        return ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0 ? MoveOutcome::moved : outcomeOfErrno (errno);
    }

    // The kernel checks and renames in one step, so a target created since the check above is
    // still not replaced. Going through syscall avoids the need for a C library wrapper.
    if (::syscall (SYS_renameat2, AT_FDCWD, from.toRawUTF8(), AT_FDCWD, to.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::moved;

    // EINVAL can mean that the file system does not support the flag, ENOSYS that the kernel lacks
    // the call. Other errors, EXDEV among them, are final and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS)
        return outcomeOfErrno (errno);

    // File systems without the no-replace rename: a hard link refuses an existing target for
    // files; a folder is renamed after the check above (rename(2) does not replace a folder
    // that holds anything).
    struct stat st;

    if (lstatOf (source, st) && ! S_ISDIR (st.st_mode))
    {
        if (::link (from.toRawUTF8(), to.toRawUTF8()) != 0)
            return errno == EPERM ? MoveOutcome::failed : outcomeOfErrno (errno);

        // Until this unlink the file has both names. If it fails, the new name is taken away again
        // so the source stays as it was.
        if (::unlink (from.toRawUTF8()) == 0)
            return MoveOutcome::moved;

        ::unlink (to.toRawUTF8());
        return MoveOutcome::failed;
    }

    return ::rename (from.toRawUTF8(), to.toRawUTF8()) == 0 ? MoveOutcome::moved : outcomeOfErrno (errno);
}

bool copyWithoutReplacing (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty()
        || ! existsAtAll (source) || existsAtAll (target))
        return false;

    // A copy into its own source would copy itself again and again.
    if (source.isDirectory() && isSameOrInside (target.getParentDirectory(), source))
        return false;

    const auto temp = temporaryBeside (target);

    // The order matters: the target name is taken only after the whole copy has compared equal,
    // and the rename still refuses a target that appeared during the copy.
    if (copyTree (source, temp) && sameContent (source, temp)
        && renameWithoutReplacing (temp, target) == MoveOutcome::moved)
        return true;

    // Reached after a partial copy, a mismatch or a refused rename; temp may not exist at all,
    // which removeTree accepts.
    removeTree (temp);
    return false;
}

MoveOutcome moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    const auto renamed = renameWithoutReplacing (source, target);

    // Success, targetExists and failed are all final here; only a file system boundary justifies a
    // copy.
    if (renamed != MoveOutcome::crossDevice)
        return renamed;

    if (! copyWithoutReplacing (source, target))
        return MoveOutcome::failed;

    if (removeTree (source))
        return MoveOutcome::moved;

    // Nothing of the source gone yet: undo the copy. Part of it gone: the copy is whole, keep it.
    if (sameContent (source, target))
        removeTree (target);

    return MoveOutcome::failed;
}

bool sameContent (const juce::File& a, const juce::File& b)
{
    struct stat sa, sb;

    if (! lstatOf (a, sa) || ! lstatOf (b, sb))
        return false;

    if (S_ISLNK (sa.st_mode) || S_ISLNK (sb.st_mode))
        return S_ISLNK (sa.st_mode) && S_ISLNK (sb.st_mode) && a.getLinkedTarget() == b.getLinkedTarget();

    if (S_ISREG (sa.st_mode) && S_ISREG (sb.st_mode))
        return streamsEqual (a, b);

    if (! S_ISDIR (sa.st_mode) || ! S_ISDIR (sb.st_mode))
        return false;

    juce::StringArray namesA, namesB;

    for (const auto& e : juce::RangedDirectoryIterator (a, false, "*", juce::File::findFilesAndDirectories,
                                                         juce::File::FollowSymlinks::no))
        namesA.add (e.getFile().getFileName());

    for (const auto& e : juce::RangedDirectoryIterator (b, false, "*", juce::File::findFilesAndDirectories,
                                                         juce::File::FollowSymlinks::no))
        namesB.add (e.getFile().getFileName());

    // Directory order is not defined, so both lists are sorted before comparing. Sorting with case
    // keeps names such as "A" and "a" in a fixed order.
    namesA.sort (false);
    namesB.sort (false);

    if (namesA != namesB)
        return false;

    // Equal name lists let one list drive the recursion, which ends at the first difference.
    for (const auto& name : namesA)
        if (! sameContent (a.getChildFile (name), b.getChildFile (name)))
            return false;

    return true;
}

juce::String resolvedPath (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return {};

    char buffer[PATH_MAX];

    // realpath fails for a path that does not exist, and the empty result makes isSameOrInside
    // answer false.
    if (::realpath (file.getFullPathName().toRawUTF8(), buffer) == nullptr)
        return {};

    return juce::String::fromUTF8 (buffer);
}

bool isSameOrInside (const juce::File& file, const juce::File& folder)
{
    const auto f = resolvedPath (file);
    const auto d = resolvedPath (folder);

    if (f.isEmpty() || d.isEmpty())
        return false;

    // The added slash stops "/a/bc" from counting as inside "/a/b". The root folder already ends
    // in one and gets no second.
    return f == d || f.startsWith (d.endsWithChar ('/') ? d : d + "/");
}

bool nameExistsIgnoringCase (const juce::File& folder, const juce::String& name)
{
    // The exact name is looked up first, which saves listing the folder when it is there.
    if (existsAtAll (folder.getChildFile (name)))
        return true;

    for (const auto& entry : readFolder (folder))
        if (entry.name.equalsIgnoreCase (name))
            return true;

    return false;
}
} // namespace platform

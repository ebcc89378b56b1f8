/*
 * Moves a file or folder into a trash by claiming a name with an info file, then moving the item
 * to that name under files. moveToTrash builds the info text once and walks numbered candidate
 * names until the info file can be created and the target is free. The record is written before
 * the move, so an item does not reach the trash without a note of where it came from.
 */
#include "platform/Trash.h"

#include "platform/XdgFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
// Missing parents are made first, recursing upwards until an existing folder is met; each new one
// gets mode 0700, so other users cannot look inside.
bool makePrivateFolder (const juce::File& f)
{
    if (f.isDirectory())
        return true;

    if (! f.getParentDirectory().isDirectory() && ! makePrivateFolder (f.getParentDirectory()))
        return false;

    // mkdir also fails when another process made the folder after the check above, so a folder
    // that exists by now counts as success.
    return ::mkdir (f.getFullPathName().toRawUTF8(), 0700) == 0 || f.isDirectory();
}

// O_EXCL reserves the name against another process trashing a file of the same name.
bool createExclusively (const juce::File& f, const juce::String& text)
{
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    const auto utf8 = text.toUTF8();
    const auto length = (ssize_t) std::strlen (utf8.getAddress());
    // A partial write counts as a failure, and fsync pushes the record to disk before the caller
    // moves the item.
    const bool ok = ::write (fd, utf8.getAddress(), (size_t) length) == length && ::fsync (fd) == 0;
    ::close (fd);

    if (! ok)
        f.deleteFile();

    return ok;
}

juce::String candidateName (const juce::File& item, int n)
{
    const auto name = item.getFileName();

    if (n == 1)
        return name;

    // "Pad.KLVPreset" -> "Pad.2.KLVPreset"; ".hidden" -> ".hidden.2".
    const auto dot = name.lastIndexOfChar ('.');
    return dot > 0 ? name.substring (0, dot) + "." + juce::String (n) + name.substring (dot)
                   : name + "." + juce::String (n);
}

// lstat looks at the link itself, so a dangling symbolic link counts as existing: it can be
// trashed, and it blocks its name.
bool lexists (const juce::File& f)
{
    struct stat st;
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0;
}
} // namespace

Trash::Trash() : Trash (dataHome().getChildFile ("Trash")) {}

Trash::Trash (juce::File trashFolder, Mover m) : folder (std::move (trashFolder)), mover (std::move (m)) {}

juce::String Trash::encodePath (const juce::String& absolutePath)
{
    static const char* const hex = "0123456789ABCDEF";
    juce::String out;

    for (auto* p = absolutePath.toRawUTF8(); *p != 0; ++p)
    {
        // Unsigned, so bytes above 127 give table indexes from 0 to 15: the bytes C3 A9 of an
        // accented e become %C3%A9.
        const auto c = (unsigned char) *p;

        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 128)
            out << (char) c;
        else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == '!' || c == '*'
                 || c == '\'' || c == '(' || c == ')')
            out << (char) c;
        else
            out << '%' << hex[c >> 4] << hex[c & 15];
    }

    return out;
}

juce::String Trash::makeTrashInfo (const juce::File& original, juce::Time deletedAt)
{
    return "[Trash Info]\nPath=" + encodePath (original.getFullPathName())
         + "\nDeletionDate=" + deletedAt.formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

Trash::Result Trash::moveToTrash (const juce::File& item) const
{
    if (item.getFullPathName().isEmpty() || ! lexists (item) || folder.getFullPathName().isEmpty())
        return {};

    const auto files = folder.getChildFile ("files");
    const auto info = folder.getChildFile ("info");

    if (! makePrivateFolder (files) || ! makePrivateFolder (info))
        return {};

    const auto infoText = makeTrashInfo (item, juce::Time::getCurrentTime());

    for (int n = 1; n < 10000; ++n)
    {
        const auto name = candidateName (item, n);
        const auto infoFile = info.getChildFile (name + ".trashinfo");
        const auto target = files.getChildFile (name);

        if (lexists (target) || ! createExclusively (infoFile, infoText))
        {
            // Tells a taken name from an info folder that cannot be written, where trying the
            // remaining names would be pointless.
            if (lexists (infoFile) || lexists (target))
                continue; // taken: try the next name

            return {};    // the info file cannot be written at all
        }

        const auto moved = mover (item, target);

        if (moved == MoveOutcome::moved)
            return { true, target };

        // A folder copied across devices whose source could only partly be removed leaves a
        // whole copy here: its info file stays with it.
        if (! lexists (target))
            infoFile.deleteFile();

        if (moved != MoveOutcome::targetExists)
            return {};
    }

    return {};
}
} // namespace platform

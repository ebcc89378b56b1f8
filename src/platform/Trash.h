#pragma once

#include "platform/FileMoves.h"

#include <functional>

// The freedesktop trash of the user (the home trash): deleted files go to <trash>/files/NAME
// with <trash>/info/NAME.trashinfo recording where they came from and when, so a file manager
// can put them back. Nothing is ever deleted for good: when the move fails the file stays.
namespace platform
{
class Trash
{
public:
    using Mover = std::function<MoveOutcome (const juce::File& source, const juce::File& target)>;

    /** The home trash: <data home>/Trash. */
    Trash();

    /** A trash in the given folder; mover replaces the move step (tests use it to cross
        devices or to fail). */
    explicit Trash (juce::File trashFolder, Mover mover = moveWithoutReplacing);

    struct Result
    {
        bool ok = false;
        juce::File trashedAs; // the file's place in <trash>/files when ok
    };

    /** Moves a file or folder (with its contents) into the trash. On failure the item is where
        it was and no info file is left behind. */
    Result moveToTrash (const juce::File& item) const;

    const juce::File& getFolder() const noexcept { return folder; }

    /** The text of an info file for an item deleted at the given local time. */
    static juce::String makeTrashInfo (const juce::File& original, juce::Time deletedAt);

    /** A path percent-encoded as the freedesktop trash format asks (RFC 2396: every byte outside
        the unreserved characters and '/'). */
    static juce::String encodePath (const juce::String& absolutePath);

private:
    juce::File folder;
    Mover mover;
};
} // namespace platform

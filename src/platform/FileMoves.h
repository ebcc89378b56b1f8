#pragma once

#include <juce_core/juce_core.h>

// Moving and copying files and folders without ever replacing what is at the target. A copy
// is made beside the target under a hidden temporary name, compared with its source, and
// only then renamed into place, so a failure leaves no half-copied file under the real name.
namespace platform
{
enum class MoveOutcome
{
    moved,        // the source is now at the target
    targetExists, // something already exists at the target; nothing changed
    crossDevice,  // a rename cannot cross file systems; nothing changed
    failed        // any other refusal (permissions, a vanished source); nothing changed
};

/** Renames source to target in one step, refusing when anything exists at target (a case-only
    rename of the same file is allowed). Never copies. */
MoveOutcome renameWithoutReplacing (const juce::File& source, const juce::File& target);

/** Copies a file, or a folder with everything in it, to target, which must not exist. Each
    copied file is compared with its source before the copy gets its real name. Symbolic links
    inside a copied folder are copied as links. Refuses a folder copy into itself. */
bool copyWithoutReplacing (const juce::File& source, const juce::File& target);

/** Renames when it can; across file systems copies (as above) and then deletes the source.
    When the source cannot be removed after a good copy, the copy is removed again and the
    move fails, unless part of a folder was already deleted: then the complete copy is kept,
    so nothing is lost either way. */
MoveOutcome moveWithoutReplacing (const juce::File& source, const juce::File& target);

/** Byte-for-byte equality of two files, or of two folder trees. */
bool sameContent (const juce::File& a, const juce::File& b);

/** The path with every symbolic link and ".." resolved (the file must exist), or an empty
    string. */
juce::String resolvedPath (const juce::File& file);

/** True when file is folder itself or lies inside it, after resolving symbolic links; a link
    inside folder that points elsewhere is not inside. */
bool isSameOrInside (const juce::File& file, const juce::File& folder);

/** True when the name exists in folder with any letter case (a clash on case-insensitive
    file systems, and a confusing pair everywhere). */
bool nameExistsIgnoringCase (const juce::File& folder, const juce::String& name);
} // namespace platform

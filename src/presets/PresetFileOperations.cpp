/*
 * Saves, renames, creates and trashes presets and folders below one root, reporting each outcome
 * as an OperationResult. An operation first checks its arguments and, where one is given, the
 * typed name, then touches the disk, and fires onChanged only once that has succeeded. Saves meet
 * in writePreset and renames in renameTo, while the two deletes go through the trash. There are
 * three kinds of result: done with a file, refused with a title and message to show, and an empty
 * one when the argument is nothing the operation applies to.
 */
#include "presets/PresetOperations.h"

#include "platform/FileMoves.h"
#include "platform/Files.h"
#include "presets/PresetNames.h"

#include <set>

namespace presets
{
namespace
{
OperationResult refused (const juce::String& title, const juce::String& message)
{
    OperationResult r;
    r.title = title;
    r.message = message;
    return r;
}

// The file is what remains to be shown afterwards: the written or renamed item, or the parent
// folder after a delete.
OperationResult done (const juce::File& file)
{
    OperationResult r;
    r.ok = true;
    r.file = file;
    return r;
}

// The framework's numbering for a taken name ("Name(2)", "Name (3)" goes on as "Name (4)"),
// with names compared ignoring case so no two presets differ only in case.
juce::File freePresetName (const juce::File& folder, const juce::String& base)
{
    const auto& ext = presetExtension();

    // Every name in the folder, read once, letter case folded.
    std::set<juce::String> taken;
    for (const auto& entry : platform::readFolder (folder))
        taken.insert (entry.name.toUpperCase());

    const auto isFree = [&taken] (const juce::String& name) { return taken.count (name.toUpperCase()) == 0; };

    if (isFree (base + ext))
        return folder.getChildFile (base + ext);

    // For "Pad (3)" open is 4 and close 6, so number becomes 3 and prefix "Pad " with its blank,
    // which makes the next try "Pad (4)". A name that is all bracket, "(3)", has open at 0 and is
    // kept whole, giving "(3)(2)". Empty brackets count as 0, so "Pad ()" goes on as "Pad (1)".
    auto prefix = base;
    int number = 1;
    const auto open = prefix.lastIndexOfChar ('('), close = prefix.lastIndexOfChar (')');

    if (prefix.trim().endsWithChar (')') && open > 0 && close > open
        && prefix.substring (open + 1, close).containsOnly ("0123456789"))
    {
        number = prefix.substring (open + 1, close).getIntValue();
        prefix = prefix.substring (0, open);
    }

    // The number is raised before use, so a plain "Pad" continues with "Pad(2)". If every try is
    // taken the result is an invalid File, which saveAs turns into a refusal.
    for (int i = 0; i < 100000; ++i)
    {
        const auto name = prefix + "(" + juce::String (++number) + ")" + ext;

        if (isFree (name))
            return folder.getChildFile (name);
    }

    return {};
}

bool writeBytes (const juce::File& target, const juce::MemoryBlock& bytes, bool mayReplace)
{
    return mayReplace ? platform::writeFileAtomically (target, bytes.getData(), bytes.getSize())
                      : platform::writeNewFileAtomically (target, bytes.getData(), bytes.getSize());
}
} // namespace

// The favourites pointer is kept and may be null; the object behind it must outlive this one. An
// empty writer means writeBytes does the writing.
PresetOperations::PresetOperations (juce::File r, PresetFavourites* f, platform::Trash t, Writer w)
    : root (std::move (r)), favourites (f), trash (std::move (t)), writer (std::move (w))
{
}

// Without a valid root nothing counts as inside, so the operations that ask here do nothing. The
// root itself passes, which is why renameFolder and deleteFolder add a test of their own.
bool PresetOperations::isInsideRoot (const juce::File& f) const
{
    return root != juce::File() && platform::isSameOrInside (f, root);
}

// Called after the disk and any favourites update, so a handler that reads the rows again sees
// both in their new state.
void PresetOperations::changed()
{
    if (onChanged)
        onChanged();
}

OperationResult PresetOperations::writePreset (const juce::File& target, const StateSource& state,
                                               const juce::String& title, const juce::String& failure)
{
    // Settled before state runs, so the choice between replacing and creating rests on what was
    // there when the save began.
    const bool replacing = target.existsAsFile();
    const auto bytes = state ? state (target) : juce::MemoryBlock();

    // An empty state is a failure to take it, never a reason to delete the file.
    const bool written = bytes.getSize() > 0
                      && (writer ? writer (target, bytes) : writeBytes (target, bytes, replacing));

    if (! written)
        return refused (title, failure);

    changed();
    return done (target);
}

//==============================================================================================
OperationResult PresetOperations::overwrite (const juce::File& preset, const StateSource& state)
{
    const juce::String title ("Error whilst saving"), failure ("Couldn't overwrite the selected preset!");

    // The Default Preset is not turned away here: it may be overwritten, though not renamed or
    // deleted.
    if (preset == juce::File() || ! preset.existsAsFile() || ! hasPresetExtension (preset))
        return {};

    if (! isInsideRoot (preset.getParentDirectory()))
        return refused (title, failure);

    return writePreset (preset, state, title, failure);
}

// Takes a free name instead of asking about a taken one: typing "Warm" beside an existing Warm
// preset writes "Warm(2)".
OperationResult PresetOperations::saveAs (const juce::File& folder, const juce::String& typed, const StateSource& state)
{
    const juce::String title ("Save Preset");

    if (folder == juce::File() || ! folder.isDirectory() || ! isInsideRoot (folder))
        return refused (title, "Destination folder is invalid.");

    const auto check = checkName (typed, NameKind::preset);

    if (! check.ok)
        return refused (title, check.message);

    const auto target = freePresetName (folder, check.name);

    if (target == juce::File())
        return refused (title, "Couldn't write the preset file.");

    return writePreset (target, state, title, "Couldn't write the preset file.");
}

OperationResult PresetOperations::renamePreset (const juce::File& preset, const juce::String& typed)
{
    const juce::String title ("Rename Preset");

    if (preset == juce::File() || ! preset.existsAsFile() || ! hasPresetExtension (preset) || ! isInsideRoot (preset))
        return {};

    if (hasDefaultName (preset))
        return refused (title, "Cannot rename the Default Preset!");

    const auto check = checkName (typed, NameKind::preset);

    if (! check.ok)
        return refused (title, check.message);

    const auto target = preset.getSiblingFile (check.name + presetExtension());

    // Compared as text because File's own comparison ignores letter case on some platforms, and
    // "warm" to "Warm" must still go on to renameTo. An unchanged name counts as success, with no
    // move recorded and no onChanged.
    if (target.getFullPathName() == preset.getFullPathName())
        return done (preset);

    return renameTo (preset, target, title, "A file with that name already exists.", "Could not rename preset.");
}

OperationResult PresetOperations::renameFolder (const juce::File& folder, const juce::String& typed)
{
    const juce::String title ("Rename Folder");

    // The last test is true when the root is this folder or lies below it; renaming it would pull
    // the root away from under every path built on it.
    if (folder == juce::File() || ! folder.isDirectory() || ! isInsideRoot (folder) || platform::isSameOrInside (root, folder))
        return {};

    const auto check = checkName (typed, NameKind::folder);

    if (! check.ok)
        return refused (title, check.message);

    const auto target = folder.getSiblingFile (check.name);

    if (target.getFullPathName() == folder.getFullPathName())
        return done (folder);

    return renameTo (folder, target, title, "A folder with that name already exists.", "Could not rename folder.");
}

OperationResult PresetOperations::renameTo (const juce::File& from, const juce::File& target, const juce::String& title,
                                            const juce::String& nameTaken, const juce::String& failure)
{
    // Only a change of letter case may find "itself" under the new name.
    const bool caseOnly = target.getFileName().equalsIgnoreCase (from.getFileName());

    // Skipped for a change of case only, since the search would find the item being renamed and
    // refuse it.
    if (! caseOnly && platform::nameExistsIgnoringCase (from.getParentDirectory(), target.getFileName()))
        return refused (title, nameTaken);

    const auto outcome = platform::renameWithoutReplacing (from, target);

    // The name can be taken between the check above and the rename, so the same message is given
    // here too.
    if (outcome == platform::MoveOutcome::targetExists)
        return refused (title, nameTaken);

    if (outcome != platform::MoveOutcome::moved)
        return refused (title, failure);

    // Done before changed(), or a favourites view refreshed by the handler would look for the old
    // path and lose the row. A failed settings write does not undo the rename, as the result is
    // ignored.
    if (favourites != nullptr)
        favourites->followMove (from, target);

    changed();
    auto r = done (target);
    // The old and new place, so the caller can redirect whatever still holds the old path.
    r.moved.push_back ({ from, target });
    return r;
}

OperationResult PresetOperations::createFolder (const juce::File& parent)
{
    const juce::String title ("New Folder"), failure ("Could not create the folder.");

    if (parent == juce::File() || ! parent.isDirectory() || ! isInsideRoot (parent))
        return refused (title, failure);

    // Tries "New Folder", then "New Folder (2)" up to "New Folder (9999)".
    for (int n = 1; n < 10000; ++n)
    {
        const auto name = n == 1 ? juce::String ("New Folder") : "New Folder (" + juce::String (n) + ")";

        if (platform::nameExistsIgnoringCase (parent, name))
            continue;

        const auto candidate = parent.getChildFile (name);

        // mkdir fails on a name taken meanwhile: the next number is tried.
        if (candidate.createDirectory().wasOk() && candidate.isDirectory())
        {
            changed();
            return done (candidate);
        }

        // Nothing stands under that name, so the failure is not a collision and a further number
        // would not help.
        if (! candidate.exists())
            return refused (title, failure);
    }

    return refused (title, failure);
}

OperationResult PresetOperations::deletePreset (const juce::File& preset)
{
    const juce::String title ("Delete Preset");

    if (preset == juce::File() || ! preset.existsAsFile() || ! hasPresetExtension (preset) || ! isInsideRoot (preset))
        return {};

    if (hasDefaultName (preset))
        return refused (title, "Cannot delete the Default Preset!");

    const auto trashed = trash.moveToTrash (preset);

    // A failed trash move ends the operation with the favourite mark untouched; there is no
    // fallback to permanent deletion.
    if (! trashed.ok)
        return refused (title, "Could not move the preset to the trash, so it was not deleted.");

    if (favourites != nullptr)
        favourites->remove (preset.getFullPathName());

    changed();
    auto r = done (preset.getParentDirectory());
    // Pairs the old path with its place in the trash, where the file can still be found.
    r.moved.push_back ({ preset, trashed.trashedAs });
    return r;
}

OperationResult PresetOperations::deleteFolder (const juce::File& folder)
{
    const juce::String title ("Delete Folder");

    // As in renameFolder, the root and any folder holding it are left alone.
    if (folder == juce::File() || ! folder.isDirectory() || ! isInsideRoot (folder) || platform::isSameOrInside (root, folder))
        return {};

    const auto trashed = trash.moveToTrash (folder);

    if (! trashed.ok)
        return refused (title, "Could not move the folder to the trash, so it was not deleted.");

    // Favourites below the folder stay in the list; existingFiles skips them while their files are
    // missing.
    changed();
    auto r = done (folder.getParentDirectory());
    r.moved.push_back ({ folder, trashed.trashedAs });
    return r;
}
} // namespace presets

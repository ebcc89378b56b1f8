/*
 * Decides which drops and imports are allowed and carries them out. Each action finds its target
 * through dropFolderFor and repeats the checks of its can... counterpart, because the disk may
 * have changed since that was asked. A name already in the target, in whatever letter case, is a
 * failure. Moves also carry the favourites along and are listed in the result, while copies and
 * imports do neither. A folder drop stops at its first failure; presets and imports go file by
 * file, so part of a batch can land.
 */
#include "presets/PresetOperations.h"

#include "platform/FileMoves.h"
#include "presets/PresetNames.h"

namespace presets
{
namespace
{
OperationResult withMessage (bool ok, const juce::String& title, const juce::String& message)
{
    OperationResult r;
    r.ok = ok;
    r.title = title;
    r.message = message;
    return r;
}
} // namespace

juce::File PresetOperations::dropFolderFor (const juce::File& onto) const
{
    // The hidden root item and the gaps between top-level rows stand for the root itself.
    const auto folder = onto == juce::File() ? root : onto;

    // An empty file is the refusal that callers test for; it also comes back when the root itself
    // is unset or gone.
    if (folder == juce::File() || ! folder.isDirectory() || ! isInsideRoot (folder))
        return {};

    return folder;
}

// A preset with a default name can be neither moved nor copied by a drop, and canImport refuses it
// too.
bool PresetOperations::isDraggablePreset (const juce::File& f) const
{
    return f != juce::File() && f.existsAsFile() && hasPresetExtension (f) && ! hasDefaultName (f) && isInsideRoot (f);
}

//==============================================================================================
bool PresetOperations::canDropFolder (const juce::File& dragged, const juce::File& onto, bool) const
{
    const auto target = dropFolderFor (onto);

    if (target == juce::File() || dragged == juce::File() || ! dragged.isDirectory() || ! isInsideRoot (dragged))
        return false;

    // The root is never dragged; nothing goes into itself or into its own subfolders (a copy
    // there would copy its own growing copy, a move is impossible).
    return ! platform::isSameOrInside (root, dragged) && ! platform::isSameOrInside (target, dragged);
}

OperationResult PresetOperations::dropFolder (const juce::File& dragged, const juce::File& onto, bool copy)
{
    const juce::String title (copy ? "Copy Folder" : "Move Folder");

    if (! canDropFolder (dragged, onto, copy))
        return withMessage (false, title, "The folder cannot be dropped there.");

    const auto target = dropFolderFor (onto);
    const auto destination = target.getChildFile (dragged.getFileName());
    const juce::String clash ("A folder with the same name already exists here.");

    // This also catches a folder dropped on its present parent: /p/A dropped on /p finds A there.
    if (platform::nameExistsIgnoringCase (target, dragged.getFileName()))
        return withMessage (false, title, clash);

    // A copy yields only true or false, mapped here to moved or failed so that both ways share the
    // tests below; targetExists can come only from a move.
    const auto outcome = copy ? (platform::copyWithoutReplacing (dragged, destination) ? platform::MoveOutcome::moved
                                                                                        : platform::MoveOutcome::failed)
                              : platform::moveWithoutReplacing (dragged, destination);

    if (outcome == platform::MoveOutcome::targetExists)
        return withMessage (false, title, clash);

    if (outcome != platform::MoveOutcome::moved)
        return withMessage (false, title, juce::String (copy ? "Copy" : "Move") + " failed. Check permissions or disk.");

    // Favourites are kept as paths, so entries for the folder and for presets under it must be
    // rewritten once the move is done. A copy leaves the old paths valid.
    if (! copy && favourites != nullptr)
        favourites->followMove (dragged, destination);

    changed();
    auto r = withMessage (true, {}, {});
    r.file = target;

    if (! copy)
        r.moved.push_back ({ dragged, destination });

    return r;
}

//==============================================================================================
bool PresetOperations::canDropPresets (const juce::Array<juce::File>& files, const juce::File& onto) const
{
    if (files.isEmpty() || dropFolderFor (onto) == juce::File())
        return false;

    for (const auto& f : files)
        if (! isDraggablePreset (f))
            return false;

    return true;
}

OperationResult PresetOperations::dropPresets (const juce::Array<juce::File>& files, const juce::File& onto, bool copy)
{
    const juce::String title (copy ? "Copy Preset" : "Move Preset");
    const auto target = dropFolderFor (onto);
    auto r = withMessage (true, {}, {});
    r.file = target;
    int failures = 0;

    // Each file is judged by itself: when three are moved and one name clashes, failures is 1 and
    // the result is not ok, yet r.moved still holds the two pairs that went through.
    for (const auto& f : files)
    {
        const auto destination = target.getChildFile (f.getFileName());

        // A preset dropped on its own folder finds itself there: a failure, never a replace.
        if (target == juce::File() || ! isDraggablePreset (f) || platform::nameExistsIgnoringCase (target, f.getFileName()))
        {
            // When two dragged files share a name, the second finds the first already in the
            // target and ends up here.
            ++failures;
            continue;
        }

        const bool ok = copy ? platform::copyWithoutReplacing (f, destination)
                             : platform::moveWithoutReplacing (f, destination) == platform::MoveOutcome::moved;

        if (! ok)
        {
            ++failures;
            continue;
        }

        if (! copy)
        {
            r.moved.push_back ({ f, destination });

            if (favourites != nullptr)
                favourites->followMove (f, destination);
        }
    }

    // Runs even after failures, since other files of the batch may have landed.
    changed();

    if (failures > 0 || files.isEmpty())
    {
        r.ok = false;
        r.title = title;
        r.message = juce::String ("Some files could not be ") + (copy ? "copied." : "moved.");
    }

    return r;
}

//==============================================================================================
bool PresetOperations::canImport (const juce::StringArray& paths, const juce::File& onto) const
{
    if (paths.isEmpty() || dropFolderFor (onto) == juce::File())
        return false;

    // One unfit path refuses the whole drag, whereas importFiles counts such a file and goes on.
    // There is no test for lying inside the root, as imports may come from anywhere.
    for (const auto& p : paths)
    {
        if (! juce::File::isAbsolutePath (p))
            return false;

        const juce::File f (p);

        if (! f.existsAsFile() || ! hasPresetExtension (f) || hasDefaultName (f))
            return false;
    }

    return true;
}

OperationResult PresetOperations::importFiles (const juce::StringArray& paths, const juce::File& onto)
{
    const auto target = dropFolderFor (onto);
    auto r = withMessage (true, {}, {});
    r.file = target;
    int failures = 0;

    for (const auto& p : paths)
    {
        // A relative path becomes an empty file, which the next test counts as a failure.
        const juce::File f (juce::File::isAbsolutePath (p) ? juce::File (p) : juce::File());

        // The order matters: the copy stands last in the chain, so it runs only for a file that
        // passed the other tests, and its own failure is counted the same way.
        if (target == juce::File() || f == juce::File() || ! f.existsAsFile() || ! hasPresetExtension (f) || hasDefaultName (f)
            || platform::nameExistsIgnoringCase (target, f.getFileName())
            || ! platform::copyWithoutReplacing (f, target.getChildFile (f.getFileName())))
            ++failures;
    }

    changed();

    if (failures > 0 || paths.isEmpty())
    {
        r.ok = false;
        r.title = "Import Preset";
        r.message = "Some files could not be copied.";
    }

    return r;
}
} // namespace presets

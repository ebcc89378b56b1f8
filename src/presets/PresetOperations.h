#pragma once

#include "platform/Trash.h"
#include "presets/PresetFavourites.h"

#include <functional>
#include <utility>
#include <vector>

// Everything the browser does to files, without any window: save, save as, overwrite, rename,
// new folder, delete (to the trash), and the moves, copies and imports of drag and drop. Each
// operation takes its target explicitly (the one a question named when it opened, never the
// selection at confirm time), checks it lies inside the presets root, and returns what
// happened with the title and message to show. Nothing is ever overwritten except the preset
// a save names; every write goes through a checked temporary file.
namespace presets
{
struct OperationResult
{
    bool ok = false;
    juce::String title;   // message box title; empty with message when there is nothing to say
    juce::String message;
    juce::File file;      // the preset or folder the operation produced or acted on
    std::vector<std::pair<juce::File, juce::File>> moved; // (old place, new place) of everything that moved

    bool hasMessage() const { return message.isNotEmpty(); }
};

class PresetOperations
{
public:
    /** Returns the state bytes to store in target, after the state has been told its new name. */
    using StateSource = std::function<juce::MemoryBlock (const juce::File& target)>;

    /** Writes bytes to target so that a failure leaves the old bytes; the default is
        platform::writeFileAtomically. Tests replace it to simulate a full disk. */
    using Writer = std::function<bool (const juce::File& target, const juce::MemoryBlock& bytes)>;

    PresetOperations (juce::File presetsRoot, PresetFavourites* favourites,
                      platform::Trash trash = platform::Trash(), Writer writer = {});

    const juce::File& getRoot() const noexcept { return root; }

    /** Called after every operation that changed something on disk (listing caches hang here). */
    std::function<void()> onChanged;

    /** The root itself or anything below it, symbolic links resolved. */
    bool isInsideRoot (const juce::File& f) const;

    //==========================================================================================
    /** Writes the state over an existing preset (the Default included). */
    OperationResult overwrite (const juce::File& preset, const StateSource& state);

    /** A new preset in folder named after typed; a name taken (ignoring case) gets " (2)" style
        numbering as the framework does ("Name(2)"), so nothing is replaced. */
    OperationResult saveAs (const juce::File& folder, const juce::String& typed, const StateSource& state);

    OperationResult renamePreset (const juce::File& preset, const juce::String& typed);
    OperationResult renameFolder (const juce::File& folder, const juce::String& typed);

    /** "New Folder", or "New Folder (n)", inside parent. */
    OperationResult createFolder (const juce::File& parent);

    /** Moves a preset (never the Default) or a folder (never the root) to the trash. */
    OperationResult deletePreset (const juce::File& preset);
    OperationResult deleteFolder (const juce::File& folder);

    //==========================================================================================
    // Drag and drop. onto is the folder of the tree item under the pointer; an invalid File
    // (the hidden root item, between top-level rows) means the presets root.

    /** The folder a drop onto this item lands in, or an invalid File when it may not land
        there (missing, not a folder, outside the root). */
    juce::File dropFolderFor (const juce::File& onto) const;

    bool canDropFolder (const juce::File& dragged, const juce::File& onto, bool copy) const;
    OperationResult dropFolder (const juce::File& dragged, const juce::File& onto, bool copy);

    bool canDropPresets (const juce::Array<juce::File>& files, const juce::File& onto) const;
    OperationResult dropPresets (const juce::Array<juce::File>& files, const juce::File& onto, bool copy);

    /** Files from outside (a file manager): existing preset files, never the Default. */
    bool canImport (const juce::StringArray& paths, const juce::File& onto) const;

    /** Copies them in, never moving an original; a name taken (ignoring case) fails that file. */
    OperationResult importFiles (const juce::StringArray& paths, const juce::File& onto);

private:
    OperationResult writePreset (const juce::File& target, const StateSource& state,
                                 const juce::String& title, const juce::String& failure);
    /** Renames in place, refusing a name its folder has already (ignoring case) and replacing nothing. */
    OperationResult renameTo (const juce::File& from, const juce::File& target, const juce::String& title,
                              const juce::String& nameTaken, const juce::String& failure);
    bool isDraggablePreset (const juce::File& f) const;
    void changed();

    juce::File root;
    PresetFavourites* favourites;
    platform::Trash trash;
    Writer writer;
};
} // namespace presets

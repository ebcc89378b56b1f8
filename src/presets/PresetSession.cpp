/*
 * Moves sounds between preset files and the processor, and keeps the stored preset name in step
 * with the file it stands for. Loading checks the file completely before the processor is touched.
 * Saving hands PresetOperations a callback that names the state for its target and then serializes
 * it, inside a wrapper that puts the old name and mark back if the write fails. After renames and
 * moves, follow rewrites the name from the list of moved files. The current preset is not cached:
 * it is resolved from the stored name each time.
 */
#include "presets/PresetSession.h"

#include "core/NameTables.h"
#include "core/PluginProcessor.h"
#include "platform/FileMoves.h"
#include "presets/PresetNames.h"

namespace presets
{
namespace
{
const juce::String& extra() { return names::extraChildType; }

// The name and mark a failed save must give back.
struct SavedMark
{
    juce::var name, mark;
    bool modified;
};
} // namespace

PresetSession::PresetSession (PluginProcessor& p, juce::File r) : processor (p), root (std::move (r)) {}

PresetSession::LoadResult PresetSession::load (const juce::File& preset)
{
    const juce::String title ("Load Preset");
    LoadResult failed { false, title, "The preset could not be read." };

    if (preset == juce::File() || ! preset.existsAsFile() || ! platform::isSameOrInside (preset, root))
        return { false, title, "The preset is not in the presets folder." };

    // Checked before reading, so an oversized file is never brought into memory. The 16777216 byte
    // limit also keeps the size well within the int that setStateInformation takes.
    if (preset.getSize() <= 0 || preset.getSize() > maxPresetBytes)
        return failed;

    juce::MemoryBlock bytes;

    if (! preset.loadFileAsData (bytes) || ! DefaultPresetLoader::isLoadableState (bytes))
        return failed;

    processor.setStateProperty (0, names::versionKey, extra());
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    // Comes after the state is handed over, so the file's own path decides the name, whatever name
    // the bytes carry. A preset copied or renamed outside the program therefore shows its present
    // name.
    storePresetName (preset);
    return { true, {}, {} };
}

void PresetSession::storePresetName (const juce::File& preset)
{
    processor.setStateProperty (relativePresetName (root, preset), names::presetNameKey, extra());
    clearModifiedMark();
}

void PresetSession::clearModifiedMark()
{
    processor.setStateProperty (0, names::modifiedMarkKey, extra());
    processor.presetModifiedMark.store (false);
    processor.stopTimer (0);
    processor.presetDirty.store (false);

    if (onModifiedCleared)
        onModifiedCleared();
}

PresetOperations::StateSource PresetSession::stateSource()
{
    // The callback holds this, so it must not outlive the session. Naming has to come before
    // getStateInformation, or the file would carry the previous preset's name.
    return [this] (const juce::File& target)
    {
        storePresetName (target);
        juce::MemoryBlock bytes;
        processor.getStateInformation (bytes);
        return bytes;
    };
}

OperationResult PresetSession::saveRestoringOnFailure (const std::function<OperationResult (const PresetOperations::StateSource&)>& save)
{
    const SavedMark before { processor.getStateValue (names::presetNameKey, extra()),
                             processor.getStateValue (names::modifiedMarkKey, extra()),
                             processor.presetModifiedMark.load() };
    // Tells a refusal before the state was asked for, which has changed nothing here, from a
    // failure after it, when storePresetName has already replaced the name and mark.
    bool stateTaken = false;
    const auto source = stateSource();
    // The wrapper refers to locals of this call, so save must run it before returning and must not
    // keep it.
    auto result = save ([&] (const juce::File& target) { stateTaken = true; return source (target); });

    if (! result.ok && stateTaken)
    {
        // The sound was not saved: it keeps the name and the mark it had.
        processor.setStateProperty (before.name, names::presetNameKey, extra());
        processor.setStateProperty (before.mark, names::modifiedMarkKey, extra());
        processor.presetModifiedMark.store (before.modified);
    }

    return result;
}

OperationResult PresetSession::overwrite (PresetOperations& operations, const juce::File& preset)
{
    return saveRestoringOnFailure ([&] (const auto& source) { return operations.overwrite (preset, source); });
}

OperationResult PresetSession::saveAs (PresetOperations& operations, const juce::File& folder, const juce::String& typed)
{
    return saveRestoringOnFailure ([&] (const auto& source) { return operations.saveAs (folder, typed, source); });
}

OperationResult PresetSession::renamePreset (PresetOperations& operations, const juce::File& preset, const juce::String& typed)
{
    auto result = operations.renamePreset (preset, typed);
    follow (result);
    return result;
}

void PresetSession::follow (const OperationResult& result)
{
    // Resolved before the loop, while the stored name still gives the old place; that is what the
    // old places in moved are compared with.
    const auto current = getStoredPresetFile();

    if (current == juce::File())
        return;

    for (const auto& [from, to] : result.moved)
    {
        // Only moves that stay inside the root (a trashed preset keeps its name).
        if (! to.isAChildOf (root))
            continue;

        // The sound is no more saved than before: the mark stays as it is.
        if (current == from)
            return processor.setStateProperty (relativePresetName (root, to), names::presetNameKey, extra());

        // A folder above the current preset moved, so the part below it is carried over. With Bass
        // moved to Low and the current preset at Bass/Sub, the path relative to Bass is appended
        // to Low and the stored name becomes "Low/Sub".
        if (current.isAChildOf (from))
            return processor.setStateProperty (relativePresetName (root, to.getChildFile (current.getRelativePathFrom (from))),
                                               names::presetNameKey, extra());
    }
}

juce::String PresetSession::getStoredName() const
{
    return processor.getStateValue (names::presetNameKey, extra()).toString();
}

juce::File PresetSession::getStoredPresetFile() const
{
    return resolveStoredName (root, getStoredName());
}

juce::String PresetSession::getDisplayName() const
{
    // Either separator may occur in a stored name: "Bass\Sub" and "Bass/Sub" both show "Sub". A
    // name without a separator is returned whole.
    const auto name = getStoredName().replaceCharacter ('\\', '/');
    return name.fromLastOccurrenceOf ("/", false, false);
}
} // namespace presets

#pragma once

#include "presets/PresetOperations.h"

class PluginProcessor;

// The processor's side of presets: loading a file into the sound, saving the sound into a
// file, and the preset name and modified mark the state carries. A file that is not a state
// of this synthesizer never reaches setStateInformation, so the sound and the name stay.
namespace presets
{
class PresetSession
{
public:
    PresetSession (PluginProcessor& processor, juce::File presetsRoot);

    struct LoadResult
    {
        bool ok = false;
        juce::String title, message;
    };

    /** Reads the file, checks it holds a state, writes version 0, hands the bytes to the
        processor, stores the file's name and clears the modified mark. On any failure
        nothing changes and the result says why. */
    LoadResult load (const juce::File& preset);

    /** Saves the sound over an existing preset: the name is stored first, then the state is
        taken and written. A failed write restores the name and mark it replaced. */
    OperationResult overwrite (PresetOperations& operations, const juce::File& preset);

    /** Saves the sound as a new preset in folder (see PresetOperations::saveAs). */
    OperationResult saveAs (PresetOperations& operations, const juce::File& folder, const juce::String& typed);

    /** Renames a preset; when it is the current one, the stored name follows it (follow). */
    OperationResult renamePreset (PresetOperations& operations, const juce::File& preset, const juce::String& typed);

    /** After any operation: when the current preset (or its folder) moved inside the root, the
        stored name follows it (the modified mark stays as it is). */
    void follow (const OperationResult& result);

    /** Writes the file's path below the root, without the extension, as the preset name. */
    void storePresetName (const juce::File& preset);

    /** Writes "bd_klv_reddotstate" = 0, clears the processor's modified and dirty flags and
        stops its timer 0; onModifiedCleared then restarts that timer a second later (the
        manager owns that timing). */
    void clearModifiedMark();
    std::function<void()> onModifiedCleared;

    /** The stored preset name as text ("INVALID" when the state has none). */
    juce::String getStoredName() const;

    /** The file the stored name designates inside the root, or an invalid File (no name, or a
        name leading outside the root such as "../../x"). */
    juce::File getStoredPresetFile() const;

    /** The preset is the loaded one (Ctrl+S overwrites without a question only then). */
    bool isLoadedPreset (const juce::File& preset) const
    {
        return preset != juce::File() && preset.getFullPathName() == getStoredPresetFile().getFullPathName();
    }

    /** The name to show: the stored name's last part ("INVALID" without one). */
    juce::String getDisplayName() const;

    const juce::File& getRoot() const noexcept { return root; }

    /** Largest preset file read (a state is a few tens of kilobytes). */
    static constexpr juce::int64 maxPresetBytes = 16 * 1024 * 1024;

private:
    PresetOperations::StateSource stateSource();
    OperationResult saveRestoringOnFailure (const std::function<OperationResult (const PresetOperations::StateSource&)>& save);

    PluginProcessor& processor;
    juce::File root;
};
} // namespace presets

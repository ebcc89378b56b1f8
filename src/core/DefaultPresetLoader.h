#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Every instance starts from the preset "Default" in the presets folder
// (<shared documents>/Brisel Devices/KOLVO/Presets). When it is missing the loader writes one
// from the freshly built state with the editor's design size, then loads it. Files are only
// ever replaced whole (written beside the target, then renamed over it), so a failed write
// never leaves an empty or partial preset behind.
class DefaultPresetLoader
{
public:
    /** The presets folder below the platform's shared documents folder (not created here). */
    DefaultPresetLoader();

    /** A loader working in the given presets folder. */
    explicit DefaultPresetLoader (juce::File presetFolder);

    void setValueTreeState (juce::AudioProcessorValueTreeState* tree) { valueTreeState = tree; }
    void setUndoManager (juce::UndoManager* um) { undoManager = um; }

    const juce::File& getPresetFolder() const { return presetFolder; }

    /** Loads the Default preset into the processor (through setStateInformation), writing it
        first when it is missing or holds no loadable state. Needs both pointers. */
    void loadDefaultPreset (juce::AudioProcessor& processor);

    /** files unchanged when one of them is the Default preset; otherwise the Default is created
        and appended (unless it could not be written). */
    juce::Array<juce::File> ensureDefaultPreset (juce::Array<juce::File> files);

    /** files with every preset file under the presets folder (recursive) appended, after the
        folder's stale temporary files have been removed. */
    juce::Array<juce::File> findPresetFiles (juce::Array<juce::File> files) const;

    /** Writes the editor size into every Default preset under the presets folder, each from
        its own content; files that are not valid states are left alone. Returns true when at
        least one file was written. */
    bool storeDefaultSize (float width, float height) const;

    /** The file name is "Default.KLVPreset", ignoring case. */
    static bool isDefaultPresetFile (const juce::File& file);

    /** The bytes hold a state that setStateInformation would accept. */
    static bool isLoadableState (const juce::MemoryBlock& bytes);

    static const juce::String defaultPresetName;

private:
    juce::Array<juce::File> listPresetFiles (bool recursive) const;
    juce::File createDefaultPreset (const juce::File& target);

    juce::File presetFolder;
    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::UndoManager* undoManager = nullptr;
};

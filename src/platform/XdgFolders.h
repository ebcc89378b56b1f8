#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Where the plug-in keeps its own files on a freedesktop system. Settings never go into a
// visible folder of the home folder (the framework's default on Linux would be ~/Brisel Devices).
namespace platform
{
/** $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. */
juce::File configHome();

/** $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. */
juce::File dataHome();

/** The presets root: <documents>/Brisel Devices/KOLVO/Presets (the folder of the Default
    preset); an invalid File when the documents folder is unknown. Not created here. */
juce::File presetsRootFolder();

/** <config home>/Brisel Devices/KOLVO_Presets.settings. */
juce::File presetSettingsFile();

/** The preset browser's settings file: XML, saved 200 ms after a change. Writers that must
    not lose another process's change hold a FileLock on settingsLockFile (file) around
    reload, change and save. */
std::unique_ptr<juce::PropertiesFile> openPresetSettings (const juce::File& file = presetSettingsFile());
/** The lock file beside a settings file. */
juce::File settingsLockFile (const juce::File& settings);

/** An exclusive advisory lock (flock) on a file, released on destruction; waits at most
    timeoutMs. isLocked() is false when the file could not be opened or locked. */
class FileLock
{
public:
    FileLock (const juce::File& lockFile, int timeoutMs = 2000);
    ~FileLock();
    bool isLocked() const noexcept { return locked; }

private:
    int fd = -1;
    bool locked = false;
    JUCE_DECLARE_NON_COPYABLE (FileLock)
};
} // namespace platform

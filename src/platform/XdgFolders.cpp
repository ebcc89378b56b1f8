/*
 * Works out where settings, data and presets live, and provides the lock that guards a settings
 * file. The config and data folders come from environment variables with a fallback below the home
 * folder, while the presets root hangs off the shared documents folder. A writer takes a FileLock
 * on the file named by settingsLockFile and must check isLocked, because the constructor reports
 * failure in no other way.
 */
#include "platform/XdgFolders.h"

#include "platform/Files.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{
namespace
{
juce::File fromEnvironment (const char* variable, const char* fallbackBelowHome)
{
    if (const char* value = std::getenv (variable))
    {
        const juce::String path = juce::String::fromUTF8 (value);

        // The XDG base-directory rules ignore relative values.
        if (path.startsWithChar ('/'))
            return juce::File (path);
    }

    // Reached for an unset, empty or relative value: XDG_DATA_HOME=share still gives
    // ~/.local/share.
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallbackBelowHome);
}
} // namespace

juce::File configHome() { return fromEnvironment ("XDG_CONFIG_HOME", ".config"); }
juce::File dataHome()   { return fromEnvironment ("XDG_DATA_HOME", ".local/share"); }

juce::File presetsRootFolder()
{
    const auto documents = sharedDocumentsFolder();

    if (documents == juce::File())
        return {};

    return documents.getChildFile ("Brisel Devices").getChildFile ("KOLVO").getChildFile ("Presets");
}

juce::File presetSettingsFile()
{
    return configHome().getChildFile ("Brisel Devices").getChildFile ("KOLVO_Presets.settings");
}

std::unique_ptr<juce::PropertiesFile> openPresetSettings (const juce::File& file)
{
    // The file passed in decides the location; the name and folder options play no part in finding
    // it.
    juce::PropertiesFile::Options options;
    options.applicationName = "KOLVO_Presets";
    options.filenameSuffix = "settings";
    options.folderName = "Brisel Devices";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 200;
    return std::make_unique<juce::PropertiesFile> (file, options);
}

// The lock sits on its own hidden file, so replacing the settings file does not disturb it:
// a.settings is guarded by .a.settings.lock.
juce::File settingsLockFile (const juce::File& settings)
{
    return settings.getSiblingFile ("." + settings.getFileName() + ".lock");
}

FileLock::FileLock (const juce::File& lockFile, int timeoutMs)
{
    if (lockFile.getFullPathName().isEmpty() || ! lockFile.getParentDirectory().createDirectory().wasOk())
        return;

    fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);

    if (fd < 0)
        return;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);

    for (;;)
    {
        // Non-blocking, so the wait can end at the deadline; a timeout of 0 or less still gets one
        // attempt.
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }

        if (juce::Time::getMillisecondCounter() >= deadline)
            return;

        juce::Thread::sleep (5);
    }
}

FileLock::~FileLock()
{
    // After a timeout the descriptor is open but not locked, so closing depends on fd alone.
    if (fd >= 0)
    {
        if (locked)
            ::flock (fd, LOCK_UN);

        ::close (fd);
    }
}
} // namespace platform

/*
 * Checks where the platform functions place config, data, presets and settings, that a settings
 * lock excludes a second holder, and how a folder is handed to xdg-open. Expected paths are built
 * from HOME, and the environment is changed only inside a scope that restores it. The settings and
 * opener tests create real files and folders below HOME or the config folder and leave them there,
 * so HOME must be writable.
 */
#include "platform/SystemOpener.h"
#include "platform/XdgFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::File home() { return juce::File (juce::String (std::getenv ("HOME"))); }

// Sets or, for a null value, unsets one variable and puts the earlier state back on destruction.
// It changes the whole process's environment, so nothing else may be reading it meanwhile.
struct ScopedEnv
{
    ScopedEnv (const char* n, const char* value) : name (n)
    {
        // The old text is copied because setenv may invalidate the pointer getenv returned;
        // hadValue keeps "unset" apart from "set but empty".
        if (const char* old = std::getenv (n))
            previous = old, hadValue = true;

        if (value != nullptr)
            setenv (n, value, 1);
        else
            unsetenv (n);
    }

    ~ScopedEnv()
    {
        if (hadValue)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }

    // Not copied, so the string must outlive this object; the tests pass literals.
    const char* name;
    std::string previous;
    bool hadValue = false;
};
} // namespace

TEST (XdgFolders, ConfigAndDataFollowTheEnvironmentOrFallBackBelowHome)
{
    {
        ScopedEnv config ("XDG_CONFIG_HOME", "/tmp/kolvo-xdg-config");
        ScopedEnv data ("XDG_DATA_HOME", "/tmp/kolvo-xdg-data");
        EXPECT_EQ (platform::configHome(), juce::File ("/tmp/kolvo-xdg-config"));
        EXPECT_EQ (platform::dataHome(), juce::File ("/tmp/kolvo-xdg-data"));
    }

    // Unset, empty and relative values must all give the same fallback. The cast lets the list
    // deduce one element type.
    for (const char* value : { (const char*) nullptr, "", "relative/path" })
    {
        ScopedEnv config ("XDG_CONFIG_HOME", value);
        ScopedEnv data ("XDG_DATA_HOME", value);
        EXPECT_EQ (platform::configHome(), home().getChildFile (".config"));
        EXPECT_EQ (platform::dataHome(), home().getChildFile (".local/share"));
    }
}

TEST (XdgFolders, PresetsRootIsTheDefaultPresetsFolder)
{
    EXPECT_EQ (platform::presetsRootFolder(),
               home().getChildFile ("Documents/Brisel Devices/KOLVO/Presets"));
}

// The settings live in the config folder; nothing new appears in the home folder itself.
TEST (XdgFolders, SettingsFileIsHiddenFromTheHomeFolder)
{
    const auto before = home().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false);

    auto settings = platform::openPresetSettings();
    settings->setValue ("favoritePresets", "/a\n/b");
    ASSERT_TRUE (settings->save());

    const auto file = platform::presetSettingsFile();
    EXPECT_EQ (file, platform::configHome().getChildFile ("Brisel Devices/KOLVO_Presets.settings"));
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (juce::parseXML (file) != nullptr); // stored as XML

    const auto after = home().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false);
    // Entries present beforehand pass, so the test can be repeated; only Documents may be new.
    for (const auto& f : after)
        EXPECT_TRUE (before.contains (f) || f.getFileName() == "Documents") << f.getFullPathName();
    EXPECT_FALSE (home().getChildFile ("Brisel Devices").exists());

    auto reopened = platform::openPresetSettings();
    EXPECT_EQ (reopened->getValue ("favoritePresets"), "/a\n/b");
}

TEST (XdgFolders, FileLockExcludesASecondHolder)
{
    const auto lockFile = platform::settingsLockFile (platform::presetSettingsFile());
    platform::FileLock first (lockFile);
    ASSERT_TRUE (first.isLocked());
    // The first lock is still in scope, so this attempt meets a held one.
    platform::FileLock second (lockFile, 50);
    EXPECT_FALSE (second.isLocked());
}

TEST (SystemOpener, RunsXdgOpenWithThePathAsOneArgument)
{
    juce::Array<juce::StringArray> calls;
    platform::ScopedCommandRunner recorder ([&calls] (const juce::StringArray& args) { calls.add (args); return true; });

    // A name a shell would act on is passed as it is, in one argument.
    const auto folder = home().getChildFile ("odd; touch pwned $(id) `x` 'q'");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    EXPECT_TRUE (platform::openWithDesktop (folder));
    ASSERT_EQ (calls.size(), 1);
    EXPECT_EQ (calls[0], (juce::StringArray { "xdg-open", folder.getFullPathName() }));

    // Both are refused before the runner is reached, which is why the count stays at 1.
    EXPECT_FALSE (platform::openWithDesktop (home().getChildFile ("missing")));
    EXPECT_FALSE (platform::openWithDesktop (juce::File()));
    EXPECT_EQ (calls.size(), 1);
}

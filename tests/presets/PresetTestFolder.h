#pragma once

#include "platform/Trash.h"
#include "presets/PresetNames.h"

#include <juce_core/juce_core.h>

#include <map>
#include <sys/mount.h>
#include <unistd.h>

// A presets root and a trash in a fresh temporary folder, with presets whose bytes are all
// different, so a test can tell that every one of them still exists somewhere.
struct PresetTestFolder
{
    PresetTestFolder()
    {
        base.createDirectory();
        root.createDirectory();
    }

    ~PresetTestFolder()
    {
        base.deleteRecursively();
    }

    // The process id keeps test processes that run side by side apart.
    juce::File base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("kolvo-presets-test-" + juce::String (::getpid()), "", false);
    juce::File root = base.getChildFile ("Presets");
    juce::File trashFolder = base.getChildFile ("Trash");
    platform::Trash trash { trashFolder };

    /** A preset file with its own unique bytes. */
    juce::File preset (const juce::String& relativePath)
    {
        const auto f = root.getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("preset:" + relativePath + ":" + juce::String (++counter));
        return f;
    }

    juce::File folder (const juce::String& relativePath)
    {
        const auto f = root.getChildFile (relativePath);
        f.createDirectory();
        return f;
    }

    /** Content -> number of copies, of every preset file below the given folders. */
    static std::map<juce::String, int> contents (std::initializer_list<juce::File> folders)
    {
        std::map<juce::String, int> found;

        for (const auto& folder : folders)
            if (folder.isDirectory())
                for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
                    if (presets::hasPresetExtension (f))
                        ++found[f.loadFileAsString()];

        return found;
    }

    std::map<juce::String, int> snapshot() const { return contents ({ root, trashFolder }); }

    /** Every content of before still exists at least once (in the root or the trash). */
    bool nothingLostSince (const std::map<juce::String, int>& before) const
    {
        const auto now = snapshot();

        for (const auto& [content, n] : before)
            if (now.count (content) == 0)
                return false;

        return true;
    }

    int counter = 0;
};

// A small tmpfs (when this process may mount): a real full disk and a second device.
struct SmallTmpfs
{
    explicit SmallTmpfs (const juce::File& at, const char* options = "size=64k")
        : mountPoint (at)
    {
        mountPoint.createDirectory();
        mounted = ::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, options) == 0;
    }

    ~SmallTmpfs()
    {
        if (mounted)
            ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    juce::File mountPoint;
    bool mounted = false;
};

// A read-only bind mount of a folder onto itself (when this process may mount): writes fail
// even for root, which chmod would not stop.
struct ReadOnlyBind
{
    explicit ReadOnlyBind (const juce::File& folder) : path (folder)
    {
        const auto p = path.getFullPathName().toRawUTF8();
        mounted = ::mount (p, p, nullptr, MS_BIND, nullptr) == 0;

        if (mounted && ::mount (nullptr, p, nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        {
            ::umount2 (p, MNT_DETACH);
            mounted = false;
        }
    }

    ~ReadOnlyBind()
    {
        if (mounted)
            ::umount2 (path.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    juce::File path;
    bool mounted = false;
};

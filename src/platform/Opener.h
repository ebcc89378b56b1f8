#pragma once

#include <juce_core/juce_core.h>

// Opening a document or a folder with the desktop's default application. The editor asks
// through the current Opener, so tests put a recording one in its place and no viewer or
// file manager pops up on the test machine.
namespace platform
{
class Opener
{
public:
    virtual ~Opener() = default;

    /** Hands an existing file or folder to the desktop. False when it could not be started
        (the target is missing, or no launcher could be run). */
    virtual bool open (const juce::File& target) = 0;
};

/** The desktop's launcher: xdg-open on Linux, started directly (no shell sees the path) and
    detached, so the host neither waits for it nor keeps it as a child. */
Opener& systemOpener();

/** The opener in use: systemOpener() unless a ScopedOpener is active. Message thread. */
Opener& currentOpener();

/** Puts another opener in place for its lifetime (tests). */
class ScopedOpener
{
public:
    explicit ScopedOpener (Opener& replacement);
    ~ScopedOpener();

    ScopedOpener (const ScopedOpener&) = delete;
    ScopedOpener& operator= (const ScopedOpener&) = delete;

private:
    Opener* previous;
};
} // namespace platform

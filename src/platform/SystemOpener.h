#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens a folder or document with the desktop's default application (xdg-open). The path is
// passed as one argument to the program, never through a shell, so no character in it can
// run a command.
namespace platform
{
/** Starts a program with these arguments (element 0 is the program); true when it started. */
using CommandRunner = std::function<bool (const juce::StringArray& arguments)>;

/** Opens an existing file or folder given by an absolute path. False when the path is not
    absolute, does not exist, or the opener could not be started. */
bool openWithDesktop (const juce::File& fileOrFolder);

/** The arguments openWithDesktop runs for a file: { "xdg-open", path }. */
juce::StringArray desktopOpenCommand (const juce::File& fileOrFolder);

/** Replaces the runner for as long as the object lives (tests record the call with it). */
class ScopedCommandRunner
{
public:
    explicit ScopedCommandRunner (CommandRunner runner);
    ~ScopedCommandRunner();

private:
    CommandRunner previous;
    JUCE_DECLARE_NON_COPYABLE (ScopedCommandRunner)
};
} // namespace platform

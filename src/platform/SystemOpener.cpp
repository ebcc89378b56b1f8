#include "platform/SystemOpener.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace platform
{
namespace
{
// Started openers are kept until they have ended, so none is left as a zombie for long:
// each start reaps the ones that have finished.
bool startDetached (const juce::StringArray& arguments)
{
    static std::mutex lock;
    static std::vector<std::unique_ptr<juce::ChildProcess>> running;

    const std::lock_guard<std::mutex> guard (lock);

    running.erase (std::remove_if (running.begin(), running.end(),
                                   [] (const auto& p) { return ! p->isRunning(); }),
                   running.end());

    auto process = std::make_unique<juce::ChildProcess>();

    if (! process->start (arguments, 0))
        return false;

    running.push_back (std::move (process));
    return true;
}

CommandRunner& currentRunner()
{
    static CommandRunner runner { startDetached };
    return runner;
}
} // namespace

juce::StringArray desktopOpenCommand (const juce::File& fileOrFolder)
{
    return { "xdg-open", fileOrFolder.getFullPathName() };
}

bool openWithDesktop (const juce::File& fileOrFolder)
{
    const auto path = fileOrFolder.getFullPathName();

    // An absolute path starts with '/', so xdg-open can never read it as an option.
    if (! path.startsWithChar ('/') || ! fileOrFolder.exists())
        return false;

    return currentRunner() (desktopOpenCommand (fileOrFolder));
}

ScopedCommandRunner::ScopedCommandRunner (CommandRunner runner) : previous (std::move (currentRunner()))
{
    currentRunner() = std::move (runner);
}

ScopedCommandRunner::~ScopedCommandRunner()
{
    currentRunner() = std::move (previous);
}
} // namespace platform

#include "platform/Opener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/types.h>
 #include <sys/wait.h>
 #include <unistd.h>
 #include <cerrno>
#endif

namespace platform
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
// Runs "xdg-open <path>" as a grandchild: the child forks once more and exits at once, so
// the launcher is adopted by init and never left as a zombie of the host. The arguments go
// straight to exec, so no character of the path is ever read by a shell.
bool launchDetached (const juce::String& path)
{
    const std::string program = "xdg-open";
    const std::string argument = path.toStdString();
    char* const argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    const pid_t child = fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        setsid();
        const pid_t grandchild = fork();

        if (grandchild == 0)
        {
            execvp (argv[0], argv);
            _exit (127);
        }

        _exit (grandchild < 0 ? 1 : 0);
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
#endif

class SystemOpener final : public Opener
{
public:
    bool open (const juce::File& target) override
    {
        if (! target.exists())
            return false;

       #if JUCE_LINUX || JUCE_BSD
        return launchDetached (target.getFullPathName());
       #else
        return target.startAsProcess();
       #endif
    }
};

Opener* activeOpener = nullptr;
} // namespace

Opener& systemOpener()
{
    static SystemOpener opener;
    return opener;
}

Opener& currentOpener()
{
    return activeOpener != nullptr ? *activeOpener : systemOpener();
}

ScopedOpener::ScopedOpener (Opener& replacement) : previous (activeOpener)
{
    activeOpener = &replacement;
}

ScopedOpener::~ScopedOpener()
{
    activeOpener = previous;
}
} // namespace platform

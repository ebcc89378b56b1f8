#pragma once

// Sound that must be made in a process that has made none before (the generators' seeds come
// from counters the whole process shares): the work runs in a forked child, which sends its
// 64-bit words back through a pipe.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fingerprinttest
{
class ChildProcess
{
public:
    /** Starts the work in a forked child at once; several children may run side by side. */
    explicit ChildProcess (const std::function<std::vector<std::uint64_t>()>& work)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            close (fds[0]);
            const auto words = work();
            const auto bytes = words.size() * sizeof (std::uint64_t);
            _exit (write (fds[1], words.data(), bytes) == (ssize_t) bytes ? 0 : 1);
        }
        close (fds[1]);
        readEnd = fds[0];
    }

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    /** The child's words, once it has finished; a test failure naming `what` where it did not. */
    std::vector<std::uint64_t> words (const char* what)
    {
        std::vector<std::uint64_t> all;
        std::uint64_t word;
        while (readEnd >= 0 && read (readEnd, &word, sizeof word) == (ssize_t) sizeof word)
            all.push_back (word);
        if (readEnd >= 0)
            close (readEnd);
        readEnd = -1;
        int status = 0;
        if (pid > 0)
            waitpid (pid, &status, 0);
        if (pid <= 0 || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            ADD_FAILURE() << what << " did not finish";
        pid = -1;
        return all;
    }

private:
    pid_t pid = -1;
    int readEnd = -1;
};
} // namespace fingerprinttest

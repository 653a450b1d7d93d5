/*
 * Forks a child that writes its progress as 64-bit numbers into a pipe, while the parent reads
 * them, kills the child at the wanted number and reaps it.
 */
#include "support/killed_child.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kuvra::testing {

KilledChild runUntilKilled(const std::function<void(const ReportDone &report)> &work, std::int64_t killAt)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return KilledChild{.exitCode = -1};
    const pid_t child = fork();
    if (child < 0)
        return KilledChild{.exitCode = -1};
    if (child == 0) {
        close(pipeFds[0]);
        const int reportFd = pipeFds[1];
        try {
            work([reportFd](std::int64_t done) {
                if (write(reportFd, &done, sizeof done) != sizeof done)
                    _exit(3);
            });
        } catch (...) {
            _exit(2);
        }
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(0);
    }
    // While the parent held a write end of its own, its reads would block instead of ending when
    // the child is gone.
    close(pipeFds[1]);

    KilledChild outcome;
    std::int64_t done = 0;
    while (outcome.lastReported < killAt && read(pipeFds[0], &done, sizeof done) == sizeof done)
        outcome.lastReported = done;
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    // With killAt 3 the first loop stops at 3, yet the child may have written 4 before it died;
    // that is read here.
    while (read(pipeFds[0], &done, sizeof done) == sizeof done)
        outcome.lastReported = done;
    close(pipeFds[0]);
    return outcome;
}

} // namespace kuvra::testing

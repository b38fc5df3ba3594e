/*
 * Forks so that the loss of root's rights ends with the child and the test process keeps its own.
 * The parent closes its copy of the write end before reading, because read reports the end only
 * once no writer is left.
 */
#include "tests/support/Unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

std::string AsUnprivileged(const std::function<std::string()>& step) {
    if (::geteuid() != 0)
        return step();
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        std::string outcome = "cannot drop root's rights";
        // Groups first, the user last: after setuid the child may no longer change its groups.
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
            outcome = step();
        const ssize_t written = ::write(out[1], outcome.data(), outcome.size());
        ::_exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 1);
    }
    ::close(out[1]);
    std::string outcome;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        outcome.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return outcome;
}

}  // namespace testsupport

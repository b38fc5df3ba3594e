/*
 * Runs a step in a forked child and brings its text back over a pipe, with the child's system
 * calls followed by ptrace when asked. RunInChild drops root's rights in the child, lets it ask to
 * be traced and stop, and only then runs the body. Meanwhile the parent either reads the pipe and
 * waits, or leaves the waiting to the trace callback, for which RemoveAfterStat is written.
 * HandTreeOver gives files to the same user the child switches to, so the two must go on taking
 * their ids from the same functions.
 */
#include "tests/robust/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "tests/robust/TreeSnapshot.h"

namespace robust {

namespace {

// Writes all of `text` to `fd`, whatever the pipe takes at a time.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Giving up on zero as well as on errors keeps the loop from spinning when nothing is
        // taken.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

std::string HowItEnded(int status) {
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("signal ") + ::strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// The path argument of a stat-like call, or -1 when the call is not one.
int PathArgument(std::uint64_t nr) {
    // The numbers exist only on some architectures, hence the #ifdefs. The older calls take the
    // path first; the others take a directory descriptor before it, so their path is argument 1.
    switch (nr) {
#ifdef SYS_stat
        case SYS_stat:
#endif
#ifdef SYS_lstat
        case SYS_lstat:
#endif
            return 0;
#ifdef SYS_newfstatat
        case SYS_newfstatat:
#endif
#ifdef SYS_fstatat64
        case SYS_fstatat64:
#endif
#ifdef SYS_statx
        case SYS_statx:
#endif
            return 1;
        default:
            return -1;
    }
}

// Reads one byte more than the text, so that the closing NUL is compared too: wanting "/t/b", a
// child's "/t/b.txt" does not match. The comparison is by spelling, so a relative path to the same
// file does not count. A failed or short read means no match.
bool ChildStringIs(pid_t child, std::uint64_t address, const std::string& wanted) {
    std::vector<char> buffer(wanted.size() + 1);
    iovec local{buffer.data(), buffer.size()};
    iovec remote{reinterpret_cast<void*>(address), buffer.size()};
    const ssize_t got = ::process_vm_readv(child, &local, 1, &remote, 1, 0);
    return got == static_cast<ssize_t>(buffer.size()) &&
           std::memcmp(buffer.data(), wanted.c_str(), buffer.size()) == 0;
}

}  // namespace

// Without a "nobody" account the fixed id is used, here and for the group.
uid_t UnprivilegedUser() {
    const passwd* user = ::getpwnam("nobody");
    return user != nullptr ? user->pw_uid : 65534;
}

gid_t UnprivilegedGroup() {
    const passwd* user = ::getpwnam("nobody");
    return user != nullptr ? user->pw_gid : 65534;
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

void HandTreeOver(const std::string& root) {
    if (!RunningAsRoot())
        return;
    const uid_t uid = UnprivilegedUser();
    const gid_t gid = UnprivilegedGroup();
    const auto handOver = [&](const std::string& path) {
        // lchown changes a symbolic link itself, so a link in the tree never passes ownership on
        // to a file outside it.
        if (::lchown(path.c_str(), uid, gid) != 0)
            throw std::system_error(errno, std::generic_category(), "lchown " + path);
    };
    handOver(root);
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        handOver(it->path().string());
    }
}

std::string RunInChild(const std::function<std::string()>& body, const ChildOptions& options) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return "child died: no pipe";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "child died: no fork";
    if (pid == 0) {
        ::close(pipe[0]);
        std::string report;
        // The order matters: setgroups and setgid need root's rights, which setuid gives up. If
        // one of them fails, the body is not run at all and the report says so.
        if (options.unprivileged && RunningAsRoot() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(UnprivilegedGroup()) != 0 ||
             ::setuid(UnprivilegedUser()) != 0)) {
            report = "cannot drop root's rights";
        } else {
            if (options.trace && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
                report = "cannot be traced";
            } else {
                // Asking to be traced does not stop the child. This stop holds it until the tracer
                // has set its options; without it the body's first calls could pass unseen.
                if (options.trace)
                    ::raise(SIGSTOP);
                try {
                    report = body();
                } catch (const std::exception& e) {
                    report = std::string("uncaught exception: ") + e.what();
                }
            }
        }
        WriteAll(pipe[1], report);
        ::_exit(0);
    }
    ::close(pipe[1]);
    int status = 0;
    std::string report;
    // The callback must reap the child itself, because this branch has no waitpid and takes the
    // returned status as final.
    if (options.trace) {
        // The child's report is far smaller than a pipe holds, so it never waits on us.
        status = options.trace(pid);
        report = ReadToEnd(pipe[0]);
    } else {
        // Reading comes before waiting: a child whose report overfills the pipe cannot end until
        // someone reads it.
        report = ReadToEnd(pipe[0]);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pipe[0]);
    // The child's own path leaves with 0 even after a caught exception, so another status means
    // that the body ended the process. An exit with 3 gives "child died: exit 3; it said: " and
    // whatever reached the pipe.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child died: " + HowItEnded(status) + "; it said: " + report;
    return report;
}

int RemoveAfterStat(pid_t child, const std::string& path, int count) {
    int status = 0;
    // The child stops itself right after asking to be traced (or ends, when it cannot be).
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return status;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int seen = 0;
    // Carries the match from a call's entry, where its arguments are reported, to its exit, where
    // it is counted.
    bool inStat = false;
    int signal = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return status;
        }
        // Cleared after each resume, so that a signal passed on is delivered once.
        signal = 0;
        if (::waitpid(child, &status, __WALL) != child || WIFEXITED(status) ||
            WIFSIGNALED(status)) {
            return status;
        }
        if (!WIFSTOPPED(status))
            continue;
        // PTRACE_O_TRACESYSGOOD sets bit 0x80 on system call stops, which tells them from an
        // ordinary SIGTRAP.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // A signal on its way to the child: pass it on.
            signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0)
            continue;
        if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
            const int argument = PathArgument(info.entry.nr);
            inStat = argument >= 0 && ChildStringIs(child, info.entry.args[argument], path);
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && inStat) {
            inStat = false;
            // The child is still held at the exit of the call, so this stat keeps its result and
            // the next use of the path finds the file gone. With count 2, the first match makes
            // seen 1 and the second removes the file; with 0 nothing is removed, as seen is at
            // least 1 here.
            if (++seen == count)
                ::unlink(path.c_str());
        }
    }
}

// Finds out by trying: a throwaway child asks to be traced and reports the answer as its exit
// code, 0 for yes. A failed fork counts as no.
bool CanTraceChildren() {
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const bool traced = ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0;
        ::_exit(traced ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace robust

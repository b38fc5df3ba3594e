/*
 * Supports the robustness tests with pictures of folder trees, child processes, small file systems
 * and memory figures. Snapshot walks a tree into entries keyed by relative path, and Difference
 * turns two such trees into readable lines. RunInChild runs a body in a forked process and brings
 * its string back through a pipe, with a "child died" text for failures. When a tracer is given,
 * the child stops itself first and the tracer must return its final wait status; RemoveAfterStat
 * follows that protocol. The memory figures come from the allocator and from /proc/self.
 */
#include "tests/robust/RobustSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace robust {

// Control bytes appear as hex, so a line feed becomes \x0A; other bytes pass unchanged. The limit
// counts input bytes, not the longer escaped text, and the full size is added only when something
// was cut.
std::string Printable(const std::string& bytes) {
    constexpr std::size_t kShown = 60;
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and be taken for control
        // characters without this cast.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 32 || b == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += static_cast<char>(b);
        }
    }
    if (bytes.size() > kShown)
        out += "… (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

namespace {

// Gives for example: f 0644 "text". Folders carry no bytes, so theirs are left out.
std::string Describe(const Entry& e) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", e.mode);
    return std::string(1, e.kind) + " " + mode +
           (e.kind == 'd' ? "" : " \"" + Printable(e.bytes) + "\"");
}

// Writes all of `text` to `fd`, whatever the pipe takes at a time.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Any other error ends the writing without notice, so the reader gets a shorter text.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

// Reads to end of file, or to an error, and returns what came so far. On a pipe the end comes only
// when every write end is closed, which is why RunInChild closes its own before reading.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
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
    // The set of stat calls differs between architectures, hence a check for each number.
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
            // These calls take a folder descriptor first, so the path is their second argument.
            return 1;
        default:
            return -1;
    }
}

// Compares one byte more than the wanted text, its closing NUL, so that a longer path with the
// same beginning does not match. A failed or short read counts as no match.
bool ChildStringIs(pid_t child, std::uint64_t address, const std::string& wanted) {
    std::vector<char> buffer(wanted.size() + 1);
    iovec local{buffer.data(), buffer.size()};
    iovec remote{reinterpret_cast<void*>(address), buffer.size()};
    const ssize_t got = ::process_vm_readv(child, &local, 1, &remote, 1, 0);
    return got == static_cast<ssize_t>(buffer.size()) &&
           std::memcmp(buffer.data(), wanted.c_str(), buffer.size()) == 0;
}

}  // namespace

// Prefers /dev/shm when it is a folder this process can write to and enter, then a non-empty
// TMPDIR, then /tmp.
MemoryFolder::MemoryFolder() {
    struct stat st {};
    const bool memory = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
                        ::access("/dev/shm", W_OK | X_OK) == 0;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = memory ? std::string("/dev/shm")
                                 : std::string(base != nullptr && *base != '\0' ? base : "/tmp");
    pattern += "/schooltest-robust-XXXXXX";
    // mkdtemp writes the final name over the X characters, so the pattern holds the real path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

MemoryFolder::~MemoryFolder() {
    // With an error code remove_all reports failures without throwing, as a destructor needs.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// Adds the entries of the open folder `folder` (taking it over), their keys prefixed by `prefix`.
void AddEntries(int folder, const std::string& prefix, Tree& tree) {
    // From here closedir also closes the descriptor. Only when fdopendir fails does it remain ours
    // to close.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(folder), &::closedir);
    if (!dir) {
        ::close(folder);
        return;
    }
    while (const dirent* item = ::readdir(dir.get())) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // Links are described themselves and not followed, so a link to a parent folder cannot
        // cause an endless walk. An entry that vanished since readdir is left out.
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string key = prefix + name;
        Entry& entry = tree[key];
        // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
        // 0644.
        entry.mode = st.st_mode & 07777;
        if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
            // Opening relative to the parent folder keeps deep trees of long names clear of the
            // limit on path length.
            const int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0)
                AddEntries(sub, key + "/", tree);
        } else if (S_ISREG(st.st_mode)) {
            entry.kind = 'f';
            // Root reads what the mode forbids; the bytes matter here, not the rights.
            const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) {
                entry.bytes = ReadAll(fd);
                ::close(fd);
            }
        } else if (S_ISLNK(st.st_mode)) {
            entry.kind = 'l';
            char target[4096];
            const ssize_t n = ::readlinkat(folder, name.c_str(), target, sizeof target);
            // readlinkat adds no closing NUL, so the length must come from its result.
            entry.bytes.assign(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        }
    }
}

}  // namespace

// The root itself gets no entry, and keys have no leading slash. A root that cannot be opened
// gives an empty tree.
Tree Snapshot(const std::string& root) {
    Tree tree;
    const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
        AddEntries(folder, "", tree);
    return tree;
}

// Returns an empty string for equal trees. Otherwise "-" marks a missing entry, "~" a changed one
// and "+" one that was not expected.
std::string Difference(const Tree& expected, const Tree& actual) {
    std::string out;
    for (const auto& [path, entry] : expected) {
        const auto other = actual.find(path);
        if (other == actual.end()) {
            out += "- " + path + " " + Describe(entry) + "\n";
        } else if (!(other->second == entry)) {
            out += "~ " + path + " " + Describe(entry) + " -> " + Describe(other->second) + "\n";
        }
    }
    for (const auto& [path, entry] : actual) {
        if (expected.find(path) == expected.end())
            out += "+ " + path + " " + Describe(entry) + "\n";
    }
    return out;
}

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

// Does nothing without root's rights. lchown changes a link itself and not its target.
void HandTreeOver(const std::string& root) {
    if (!RunningAsRoot())
        return;
    const uid_t uid = UnprivilegedUser();
    const gid_t gid = UnprivilegedGroup();
    ::lchown(root.c_str(), uid, gid);
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        ::lchown(it->path().c_str(), uid, gid);
    }
}

std::string RunInChild(const std::function<std::string()>& body, const ChildOptions& options) {
    int pipe[2];
    // Close-on-exec keeps the pipe out of programs the body may start; one that held the write end
    // open would keep the parent waiting.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return "child died: no pipe";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "child died: no fork";
    if (pid == 0) {
        ::close(pipe[0]);
        std::string report;
        // The order matters: after setuid the process has no right left to change its groups.
        if (options.unprivileged && RunningAsRoot() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(UnprivilegedGroup()) != 0 ||
             ::setuid(UnprivilegedUser()) != 0)) {
            report = "cannot drop root's rights";
        } else {
            if (options.trace && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
                report = "cannot be traced";
            } else {
                // PTRACE_TRACEME alone does not stop the child. This stop lets the tracer set its
                // options before the body runs.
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
    if (options.trace) {
        // The child's report is far smaller than a pipe holds, so it never waits on us.
        status = options.trace(pid);
        report = ReadAll(pipe[0]);
    } else {
        // Reads before waiting: a report larger than the pipe's buffer would otherwise block the
        // child while the parent waited for its end.
        report = ReadAll(pipe[0]);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pipe[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child died: " + HowItEnded(status) + "; it said: " + report;
    return report;
}

// Removes the file while the child is stopped at the return of its count-th stat call on the path,
// so the child has its answer but finds the file gone in its next step. Counting starts at 1,
// failed stats count too, and the path must be spelt exactly as the child passes it.
int RemoveAfterStat(pid_t child, const std::string& path, int count) {
    int status = 0;
    // The child stops itself right after asking to be traced (or ends, when it cannot be).
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return status;
    ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int seen = 0;
    bool inStat = false;
    int signal = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, signal) != 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return status;
        }
        // Cleared so that a signal is delivered to the child only once.
        signal = 0;
        if (::waitpid(child, &status, __WALL) != child || WIFEXITED(status) ||
            WIFSIGNALED(status)) {
            return status;
        }
        if (!WIFSTOPPED(status))
            continue;
        // The 0x80 bit, asked for with PTRACE_O_TRACESYSGOOD, tells a system call stop from a real
        // SIGTRAP.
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
            // The path is compared on entry, as the information at the exit holds no arguments;
            // inStat carries the answer over to that stop.
            inStat = argument >= 0 && ChildStringIs(child, info.entry.args[argument], path);
        } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && inStat) {
            inStat = false;
            if (++seen == count)
                ::unlink(path.c_str());
        }
    }
}

// Tries it in a throwaway child, so that this process does not become a traced one itself.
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

// A failed mount does not throw but leaves its reason in error_. Under root the new file system
// belongs to the unprivileged user, so a child that gave up root's rights owns its top folder.
SmallFileSystem::SmallFileSystem(const std::string& folder, unsigned kib, unsigned mode)
    : folder_(folder) {
    char options[128];
    std::snprintf(options, sizeof options, "size=%uk,mode=%04o,uid=%u,gid=%u", kib, mode,
                  static_cast<unsigned>(RunningAsRoot() ? UnprivilegedUser() : ::getuid()),
                  static_cast<unsigned>(RunningAsRoot() ? UnprivilegedGroup() : ::getgid()));
    if (::mount("schooltest", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0) {
        mounted_ = true;
    } else {
        error_ = std::strerror(errno);
    }
}

// MNT_DETACH takes the mount out of the tree even while files on it are still open.
SmallFileSystem::~SmallFileSystem() {
    if (mounted_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

// Needs a file system with a small limit, as each pass ends only when a write fails. A write that
// fits in part is counted by what it wrote.
std::size_t FillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    std::size_t total = 0;
    const std::string block(4096, 'f');
    // Whole blocks first, then single bytes into the last block's tail.
    for (const std::size_t size : {block.size(), std::size_t{1}}) {
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), size);
            if (n <= 0)
                break;
            total += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return total;
}

namespace {
std::size_t StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // The colon check rejects longer field names with the same beginning. For "VmHWM: 5120 kB"
        // stoul skips the blanks, stops at the unit and gives 5120.
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::stoul(line.substr(length + 1));
    }
    return 0;
}
}  // namespace

std::size_t HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    // Large blocks that malloc maps separately are counted in hblkhd, so both figures are needed.
    return info.uordblks + info.hblkhd;
}

std::size_t PeakMemory() {
    return StatusKib("VmHWM") * 1024;
}
std::size_t CurrentMemory() {
    return StatusKib("VmRSS") * 1024;
}

// Writing 5 sets the peak back to the current resident size, so PeakMemory then covers only what
// follows. The flush makes a refused write show in the result.
bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

}  // namespace robust

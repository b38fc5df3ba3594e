/*
 * Walks a folder into a map of path to kind, rights and bytes, and compares two such maps as text.
 * Snapshot opens the root and hands the descriptor to AddEntries, which recurses with one open
 * descriptor per level and looks up each entry relative to its folder. Difference compares whole
 * entries and words them through Describe, which relies on Printable. A root that cannot be opened
 * gives an empty tree, just as an empty folder does.
 */
#include "tests/robust/TreeSnapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace robust {

namespace {

// A file of mode 0644 holding "a" and a newline reads: f 0644 "a\x0A". A folder shows its kind and
// mode alone.
std::string Describe(const Entry& e) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", e.mode);
    return std::string(1, e.kind) + " " + mode +
           (e.kind == 'd' ? "" : " \"" + Printable(e.bytes) + "\"");
}

// Adds the entries of the open folder `folder` (taking it over), their keys prefixed by `prefix`.
void AddEntries(int folder, const std::string& prefix, Tree& tree) {
    // On success the stream owns the descriptor and closedir closes it; only a failed fdopendir
    // leaves it to be closed by hand.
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
        // Without following links, a link is recorded as itself, so a link to a parent folder
        // cannot send the walk round in circles. An entry that cannot be examined is left out.
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::string key = prefix + name;
        Entry& entry = tree[key];
        // Keeps the permission, set-id and sticky bits; the file type goes into kind instead.
        entry.mode = st.st_mode & 07777;
        if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
            const int sub = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // A folder that cannot be opened stays in the tree without children.
            if (sub >= 0)
                AddEntries(sub, key + "/", tree);
        } else if (S_ISREG(st.st_mode)) {
            entry.kind = 'f';
            // Root reads what the mode forbids; the bytes matter here, not the rights.
            const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd >= 0) {
                entry.bytes = ReadToEnd(fd);
                ::close(fd);
            }
        } else if (S_ISLNK(st.st_mode)) {
            entry.kind = 'l';
            char target[4096];
            const ssize_t n = ::readlinkat(folder, name.c_str(), target, sizeof target);
            // readlinkat writes no ending NUL, so the length must come from its result; a failure
            // gives an empty target.
            entry.bytes.assign(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        }
    }
}

}  // namespace

std::string ReadToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal may interrupt the read before any data arrives; that is no end of the file, so
        // try again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string Printable(const std::string& bytes) {
    constexpr std::size_t kShown = 60;
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        // Unsigned, or bytes from 128 up would be negative and pass for control characters.
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 32 || b == 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += static_cast<char>(b);
        }
    }
    // The count is the full length: 100 bytes show as the first 60 and then "… (100 bytes)".
    if (bytes.size() > kShown)
        out += "… (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

Tree Snapshot(const std::string& root) {
    Tree tree;
    const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
        AddEntries(folder, "", tree);
    return tree;
}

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
    // The first pass has covered the paths in both trees, so only the additions remain; they
    // follow all removals and changes.
    for (const auto& [path, entry] : actual) {
        if (expected.find(path) == expected.end())
            out += "+ " + path + " " + Describe(entry) + "\n";
    }
    return out;
}

}  // namespace robust

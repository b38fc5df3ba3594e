// A whole file tree as it stands, to compare before and after a step: every entry's kind, rights
// and bytes.
#pragma once

#include <map>
#include <string>

namespace robust {

// One entry of a tree: its kind ('d' folder, 'f' file, 'l' link, '?' other), its rights and, for
// a file, its bytes (for a link, its target).
struct Entry {
    char kind = '?';
    unsigned mode = 0;
    std::string bytes;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// Every entry below `root`, by its path relative to `root`.
using Tree = std::map<std::string, Entry>;

Tree Snapshot(const std::string& root);

// The bytes with control characters as \xNN, cut after 60 bytes: for messages.
std::string Printable(const std::string& bytes);

// The entries in which two trees differ, one a line ("+ added", "- removed", "~ changed"); empty
// when they are the same.
std::string Difference(const Tree& expected, const Tree& actual);

// Everything that can still be read from `fd` (a file or a pipe) up to its end or a failure.
std::string ReadToEnd(int fd);

}  // namespace robust

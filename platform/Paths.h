// Paths: task files are written on Windows, where folders are separated by '\', names are matched
// without regard to case and network paths start with two backslashes. This program runs on
// Linux, where a network host is mounted under a root folder (NETWORK_ROOT/HOST/SHARE/…).
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace platform {

// A path written in a task file as a native path: the text decoded to UTF-8 and every '\'
// turned into '/'. Nothing else changes.
std::string PathFromTaskText(std::string_view text, TextEncoding encoding);

// "//HOST/SHARE/…" (a Windows network path, once converted) as NETWORK_ROOT/HOST/SHARE/…; any
// other path unchanged.
std::string MapNetworkPath(const std::string& path, const std::string& networkRoot);

// The longest path the system takes, terminating NUL included: a longer one fails at once.
inline constexpr std::size_t kPathLimit = PATH_MAX;

// The same lookup for a native path: the path itself when it exists, else the entry that matches
// each part without regard to case, else the path unchanged (also when it is kPathLimit bytes or
// longer). Linear in the length of the path.
std::string ResolveWithoutCase(const std::string& path);

// The case-folded form of a UTF-8 name: Latin and Cyrillic capitals become small, as a Windows
// file system compares them. Bytes that are not UTF-8 stay as they are.
std::string FoldCase(std::string_view name);

// The folder part of a path: everything before its last '/', "." for a bare name, "/" for a
// name directly under the root.
std::string FolderOf(const std::string& path);

// True when `path` names an existing folder (or a link to one).
bool IsFolder(const std::string& path);

// A path as an error text shows it: unchanged up to kPathLimit bytes; a longer one, which no
// system call takes, by its first and last 100 characters with "..." between them.
std::string ShortenedForText(const std::string& path);

// The current folder of the process, and changing it. A failure to change throws EInOutError.
std::string CurrentFolder();
void SetCurrentFolder(const std::string& path);
// The same without an error: false, and the current folder unchanged, when the folder is
// missing or cannot be entered.
bool TrySetCurrentFolder(const std::string& path);

}  // namespace platform

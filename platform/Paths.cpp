/*
 * Turns path text from a task file into something Linux can open, and answers small questions
 * about folders. Text is first decoded and given forward slashes, which is the form the network
 * mapping looks for; the case-blind lookup then walks the real folders, comparing names through
 * FoldCase. Lookups that fail hand back the path they were given, so the error surfaces when the
 * caller opens it. The current folder belongs to the whole process.
 */
#include "platform/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Descriptor.h"
#include "platform/Errors.h"

namespace platform {

namespace {

// lstat does not follow a final link, so a dangling link counts as existing.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry of the folder `folder` whose name matches `name` without regard to case, or "" when
// none does.
std::string FindWithoutCase(int folder, const std::string& name) {
    // The caller's descriptor is opened with O_PATH and cannot be listed, so "." is reopened for
    // reading through it.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
    if (!dir) {
        ::close(fd);
        // fdopendir takes over fd only when it succeeds; from then on closedir closes it.
        return {};
    }
    const std::string wanted = FoldCase(name);
    while (const dirent* entry = ::readdir(dir.get())) {
        // Where several entries differ only in case, the first one readdir returns wins, and that
        // order is not sorted.
        if (FoldCase(entry->d_name) == wanted)
            return entry->d_name;
    }
    return {};
}

}  // namespace

std::string FoldCase(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b >= 'A' && b <= 'Z') {
            out += static_cast<char>(b + ('a' - 'A'));
        } else if ((b == 0xD0 || b == 0xD1 || b == 0xD2) && i + 1 < name.size()) {
            // Two-byte forms of U+0400..U+04BF.
            const auto c = static_cast<unsigned char>(name[i + 1]);
            char32_t cp = ((b & 0x1Fu) << 6) | (c & 0x3Fu);
            if (cp >= 0x0410 && cp <= 0x042F) {
                // А is D0 90 (U+0410) and becomes U+0430, D0 B0. Р is D0 A0 (U+0420) and becomes
                // U+0440, D1 80: the lead byte can change too, so both bytes are rebuilt from cp.
                cp += 0x20;  // А..Я
            } else if (cp >= 0x0400 && cp <= 0x040F) {
                cp += 0x50;  // Ѐ..Џ
            } else if (cp == 0x0490) {
                cp = 0x0491;  // Ґ
            }
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
            ++i;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

std::string PathFromTaskText(std::string_view text, TextEncoding encoding) {
    std::string path = encoding == TextEncoding::Utf8 ? std::string(text) : Cp1251ToUtf8(text);
    for (char& ch : path) {
        // Replacing single bytes is sound in UTF-8, where every byte of a longer character has its
        // high bit set and cannot equal a backslash.
        if (ch == '\\')
            ch = '/';
    }
    return path;
}

std::string MapNetworkPath(const std::string& path, const std::string& networkRoot) {
    if (path.size() > 2 && path[0] == '/' && path[1] == '/' && path[2] != '/') {
        // Dropping one of the two slashes leaves the other as separator: with root "/mnt",
        // "//HOST/SHARE" becomes "/mnt/HOST/SHARE".
        return networkRoot + path.substr(1);
    }
    return path;
}

std::string ResolveWithoutCase(const std::string& path) {
    // A path longer than the system takes cannot be opened whatever its case: it goes on as it is
    // and fails at its open.
    if (path.empty() || path.size() >= kPathLimit || Exists(path))
        return path;
    // Part by part from a descriptor of the folder reached so far, so that each part costs its
    // own length and the whole walk is linear in the path.
    const bool absolute = path[0] == '/';
    Descriptor folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return path;
    std::string resolved = absolute ? "/" : "";
    // Starts at 1 for an absolute path, past the root slash already in resolved, and at 0 for a
    // relative one.
    std::size_t start = resolved.size();
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty()) {
            std::string entry = part;
            struct stat st {};
            // An exact name wins over one differing in case, and the folder is listed only when
            // the exact name fails. "." and ".." need no lookup.
            if (part != "." && part != ".." &&
                ::fstatat(folder.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                entry = FindWithoutCase(folder.Get(), part);
                if (entry.empty())
                    return path;
            }
            resolved += entry;
            if (end < path.size()) {
                resolved += '/';
                // The next folder is opened relative to the current one under the name actually
                // found. The last part is not opened, so it may be a file.
                folder.Reset(
                    ::openat(folder.Get(), entry.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (folder.Get() < 0)
                    return path;
            }
        } else if (end < path.size() && !resolved.empty() && resolved.back() != '/') {
            resolved += '/';
        }
        // Steps over the slash. After the last part, start is path.size() + 1, which ends the
        // loop; a trailing slash gives one more, empty part.
        start = end + 1;
    }
    return resolved;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a" the slash is at 0 and the part before it would be empty, hence the root.
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ShortenedForText(const std::string& path) {
    if (path.size() < kPathLimit)
        return path;
    // The first and the last kShownCharacters characters of the path, "..." between them; cut
    // between UTF-8 characters only.
    constexpr std::size_t kShownCharacters = 100;
    const auto isContinuation = [&](std::size_t i) {
        return (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80;
    };
    std::size_t head = 0;
    for (std::size_t count = 0; head < path.size(); ++head) {
        // Stops at the first byte of character 101, so head never splits a character.
        if (!isContinuation(head) && count++ == kShownCharacters)
            break;
    }
    std::size_t tail = path.size();
    for (std::size_t count = 0; tail > head && count < kShownCharacters;) {
        --tail;
        // Only a lead byte raises the count, so the walk back ends on the start of a character;
        // tail > head keeps the two pieces from overlapping.
        count += !isContinuation(tail);
    }
    return path.substr(0, head) + "..." + path.substr(tail);
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // ERANGE means the buffer is too small, so it doubles and retries; any other failure, such
        // as a deleted current folder, gives an empty string.
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

void SetCurrentFolder(const std::string& path) {
    if (::chdir(path.c_str()) != 0)
        ThrowInOutError(errno, path + "/.");
}

bool TrySetCurrentFolder(const std::string& path) {
    return ::chdir(path.c_str()) == 0;
}

}  // namespace platform

/*
 * Turns the POSIX calls for folders, small files, accounts and clock time into the platform's own
 * types. StatusFromStat and KindOfMode translate every stat result, so a lookup by path, a lookup
 * by name and an open file describe an entry alike. ReadSmallFileAt does the reading for both the
 * free ReadSmallFile and the OpenFolder one, which differ only in the folder descriptor and name
 * they pass. An OpenFolder owns one directory stream, and its descriptor also serves the lookups
 * by name. Failed folder and file calls end in EInOutError, while UserName and ToLocalTime answer
 * with nothing or a default.
 */
#include "platform/Folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/Descriptor.h"
#include "platform/Errors.h"

namespace platform {

namespace {

// Link can come out only for a mode taken without following links, as by lstat or
// AT_SYMLINK_NOFOLLOW. FIFOs, sockets and devices fall to Other.
EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

EntryStatus StatusFromStat(const struct stat& st) {
    EntryStatus status;
    status.kind = KindOfMode(st.st_mode);
    // A negative size cast to unsigned would become an enormous one, so it counts as 0.
    status.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
    status.modifiedSeconds = st.st_mtim.tv_sec;
    status.modifiedNanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    status.changedSeconds = st.st_ctim.tv_sec;
    status.changedNanoseconds = static_cast<std::int32_t>(st.st_ctim.tv_nsec);
    status.device = st.st_dev;
    status.inode = st.st_ino;
    status.owner = st.st_uid;
    return status;
}

}  // namespace

EntryKind ListedKind(unsigned char type,
                     const std::function<std::optional<std::uint32_t>()>& modeOf) {
    switch (type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Folder;
        case DT_LNK:
            return EntryKind::Link;
        case DT_UNKNOWN: {
            const std::optional<std::uint32_t> mode = modeOf();
            // An entry that cannot be looked at, such as one deleted since it was listed, becomes
            // Other and does not stop the listing.
            return mode ? KindOfMode(static_cast<mode_t>(*mode)) : EntryKind::Other;
        }
        default:
            return EntryKind::Other;
    }
}

std::vector<FolderEntry> ListFolder(const std::string& path) {
    OpenFolder folder(path);
    std::vector<FolderEntry> entries;
    folder.List([&](std::string_view name, EntryKind kind) {
        // The name is copied because the view points into the directory stream's entry, which the
        // next readdir may overwrite.
        entries.push_back({std::string(name), kind});
    });
    return entries;
}

EntryStatus StatusOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        ThrowInOutError(errno, path);
    return StatusFromStat(st);
}

namespace {

// The open, the fstat and the reads of ReadSmallFile, for `name` in the folder `at` (AT_FDCWD:
// `name` is a path). `path` names the file in an error.
bool ReadSmallFileAt(int at, const char* name, std::size_t limit, std::string& bytes,
                     EntryStatus* status, const std::function<std::string()>& path) {
    bytes.clear();
    // O_NOFOLLOW makes a link as the last component fail with ELOOP, and O_NONBLOCK lets a FIFO
    // open at once so that the mode check below can refuse it. The checks use the open descriptor,
    // so they hold for the very file that is read.
    const Descriptor file(::openat(at, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (file.Get() < 0) {
        if (errno == ELOOP)  // the entry is a link
            throw EInOutError(code::kAccessDenied);
        // Saved first, because path() may build a string and the allocation can change errno.
        const int err = errno;
        ThrowInOutError(err, path());
    }
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0) {
        const int err = errno;
        ThrowInOutError(err, path());
    }
    if (!S_ISREG(st.st_mode))
        throw EInOutError(code::kAccessDenied);
    // Filled before the size check, so the caller has the status even when the file is refused as
    // too large.
    if (status != nullptr)
        *status = StatusFromStat(st);
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > limit)
        return false;
    // O_NONBLOCK stays: it changes nothing for a regular file, and saves two calls a file.

    // Read one byte more than the size: a file that grew since the fstat is caught too. A
    // regular file's read gives less than asked only at the file's end, so a read that brought
    // exactly the size and fewer bytes than asked needs no further read to tell the end.
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    // With size 10 and limit 100 the buffer is 11 bytes: a read of 10 ends the loop at once. If
    // the file has grown to 15, the first read fills all 11, the buffer grows to min(101, 4118) =
    // 101, the next read brings 4, and a read of 0 marks the end.
    bytes.resize(size + 1);
    std::size_t have = 0;
    for (;;) {
        if (have == bytes.size()) {
            // The buffer never grows past limit + 1 bytes, so a full one of that size proves the
            // file is over the limit.
            if (bytes.size() > limit) {
                bytes.clear();
                return false;
            }
            bytes.resize(std::min(limit + 1, bytes.size() * 2 + 4096));
        }
        const ssize_t got = ::read(file.Get(), bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            ThrowInOutError(err, path());
        }
        if (got == 0)
            break;
        have += static_cast<std::size_t>(got);
        if (have == size && have < bytes.size())
            break;
    }
    if (have > limit) {
        bytes.clear();
        return false;
    }
    bytes.resize(have);
    return true;
}

}  // namespace

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit,
                                         EntryStatus* status) {
    std::string bytes;
    if (!ReadSmallFileAt(AT_FDCWD, path.c_str(), limit, bytes, status, [&] { return path; }))
        return std::nullopt;
    return bytes;
}

OpenFolder::OpenFolder(const std::string& path) : path_(path) {
    // opendir opens (O_DIRECTORY, O_CLOEXEC) and looks at the folder once; an open followed by
    // fdopendir would also ask for its flags and set them again, two calls more a folder.
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr)
        ThrowInOutError(errno, path);
    dir_ = dir;
    // Borrowed from the stream, which stays its owner; it must not be closed on its own.
    fd_ = ::dirfd(dir);
}

OpenFolder::~OpenFolder() {
    ::closedir(static_cast<DIR*>(dir_));  // closes fd_ too
}

// The callback may call StatusOf or ReadSmallFile, but not List on the same object: both would
// move the one stream.
void OpenFolder::List(const std::function<void(std::string_view name, EntryKind kind)>& each) {
    DIR* dir = static_cast<DIR*>(dir_);
    if (listed_)
        ::rewinddir(dir);
    listed_ = true;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared on every turn because the callback or fstatat may have set it.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0)
                ThrowInOutError(errno, path_);
            return;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        each(entry->d_name, ListedKind(entry->d_type, [&]() -> std::optional<std::uint32_t> {
                 struct stat st {};
                 if (::fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                     return std::nullopt;
                 return st.st_mode;
             }));
    }
}

EntryStatus OpenFolder::StatusOf(const std::string& name) const {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        ThrowInOutError(err, path_ + "/" + name);
    }
    return StatusFromStat(st);
}

bool OpenFolder::ReadSmallFile(const std::string& name, std::size_t limit, std::string& bytes,
                               EntryStatus* status) const {
    // The full path is joined only when an error needs it, so a successful read builds no string
    // for it.
    return ReadSmallFileAt(fd_, name.c_str(), limit, bytes, status,
                           [&] { return path_ + "/" + name; });
}

std::optional<std::string> UserName(std::uint32_t uid) {
    std::vector<char> buffer(1024);
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int err =
            ::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer is too small for the record. It doubles from 1024 bytes up to 1
        // MiB, and if that is still too little the answer is nothing.
        if (err == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An unknown user is no error to getpwuid_r: it returns 0 and leaves found null.
        if (err != 0 || found == nullptr)
            return std::nullopt;
        return std::string(found->pw_name);
    }
}

LocalTime ToLocalTime(std::int64_t secondsSince1970) {
    const std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    struct tm parts {};
    LocalTime time;
    // A time that cannot be converted gives the defaults, 1970-01-01 00:00:00.
    if (::localtime_r(&seconds, &parts) == nullptr)
        return time;
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    time.year = parts.tm_year + 1900;
    time.month = parts.tm_mon + 1;
    time.day = parts.tm_mday;
    time.hour = parts.tm_hour;
    time.minute = parts.tm_min;
    time.second = parts.tm_sec;
    return time;
}

}  // namespace platform

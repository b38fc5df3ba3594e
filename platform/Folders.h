// Folders as the teacher's side reads them: listing a folder, looking at an entry without following
// a link, reading a small file whole, the name of a file's owner, and the local calendar time. A
// results share is written by pupils, so nothing here follows a symbolic link or trusts a size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class EntryKind { File, Folder, Link, Other };

// One entry of a folder as the listing gives it (the kind without following a link).
struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Other;
};

// The kind of a listed entry from the type its listing gives (a DT_ value of <dirent.h>). Where
// the file system gives none (DT_UNKNOWN, as some network ones do), `modeOf` is asked for the
// entry's st_mode without following a link, or nothing when the entry cannot be looked at; for
// any other type it is not called.
EntryKind ListedKind(unsigned char type,
                     const std::function<std::optional<std::uint32_t>()>& modeOf);

// The entries of `path`, without "." and "..", in the order the file system gives them. A failure
// to open or read the folder throws EInOutError.
std::vector<FolderEntry> ListFolder(const std::string& path);

// What lstat tells of an entry.
struct EntryStatus {
    EntryKind kind = EntryKind::Other;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;  // since 1970-01-01 UTC
    std::int32_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;  // the inode's change time
    std::int32_t changedNanoseconds = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t owner = 0;  // the user id
};

// The status of `path` itself (a link is not followed). Throws EInOutError on failure.
EntryStatus StatusOf(const std::string& path);

// An open folder: its entries listed, and each of them looked at or read by its name in it, so
// that the folder's path is not walked again for every file. Nothing here follows a link either.
class OpenFolder {
  public:
    // Opens the folder at `path` (a link to a folder is followed, as by ListFolder). Throws
    // EInOutError.
    explicit OpenFolder(const std::string& path);
    ~OpenFolder();
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    const std::string& Path() const { return path_; }

    // Calls `each` with every entry's name and kind but "." and "..", in the order the file
    // system gives them (as ListFolder). The name is valid during the call only. Throws
    // EInOutError when the folder cannot be read.
    void List(const std::function<void(std::string_view name, EntryKind kind)>& each);

    // StatusOf and ReadSmallFile for the entry `name` of this folder.
    EntryStatus StatusOf(const std::string& name) const;
    // Reads the file into `bytes` (its earlier content dropped, its room reused); false when it
    // is larger than `limit`, and then `bytes` holds nothing of it.
    bool ReadSmallFile(const std::string& name, std::size_t limit, std::string& bytes,
                       EntryStatus* status = nullptr) const;

  private:
    std::string path_;
    void* dir_ = nullptr;  // the DIR of <dirent.h>
    int fd_ = -1;
    bool listed_ = false;
};

// The whole content of the regular file at `path`, or nothing when it is larger than `limit`
// bytes (also when it grows past it while being read). A link is not followed and is refused
// like anything that is not a regular file (code 5); a FIFO never blocks the open. Every failure
// throws EInOutError. `status`, when given, receives the open file's own status.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit,
                                         EntryStatus* status = nullptr);

// The account name of user id `uid`, or nothing when the system knows no such user.
std::optional<std::string> UserName(std::uint32_t uid);

// A moment in the machine's local time zone.
struct LocalTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
LocalTime ToLocalTime(std::int64_t secondsSince1970);

}  // namespace platform

// Replacing a file without ever losing the one it replaces.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

namespace platform {

// The write call the saver uses; tests pass one that fails. Same contract as ::write.
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);

// The flush call the saver uses; tests pass one that records or fails. Same contract as ::fsync.
using SyncFunction = int (*)(int fd);

// Whether the last part of the folder may be a symbolic link. Refused where others may create
// entries beside the folder (the pupils' class folders); followed for a folder of the user's own
// choosing (the teacher's task folder).
enum class FolderLink { Refused, Followed };

// The name of the temporary file a save writes beside the file it replaces: the prefix, 16 hex
// digits, the suffix (".schooltest-0123456789abcdef.tmp").
inline constexpr std::string_view kSaveTemporaryPrefix = ".schooltest-";
inline constexpr std::string_view kSaveTemporarySuffix = ".tmp";

// Writes `bytes` as the whole new content of the file at `path`, in the existing folder of
// `path`: first into a temporary file beside it, flushed to the disk, then renamed over the old
// file. On any failure the temporary file is removed, the old file is untouched and EInOutError
// carries the Windows code. A folder, a link or a read-only file in place gives code 5. No folder
// is ever created. The folder of `path` is opened once and everything happens relative to it;
// its last part must be a folder itself: a link there gives code 3, as a missing folder does,
// unless `folderLink` says it is followed. The file is flushed before the rename, its folder after.
void ReplaceFile(const std::string& path, std::string_view bytes, WriteFunction write = nullptr,
                 FolderLink folderLink = FolderLink::Refused, SyncFunction sync = nullptr);

// Writes `bytes` as a new file at `path`, never over anything already there: false when `path`
// exists (a link or a folder too), true when the file is written and flushed. A failure to write
// removes the part written and throws EInOutError.
bool WriteNewFile(const std::string& path, std::string_view bytes, SyncFunction sync = nullptr);

// Makes the folder `path` unless it exists already as a folder (a link to one is refused with
// code 5, so that nothing written into it lands elsewhere). Its parent must exist: code 3 when it
// does not. Failures throw EInOutError.
void MakeFolder(const std::string& path);

}  // namespace platform

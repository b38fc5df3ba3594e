// Replacing a file without ever losing the one it replaces.
#pragma once

#include <sys/types.h>
#include <string>
#include <string_view>

namespace platform {

// The write call the saver uses; tests pass one that fails. Same contract as ::write.
using WriteFunction = ssize_t (*)(int fd, const void* data, size_t size);

// Whether the last part of the folder may be a symbolic link. Refused where others may create
// entries beside the folder (the pupils' class folders); followed for a folder of the user's own
// choosing (the teacher's task folder).
enum class FolderLink { Refused, Followed };

// Writes `bytes` as the whole new content of the file at `path`, in the existing folder of
// `path`: first into a temporary file beside it, flushed to the disk, then renamed over the old
// file. On any failure the temporary file is removed, the old file is untouched and EInOutError
// carries the Windows code. A folder, a link or a read-only file in place gives code 5. No folder
// is ever created. The folder of `path` is opened once and everything happens relative to it;
// its last part must be a folder itself: a link there gives code 3, as a missing folder does,
// unless `folderLink` says it is followed.
void ReplaceFile(const std::string& path, std::string_view bytes, WriteFunction write = nullptr,
                 FolderLink folderLink = FolderLink::Refused);

}  // namespace platform

#include "platform/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/errors.h"
#include "platform/paths.h"

namespace platform {

namespace {

// A new, empty file beside `path` under a name no other save uses, opened for writing.
int CreateTemporary(const std::string& path, std::string& tempPath) {
    const std::string folder = FolderOf(path);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[40];
        std::snprintf(name, sizeof name, "/.schooltest-%08x%08x.tmp", random(), random());
        tempPath = folder + name;
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            ThrowInOutError(errno, tempPath);
    }
    ThrowInOutError(EEXIST, tempPath);
}

// Removes the temporary file when the save does not get as far as the rename.
class TemporaryFile {
  public:
    TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    void Closed() { fd_ = -1; }
    void Kept() { path_.clear(); }

  private:
    int fd_;
    std::string path_;
};

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes, WriteFunction write) {
    if (write == nullptr)
        write = &::write;

    // Windows refuses to replace a folder or a read-only file; the mode is checked as well as the
    // access, so that the answer is the same for a user who could override it.
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists) {
        if (!S_ISREG(target.st_mode) || (target.st_mode & 0222) == 0 ||
            ::access(path.c_str(), W_OK) != 0) {
            throw EInOutError(code::kAccessDenied);
        }
    } else if (errno != ENOENT) {
        ThrowInOutError(errno, path);
    }

    std::string tempPath;
    const int fd = CreateTemporary(path, tempPath);
    TemporaryFile temp(fd, tempPath);
    if (exists)
        ::fchmod(fd, target.st_mode & 07777);

    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ThrowInOutError(errno, path);
        }
        if (written == 0)
            ThrowInOutError(EIO, path);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0)
        ThrowInOutError(errno, path);
    temp.Closed();
    if (::close(fd) != 0 && errno != EINTR)
        ThrowInOutError(errno, path);
    if (::rename(tempPath.c_str(), path.c_str()) != 0)
        ThrowInOutError(errno, path);
    temp.Kept();

    // The rename itself reaches the disk with the folder.
    const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace platform

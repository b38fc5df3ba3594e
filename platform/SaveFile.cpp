#include "platform/SaveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/Descriptor.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

namespace platform {

namespace {

// The folder a save writes into, as a descriptor that only names it (pupils may search a class
// folder but not read it). Its last part must be a real folder: a link there is refused as a
// missing folder is, since whoever may create entries beside it could point it anywhere. The
// parts above it (the mount of the host, the share) may be links. A folder of the user's own
// choosing is followed.
int OpenFolder(const std::string& folder, const std::string& path, FolderLink link) {
    const int noFollow = link == FolderLink::Refused ? O_NOFOLLOW : 0;
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | noFollow | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOTDIR || errno == ELOOP)
            throw EInOutError(code::kPathNotFound);
        ThrowInOutError(errno, path);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw EInOutError(code::kPathNotFound);
    }
    return fd;
}

// A new, empty file in `folder` under a name no other save uses, opened for writing.
int CreateTemporary(int folder, const std::string& path, std::string& tempName) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
        tempName = std::string(kSaveTemporaryPrefix) + digits + std::string(kSaveTemporarySuffix);
        const int fd = ::openat(folder, tempName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            ThrowInOutError(errno, path);
    }
    ThrowInOutError(EEXIST, path);
}

// Removes the temporary file when the save does not get as far as the rename.
class TemporaryFile {
  public:
    TemporaryFile(int folder, int fd, std::string name)
        : folder_(folder), fd_(fd), name_(std::move(name)) {}
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.empty())
            ::unlinkat(folder_, name_.c_str(), 0);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }
    void Closed() { fd_ = -1; }
    void Kept() { name_.clear(); }

  private:
    int folder_;
    int fd_;
    std::string name_;
};

}  // namespace

void ReplaceFile(const std::string& path, std::string_view bytes, WriteFunction write,
                 FolderLink folderLink, SyncFunction sync) {
    if (write == nullptr)
        write = &::write;
    if (sync == nullptr)
        sync = &::fsync;

    // npos + 1 is 0: a bare name is all name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const Descriptor folder(OpenFolder(FolderOf(path), path, folderLink));

    // Windows refuses to replace a folder or a read-only file; the mode is checked as well as the
    // access, so that the answer is the same for a user who could override it. Nothing in place
    // is followed: a link there is no file of the pupil's either.
    struct stat target {};
    const bool exists = ::fstatat(folder.Get(), name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists) {
        if (!S_ISREG(target.st_mode) || (target.st_mode & 0222) == 0 ||
            ::faccessat(folder.Get(), name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0) {
            throw EInOutError(code::kAccessDenied);
        }
    } else if (errno != ENOENT) {
        ThrowInOutError(errno, path);
    }

    std::string tempName;
    const int fd = CreateTemporary(folder.Get(), path, tempName);
    TemporaryFile temp(folder.Get(), fd, tempName);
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
    if (sync(fd) != 0)
        ThrowInOutError(errno, path);
    temp.Closed();
    if (::close(fd) != 0 && errno != EINTR)
        ThrowInOutError(errno, path);
    if (::renameat(folder.Get(), tempName.c_str(), folder.Get(), name.c_str()) != 0)
        ThrowInOutError(errno, path);
    temp.Kept();

    // The rename itself reaches the disk with the folder. A folder its user may search but not
    // read cannot be opened for this, and is left to the server.
    const int readable = ::openat(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0) {
        sync(readable);
        ::close(readable);
    }
}

bool WriteNewFile(const std::string& path, std::string_view bytes, SyncFunction sync) {
    if (sync == nullptr)
        sync = &::fsync;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        ThrowInOutError(errno, path);
    }
    bool done = false;
    const auto fail = [&](int err) {
        ::close(fd);
        ::unlink(path.c_str());
        ThrowInOutError(err, path);
    };
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail(written < 0 ? errno : EIO);
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (sync(fd) != 0)
        fail(errno);
    done = ::close(fd) == 0 || errno == EINTR;
    if (!done) {
        const int err = errno;
        ::unlink(path.c_str());
        ThrowInOutError(err, path);
    }
    return true;
}

void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0)
        return;
    const int err = errno;
    struct stat info {};
    if (err == EEXIST) {
        if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            return;
        throw EInOutError(code::kAccessDenied);
    }
    ThrowInOutError(err, path);
}

}  // namespace platform

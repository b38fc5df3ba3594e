/*
 * Opens a regular file, reads it in pieces and closes it, with fd_ set to -1 once the descriptor
 * is given up so that the destructor does not close it again.
 */
#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/errors.h"

namespace platform {

InputFile::InputFile(const std::string& path) : path_(path) {
    // O_NONBLOCK keeps a FIFO or a device put in place of the task file from hanging the open;
    // only a regular file is read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        ThrowInOutError(errno, path);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // errno is saved because close may change it; the descriptor is closed here because a
        // constructor that throws gets no destructor call.
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        ThrowInOutError(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw EInOutError(code::kAccessDenied);
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    sizeHint_ = static_cast<std::size_t>(st.st_size);
}

InputFile::~InputFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
    for (;;) {
        // Zero means the end of the file; a read may also give fewer bytes than asked for.
        const ssize_t got = ::read(fd_, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno == EINTR)
            continue;
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        ThrowInOutError(err, path_);
    }
}

void InputFile::Close() {
    if (fd_ < 0)
        return;
    // fd_ is cleared first, so the destructor leaves the descriptor alone even when this throws.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowInOutError(errno, path_);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform

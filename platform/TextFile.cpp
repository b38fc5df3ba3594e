#include "platform/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/Errors.h"

namespace platform {

namespace {

// A file opened for reading: `fd` when it is a regular file, else -1 with the errno of the failed
// step in `error`, or 0 when the entry is something other than a regular file.
struct Opened {
    int fd = -1;
    int error = 0;
    std::size_t size = 0;
};

Opened OpenRegularFile(const std::string& path) {
    Opened opened;
    // O_NONBLOCK keeps a FIFO or a device put in place of the file from hanging the open, and
    // O_NOCTTY a terminal from becoming the program's own; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        opened.error = errno;
        return opened;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        opened.error = errno;
        ::close(fd);
        return opened;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return opened;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    opened.fd = fd;
    opened.size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    return opened;
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
    const Opened opened = OpenRegularFile(path);
    if (opened.fd < 0) {
        if (opened.error != 0)
            ThrowInOutError(opened.error, path);
        throw EInOutError(code::kAccessDenied);
    }
    fd_ = opened.fd;
    sizeHint_ = opened.size;
}

InputFile::~InputFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
    for (;;) {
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
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        ThrowInOutError(errno, path_);
}

WholeFile ReadWholeFile(const std::string& path, std::size_t maxBytes) {
    WholeFile whole;
    const Opened opened = OpenRegularFile(path);
    if (opened.fd < 0)
        return whole;
    // One read of the whole file into an uninitialised heap block. (A page-aligned block of this
    // size would be freshly mapped at every load, and its page faults cost more than the copy.)
    if (opened.size > maxBytes) {
        whole.outcome = WholeFile::Outcome::TooLarge;
    } else {
        whole.bytes = std::make_unique_for_overwrite<char[]>(opened.size);
        whole.outcome = WholeFile::Outcome::Read;
        while (whole.size < opened.size) {
            const ssize_t n =
                ::read(opened.fd, whole.bytes.get() + whole.size, opened.size - whole.size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                whole.outcome = WholeFile::Outcome::ReadFailed;
                break;
            }
            if (n == 0)
                break;  // the file shrank meanwhile: what was there is the file
            whole.size += static_cast<std::size_t>(n);
        }
    }
    ::close(opened.fd);
    return whole;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

}  // namespace platform

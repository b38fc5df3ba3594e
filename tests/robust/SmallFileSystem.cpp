/*
 * Mounts a size-limited tmpfs for the lifetime of an object and fills a file with data until a
 * write fails, so that a test can meet a full disk.
 */
#include "tests/robust/SmallFileSystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/robust/ChildProcess.h"

namespace robust {

SmallFileSystem::SmallFileSystem(const std::string& folder, unsigned kib, unsigned mode)
    : folder_(folder) {
    char options[128];
    // The mode goes in as octal, as tmpfs reads it: 0755 gives "mode=0755".
    std::snprintf(options, sizeof options, "size=%uk,mode=%04o,uid=%u,gid=%u", kib, mode,
                  static_cast<unsigned>(RunningAsRoot() ? UnprivilegedUser() : ::getuid()),
                  static_cast<unsigned>(RunningAsRoot() ? UnprivilegedGroup() : ::getgid()));
    if (::mount("schooltest", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0) {
        mounted_ = true;
    } else {
        // A refused mount does not throw; the reason stays in error_, and the destructor then
        // unmounts nothing.
        error_ = std::strerror(errno);
    }
}

SmallFileSystem::~SmallFileSystem() {
    // MNT_DETACH takes the mount off the folder even while a file on it is still open.
    if (mounted_)
        ::umount2(folder_.c_str(), MNT_DETACH);
}

std::size_t FillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // So 0 can also mean that the file could not be opened.
    if (fd < 0)
        return 0;
    std::size_t total = 0;
    const std::string block(4096, 'f');
    // Whole blocks first, then single bytes into the last block's tail.
    for (const std::size_t size : {block.size(), std::size_t{1}}) {
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), size);
            // A short write still counts, and the loop goes on until a write gives an error or
            // nothing.
            if (n <= 0)
                break;
            total += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    return total;
}

}  // namespace robust

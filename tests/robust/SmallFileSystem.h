// A small file system to fill up, mounted for a test.
#pragma once

#include <cstddef>
#include <string>

namespace robust {

// A tmpfs of `kib` KiB mounted on `folder` for as long as the object lives, owned by the
// unprivileged user when running as root. Mounted() is false when this machine does not allow it.
class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& folder, unsigned kib, unsigned mode);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

  private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

// Writes into `path` until the file system has no room left; returns the bytes written.
std::size_t FillUp(const std::string& path);

}  // namespace robust

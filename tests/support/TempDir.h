// A temporary folder for a test, removed with everything in it afterwards, and small file helpers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

class TempDir {
  public:
    enum class Place {
        Usual,   // under TMPDIR, else /tmp
        Memory,  // in /dev/shm where the machine has one, else the usual place: for tests that
                 // save thousands of times, where every save would wait for the disk
        CurrentFolder,  // in the current folder: for benchmarks that measure the disk they are
                        // run on, where /tmp may be a file system in memory
    };

    explicit TempDir(Place place = Place::Usual);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + "/" + name
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  private:
    std::string path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
// Every entry below `root`, one relative path a line, sorted; folders end in '/'.
std::string ListTree(const std::string& root);

}  // namespace testsupport

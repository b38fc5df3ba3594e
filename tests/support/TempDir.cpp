/*
 * Makes a uniquely named folder that lives as long as its TempDir object, and reads, writes and
 * lists files for tests. The constructor and the file helpers report failure by exceptions, while
 * the destructor swallows its errors.
 */
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testsupport {

TempDir::TempDir(Place place) {
    struct stat st {};
    // The folder must be there and be writable and searchable; otherwise Memory falls through to
    // the usual place.
    const bool memory = place == Place::Memory && ::stat("/dev/shm", &st) == 0 &&
                        S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK | X_OK) == 0;
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset, or the folder would land in the root.
    std::string pattern = memory ? std::string("/dev/shm")
                          : place == Place::CurrentFolder
                              ? std::filesystem::current_path().string()
                              : std::string(base != nullptr && *base != '\0' ? base : "/tmp");
    pattern += "/schooltest-test-XXXXXX";
    // mkdtemp replaces the X's in the string itself, so pattern then holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error-code overloads keep file system errors from throwing out of the destructor. In the
    // walk, a folder gets its rights back before the increment tries to enter it.
    std::error_code ignored;
    // Give back write rights a test took away, so that everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string ListTree(const std::string& root) {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string name = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory())
            name += '/';
        entries.push_back(name);
    }
    // The iterator's order is unspecified; sorting makes listings comparable. A folder a holding b
    // gives "a/" and then "a/b".
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const auto& e : entries)
        out += e + "\n";
    return out;
}

}  // namespace testsupport

// Reading a text file through a large buffer: the file may sit on the teacher's computer, and each
// read is a round trip over the network, so the reader asks for whole buffers, never for bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// The size of one read. Reads go to page-aligned memory: the kernel copies into an unaligned
// buffer several times slower.
inline constexpr std::size_t kReadChunk = 1 << 20;

// A file opened for reading only. Every failed step throws EInOutError with the Windows code of
// the failure; the file is closed also when a step fails.
class InputFile {
  public:
    // Opens `path` for reading. A folder cannot be opened (code 5, as Windows answers).
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to `size` bytes into `buffer`; 0 means the end of the file.
    std::size_t Read(char* buffer, std::size_t size);
    // The file's size when it was opened: a hint for the buffer, not a promise.
    std::size_t SizeHint() const { return sizeHint_; }
    // Closes the file; a failure throws. The destructor closes quietly if this was not called.
    void Close();

  private:
    std::string path_;
    int fd_ = -1;
    std::size_t sizeHint_ = 0;
};

// A whole file read at once (ReadWholeFile).
struct WholeFile {
    enum class Outcome {
        Read,        // bytes holds the file's `size` bytes
        NotOpened,   // missing, unreadable, or not a regular file
        TooLarge,    // larger than the caller takes; nothing was read
        ReadFailed,  // a read failed
    };
    Outcome outcome = Outcome::NotOpened;
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};

// Opens `path` as InputFile does and reads all of it into one uninitialised heap block, when it
// holds at most `maxBytes`. A file that shrinks meanwhile gives what was there.
WholeFile ReadWholeFile(const std::string& path, std::size_t maxBytes);

// True when `path` names an existing file; false for a folder or anything missing.
bool FileExists(const std::string& path);

// True when the descriptor (1 for standard output) is a terminal.
bool IsTerminal(int fd);

}  // namespace platform

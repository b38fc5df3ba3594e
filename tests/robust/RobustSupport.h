// Helpers for the fault, kill, name, soak and size tests: a whole file tree as it stands, a child
// process that runs without root's rights, a small file system to fill, and the peak memory.
#pragma once

#include <sys/types.h>
#include <functional>
#include <map>
#include <string>

#include "engine/TestView.h"

namespace robust {

// A temporary folder in memory (/dev/shm) where the machine has one, else in the usual place;
// removed with everything in it. For tests that save thousands of times, where every save
// waits for the disk.
class MemoryFolder {
  public:
    MemoryFolder();
    ~MemoryFolder();
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// One entry of a tree: its kind ('d' folder, 'f' file, 'l' link, '?' other), its rights and, for
// a file, its bytes (for a link, its target).
struct Entry {
    char kind = '?';
    unsigned mode = 0;
    std::string bytes;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// Every entry below `root`, by its path relative to `root`.
using Tree = std::map<std::string, Entry>;

Tree Snapshot(const std::string& root);

// The bytes with control characters as \xNN, cut after 60 bytes: for messages.
std::string Printable(const std::string& bytes);

// The entries in which two trees differ, one a line ("+ added", "- removed", "~ changed"); empty
// when they are the same.
std::string Difference(const Tree& expected, const Tree& actual);

// The user that tests run a step as when this process is root, so that rights bite: nobody.
uid_t UnprivilegedUser();
gid_t UnprivilegedGroup();
bool RunningAsRoot();

// Makes every entry below and including `root` belong to the unprivileged user, when this
// process is root; otherwise does nothing (the tree is already the test's own).
void HandTreeOver(const std::string& root);

// What happens to the child between its start and its step.
struct ChildOptions {
    // Drop to the unprivileged user first (only when running as root).
    bool unprivileged = true;
    // Called in this process once the child has asked to be traced; it follows the child until
    // the child ends and gives back its wait status. Empty: no trace.
    std::function<int(pid_t child)> trace;
};

// Runs `body` in a forked child and gives back the text it returned. A child that dies gives
// "child died: ..." instead. The child leaves by _exit, running no exit handler of the parent.
std::string RunInChild(const std::function<std::string()>& body, const ChildOptions& options = {});

// Follows a traced child's system calls until it ends and gives back its wait status; after the
// `count`-th stat of `path` (any of the stat calls, counted as they return) it removes the file.
int RemoveAfterStat(pid_t child, const std::string& path, int count);

// True when this process may trace a child of its own (not forbidden by the kernel or a
// container's policy).
bool CanTraceChildren();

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

// The process's peak resident memory (VmHWM) and its current one (VmRSS), in bytes.
std::size_t PeakMemory();
std::size_t CurrentMemory();
// The bytes the C library's allocator has handed out and not yet taken back.
std::size_t HeapInUse();
// Starts the peak afresh from the current resident memory; false when the kernel does not
// allow it.
bool ResetPeakMemory();

// True in a build with AddressSanitizer, whose quarantine and shadow memory make resident
// memory say little about the program's own.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// A view that shows nothing: for inputs too large to record.
class NullView : public engine::TestView {
  public:
    void ShowQuestionText(const std::string&) override {}
    void ShowAnswer(int, const std::string&) override {}
    void ShowAnswerButtons() override {}
    void ShowPicture(const engine::PictureFile&) override {}
    void ClearPicture() override {}
    void HidePicture() override {}
    void ClearResult() override {}
    void AskStudentData() override {}
    void ShowAnswersHeading() override {}
    void SetResultColor(engine::Rgb) override {}
    void ShowResultLine(const std::string&) override {}
    void ShowStatistics(const std::string&) override {}
    void ShowErrorList(const std::vector<std::string>&) override {}
    void ShowSaveButton() override {}
    void DisableSaveButton() override {}
    void ShowNotice(const std::string&) override {}
};

// "Ваша оценка - " in code page 1251, as a result file holds it.
inline const std::string kMarkCp1251 = "\xC2\xE0\xF8\xE0 \xEE\xF6\xE5\xED\xEA\xE0 - ";

}  // namespace robust

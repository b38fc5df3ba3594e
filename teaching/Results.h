// The results share as the teacher sees it: one folder per class, one `<name>.txt` per pupil,
// each written by the pupil's program as the wrongly answered questions, one a line, and a last
// line "Ваша оценка - N", every line ended by CR LF, in the encoding of the task the pupil took.
//
// The reader lists the share's class folders and, for a class, every `.txt` in its folder: the
// pupil, the mark, the wrong questions, when the file was saved and the account that owns it.
// A file that is not a result (empty, too large, no result line, a mark outside 2–5, unreadable,
// a link or a folder in its place) is kept in the list with its reason; the save's temporary
// files (`.schooltest-*.tmp`) and files of other kinds are left out. Links are never followed:
// pupils may write into the class folders.
//
// A reader remembers what it has read: reading a class again costs one listing and one lstat a
// file, and only a file whose size, times or inode changed is read again. So a window can poll a
// share mounted over the network every few seconds.
//
// With a task file chosen (read by the engine's own loader), MatchTask tells for each question
// how many pupils got it wrong, and which results cannot belong to that task.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Folders.h"
#include "platform/Paths.h"

namespace teaching {

// Files above this size are not read: a result holds one line per wrong question.
inline constexpr std::size_t kResultSizeLimit = 1 << 20;

enum class Problem {
    None,            // a result
    Empty,           // zero bytes
    NoResultLine,    // the last line is not "Ваша оценка - N"
    MarkOutOfRange,  // "Ваша оценка - N" with N outside 2..5
    TooLarge,        // over kResultSizeLimit
    Unreadable,      // the open or a read failed
    NotAFile,        // a folder, a device or a FIFO under a result's name
    Link,            // a symbolic link, not followed
};

struct ParsedResult;

// The lines of a result before its result line, in UTF-8: one text that holds them with their
// line breaks, and where each starts. A file of a million line breaks costs its text and four
// bytes a line, not a string a line.
class ResultLines {
  public:
    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        Iterator() = default;
        Iterator(const ResultLines* lines, std::size_t index) : lines_(lines), index_(index) {}
        std::string_view operator*() const { return (*lines_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

      private:
        const ResultLines* lines_ = nullptr;
        std::size_t index_ = 0;
    };

    ResultLines() = default;
    // `text`: every line followed by its CR or CR LF (a last line without one is a line too).
    explicit ResultLines(std::string text);
    // The same with `starts`, where each line begins, given.
    ResultLines(std::string text, const std::vector<std::uint32_t>& starts);
    // A copy holds a text of its own. Moved lines keep their text where it is: lines the reader
    // made over the text kept beside their ParsedResult live only in that (const) result.
    ResultLines(const ResultLines& other);
    ResultLines(ResultLines&& other) noexcept;
    ResultLines& operator=(const ResultLines& other);
    ResultLines& operator=(ResultLines&& other) noexcept;
    ~ResultLines() = default;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // Line i without its line break.
    std::string_view operator[](std::size_t i) const;
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }
    // The memory the lines hold.
    std::size_t Bytes() const {
        return (kept_ ? size_ : text_.capacity()) + more_.capacity() * sizeof(more_[0]);
    }

  private:
    friend std::shared_ptr<const ParsedResult> ReadResult(std::string_view bytes,
                                                          std::string& room);
    // Where the first lines start is kept in place: the few lines of most results cost no
    // memory of their own.
    static constexpr std::size_t kKept = 16;
    // Lines over `size` bytes at `data` that outlive them (kept beside their ParsedResult).
    void Over(const char* data, std::size_t size);
    void Split();
    void Add(std::uint32_t start);
    std::uint32_t Start(std::size_t i) const { return i < kKept ? first_[i] : more_[i - kKept]; }
    std::string_view Text() const { return kept_ ? std::string_view(data_, size_) : text_; }

    std::string text_;            // the text, when the lines hold it themselves
    const char* data_ = nullptr;  // else the text kept beside them
    std::size_t size_ = 0;
    bool kept_ = false;
    std::size_t count_ = 0;
    std::array<std::uint32_t, kKept> first_{};
    std::vector<std::uint32_t> more_;  // the starts of the lines after the first kKept
};

// What the bytes of a result file say.
struct ParsedResult {
    Problem problem = Problem::None;
    int mark = 0;  // 2..5 when problem is None
    // The lines before the result line, in UTF-8, in the order of the file.
    ResultLines wrongQuestions;
    platform::TextEncoding encoding = platform::TextEncoding::Cp1251;
    std::string lastLine;  // UTF-8; for a file that is no result, its last line as it stands
};

// Reads the bytes as the pupil's program wrote them. Its lines: a CR or a CR LF ends a line, a
// lone LF is part of the line, a line break at the very end starts no further line. Its encoding:
// the program writes the wrong questions byte for byte as the task holds them and its result line
// in the task's encoding, so the result line tells: "Ваша оценка - N" in UTF-8 makes a UTF-8
// file (bytes that are not UTF-8 show as U+FFFD, as the pupil saw them), in code page 1251 a code
// page 1251 file. A file without a result line is UTF-8 when it is valid UTF-8 and not plain
// ASCII. The program writes no byte-order mark of its own: bytes EF BB BF at the start belong to
// the first question (a task's question may begin with U+FEFF), except before a result line that
// is the file's only line (MatchTask reads a first line's mark as an editor's when the task does
// not hold that line).
ParsedResult ParseResult(std::string_view bytes);
// The same, with `room` the memory of the decoding, used again from file to file.
ParsedResult ParseResult(std::string_view bytes, std::string& room);
// The same, shared as a reader keeps it: the result and the text of its lines in one block.
std::shared_ptr<const ParsedResult> ReadResult(std::string_view bytes, std::string& room);

// One file of a class folder.
struct PupilResult {
    std::string fileName;  // the entry's name, as the file system has it
    std::string pupil;     // the file name without ".txt", for the screen (UTF-8)
    Problem problem = Problem::None;
    // What the file's bytes said, when it was read; shared with the reader's memory of the file,
    // so that a poll copies no question.
    std::shared_ptr<const ParsedResult> parsed;
    std::string error;  // for Problem::Unreadable: the error's text
    std::uint64_t size = 0;
    std::int64_t savedSeconds = 0;  // the file's modification time, since 1970 UTC
    std::int32_t savedNanoseconds = 0;
    std::uint32_t ownerId = 0;
    std::string owner;  // the account's name, or its number when the system knows none

    void SetParsed(ParsedResult result) {
        problem = result.problem;
        parsed = std::make_shared<const ParsedResult>(std::move(result));
    }
    bool IsResult() const { return problem == Problem::None && parsed != nullptr; }
    int Mark() const { return IsResult() ? parsed->mark : 0; }
    // The lines before the result line; none for a file that is not a result.
    const ResultLines& WrongQuestions() const {
        static const ResultLines kNone;
        return IsResult() ? parsed->wrongQuestions : kNone;
    }
    int WrongCount() const { return static_cast<int>(WrongQuestions().size()); }
};

// "(без имени)" for the file ".txt", else the pupil's name.
std::string PupilDisplayName(const PupilResult& result);
// Why a file is not a result, in Russian; empty for a result.
std::string ProblemText(const PupilResult& result);

// The rows of a class, read like a `const std::vector<PupilResult>`. They are shared: a reader
// gives a class whose files did not change since its last read the very rows it gave then, and
// copies of ClassResults share them too; where some files changed, the new rows share every row
// that did not. A change (assigning, push_back, clear) makes the rows its own first, so rows
// once given never change under anyone.
class PupilRows {
  public:
    // One row, shared between the reads that gave it.
    using Row = std::shared_ptr<const PupilResult>;

    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = PupilResult;
        using difference_type = std::ptrdiff_t;
        using pointer = const PupilResult*;
        using reference = const PupilResult&;

        const_iterator() = default;
        explicit const_iterator(std::vector<Row>::const_iterator at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.at_ - b.at_;
        }
        bool operator==(const const_iterator&) const = default;
        auto operator<=>(const const_iterator&) const = default;

      private:
        std::vector<Row>::const_iterator at_;
    };
    using value_type = PupilResult;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = const PupilResult&;
    using const_reference = const PupilResult&;
    using iterator = const_iterator;

    PupilRows() = default;
    PupilRows(std::vector<PupilResult> rows);  // NOLINT(google-explicit-constructor)
    PupilRows(std::initializer_list<PupilResult> rows)
        : PupilRows(std::vector<PupilResult>(rows)) {}

    // True when both are the same rows, not only equal ones: nothing changed between the reads.
    bool SameRows(const PupilRows& other) const { return rows_ == other.rows_; }
    // True when row i here and row j of `other` are the one row, given by the same read of its
    // file: the file did not change between the reads.
    bool SameRow(std::size_t i, const PupilRows& other, std::size_t j) const {
        return (*rows_)[i] == (*other.rows_)[j];
    }

    std::size_t size() const { return rows_ ? rows_->size() : 0; }
    bool empty() const { return size() == 0; }
    const PupilResult& operator[](std::size_t i) const { return *(*rows_)[i]; }
    const PupilResult& at(std::size_t i) const { return *Rows().at(i); }
    const PupilResult& front() const { return *rows_->front(); }
    const PupilResult& back() const { return *rows_->back(); }
    const_iterator begin() const { return const_iterator(Rows().begin()); }
    const_iterator end() const { return const_iterator(Rows().end()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }

    void push_back(PupilResult row);
    void clear() { rows_.reset(); }

  private:
    friend class ResultsReader;
    explicit PupilRows(std::shared_ptr<const std::vector<Row>> rows) : rows_(std::move(rows)) {}
    // Rows of their own, each a row of one block (one allocation for them all).
    static std::shared_ptr<const std::vector<Row>> Own(std::vector<PupilResult> rows);
    const std::vector<Row>& Rows() const;

    std::shared_ptr<const std::vector<Row>> rows_;  // none: no rows
};

struct ClassResults {
    std::string folder;  // the folder's name, as the file system has it
    std::string name;    // for the screen (UTF-8)
    std::string error;   // why the folder could not be listed; then it has no pupils
    PupilRows pupils;    // by pupil name
    std::size_t ResultCount() const;
    std::size_t ProblemCount() const;
};

// How many results give marks 2, 3, 4 and 5.
std::array<int, 4> MarkCounts(const ClassResults& results);

// A folder name for the screen: itself when it is UTF-8, else read as code page 1251 (a name
// written by a Windows machine without a UTF-8 mount option).
std::string DisplayFileName(std::string_view name);

// Orders texts with their digits compared as numbers: "7кл" before "10кл".
bool NaturalLess(std::string_view a, std::string_view b);

// Called after each file with the files done and the files in all; false stops the read.
using Progress = std::function<bool(std::size_t done, std::size_t total)>;

// The stamp a file is known by: when all of it is unchanged, the file is not read again.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int32_t modifiedNanoseconds = 0;
    std::int64_t changedSeconds = 0;
    std::int32_t changedNanoseconds = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t owner = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a file as platform::StatusOf or ReadSmallFile found it.
FileStamp StampOf(const platform::EntryStatus& status);

class ResultsReader {
  public:
    // The class folders of the share, in natural order of their names (links and files are not
    // classes). A share that cannot be listed throws EInOutError.
    std::vector<std::string> Classes(const std::string& share);

    // Every result of one class folder; a folder that cannot be listed says why in `error`.
    // Returns nothing when `progress` stopped the read.
    std::optional<ClassResults> ReadClass(const std::string& share, const std::string& folder,
                                          const Progress& progress = {});

    // The classes named (every class when `folders` is empty; a share that cannot be listed then
    // throws EInOutError).
    std::optional<std::vector<ClassResults>> ReadShare(const std::string& share,
                                                       const std::vector<std::string>& folders = {},
                                                       const Progress& progress = {});

    // Forgets what was read of the class folder `folder` of `share`: a read that is not to be
    // repeated keeps no memory of it.
    void Forget(const std::string& share, const std::string& folder);

    // How many files were opened and read so far (the rest came from what was read before), and
    // how many it remembers now.
    std::size_t FilesRead() const { return filesRead_; }
    std::size_t FilesKnown() const;

  private:
    // One listed file of a class folder.
    struct Known {
        std::size_t row = 0;   // its row in the class's rows
        bool stamped = false;  // it was read as a file, and `stamp` is what its fstat said
        FileStamp stamp;
    };
    // What a class folder held when last read: its files in the order of its listing, the
    // rows last given for them by pupil name (every file has one), and that order.
    struct ClassMemory {
        std::vector<Known> files;
        std::shared_ptr<const std::vector<PupilRows::Row>> rows;
        std::vector<std::size_t> order;  // order[k]: the file of rows[k]
        const std::string& FileName(std::size_t file) const {
            return (*rows)[files[file].row]->fileName;
        }
    };
    // A class folder's result files as listed now: the kinds in the order of the listing, and
    // their names only when they are not the files of the memory in the same order.
    struct Listing {
        bool same = true;
        std::vector<platform::EntryKind> kinds;
        std::vector<std::string> names;
    };

    static Listing ListResults(platform::OpenFolder& folder, const ClassMemory& memory);
    // Makes the memory hold the files of a listing that is not the same (what is known of a
    // file still listed kept), their order by pupil, and their rows in `rows`.
    static void Relist(ClassMemory& memory, Listing& listing, std::vector<PupilResult>& rows);
    // The row of one file now (its names left to the caller), or nothing when it is `before`
    // unchanged: read again only when its stamp changed, and then remembered.
    std::optional<PupilResult> ReadOne(Known& known, platform::EntryKind kind,
                                       const platform::OpenFolder& folder,
                                       const PupilResult& before);
    const std::string& OwnerName(std::uint32_t uid);

    std::unordered_map<std::string, ClassMemory> known_;  // by the class folder's path
    std::map<std::uint32_t, std::string> owners_;
    std::string bytes_;  // the file being read
    std::string room_;   // and its decoding
    std::size_t filesRead_ = 0;
};

// The questions of a task file as the pupil's program reads them, in UTF-8.
struct TaskQuestions {
    std::string path;
    std::vector<std::string> texts;  // question q is texts[q − 1]
};

// Reads the task file with the engine's loader. A missing file or a failed read throws
// EInOutError; a file without a question gives no texts.
TaskQuestions ReadTaskQuestions(const std::string& path);

// Why the teacher's file (or, with `folder`, folder) at `path` could not be read, in Russian:
// the error's text itself only where it has no Russian words here.
std::string WhyNotRead(const std::exception& error, const std::string& path, bool folder);

struct QuestionMisses {
    int number = 0;  // 1-based
    std::string text;
    int wrongCount = 0;
};

struct TaskMatch {
    std::vector<QuestionMisses> questions;  // in task order
    // For each pupil of the class (same order): the first wrong question that the task does not
    // hold, and how many it does not. A pupil with any cannot have taken this task and is not
    // counted.
    struct Foreign {
        std::string first;
        std::size_t count = 0;
        bool empty() const { return count == 0; }
    };
    std::vector<Foreign> foreign;
    // For each pupil, for each of their wrong questions: its number in the task, 0 when the task
    // does not hold it (none for a file that is not a result).
    std::vector<std::vector<int>> numbers;
    int counted = 0;  // the results counted: those that may belong to the task

    bool Belongs(std::size_t pupil) const { return foreign[pupil].empty(); }
    // The questions by how many got them wrong, most first; equal counts in task order.
    std::vector<QuestionMisses> Ranked() const;
};

// Matches a class's results against a task. The lines of a result are the texts of its wrong
// questions in question order; a text that the task holds twice may be listed twice. A first
// line that begins with U+FEFF and that the task does not hold is matched without it: an editor
// put a byte-order mark before a file a person changed.
TaskMatch MatchTask(const TaskQuestions& task, const ClassResults& results);

}  // namespace teaching

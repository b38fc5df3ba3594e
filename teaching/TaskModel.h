// The task the teacher's editor edits: a list of questions with their six fields, read from any
// task file the pupil's program reads and saved in exactly its six-line format.
//
// Texts are UTF-8 as the teacher sees them. An answer keeps the "&" the teacher typed: the
// pupil's answer buttons take a single "&" as the mark of a shortcut letter, so the file holds
// "&&" for every "&" of an answer, and the model shows "&&" of a file as one "&". A field never
// holds a line break (each field is one line of the file) nor the byte 26 (it ends the file).
//
// Opening reads the lines by the pupil's program's rules (a CR or a CR LF ends a line, byte 26
// ends the file, a cut-short last question has empty lines) and detects the encoding as the
// program does. The one exception is a file with lines ended by LF alone, which the pupil's
// program reads as one question holding the whole file: the model takes every LF as a line end,
// as the teacher meant, and says so. A file the model cannot write back byte for byte comes with
// Changes(): what saving will change, in words for the teacher.
//
// Saving writes six lines a question, each ended by CR LF, in the file's encoding (a new task:
// code page 1251 when every character has a form there, otherwise UTF-8 with a byte-order mark),
// checks that the bytes read back as the same questions, and replaces the file through the
// platform's atomic replace, so the earlier file is whole after any failure.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"

namespace teaching {

// The six lines of a question, in file order.
enum class TaskField : int { Question = 0, Correct, Wrong1, Wrong2, Wrong3, Picture };
inline constexpr int kTaskFieldCount = 6;

struct TaskQuestion {
    std::array<std::string, kTaskFieldCount> fields;

    std::string& operator[](TaskField field) { return fields[static_cast<std::size_t>(field)]; }
    const std::string& operator[](TaskField field) const {
        return fields[static_cast<std::size_t>(field)];
    }
    bool operator==(const TaskQuestion&) const = default;
};

// An edit or a save the task file cannot take; what() says why, in Russian.
class EditRefused : public std::runtime_error {
  public:
    enum class Reason { LineBreak, EndOfFileByte, NotUtf8, Encoding };
    EditRefused(Reason reason, const std::string& text)
        : std::runtime_error(text), reason_(reason) {}
    Reason Why() const { return reason_; }

  private:
    Reason reason_;
};

// The bytes a save writes, and in which encoding.
struct EncodedTask {
    std::string bytes;
    platform::TextEncoding encoding = platform::TextEncoding::Cp1251;
    bool byteOrderMark = false;
    // For a new task saved in UTF-8: why (the character that code page 1251 lacks).
    std::string reason;
};

// How many bytes at a time a task's bytes are scanned for line ends: as many as the processor
// can (Widest: 32 with AVX2, else 16), or at most 16. Both find the same; Bytes16 is for tests.
enum class ScanWidth { Widest, Bytes16 };

class TaskModel {
  public:
    // A new task: no question, no file, the encoding chosen at the first save.
    TaskModel() = default;

    // The task in a file's bytes, or in a file (a failed read throws platform::EInOutError).
    static TaskModel FromBytes(std::string_view bytes);
    static TaskModel Open(const std::string& path, ScanWidth width = ScanWidth::Widest);

    std::int32_t QuestionCount() const { return static_cast<std::int32_t>(slots_.size()); }
    // Question q, 1..QuestionCount().
    TaskQuestion Question(std::int32_t q) const;
    // One field of question q: what a list of questions needs, without the other five.
    std::string Field(std::int32_t q, TaskField field) const;
    std::vector<TaskQuestion> Questions() const;

    // Edits; question numbers from 1. Insert makes `question` number `at` (1..count + 1).
    void Insert(std::int32_t at, TaskQuestion question);
    TaskQuestion Remove(std::int32_t q);
    // A copy of question q becomes question q + 1.
    void Duplicate(std::int32_t q);
    // Question `from` becomes question `to`; the ones between shift by one.
    void Move(std::int32_t from, std::int32_t to);
    // Throws EditRefused for a line break, a byte 26 or text that is not UTF-8.
    void SetField(std::int32_t q, TaskField field, std::string text);
    // Why a text cannot be a field; nothing when it can.
    static std::optional<EditRefused> Refusal(std::string_view text);

    // No encoding chosen yet (a new task never saved).
    bool IsNew() const { return !encoding_.has_value(); }
    platform::TextEncoding Encoding() const {
        return encoding_.value_or(platform::TextEncoding::Cp1251);
    }
    bool ByteOrderMark() const { return byteOrderMark_; }
    // The teacher chose another encoding for the next save.
    void SetEncoding(platform::TextEncoding encoding, bool byteOrderMark);

    // What saving will change in the file as it was opened; empty when it is written back
    // byte for byte (as long as nothing is edited).
    const std::vector<std::string>& Changes() const { return changes_; }

    // The bytes of a save. Throws EditRefused (Reason::Encoding) when a character has no form in
    // the file's code page 1251, or the bytes would not read back as these questions.
    EncodedTask Encode() const;
    // Encodes and replaces the file at `path` atomically (platform::ReplaceFile, which throws
    // platform::EInOutError). After a save the file's encoding is fixed and Changes() is empty.
    EncodedTask Save(const std::string& path, platform::WriteFunction write = nullptr);

  private:
    // A question is either still the lines of the file as opened, found where it starts, or a
    // question of its own once edited or inserted. The file's bytes are kept as read and never
    // changed: a task of a hundred thousand questions costs its file and sixteen bytes a
    // question, and a copy of the model shares the bytes.
    struct Slot {
        std::uint64_t at = 0;   // where its first line starts in bytes_ (when own < 0)
        std::int32_t own = -1;  // its index in own_, or -1
    };

    // What a scan of the bytes found, made while they were read (else FromBlock makes it).
    struct Scan;
    static TaskModel FromBlock(platform::PageBlock bytes, Scan* scanned = nullptr);
    std::size_t Index(std::int32_t q) const;
    // The field's text as the file's line holds it, decoded, the answers as shown.
    std::string FileField(std::uint64_t at, int field) const;
    Slot MakeOwn(TaskQuestion question);
    void Release(const Slot& slot);

    // Shared by copies of the model: a copy for a check on another thread costs its slots.
    std::shared_ptr<const platform::PageBlock> bytes_;
    std::size_t end_ = 0;  // the end of the text read (a byte 26 ends it)
    bool lfEndsLine_ = false;
    bool utf8Text_ = false;
    std::vector<Slot> slots_;
    std::vector<TaskQuestion> own_;
    std::vector<std::int32_t> freeOwn_;
    std::optional<platform::TextEncoding> encoding_;
    bool byteOrderMark_ = false;
    std::vector<std::string> changes_;
};

// Answers as the file holds them and as the pupil sees them: "&" ↔ "&&". FileAnswerText of
// an answer that holds a lone "&" is not its inverse: ShownAnswerText("a&b") is "a&b".
std::string FileAnswerText(std::string_view shown);
std::string ShownAnswerText(std::string_view file);

}  // namespace teaching

// The loaded task. The task file's bytes are kept as read, in one page-aligned block; every line
// is a slice of it, so a load copies nothing and the store costs little beyond the file itself.
// Questions are numbered from 1, answers 1..4 (file answer 1 is the correct one).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/paths.h"

namespace engine {

// The answers of every question: the correct one and three wrong ones, on as many buttons.
inline constexpr int kAnswerCount = 4;

// A line of the task: `length` bytes from `offset` in the task's bytes.
struct TextRef {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// A growable block of page-aligned memory holding a task file's bytes.
class TaskBytes {
  public:
    TaskBytes() = default;
    ~TaskBytes();
    TaskBytes(TaskBytes&& other) noexcept { *this = std::move(other); }
    TaskBytes& operator=(TaskBytes&& other) noexcept;
    TaskBytes(const TaskBytes&) = delete;
    TaskBytes& operator=(const TaskBytes&) = delete;

    char* Data() { return data_; }
    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }
    // Makes room for at least `extra` more bytes after Size(), keeping the content.
    void Reserve(std::size_t extra);
    void Grow(std::size_t count) { size_ += count; }
    // Forgets the content and keeps the memory.
    void Clear() { size_ = 0; }
    std::string_view View(TextRef ref) const {
        return {data_ + ref.offset, static_cast<std::size_t>(ref.length)};
    }

  private:
    // Mapped memory: page-aligned, grown in place where it can be, and for a large task asked
    // for in huge pages, which saves most of the page faults of filling it.
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

class QuestionStore {
  public:
    std::int32_t QuestionCount() const { return questionCount_; }
    platform::TextEncoding Encoding() const { return encoding_; }
    bool Has(std::int32_t q) const { return q >= 1 && q <= questionCount_; }

    // Read access; q must satisfy Has(q), n and k are 1..4.
    std::string_view QuestionText(std::int32_t q) const {
        return bytes_.View(questionText_[q - 1]);
    }
    std::string_view PictureName(std::int32_t q) const { return bytes_.View(pictureName_[q - 1]); }
    std::string_view FileAnswer(std::int32_t q, int n) const {
        return bytes_.View(fileAnswers_[q - 1][n - 1]);
    }
    std::string_view ShownAnswer(std::int32_t q, int k) const {
        return FileAnswer(q, shownOrder_[q - 1][k - 1]);
    }
    std::int32_t CorrectPosition(std::int32_t q) const { return correctPosition_[q - 1]; }

    // Empties every sequence and gives the memory back; QuestionCount becomes 0.
    void Clear();

  private:
    friend class TaskLoader;

    TaskBytes bytes_;
    std::int32_t questionCount_ = 0;
    platform::TextEncoding encoding_ = platform::TextEncoding::Cp1251;
    // One sequence per field, indexed by question number − 1; all of one length.
    std::vector<TextRef> questionText_;
    std::vector<TextRef> pictureName_;
    std::vector<std::array<TextRef, kAnswerCount>> fileAnswers_;
    // The shown answers as file answer numbers: shown answer k is file answer shownOrder_[k − 1].
    std::vector<std::array<std::uint8_t, kAnswerCount>> shownOrder_;
    std::vector<std::int32_t> correctPosition_;
};

}  // namespace engine

// The loaded task. The task file's bytes are kept as read, in one page-aligned block, and every
// line is a slice of them, so a load copies nothing and the store costs little beyond the file
// itself: per question it keeps only where the question starts and its shown order (5 bytes).
// A question's six lines are found when it is first asked for, by the same line rules as the
// load (TaskLineReader); the last question asked for keeps its lines at hand. Questions are
// numbered from 1, answers 1..4 (file answer 1 is the correct one).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/Shuffle.h"
#include "platform/Memory.h"
#include "platform/Paths.h"

namespace engine {

// The answers of every question: the correct one and three wrong ones, on as many buttons.
inline constexpr int kAnswerCount = 4;

// A task file of more bytes than this is refused (EInOutError 8, "not enough memory"), before
// any of it is read: a store of it would take more than a school's computer can give.
inline constexpr std::size_t kMaxTaskFileSize = std::size_t{2} << 30;  // 2 GiB

// The six lines of one question, slices of the store's bytes.
struct QuestionLines {
    std::string_view text;
    std::array<std::string_view, kAnswerCount> fileAnswers;
    std::string_view pictureName;
};

class QuestionStore {
  public:
    QuestionStore() = default;
    QuestionStore(const QuestionStore&) = delete;
    QuestionStore& operator=(const QuestionStore&) = delete;

    std::int32_t QuestionCount() const { return questionCount_; }
    platform::TextEncoding Encoding() const { return encoding_; }
    bool Has(std::int32_t q) const { return q >= 1 && q <= questionCount_; }

    // Read access; q must satisfy Has(q), n and k are 1..4.
    QuestionLines Lines(std::int32_t q) const;
    std::string_view QuestionText(std::int32_t q) const { return Lines(q).text; }
    std::string_view PictureName(std::int32_t q) const { return Lines(q).pictureName; }
    std::string_view FileAnswer(std::int32_t q, int n) const {
        return Lines(q).fileAnswers[static_cast<std::size_t>(n - 1)];
    }
    // The file answer number (1..4) that shown answer k of question q is.
    int ShownFileAnswer(std::int32_t q, int k) const {
        return Unpack(shownOrder_[static_cast<std::size_t>(q - 1)], k);
    }
    std::string_view ShownAnswer(std::int32_t q, int k) const {
        return FileAnswer(q, ShownFileAnswer(q, k));
    }
    std::int32_t CorrectPosition(std::int32_t q) const;

    // Empties every sequence and gives the memory back; QuestionCount becomes 0.
    void Clear();

  private:
    friend class TaskLoader;

    // Forgets the task and keeps the memory for the next one.
    void Reset();

    platform::PageBlock bytes_;
    std::int32_t questionCount_ = 0;
    platform::TextEncoding encoding_ = platform::TextEncoding::Cp1251;
    // Where question q starts: questionStart_[q − 1] is the offset of its first line, or for
    // q > 1 of the byte right after the CR that ended question q − 1 (an LF there still belongs
    // to that line break). Offsets fit 32 bits: no task is larger than kMaxTaskFileSize.
    std::vector<std::uint32_t> questionStart_;
    // The shown answers as file answers: shown answer k of question q is file answer
    // Unpack(shownOrder_[q − 1], k).
    std::vector<PackedOrder> shownOrder_;
    // The lines of the question asked for last.
    mutable std::int32_t linesOf_ = 0;
    mutable QuestionLines lines_;
};

}  // namespace engine

/*
 * Finds a question's lines again from its stored start offset, and empties the store at two
 * strengths: Reset keeps the memory, Clear calls Reset and then gives it back.
 */
#include "engine/QuestionStore.h"

#include "engine/TaskLoader.h"

namespace engine {

QuestionLines QuestionStore::Lines(std::int32_t q) const {
    // linesOf_ is 0 when nothing is held, which no valid q equals.
    if (linesOf_ != q) {
        const auto at = static_cast<std::size_t>(q - 1);
        const std::size_t end = q < questionCount_ ? questionStart_[at + 1] : bytes_.Size();
        TaskLineReader reader(std::string_view(bytes_.Data(), end), questionStart_[at], q > 1);
        lines_.text = reader.ReadLine();
        for (std::string_view& answer : lines_.fileAnswers)
            answer = reader.ReadLine();
        lines_.pictureName = reader.ReadLine();
        linesOf_ = q;
    }
    return lines_;
}

std::int32_t QuestionStore::CorrectPosition(std::int32_t q) const {
    for (int k = 1; k <= 4; ++k) {
        if (ShownFileAnswer(q, k) == 1)
            return k;
    }
    return 1;  // unreachable: a shown order holds file answer 1
}

void QuestionStore::Reset() {
    questionCount_ = 0;
    encoding_ = platform::TextEncoding::Cp1251;
    bytes_.Clear();
    questionStart_.clear();
    shownOrder_.clear();
    // The held slices point into bytes_, so they must not outlive its contents.
    linesOf_ = 0;
}

void QuestionStore::Clear() {
    Reset();
    bytes_.Release();
    // clear() leaves a vector's capacity; swapping with an empty temporary frees it.
    std::vector<std::uint32_t>().swap(questionStart_);
    std::vector<PackedOrder>().swap(shownOrder_);
}

}  // namespace engine

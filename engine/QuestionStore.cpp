#include "engine/QuestionStore.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace engine {

namespace {
constexpr std::size_t kPage = 4096;
}

void TaskBytes::Free::operator()(char* p) const {
    std::free(p);
}

void TaskBytes::Reserve(std::size_t extra) {
    if (capacity_ - size_ >= extra)
        return;
    std::size_t wanted = size_ + extra;
    if (wanted < capacity_ * 2)
        wanted = capacity_ * 2;
    wanted = (wanted + kPage - 1) / kPage * kPage;
    char* grown = static_cast<char*>(std::aligned_alloc(kPage, wanted));
    if (grown == nullptr)
        throw std::bad_alloc();
    if (size_ > 0)
        std::memcpy(grown, data_.get(), size_);
    data_.reset(grown);
    capacity_ = wanted;
}

void QuestionStore::Clear() {
    bytes_ = TaskBytes();
    questionCount_ = 0;
    encoding_ = platform::TextEncoding::Cp1251;
    std::vector<TextRef>().swap(questionText_);
    std::vector<TextRef>().swap(pictureName_);
    std::vector<std::array<TextRef, 4>>().swap(fileAnswers_);
    std::vector<std::array<std::uint8_t, 4>>().swap(shownOrder_);
    std::vector<std::int32_t>().swap(correctPosition_);
}

}  // namespace engine

#include "engine/QuestionStore.h"

#include <sys/mman.h>
#include <new>

namespace engine {

namespace {
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = 2 << 20;
}  // namespace

TaskBytes::~TaskBytes() {
    if (data_ != nullptr)
        ::munmap(data_, capacity_);
}

TaskBytes& TaskBytes::operator=(TaskBytes&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr)
            ::munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void TaskBytes::Reserve(std::size_t extra) {
    if (capacity_ - size_ >= extra)
        return;
    std::size_t wanted = size_ + extra;
    if (wanted < capacity_ * 2)
        wanted = capacity_ * 2;
    wanted = (wanted + kPage - 1) / kPage * kPage;
    void* grown =
        data_ ? ::mremap(data_, capacity_, wanted, MREMAP_MAYMOVE)
              : ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED)
        throw std::bad_alloc();
    if (wanted >= kHugePage)
        ::madvise(grown, wanted, MADV_HUGEPAGE);
    data_ = static_cast<char*>(grown);
    capacity_ = wanted;
}

void QuestionStore::Clear() {
    bytes_ = TaskBytes();
    questionCount_ = 0;
    encoding_ = platform::TextEncoding::Cp1251;
    std::vector<TextRef>().swap(questionText_);
    std::vector<TextRef>().swap(pictureName_);
    std::vector<std::array<TextRef, kAnswerCount>>().swap(fileAnswers_);
    std::vector<std::array<std::uint8_t, kAnswerCount>>().swap(shownOrder_);
    std::vector<std::int32_t>().swap(correctPosition_);
}

}  // namespace engine

/*
 * Keeps one block in an anonymous private mapping, with capacity_ as the exact length later passed
 * to mremap and munmap. Callers reserve room, write after the content, then count those bytes in;
 * size_ must not pass capacity_, or the subtraction in Reserve wraps. Moving empties the source,
 * so one object unmaps each mapping.
 */
#include "platform/Memory.h"

#include <sys/mman.h>
#include <new>

namespace platform {

namespace {
constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = 2 << 20;
}  // namespace

PageBlock::~PageBlock() {
    if (data_ != nullptr)
        ::munmap(data_, capacity_);
}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr)
            ::munmap(data_, capacity_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void PageBlock::Reserve(std::size_t extra) {
    if (capacity_ - size_ >= extra)
        return;
    // Staying under half the range leaves room for the page rounding below, which would otherwise
    // wrap to a tiny size.
    if (extra > static_cast<std::size_t>(-1) / 2 - size_)
        throw std::bad_alloc();
    const auto pages = [](std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; };
    const std::size_t needed = pages(size_ + extra);
    // Doubling keeps a block grown step by step from being moved over and over; where the
    // system has no room for the double, the block takes what it needs.
    std::size_t wanted = needed < capacity_ * 2 ? pages(capacity_ * 2) : needed;
    const auto grow = [this](std::size_t bytes) {
        return data_ ? ::mremap(data_, capacity_, bytes, MREMAP_MAYMOVE)
                     : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                              -1, 0);
    };
    void* grown = grow(wanted);
    if (grown == MAP_FAILED && wanted > needed) {
        wanted = needed;
        grown = grow(wanted);
    }
    if (grown == MAP_FAILED)
        throw std::bad_alloc();
    if (wanted >= kHugePage)
        ::madvise(grown, wanted, MADV_HUGEPAGE);
    // Members change only after success; a failed mremap leaves the old mapping valid.
    data_ = static_cast<char*>(grown);
    capacity_ = wanted;
}

}  // namespace platform

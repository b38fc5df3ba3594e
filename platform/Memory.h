// Memory taken straight from the system for data too large for the C library's heap to place
// well: a task file's bytes, read into it a buffer at a time.
#pragma once

#include <cstddef>
#include <utility>

namespace platform {

// A growable block of page-aligned memory. Grown in place where the system can, moved where it
// cannot (keeping the content); a large block is asked for in huge pages, which spares most of
// the page faults of filling it. Data() may change with every Reserve.
class PageBlock {
  public:
    PageBlock() = default;
    ~PageBlock();
    PageBlock(PageBlock&& other) noexcept { *this = std::move(other); }
    PageBlock& operator=(PageBlock&& other) noexcept;
    PageBlock(const PageBlock&) = delete;
    PageBlock& operator=(const PageBlock&) = delete;

    char* Data() { return data_; }
    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }
    std::size_t Capacity() const { return capacity_; }

    // Makes room for at least `extra` more bytes after Size(), keeping the content. Throws
    // std::bad_alloc when the system gives no more memory; the block is then as it was.
    void Reserve(std::size_t extra);
    // Counts `count` more bytes, written after Size(), as content; they must fit the capacity.
    void Grow(std::size_t count) { size_ += count; }
    // Keeps only the first `size` bytes of the content.
    void Truncate(std::size_t size) { size_ = size < size_ ? size : size_; }
    // Forgets the content and keeps the memory.
    void Clear() { size_ = 0; }
    // Gives the memory back.
    void Release() { *this = PageBlock(); }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace platform

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/Memory.h"

namespace {

// Whether the page at `data` is still mapped into the process.
bool Mapped(char* data) {
    return ::msync(data, 4096, MS_ASYNC) == 0 || errno != ENOMEM;
}

// The byte written at offset i.
char Pattern(std::size_t i) {
    return static_cast<char>(i * 131 + i / 4096);
}

}  // namespace

// A block grown a piece at a time, across several moves and into huge-page sizes, keeps every
// byte written, stays page-aligned, and forgets or gives back its memory when told.
TEST(PageBlockTest, GrowingKeepsTheContentAndTheAlignment) {
    platform::PageBlock block;
    EXPECT_EQ(block.Size(), 0u);
    EXPECT_EQ(block.Capacity(), 0u);
    std::size_t written = 0;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4095}, std::size_t{4097},
                                    std::size_t{1} << 20, std::size_t{3} << 20, std::size_t{7}}) {
        block.Reserve(piece);
        ASSERT_GE(block.Capacity() - block.Size(), piece);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.Data()) % 4096, 0u);
        EXPECT_EQ(block.Capacity() % 4096, 0u);
        for (std::size_t i = 0; i < piece; ++i)
            block.Data()[written + i] = Pattern(written + i);
        block.Grow(piece);
        written += piece;
    }
    ASSERT_EQ(block.Size(), written);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < written; ++i)
        wrong += block.Data()[i] != Pattern(i);
    EXPECT_EQ(wrong, 0u);

    // A block moved to another keeps its bytes; the one left behind is empty.
    platform::PageBlock moved(std::move(block));
    EXPECT_EQ(block.Data(), nullptr);
    EXPECT_EQ(moved.Size(), written);
    EXPECT_EQ(moved.Data()[written - 1], Pattern(written - 1));

    moved.Truncate(10);
    EXPECT_EQ(moved.Size(), 10u);
    moved.Truncate(20);  // never longer than the content
    EXPECT_EQ(moved.Size(), 10u);
    const std::size_t capacity = moved.Capacity();
    moved.Clear();
    EXPECT_EQ(moved.Size(), 0u);
    EXPECT_EQ(moved.Capacity(), capacity);
    moved.Release();
    EXPECT_EQ(moved.Capacity(), 0u);
    EXPECT_EQ(moved.Data(), nullptr);

    // A block gives its pages back when it goes, and when another is moved over it.
    char* gone = nullptr;
    char* overwritten = nullptr;
    {
        platform::PageBlock first, second;
        first.Reserve(1);
        second.Reserve(1);
        overwritten = first.Data();
        first = std::move(second);
        EXPECT_FALSE(Mapped(overwritten));
        gone = first.Data();
        EXPECT_TRUE(Mapped(gone));
    }
    EXPECT_FALSE(Mapped(gone));
}

// More than the address space can hold is refused as an allocation failure, and the block is as
// it was.
TEST(PageBlockTest, ARequestBeyondTheAddressSpaceFailsAndKeepsTheBlock) {
    platform::PageBlock block;
    block.Reserve(100);
    std::memcpy(block.Data(), "kept", 4);
    block.Grow(4);
    char* const data = block.Data();
    EXPECT_THROW(block.Reserve(std::size_t{1} << 62), std::bad_alloc);
    EXPECT_THROW(block.Reserve(static_cast<std::size_t>(-1)), std::bad_alloc);
    EXPECT_EQ(block.Data(), data);
    EXPECT_EQ(block.Size(), 4u);
    EXPECT_EQ(std::memcmp(block.Data(), "kept", 4), 0);
}

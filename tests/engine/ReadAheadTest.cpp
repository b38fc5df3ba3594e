#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/ReadAhead.h"

namespace {

constexpr std::size_t kChunk = 64;

// Bytes handed out as a file gives them, each read at most `most` bytes, the read numbered
// `failAt` (from 0) failing; every read is written down. `taken` is what the caller has said it
// took, set before each Next, so that a read can be checked against the read-ahead bound.
struct FakeSource {
    FakeSource(std::string bytes, std::size_t most, int failAt, std::size_t ahead,
               std::atomic<std::size_t>& taken)
        : bytes(std::move(bytes)), most(most), failAt(failAt), ahead(ahead), taken(taken) {}

    const std::string bytes;
    const std::size_t most;
    const int failAt;
    const std::size_t ahead;
    const std::atomic<std::size_t>& taken;

    struct Call {
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Call> calls;
    std::size_t pos = 0;
    char* base = nullptr;
    bool beyondAhead = false;

    std::size_t Read(char* buffer, std::size_t size) {
        calls.push_back({static_cast<std::size_t>(buffer - base), size});
        if (calls.back().offset + size > taken + ahead)
            beyondAhead = true;
        if (static_cast<int>(calls.size()) - 1 == failAt)
            throw std::runtime_error("read failed");
        const std::size_t got = std::min({size, most, bytes.size() - pos});
        std::memcpy(buffer, bytes.data() + pos, got);
        pos += got;
        return got;
    }
};

struct Taken {
    std::size_t end = 0;
    bool ended = false;
    std::string error;
};

// Takes every byte as it comes, as the task loader does.
Taken TakeAll(engine::ReadAhead<FakeSource>& ahead, std::atomic<std::size_t>& taken) {
    Taken out;
    try {
        for (;;) {
            const std::size_t in = ahead.Next(taken);
            if (in == taken) {
                out.ended = ahead.Ended();
                break;
            }
            taken = in;
        }
    } catch (const std::runtime_error& e) {
        out.error = e.what();
    }
    out.end = taken;
    return out;
}

std::string Pattern(std::size_t size) {
    std::string s(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + i % 23);
    return s;
}

}  // namespace

// The reads are those of a plain loop: `chunk` bytes asked at the end of the bytes in, until one
// gives 0; never further ahead of the caller than allowed; short reads and a failure on the way.
TEST(ReadAhead, ReadsAsAPlainLoopWould) {
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t most;  // the most a read gives
        int failAt;
        std::size_t ahead;
        std::size_t start;
        // Expected:
        std::size_t end;
        bool ended;
        const char* error;
    };
    const Case cases[] = {
        {"whole reads", 10 * kChunk, kChunk, -1, 3 * kChunk, 0, 10 * kChunk, true, ""},
        {"a part read last", 10 * kChunk + 5, kChunk, -1, 2 * kChunk, 0, 10 * kChunk + 5, true, ""},
        {"short reads", 10 * kChunk + 5, 17, -1, 4 * kChunk, 0, 10 * kChunk + 5, true, ""},
        {"nothing", 0, kChunk, -1, 2 * kChunk, 0, 0, true, ""},
        {"from an offset", 3 * kChunk, kChunk, -1, 2 * kChunk, 5, 5 + 3 * kChunk, true, ""},
        {"the fourth read fails", 10 * kChunk, kChunk, 3, 2 * kChunk, 0, 3 * kChunk, false,
         "read failed"},
        {"the first read fails", 10 * kChunk, kChunk, 0, 2 * kChunk, 0, 0, false, "read failed"},
        {"the read after the last bytes fails", 2 * kChunk, kChunk, 2, 2 * kChunk, 0, 2 * kChunk,
         false, "read failed"},
    };
    for (const Case& c : cases) {
        std::atomic<std::size_t> taken = c.start;
        FakeSource source(Pattern(c.size), c.most, c.failAt, c.ahead, taken);
        std::vector<char> block(c.start + c.size + 2 * kChunk, '\0');
        source.base = block.data();
        Taken got;
        {
            engine::ReadAhead<FakeSource> ahead(source, block.data(), c.start, block.size(), kChunk,
                                                c.ahead);
            got = TakeAll(ahead, taken);
        }
        EXPECT_EQ(got.end, c.end) << c.name;
        EXPECT_EQ(got.ended, c.ended) << c.name;
        EXPECT_EQ(got.error, c.error) << c.name;
        EXPECT_EQ(std::string(block.data() + c.start, got.end - c.start),
                  source.bytes.substr(0, got.end - c.start))
            << c.name;
        EXPECT_FALSE(source.beyondAhead) << c.name;
        // Each read asks for a whole chunk at the end of what came before.
        std::size_t at = c.start;
        for (const FakeSource::Call& call : source.calls) {
            EXPECT_EQ(call.offset, at) << c.name;
            EXPECT_EQ(call.size, kChunk) << c.name;
            at += std::min({kChunk, c.most, c.size - (at - c.start)});
        }
        const std::size_t reads = c.failAt >= 0 ? static_cast<std::size_t>(c.failAt) + 1
                                                : (c.size + c.most - 1) / c.most + 1;
        EXPECT_EQ(source.calls.size(), reads) << c.name;
    }
}

// A read that does not fit below the limit is left to the caller, who reads on from there.
TEST(ReadAhead, StopsWhereTheNextReadWouldNotFit) {
    for (const std::size_t limit : {4 * kChunk, 4 * kChunk + 10, 5 * kChunk - 1}) {
        std::atomic<std::size_t> taken = 0;
        FakeSource source(Pattern(10 * kChunk), kChunk, -1, 8 * kChunk, taken);
        std::vector<char> block(limit, '\0');
        source.base = block.data();
        engine::ReadAhead<FakeSource> ahead(source, block.data(), 0, limit, kChunk, 8 * kChunk);
        const Taken got = TakeAll(ahead, taken);
        EXPECT_EQ(got.end, 4 * kChunk) << limit;
        EXPECT_FALSE(got.ended) << limit;
        EXPECT_EQ(got.error, "") << limit;
        EXPECT_EQ(source.calls.size(), 4u) << limit;
        EXPECT_EQ(std::string(block.data(), got.end), source.bytes.substr(0, got.end)) << limit;
    }
}

// A caller that stops early (a byte 26) leaves the reader no further than allowed ahead, and a
// failure it never reached is not thrown.
TEST(ReadAhead, ACallerThatStopsEarlyHearsOfNoLaterFailure) {
    std::atomic<std::size_t> taken = 0;
    FakeSource source(Pattern(40 * kChunk), kChunk, 2, 3 * kChunk, taken);
    std::vector<char> block(41 * kChunk, '\0');
    source.base = block.data();
    std::size_t first = 0;
    {
        engine::ReadAhead<FakeSource> ahead(source, block.data(), 0, block.size(), kChunk,
                                            3 * kChunk);
        first = ahead.Next(0);
        EXPECT_GE(first, kChunk);
        EXPECT_LE(first, 3 * kChunk);
    }
    EXPECT_LE(source.calls.size(), 3u);
    EXPECT_FALSE(source.beyondAhead);
    EXPECT_EQ(std::string(block.data(), first), source.bytes.substr(0, first));
}

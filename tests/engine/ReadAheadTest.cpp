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
constexpr std::size_t kNever = static_cast<std::size_t>(-1);

using Outcome = engine::ReadWhileLookingResult::Outcome;

// Bytes handed out as a file gives them, each read at most `most` bytes, the read numbered
// `failAt` (from 0) failing; every read is written down, and whether it went further ahead of
// the look than allowed.
struct FakeSource {
    FakeSource(std::string bytes, std::size_t most, int failAt, std::size_t ahead,
               const std::atomic<std::size_t>& looked, const char* base)
        : bytes(std::move(bytes)),
          most(most),
          failAt(failAt),
          ahead(ahead),
          looked(looked),
          base(base) {}

    const std::string bytes;
    const std::size_t most;
    const int failAt;
    const std::size_t ahead;
    const std::atomic<std::size_t>& looked;
    const char* const base;

    struct Call {
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Call> calls;
    std::size_t pos = 0;
    bool beyondAhead = false;

    std::size_t Read(char* buffer, std::size_t size) {
        calls.push_back({static_cast<std::size_t>(buffer - base), size});
        if (calls.back().offset + size > looked + ahead)
            beyondAhead = true;
        if (static_cast<int>(calls.size()) - 1 == failAt)
            throw std::runtime_error("read failed");
        const std::size_t got = std::min({size, most, bytes.size() - pos});
        std::memcpy(buffer, bytes.data() + pos, got);
        pos += got;
        return got;
    }
};

// The bytes looked at, in pieces that must follow each other; the look stops after the piece
// with byte `stopAt` in it, and throws at the piece with byte `throwAt` in it.
struct FakeLook {
    FakeLook(const char* data, std::size_t stopAt, std::size_t throwAt)
        : data(data), stopAt(stopAt), throwAt(throwAt) {}

    const char* const data;
    const std::size_t stopAt;
    const std::size_t throwAt;
    std::string seen;
    bool inOrder = true;
    std::atomic<std::size_t> looked = 0;

    bool operator()(std::size_t from, std::size_t to) {
        if (from != seen.size() || to <= from)
            inOrder = false;
        if (throwAt >= from && throwAt < to)
            throw std::runtime_error("look failed");
        seen.append(data + from, to - from);
        looked = to;
        return !(stopAt >= from && stopAt < to);
    }
};

std::string Pattern(std::size_t size) {
    std::string s(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('a' + i % 23);
    return s;
}

}  // namespace

// The reads are those of a plain loop: `chunk` bytes asked at the end of the bytes in, until one
// gives 0; every byte is looked at once, in order; the reads never run further ahead of the look
// than allowed; a failed read is thrown once the bytes before it are looked at, and a look's
// failure or its stop ends the reading.
TEST(ReadWhileLooking, ReadsAsAPlainLoopWouldAndLooksAtEveryByte) {
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t most;  // the most a read gives
        int failAt;        // the read that fails
        std::size_t stopAt, throwAt;
        std::size_t ahead, limit;
        // Expected:
        Outcome outcome;
        const char* error;
        std::size_t seen;  // bytes looked at (kNever: at least up to stopAt, within the file)
        int reads;         // read calls (-1: not fixed)
    };
    const std::size_t c = kChunk;
    const Case cases[] = {
        {"whole reads", 10 * c, c, -1, kNever, kNever, 3 * c, 12 * c, Outcome::Ended, "", 10 * c,
         11},
        {"a part read last", 10 * c + 5, c, -1, kNever, kNever, 2 * c, 12 * c, Outcome::Ended, "",
         10 * c + 5, 12},
        {"short reads", 10 * c + 5, 17, -1, kNever, kNever, 4 * c, 12 * c, Outcome::Ended, "",
         10 * c + 5, 39},
        {"nothing", 0, c, -1, kNever, kNever, 2 * c, 2 * c, Outcome::Ended, "", 0, 1},
        {"the fourth read fails", 10 * c, c, 3, kNever, kNever, 2 * c, 12 * c, Outcome::Ended,
         "read failed", 3 * c, 4},
        {"the first read fails", 10 * c, c, 0, kNever, kNever, 2 * c, 12 * c, Outcome::Ended,
         "read failed", 0, 1},
        {"the read after the last bytes fails", 2 * c, c, 2, kNever, kNever, 2 * c, 12 * c,
         Outcome::Ended, "read failed", 2 * c, 3},
        {"the next read would not fit", 10 * c, c, -1, kNever, kNever, 8 * c, 4 * c + 10,
         Outcome::NoRoom, "", 4 * c, 4},
        {"the look stops", 40 * c, c, -1, 2 * c + 7, kNever, 3 * c, 41 * c, Outcome::Stopped, "",
         kNever, -1},
        {"the look stops; a read made before it knew fails unheard", 40 * c, c, 1, 7, kNever, 3 * c,
         41 * c, Outcome::Stopped, "", kNever, -1},
        {"the look fails", 40 * c, c, -1, kNever, 2 * c + 7, 3 * c, 41 * c, Outcome::Ended,
         "look failed", kNever, -1},
        {"the look fails before a failed read", 40 * c, c, 1, kNever, 7, 3 * c, 41 * c,
         Outcome::Ended, "look failed", kNever, -1},
    };
    for (const Case& k : cases) {
        std::vector<char> block(k.limit, '\0');
        FakeLook look(block.data(), k.stopAt, k.throwAt);
        FakeSource source(Pattern(k.size), k.most, k.failAt, k.ahead, look.looked, block.data());
        std::string error;
        Outcome outcome = Outcome::Ended;
        std::size_t end = 0;
        try {
            const auto result =
                engine::ReadWhileLooking(source, block.data(), k.limit, kChunk, k.ahead, look);
            outcome = result.outcome;
            end = result.end;
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, k.error) << k.name;
        if (error.empty()) {
            EXPECT_EQ(outcome, k.outcome) << k.name;
            EXPECT_EQ(end, source.pos) << k.name;
        }
        EXPECT_TRUE(look.inOrder) << k.name;
        if (k.seen != kNever) {
            EXPECT_EQ(look.seen, source.bytes.substr(0, k.seen)) << k.name;
        } else {
            EXPECT_EQ(look.seen, source.bytes.substr(0, look.seen.size())) << k.name;
            if (k.stopAt != kNever) {
                EXPECT_GT(look.seen.size(), k.stopAt) << k.name;
            }
        }
        EXPECT_FALSE(source.beyondAhead) << k.name;
        // Each read asks for a whole chunk at the end of what came before.
        std::size_t at = 0;
        for (const FakeSource::Call& call : source.calls) {
            EXPECT_EQ(call.offset, at) << k.name;
            EXPECT_EQ(call.size, kChunk) << k.name;
            at += std::min({kChunk, k.most, k.size - std::min(at, k.size)});
        }
        if (k.reads >= 0)
            EXPECT_EQ(source.calls.size(), static_cast<std::size_t>(k.reads)) << k.name;
        else  // reading stops soon after the look stopped or failed
            EXPECT_LE(source.calls.size(), (2 * c + 7) / c + 1 + k.ahead / c + 1) << k.name;
    }
}

// A look that is never finished, stopped by the destructor with bytes still to look at.
TEST(ReadWhileLooking, ALookBehindLeftEarlyStopsCleanly) {
    std::string data = Pattern(100 * kChunk);
    std::atomic<int> pieces = 0;
    auto look = [&](std::size_t, std::size_t) {
        ++pieces;
        return true;
    };
    {
        engine::LookBehind<decltype(look)> behind(look);
        for (std::size_t end = kChunk; end <= data.size(); end += kChunk)
            behind.Add(end);
        EXPECT_TRUE(behind.WaitFor(kChunk));
    }
    EXPECT_GE(pieces.load(), 1);
}

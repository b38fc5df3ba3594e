#include "engine/TaskLoader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/ReadAhead.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"

namespace engine {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEndOfFile = 26;
constexpr int kLinesPerQuestion = 6;
// How far a file is read ahead of the look at its bytes: what a byte 26 early in a large file
// costs at most in reads that a plain loop would not make.
constexpr std::size_t kReadAhead = 16 * platform::kReadChunk;

// Where the lines stand while a task is read: how many lines of the current question have
// ended, and where every question starts.
struct LineCount {
    int lines = 0;
    std::vector<std::uint32_t>& starts;

    void LineEnd(std::size_t crAt) {
        if (++lines == kLinesPerQuestion) {
            lines = 0;
            starts.push_back(static_cast<std::uint32_t>(crAt + 1));
        }
    }
};

// Goes once over `count` bytes at `data`, which stand at `offset` in the task, for its CRs and
// a byte 26 together. Returns how many bytes come before the first byte 26: all of them when
// there is none.
std::size_t ScanBuffer(const char* data, std::size_t count, std::size_t offset, LineCount& lines) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i end = _mm_set1_epi8(kEndOfFile);
    const auto marks = [&](const char* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, end))));
    };
    for (; i + 32 <= count; i += 32) {
        std::uint32_t mask = marks(data + i) | marks(data + i + 16) << 16;
        while (mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (data[at] == kEndOfFile)
                return at;
            lines.LineEnd(offset + at);
            mask &= mask - 1;
        }
    }
#endif
    for (; i < count; ++i) {
        if (data[i] == kCr)
            lines.LineEnd(offset + i);
        else if (data[i] == kEndOfFile)
            return i;
    }
    return count;
}

}  // namespace

TaskLineReader::TaskLineReader(std::string_view bytes, std::size_t start, bool afterCr)
    : bytes_(bytes), pos_(start) {
    if (afterCr && pos_ < bytes_.size() && bytes_[pos_] == kLf)
        ++pos_;
}

std::string_view TaskLineReader::ReadLine() {
    if (AtEnd())
        return {};
    const std::size_t start = pos_;
    const void* cr = std::memchr(bytes_.data() + start, kCr, bytes_.size() - start);
    if (cr == nullptr) {
        pos_ = bytes_.size();
        return bytes_.substr(start);
    }
    const auto at = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes_.data());
    pos_ = at + 1;
    if (pos_ < bytes_.size() && bytes_[pos_] == kLf)
        ++pos_;
    return bytes_.substr(start, at - start);
}

platform::TextEncoding TaskEncoding(std::string_view bytes) {
    return bytes.substr(0, 3) == "\xEF\xBB\xBF" ? platform::TextEncoding::Utf8
                                                : platform::GuessEncoding(bytes);
}

// A task's bytes already in memory, handed out as a file would give them.
class TaskLoader::ByteSource {
  public:
    explicit ByteSource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t SizeHint() const { return bytes_.size(); }
    std::size_t Read(char* buffer, std::size_t size) {
        const std::size_t got = std::min(size, bytes_.size() - pos_);
        if (got > 0)
            std::memcpy(buffer, bytes_.data() + pos_, got);
        pos_ += got;
        return got;
    }

  private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

void TaskLoader::Read(const std::string& path, QuestionStore& store) {
    // The memory of the previous task is reused for the next one: a second load of the same file
    // touches no fresh page. Until the load succeeds the store holds no question.
    store.Reset();
    if (!platform::FileExists(path))
        return;

    platform::InputFile file(path);
    const bool byteOrderMark = Load(file, store);
    file.Close();
    Finish(byteOrderMark, store);
}

void TaskLoader::ReadBytes(std::string_view bytes, QuestionStore& store) {
    store.Reset();
    ByteSource source(bytes);
    Finish(Load(source, store), store);
}

template <class Source>
bool TaskLoader::Load(Source& source, QuestionStore& store) {
    if (source.SizeHint() > kMaxTaskFileSize)
        throw platform::EInOutError(platform::code::kNotEnoughMemory);
    try {
        return ReadQuestions(source, store);
    } catch (const std::bad_alloc&) {
        store.Clear();
        throw platform::EInOutError(platform::code::kNotEnoughMemory);
    }
}

void TaskLoader::Finish(bool byteOrderMark, QuestionStore& store) {
    store.encoding_ = byteOrderMark ? platform::TextEncoding::Utf8
                                    : TaskEncoding({store.bytes_.Data(), store.bytes_.Size()});
    store.questionCount_ = static_cast<std::int32_t>(store.questionStart_.size());
}

template <class Source>
bool TaskLoader::ReadQuestions(Source& file, QuestionStore& store) {
    platform::PageBlock& bytes = store.bytes_;
    std::vector<std::uint32_t>& starts = store.questionStart_;
    const std::size_t sizeHint = file.SizeHint();
    // Memory far beyond what this file needs goes back rather than being kept.
    if (bytes.Capacity() > 2 * (sizeHint + platform::kReadChunk) + (16u << 20))
        store.Clear();
    // One block for the whole file, so that it is read without a copy in between.
    bytes.Reserve(sizeHint + platform::kReadChunk);

    // Question 1 starts at the very beginning, or right after a UTF-8 byte-order mark there
    // (decided once the first bytes are in).
    starts.push_back(0);
    LineCount lines{0, starts};
    bool first = true;
    // Looks at the next `got` bytes read; false once a byte 26 is among them.
    const auto take = [&](std::size_t got) {
        const std::size_t before = bytes.Size();
        if (got > kMaxTaskFileSize - before)  // the file has grown since it was opened
            throw platform::EInOutError(platform::code::kNotEnoughMemory);
        // Nothing after a byte 26 is ever read, so the bytes kept end right before it.
        const std::size_t kept = ScanBuffer(bytes.Data() + before, got, before, lines);
        bytes.Grow(kept);
        if (first && sizeHint > got) {
            // The first buffer tells how long a question is, and so about how many the file
            // holds: room for them at once spares copying the starts over and over. The guess
            // is only a guess: never more than six line ends a question allow, and when the
            // memory has no room for it the starts grow as they come.
            const double guess =
                static_cast<double>(sizeHint) / got * 1.05 * static_cast<double>(starts.size());
            const std::size_t most = sizeHint / kLinesPerQuestion + 2;
            try {
                starts.reserve(guess < static_cast<double>(most) ? static_cast<std::size_t>(guess)
                                                                 : most);
            } catch (const std::bad_alloc&) {
            }
        }
        first = false;
        return kept == got;
    };

    bool more = true;  // no byte 26 yet, and the file has not ended
    if constexpr (std::is_same_v<Source, platform::InputFile>) {
        // A file of more than one buffer is read by the very reads of the loop below while a
        // thread of its own looks at the buffers already in, as long as each read fits the
        // block and the size limit; the loop then goes on from there. Without a thread, the
        // loop reads it all.
        if (sizeHint > platform::kReadChunk) {
            const auto look = [&](std::size_t from, std::size_t to) { return take(to - from); };
            using Outcome = ReadWhileLookingResult::Outcome;
            const Outcome outcome =
                ReadWhileLooking(file, bytes.Data(), std::min(bytes.Capacity(), kMaxTaskFileSize),
                                 platform::kReadChunk, kReadAhead, look)
                    .outcome;
            more = outcome == Outcome::NoRoom || outcome == Outcome::NoThread;
        }
    }
    while (more) {
        bytes.Reserve(platform::kReadChunk);
        const std::size_t got = file.Read(bytes.Data() + bytes.Size(), platform::kReadChunk);
        more = got > 0 && take(got);
    }

    const std::size_t size = bytes.Size();
    const bool byteOrderMark = size >= 3 && std::memcmp(bytes.Data(), "\xEF\xBB\xBF", 3) == 0;
    if (byteOrderMark)
        starts.front() = 3;
    // A question is started wherever a byte is left; only the last start can have none behind
    // it (a line break at the very end of the file).
    std::size_t last = starts.back();
    if (starts.size() > 1 && last < size && bytes.Data()[last] == kLf)
        ++last;
    if (last >= size)
        starts.pop_back();
    store.shownOrder_.assign(starts.size(), kFileOrder);
    return byteOrderMark;
}

}  // namespace engine

#include "engine/TaskLoader.h"

#include <cstring>

#include "platform/codepage.h"

namespace engine {

namespace {
constexpr std::int32_t kSampleQuestions = 1000;
constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEndOfFile = 26;
}  // namespace

TaskLineReader::TaskLineReader(platform::InputFile& file, TaskBytes& bytes)
    : file_(file), bytes_(bytes) {}

bool TaskLineReader::Fill() {
    if (finished_)
        return false;
    bytes_.Reserve(platform::kReadChunk);
    const std::size_t before = bytes_.Size();
    const std::size_t got = file_.Read(bytes_.Data() + before, platform::kReadChunk);
    if (got == 0) {
        finished_ = true;
        return false;
    }
    // Nothing after a byte 26 is ever read, so the bytes kept end right before it.
    const void* stop = std::memchr(bytes_.Data() + before, kEndOfFile, got);
    if (stop != nullptr) {
        bytes_.Grow(
            static_cast<std::size_t>(static_cast<const char*>(stop) - (bytes_.Data() + before)));
        finished_ = true;
        return bytes_.Size() > before;
    }
    bytes_.Grow(got);
    return true;
}

bool TaskLineReader::SkipByteOrderMark() {
    while (bytes_.Size() < 3 && Fill()) {
    }
    if (bytes_.Size() >= 3 && std::memcmp(bytes_.Data(), "\xEF\xBB\xBF", 3) == 0) {
        pos_ = 3;
        return true;
    }
    return false;
}

bool TaskLineReader::AtEnd() {
    while (pos_ >= bytes_.Size()) {
        if (!Fill())
            return true;
    }
    return false;
}

TextRef TaskLineReader::ReadLine() {
    const std::size_t start = pos_;
    std::size_t scanned = pos_;
    for (;;) {
        const std::size_t size = bytes_.Size();
        const void* cr = std::memchr(bytes_.Data() + scanned, kCr, size - scanned);
        if (cr != nullptr) {
            const std::size_t at =
                static_cast<std::size_t>(static_cast<const char*>(cr) - bytes_.Data());
            pos_ = at + 1;
            // One LF right after the CR belongs to the line break; it may lie in the next buffer.
            if (pos_ < bytes_.Size() || Fill()) {
                if (bytes_.Data()[pos_] == kLf)
                    ++pos_;
            }
            return TextRef{start, at - start};
        }
        scanned = size;
        if (!Fill()) {
            pos_ = bytes_.Size();
            return TextRef{start, pos_ - start};
        }
    }
}

void TaskLoader::Read(const std::string& path, QuestionStore& store) {
    // The memory of the previous task is reused for the next one: a second load of the same file
    // touches no fresh page. Until the load succeeds the store holds no question.
    store.questionCount_ = 0;
    store.encoding_ = platform::TextEncoding::Cp1251;
    store.bytes_.Clear();
    store.questionText_.clear();
    store.pictureName_.clear();
    store.fileAnswers_.clear();
    store.shownOrder_.clear();
    store.correctPosition_.clear();
    if (!platform::FileExists(path))
        return;

    platform::InputFile file(path);
    // Memory far beyond what this file needs goes back rather than being kept.
    if (store.bytes_.Capacity() > 2 * (file.SizeHint() + platform::kReadChunk) + (16u << 20)) {
        store.Clear();
    }
    // One block for the whole file, so that it is read without a copy in between.
    store.bytes_.Reserve(file.SizeHint() + platform::kReadChunk);
    TaskLineReader reader(file, store.bytes_);
    const bool byteOrderMark = reader.SkipByteOrderMark();
    std::int32_t count = 0;
    while (!reader.AtEnd()) {
        if (count == kSampleQuestions)
            ReserveByEstimate(store, reader.Position(), file.SizeHint());
        store.questionText_.push_back(reader.ReadLine());
        std::array<TextRef, kAnswerCount> answers;
        for (TextRef& answer : answers)
            answer = reader.ReadLine();
        store.fileAnswers_.push_back(answers);
        store.pictureName_.push_back(reader.ReadLine());
        ++count;
    }
    file.Close();

    store.shownOrder_.assign(static_cast<std::size_t>(count), {1, 2, 3, 4});
    store.correctPosition_.assign(static_cast<std::size_t>(count), 1);
    const std::string_view all(store.bytes_.Data(), store.bytes_.Size());
    // Real Cyrillic text in code page 1251 is practically never valid UTF-8, so a file that is
    // valid UTF-8 and not plain ASCII was saved as UTF-8.
    const bool utf8 = byteOrderMark || (platform::IsValidUtf8(all) && !platform::IsAscii(all));
    store.encoding_ = utf8 ? platform::TextEncoding::Utf8 : platform::TextEncoding::Cp1251;
    store.questionCount_ = count;
}

void TaskLoader::ReserveByEstimate(QuestionStore& store, std::size_t bytesRead,
                                   std::size_t fileSize) {
    // Growing a sequence of a million questions step by step copies it over and over; the first
    // questions tell how long one is, and so about how many the file holds.
    if (bytesRead == 0 || fileSize <= bytesRead)
        return;
    const std::size_t estimate = static_cast<std::size_t>(static_cast<double>(fileSize) /
                                                          bytesRead * kSampleQuestions * 1.05);
    store.questionText_.reserve(estimate);
    store.pictureName_.reserve(estimate);
    store.fileAnswers_.reserve(estimate);
}

void TaskLoader::SetShownOrder(QuestionStore& store, std::int32_t q,
                               const std::int32_t* permutation, std::int32_t correctPosition) {
    auto& order = store.shownOrder_[static_cast<std::size_t>(q - 1)];
    for (int k = 0; k < kAnswerCount; ++k)
        order[k] = static_cast<std::uint8_t>(permutation[k]);
    store.correctPosition_[static_cast<std::size_t>(q - 1)] = correctPosition;
}

}  // namespace engine

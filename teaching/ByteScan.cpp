#include "teaching/ByteScan.h"

#include <memory>
#include <string_view>

#include "engine/QuestionStore.h"
#include "platform/Errors.h"
#include "platform/TextFile.h"

namespace teaching::detail {

namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr unsigned char kTab = 9;
constexpr unsigned char kEndOfFile = 26;

// A streaming check of UTF-8: well-formed sequences, no overlong forms, no surrogates, nothing
// above U+10FFFF (as platform::IsValidUtf8 decides for the whole file).
class Utf8Walker {
  public:
    // Feeds one byte; false when the byte (or the sequence it ends) is not UTF-8.
    // `failedLead` tells the byte that started the broken sequence.
    bool Feed(unsigned char b, bool& completed, unsigned char& failedLead) {
        completed = false;
        if (need_ > 0) {
            if (b >= lo_ && b <= hi_) {
                lo_ = 0x80;
                hi_ = 0xBF;
                if (--need_ == 0)
                    completed = true;
                return true;
            }
            failedLead = lead_;
            need_ = 0;
            // The byte itself starts afresh; a second failure in it is counted with this one.
            unsigned char ignored = 0;
            bool ignoredDone = false;
            Feed(b, ignoredDone, ignored);
            completed = ignoredDone;
            return false;
        }
        if (b < 0x80)
            return true;
        lead_ = b;
        lo_ = 0x80;
        hi_ = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need_ = 1;
        } else if (b == 0xE0) {
            need_ = 2;
            lo_ = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            need_ = 2;
        } else if (b == 0xED) {
            need_ = 2;
            hi_ = 0x9F;
        } else if (b == 0xF0) {
            need_ = 3;
            lo_ = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            need_ = 3;
        } else if (b == 0xF4) {
            need_ = 3;
            hi_ = 0x8F;
        } else {
            failedLead = b;
            return false;
        }
        return true;
    }
    // True when the text ended inside a sequence.
    bool Unfinished() const { return need_ > 0; }
    unsigned char Lead() const { return lead_; }

  private:
    int need_ = 0;
    unsigned char lo_ = 0x80;
    unsigned char hi_ = 0xBF;
    unsigned char lead_ = 0;
};

class Scanner {
  public:
    explicit Scanner(RawScan& scan) : scan_(scan) {}

    void Feed(const unsigned char* data, std::size_t size) {
        std::size_t i = 0;
        // A UTF-8 mark counts only as the file's very first three bytes.
        while (!started_ && i < size) {
            head_ += static_cast<char>(data[i++]);
            if (head_.size() == 3 || head_ != kMark.substr(0, head_.size()))
                Start();
        }
        for (; i < size; ++i) {
            const unsigned char b = data[i];
            // Inside a line a byte that breaks nothing and is no control byte matters only to
            // the UTF-8 walk (and 0x98 to the code page): what Byte would do, without the rest.
            if (b >= 0x20 && b != 0x98 && !atLineStart_ && !pendingCr_ && !ended_) {
                if (b >= 0x80 || utf8_.Unfinished())
                    Utf8(b);
                continue;
            }
            Byte(b);
        }
    }

    void Finish() {
        if (!started_)
            Start();
        if (!ended_)
            EndOfText();
    }

  private:
    void Byte(unsigned char b) {
        if (ended_) {
            ++scan_.bytesAfterEnd;
            if (b != kCr && b != kLf && b != kEndOfFile)
                scan_.textAfterEnd = true;
            return;
        }
        if (b == kEndOfFile) {
            EndOfText();
            ended_ = true;
            scan_.endOfFileByte = true;
            scan_.endOfFileLine = editorLine_;
            scan_.endOfFileLoaderLine = atLineStart_ ? scan_.programLines : scan_.programLines - 1;
            return;
        }
        if (pendingCr_) {
            pendingCr_ = false;
            if (b == kLf)
                return;  // the LF of a CR LF: part of the line break
            scan_.loneCr.Add(crLine_, crLoaderLine_, kCr);
        }
        if (atLineStart_) {
            StartLine();
        }
        // Before a line break moves the line on: a sequence it breaks belongs to this line.
        Utf8(b);
        if (b == kCr) {
            scan_.anyCr = true;
            pendingCr_ = true;
            crLine_ = editorLine_;
            crLoaderLine_ = scan_.programLines - 1;
            ++editorLine_;
            atLineStart_ = true;
        } else if (b == kLf) {
            scan_.loneLf.Add(editorLine_, scan_.programLines - 1, kLf);
            ++editorLine_;
        } else if (b < 0x20 && b != kTab) {
            scan_.controlByte.Add(editorLine_, scan_.programLines - 1, b);
        } else if (b == 0x98) {
            scan_.unassigned1251.Add(editorLine_, scan_.programLines - 1, b);
        }
    }

    void Start() {
        started_ = true;
        if (head_ == kMark) {
            scan_.byteOrderMark = true;
            return;
        }
        for (char c : head_)
            Byte(static_cast<unsigned char>(c));
    }

    void Utf8(unsigned char b) {
        if (b < 0x80 && !utf8_.Unfinished())
            return;
        bool completed = false;
        unsigned char lead = 0;
        if (!utf8_.Feed(b, completed, lead)) {
            scan_.notUtf8.Add(editorLine_, scan_.programLines - 1, lead);
        }
        if (completed)
            ++scan_.utf8Sequences;
    }

    void EndOfText() {
        if (pendingCr_) {
            pendingCr_ = false;
            scan_.loneCr.Add(crLine_, crLoaderLine_, kCr);
        }
        if (utf8_.Unfinished()) {
            scan_.notUtf8.Add(editorLine_, scan_.programLines - 1, utf8_.Lead());
        }
    }

    void StartLine() {
        atLineStart_ = false;
        const std::int64_t index = scan_.programLines++;
        const std::int64_t field = index % kLinesPerQuestion;
        if (field == 0) {
            scan_.questionLines.push_back(editorLine_);
            return;
        }
        const std::int64_t q = index / kLinesPerQuestion;
        const std::int64_t first = scan_.questionLines.back();
        auto found = scan_.fieldLines.find(q);
        if (found == scan_.fieldLines.end()) {
            if (editorLine_ == first + field)
                return;
            std::array<std::int64_t, kLinesPerQuestion> lines{};
            for (std::int64_t k = 0; k < kLinesPerQuestion; ++k)
                lines[static_cast<std::size_t>(k)] = first + k;
            found = scan_.fieldLines.emplace(q, lines).first;
        }
        // The fields after this one follow it one a line until told otherwise.
        for (std::int64_t k = field; k < kLinesPerQuestion; ++k)
            found->second[static_cast<std::size_t>(k)] = editorLine_ + (k - field);
    }

    static constexpr std::string_view kMark{"\xEF\xBB\xBF"};

    RawScan& scan_;
    std::string head_;
    bool started_ = false;
    bool ended_ = false;
    bool atLineStart_ = true;
    bool pendingCr_ = false;
    std::int64_t crLine_ = 0;
    std::int64_t crLoaderLine_ = 0;
    std::int64_t editorLine_ = 1;
    Utf8Walker utf8_;
};

}  // namespace

RawScan ScanBytes(std::string_view bytes) {
    RawScan scan;
    if (bytes.size() > engine::kMaxTaskFileSize)
        throw platform::EInOutError(platform::code::kNotEnoughMemory);
    Scanner scanner(scan);
    scanner.Feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    scanner.Finish();
    return scan;
}

RawScan ScanFile(const std::string& path) {
    platform::InputFile file(path);
    return ScanFile(file);
}

RawScan ScanFile(platform::InputFile& file) {
    RawScan scan;
    // Refused by its size before a byte is read, with the pupil's program's own error.
    if (file.SizeHint() > engine::kMaxTaskFileSize)
        throw platform::EInOutError(platform::code::kNotEnoughMemory);
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[platform::kReadChunk]);
    Scanner scanner(scan);
    for (;;) {
        const std::size_t got =
            file.Read(reinterpret_cast<char*>(buffer.get()), platform::kReadChunk);
        if (got == 0)
            break;
        scanner.Feed(buffer.get(), got);
    }
    scanner.Finish();
    file.Close();
    return scan;
}

}  // namespace teaching::detail

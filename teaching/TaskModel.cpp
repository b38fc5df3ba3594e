#include "teaching/TaskModel.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <immintrin.h>
#endif
#include <utility>

#include "engine/TaskLoader.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

namespace teaching {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEndOfFile = 26;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsAnswer(int field) {
    return field >= static_cast<int>(TaskField::Correct) &&
           field <= static_cast<int>(TaskField::Wrong3);
}

std::string QuestionList(const std::vector<std::int32_t>& numbers) {
    std::string out;
    for (std::size_t i = 0; i < numbers.size() && i < 10; ++i) {
        if (i > 0)
            out += ", ";
        out += std::to_string(numbers[i]);
    }
    if (numbers.size() > 10)
        out += " …";
    return out;
}

// The lines of a file's text by the pupil's program's rules, or with every LF as a line end too:
// where each question starts, how the lines end, and the questions whose answers hold a lone
// "&" (one the save would double). Nothing is copied.
struct LineScan {
    std::int64_t lines = 0;
    bool endsWithBreak = false;
    bool loneCr = false;
    bool crLf = false;
    std::vector<std::int32_t> loneAmpersand;
};

// The end of the line that starts at `i` (the place of its CR or LF, or `end`).
std::size_t LineEnd(const char* text, std::size_t i, std::size_t end, bool lfEndsLine) {
    if (!lfEndsLine) {
        const void* cr = std::memchr(text + i, kCr, end - i);
        return cr == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(cr) - text);
    }
    while (i < end && text[i] != kCr && text[i] != kLf)
        ++i;
    return i;
}

// Where the line that ends at `e` is followed by the next one.
std::size_t NextLine(const char* text, std::size_t e, std::size_t end) {
    if (e >= end)
        return end;
    return text[e] == kCr && e + 1 < end && text[e + 1] == kLf ? e + 2 : e + 1;
}

// True when the answer's "&" do not all come in pairs, read from the left: the pupil sees one
// "&" for "&&", and the save doubles every "&" it shows.
bool HasLoneAmpersand(std::string_view answer) {
    for (std::size_t i = answer.find('&'); i != std::string_view::npos; i = answer.find('&', i)) {
        if (i + 1 >= answer.size() || answer[i + 1] != '&')
            return true;
        i += 2;
    }
    return false;
}

LineScan ScanLines(std::string_view bytes, std::size_t begin, std::size_t end, bool lfEndsLine,
                   std::vector<std::uint64_t>& questionStarts) {
    LineScan out;
    const char* text = bytes.data();
    std::size_t i = begin;
    while (i < end) {
        const int field = static_cast<int>(out.lines % kTaskFieldCount);
        if (field == 0)
            questionStarts.push_back(i);
        const std::size_t e = LineEnd(text, i, end, lfEndsLine);
        if (IsAnswer(field) && HasLoneAmpersand(bytes.substr(i, e - i))) {
            const auto q = static_cast<std::int32_t>(questionStarts.size());
            if (out.loneAmpersand.empty() || out.loneAmpersand.back() != q)
                out.loneAmpersand.push_back(q);
        }
        ++out.lines;
        out.endsWithBreak = e < end;
        if (e < end && text[e] == kCr) {
            if (e + 1 < end && text[e + 1] == kLf)
                out.crLf = true;
            else
                out.loneCr = true;
        }
        i = NextLine(text, e, end);
    }
    return out;
}

#if defined(__SSE2__)
// Bit k of each mask: byte k of the 64 at `p` is a CR, an LF; `special`: whether any of them is
// one the scan must look at one by one ("&", 0x98, 26).
struct BlockMasks {
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
    bool special = false;
};

// std::popcount without the processor's own instruction (not in the baseline x86-64 set) is a
// call into the compiler's library; this is a few operations in line.
int BitCount(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

BlockMasks Masks(const char* p) {
    const __m128i cr = _mm_set1_epi8(kCr);
    const __m128i lf = _mm_set1_epi8(kLf);
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i unassigned = _mm_set1_epi8(static_cast<char>(0x98));
    const __m128i endOfFile = _mm_set1_epi8(kEndOfFile);
    BlockMasks masks;
    __m128i special = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto bits = [k](__m128i hit) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit)))
                   << (16 * k);
        };
        masks.cr |= bits(_mm_cmpeq_epi8(chunk, cr));
        masks.lf |= bits(_mm_cmpeq_epi8(chunk, lf));
        special =
            _mm_or_si128(special, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, amp),
                                                            _mm_cmpeq_epi8(chunk, unassigned)),
                                               _mm_cmpeq_epi8(chunk, endOfFile)));
    }
    masks.special = _mm_movemask_epi8(special) != 0;
    return masks;
}

// The same 64 bytes 32 at a time, for processors that have the instructions (nearly every one
// made since 2013): the scan is compiled once for each (see CrScanner::Feed). Reading 64 at once
// (AVX-512) was measured no faster: the scan then waits for the bytes.
[[gnu::target("avx2")]] BlockMasks Masks32(const char* p) {
    const __m256i cr = _mm256_set1_epi8(kCr);
    const __m256i lf = _mm256_set1_epi8(kLf);
    const __m256i amp = _mm256_set1_epi8('&');
    const __m256i unassigned = _mm256_set1_epi8(static_cast<char>(0x98));
    const __m256i endOfFile = _mm256_set1_epi8(kEndOfFile);
    BlockMasks masks;
    __m256i special = _mm256_setzero_si256();
    for (int k = 0; k < 2; ++k) {
        const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        special = _mm256_or_si256(
            special, _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(chunk, amp),
                                                     _mm256_cmpeq_epi8(chunk, unassigned)),
                                     _mm256_cmpeq_epi8(chunk, endOfFile)));
        // (A lambda here would not have the function's instructions.)
        const int shift = 32 * k;
        masks.cr |= static_cast<std::uint64_t>(
                        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, cr))))
                    << shift;
        masks.lf |= static_cast<std::uint64_t>(
                        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, lf))))
                    << shift;
    }
    masks.special = _mm256_movemask_epi8(special) != 0;
    return masks;
}
#endif

// The scan of text whose lines all end in CR or CR LF, in one pass over the bytes as they are
// read (each piece while it is still in the cache) from `begin` to a byte 26 or the end of the
// bytes. It fails (and leaves nothing to use) at an LF standing alone, which the general scan
// then handles. 64 bytes at a time where the processor allows: a block without "&", 0x98 or 26
// is its CRs and LFs as two masks, and only every sixth line end is looked at one by one.
class CrScanner {
  public:
    CrScanner(std::size_t begin, ScanWidth width) : i_(begin), avx2_(HasAvx2(width)) {}

    // Scans what it can of the `available` bytes at `text` (the same bytes as before and more);
    // `final`: no more will come. False once an LF alone is found.
    bool Feed(const char* text, std::size_t available, bool final) {
#if defined(__SSE2__)
        return avx2_ ? Feed32(text, available, final) : FeedWith<Masks>(text, available, final);
#else
        return FeedWith(text, available, final);
#endif
    }

    // Whether the scan goes 32 bytes at a time.
    static bool HasAvx2(ScanWidth width) {
#if defined(__SSE2__)
        return width == ScanWidth::Widest && __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }

  private:
#if defined(__SSE2__)
    // The one scan, made for AVX2 with its instructions throughout.
    [[gnu::target("avx2"), gnu::flatten]] bool Feed32(const char* text, std::size_t available,
                                                      bool final) {
        return FeedWith<Masks32>(text, available, final);
    }

    template <BlockMasks (*MasksOf)(const char*)>
#endif
    bool FeedWith(const char* text, std::size_t available, bool final) {
        if (failed_)
            return false;
        if (!started_ && (i_ < available || final)) {
            started_ = true;
            if (i_ < available)
                starts_.push_back(i_);
        }
        // A byte is looked at alone only with the one after it in (CR LF, "&&"), or at the end.
        const std::size_t limit = final ? available : available - (available > 0 ? 1 : 0);
        while (i_ < limit && !stopped_) {
#if defined(__SSE2__)
            if (available - i_ >= 64) {
                const BlockMasks masks = MasksOf(text + i_);
                if (!masks.special) {
                    std::uint64_t cr = masks.cr;
                    const std::uint64_t lf = masks.lf;
                    // A CR LF is never split between blocks: a CR in the last byte starts the
                    // next one.
                    std::size_t length = 64;
                    if (cr >> 63 != 0) {
                        cr &= ~(std::uint64_t{1} << 63);
                        length = 63;
                    }
                    const std::uint64_t afterCr = cr << 1;
                    if ((lf & ~afterCr) != 0) {
                        failed_ = true;
                        return false;
                    }
                    lines_.loneCr = lines_.loneCr || (afterCr & ~lf) != 0;
                    lines_.crLf = lines_.crLf || (afterCr & lf) != 0;
                    const int count = BitCount(cr);
                    if (field_ + count < kTaskFieldCount) {
                        field_ += count;
                        lines_.lines += count;
                    } else {
                        for (; cr != 0; cr &= cr - 1) {
                            const int bit = std::countr_zero(cr);
                            LineEnded(i_ + static_cast<std::size_t>(bit) + 1 +
                                      ((lf >> (bit + 1)) & 1));
                        }
                    }
                    i_ += length;
                    continue;
                }
            }
#endif
            // A block with bytes to look at, or the last few bytes: one by one.
            const std::size_t blockEnd = std::min(limit, i_ + 64);
            while (i_ < blockEnd) {
                const char c = text[i_];
                if (c == kCr) {
                    const bool crLf = i_ + 1 < available && text[i_ + 1] == kLf;
                    (crLf ? lines_.crLf : lines_.loneCr) = true;
                    i_ += crLf ? 2 : 1;
                    LineEnded(i_);
                } else if (c == kLf) {
                    failed_ = true;
                    return false;
                } else if (c == '&') {
                    const bool pair = i_ + 1 < available && text[i_ + 1] == '&';
                    if (IsAnswer(field_) && !pair)
                        lone_ = true;
                    i_ += pair ? 2 : 1;
                } else if (c == kEndOfFile) {
                    stopped_ = true;  // nothing after it is read
                    break;
                } else {
                    unassigned_ = unassigned_ || c == static_cast<char>(0x98);
                    ++i_;
                }
            }
        }
        if (final && !finished_)
            Finish(text, stopped_ ? i_ : available);
        return true;
    }

  public:
    bool Failed() const {
        return failed_;
    }
    std::vector<std::uint64_t>& Starts() {
        return starts_;
    }
    LineScan& Lines() {
        return lines_;
    }
    bool Unassigned() const {
        return unassigned_;
    }
    // Where the text ends: at a byte 26, or with the bytes (after the final Feed).
    std::size_t End() const {
        return end_;
    }
    bool Stopped() const {
        return stopped_;
    }

  private:
    // A line has ended; the next one starts at `next` (where the text may end: see Finish).
    void LineEnded(std::size_t next) {
        ++lines_.lines;
        if (++field_ < kTaskFieldCount)
            return;
        field_ = 0;
        if (lone_) {
            lines_.loneAmpersand.push_back(static_cast<std::int32_t>(starts_.size()));
            lone_ = false;
        }
        starts_.push_back(next);
    }

    void Finish(const char* text, std::size_t end) {
        finished_ = true;
        end_ = end;
        // A question starts only where a byte is left for it.
        if (!starts_.empty() && starts_.back() >= end)
            starts_.pop_back();
        if (lone_)
            lines_.loneAmpersand.push_back(static_cast<std::int32_t>(starts_.size()));
        const std::size_t begin = starts_.empty() ? end : starts_.front();
        lines_.endsWithBreak = end > begin && (text[end - 1] == kCr || text[end - 1] == kLf);
        if (end > begin && !lines_.endsWithBreak)
            ++lines_.lines;  // the last line, without a break
    }

    std::size_t i_;
    bool avx2_;
    std::size_t end_ = 0;
    bool started_ = false;
    bool failed_ = false;
    bool stopped_ = false;
    bool finished_ = false;
    int field_ = 0;      // of the line being read
    bool lone_ = false;  // this question's answers hold a lone "&"
    bool unassigned_ = false;
    std::vector<std::uint64_t> starts_;
    LineScan lines_;
};

const char* EncodingName(platform::TextEncoding encoding, bool byteOrderMark) {
    if (encoding == platform::TextEncoding::Cp1251)
        return "Windows-1251";
    return byteOrderMark ? "UTF-8 с меткой порядка байтов" : "UTF-8";
}

// The first character of the questions that code page 1251 has no form for, and its question.
std::pair<std::string, std::int32_t> FirstWithoutCp1251(const TaskModel& model) {
    for (std::int32_t q = 1; q <= model.QuestionCount(); ++q) {
        for (const std::string& field : model.Question(q).fields) {
            std::string character = platform::FirstWithoutCp1251(field);
            if (!character.empty())
                return {std::move(character), q};
        }
    }
    return {};
}

std::string FileBytes(const TaskModel& model, platform::TextEncoding encoding, bool byteOrderMark,
                      bool& encodable) {
    std::string text;
    for (std::int32_t q = 1; q <= model.QuestionCount(); ++q) {
        const TaskQuestion question = model.Question(q);
        for (int f = 0; f < kTaskFieldCount; ++f) {
            const std::string& field = question.fields[static_cast<std::size_t>(f)];
            text += IsAnswer(f) ? FileAnswerText(field) : field;
            text += "\r\n";
        }
    }
    encodable = true;
    if (encoding == platform::TextEncoding::Utf8)
        return byteOrderMark ? std::string(kByteOrderMark) + text : text;
    std::optional<std::string> bytes = platform::Utf8ToCp1251(text);
    if (!bytes) {
        encodable = false;
        return {};
    }
    return *std::move(bytes);
}

}  // namespace

std::string FileAnswerText(std::string_view shown) {
    std::string out;
    out.reserve(shown.size());
    for (const char ch : shown) {
        out += ch;
        if (ch == '&')
            out += '&';
    }
    return out;
}

std::string ShownAnswerText(std::string_view file) {
    std::string out;
    out.reserve(file.size());
    for (std::size_t i = 0; i < file.size(); ++i) {
        out += file[i];
        if (file[i] == '&' && i + 1 < file.size() && file[i + 1] == '&')
            ++i;
    }
    return out;
}

TaskModel TaskModel::FromBytes(std::string_view bytes) {
    platform::PageBlock block;
    block.Reserve(bytes.size());
    if (!bytes.empty())
        std::memcpy(block.Data(), bytes.data(), bytes.size());
    block.Grow(bytes.size());
    return FromBlock(std::move(block));
}

namespace {

// Where the text begins: after a UTF-8 byte-order mark.
std::size_t TextBegin(std::string_view bytes) {
    return bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

}  // namespace

struct TaskModel::Scan : CrScanner {
    using CrScanner::CrScanner;
};

TaskModel TaskModel::FromBlock(platform::PageBlock bytes, Scan* scanned) {
    TaskModel model;
    model.bytes_ = std::make_shared<const platform::PageBlock>(std::move(bytes));
    const std::string_view original(model.bytes_->Data(), model.bytes_->Size());
    std::vector<std::string>& changes = model.changes_;

    const std::size_t begin = TextBegin(original);
    const bool byteOrderMark = begin > 0;
    std::optional<Scan> own;
    if (scanned == nullptr) {
        own.emplace(begin, ScanWidth::Widest);
        own->Feed(original.data(), original.size(), true);
        scanned = &*own;
    }
    Scan& scan = *scanned;
    const bool loneLf = scan.Failed();
    // Nothing after a byte 26 is read.
    const std::size_t stop = loneLf           ? original.find(kEndOfFile)
                             : scan.Stopped() ? scan.End()
                                              : std::string_view::npos;
    std::string_view kept = original.substr(0, stop);
    model.encoding_ = engine::TaskEncoding(kept);
    const bool utf8 = model.encoding_ == platform::TextEncoding::Utf8;
    kept.remove_prefix(begin);
    model.byteOrderMark_ = byteOrderMark;
    model.utf8Text_ = utf8;
    model.end_ = begin + kept.size();

    std::vector<std::uint64_t> starts = std::move(scan.Starts());
    LineScan lines = std::move(scan.Lines());
    bool unassigned = scan.Unassigned();
    if (loneLf) {
        starts.clear();
        lines = ScanLines(original, begin, model.end_, true, starts);
        unassigned = std::memchr(kept.data(), 0x98, kept.size()) != nullptr;
    }
    model.lfEndsLine_ = loneLf;
    model.slots_.reserve(starts.size());
    for (const std::uint64_t at : starts)
        model.slots_.push_back(Slot{at, -1});
    std::vector<std::uint64_t>().swap(starts);

    if (loneLf) {
        changes.push_back(
            lines.crLf || lines.loneCr
                ? "Часть строк файла кончается только знаком LF. Программа ученика считает такой "
                  "знак частью строки, и вопросы у неё съезжают. Здесь каждый LF принят за конец "
                  "строки; при сохранении все строки получат окончание CR LF."
                : "Строки файла кончаются только знаком LF (так пишут редакторы Linux и macOS). "
                  "Программа ученика покажет весь файл как один вопрос. Здесь каждый LF принят за "
                  "конец строки; при сохранении строки получат окончание CR LF.");
    } else if (lines.loneCr) {
        changes.push_back(
            "Строки файла кончаются знаком CR без LF. При сохранении они получат окончание CR LF; "
            "вопросы останутся те же.");
    }
    if (stop != std::string_view::npos) {
        const std::int64_t line = lines.lines + (lines.endsWithBreak || kept.empty() ? 1 : 0);
        changes.push_back(
            stop + 1 < original.size()
                ? "В строке " + std::to_string(line) +
                      " стоит знак конца файла (код 26): программа ученика не читает ничего после "
                      "него. Здесь показано только то, что до него; при сохранении остальное "
                      "будет удалено."
                : std::string("В конце файла стоит знак конца файла (код 26); при сохранении он "
                              "не будет записан."));
    }

    const std::int64_t lastLines = lines.lines % kTaskFieldCount;
    if (lastLines != 0) {
        const std::int32_t last = model.QuestionCount();
        const bool blank = model.Question(last) == TaskQuestion{};
        if (blank) {
            model.slots_.pop_back();
            changes.push_back(
                "Пустые строки в конце файла программа ученика считает ещё одним вопросом (№ " +
                std::to_string(last) + ", пустым). При сохранении они будут удалены.");
        } else {
            changes.push_back("В последнем вопросе (№ " + std::to_string(last) + ") только " +
                              std::to_string(lastLines) +
                              " строк из шести. При сохранении недостающие строки будут "
                              "записаны пустыми.");
        }
    } else if (lines.lines > 0 && !lines.endsWithBreak) {
        changes.push_back(
            "После последней строки файла нет перевода строки. При сохранении он будет добавлен; "
            "вопросы останутся те же.");
    }
    if (!lines.loneAmpersand.empty()) {
        changes.push_back(
            "В ответах вопросов " + QuestionList(lines.loneAmpersand) +
            " есть одиночный знак «&»: ученик его не видит, а следующая буква подчёркнута. Здесь "
            "он показан как есть; при сохранении он будет записан так, чтобы ученик его видел.");
    }
    // Text taken for UTF-8 without a byte-order mark was so because all of it is well formed.
    const bool validUtf8 = !utf8 || !byteOrderMark || platform::IsValidUtf8(kept);
    if (!validUtf8) {
        changes.push_back(
            "В файле есть байты, которые не являются текстом UTF-8; здесь они показаны знаком «" +
            std::string(kReplacement) + "» и так и будут сохранены.");
    }

    // Whatever else keeps the file from coming back byte for byte. Each byte of code page 1251
    // but 0x98 decodes to a letter that encodes back to it, and well-formed UTF-8 is kept as it
    // is: so the save writes the same bytes exactly when every line ends in CR LF, the lines
    // make whole questions, no answer has a lone "&" and nothing follows or precedes the text
    // that the save would not write.
    const bool encodable = utf8 || !unassigned;
    const bool same = stop == std::string_view::npos && (!byteOrderMark || utf8) && !loneLf &&
                      !lines.loneCr && lastLines == 0 &&
                      (lines.lines == 0 || lines.endsWithBreak) && lines.loneAmpersand.empty() &&
                      validUtf8;
    if (!encodable) {
        changes.push_back(
            "В файле есть байт, которому в кодировке Windows-1251 не соответствует ни одна буква "
            "(показан знаком «" +
            std::string(kReplacement) + "»). Перед сохранением замените его.");
    } else if (!same && changes.empty()) {
        changes.push_back(
            "При сохранении файл будет записан заново: по шесть строк на вопрос, "
            "с окончанием строк CR LF.");
    }
    return model;
}

TaskModel TaskModel::Open(const std::string& path, ScanWidth width) {
    platform::InputFile file(path);
    // Page-aligned memory of the size the file had when opened (a byte more, to see its end in
    // one read), grown if the file grows meanwhile. The bytes are read a piece at a time and
    // scanned while the piece is still in the cache; where the text begins is known from the
    // first three bytes.
    platform::PageBlock bytes;
    bytes.Reserve(file.SizeHint() + 1);
    std::optional<Scan> scan;
    for (;;) {
        if (bytes.Size() == bytes.Capacity())
            bytes.Reserve(platform::kReadChunk);
        const std::size_t got =
            file.Read(bytes.Data() + bytes.Size(),
                      std::min(bytes.Capacity() - bytes.Size(), platform::kReadChunk));
        if (got == 0)
            break;
        bytes.Grow(got);
        if (!scan && bytes.Size() >= kByteOrderMark.size())
            scan.emplace(TextBegin({bytes.Data(), bytes.Size()}), width);
        if (scan)
            scan->Feed(bytes.Data(), bytes.Size(), false);
    }
    file.Close();
    if (!scan)
        scan.emplace(TextBegin({bytes.Data(), bytes.Size()}), width);
    scan->Feed(bytes.Data(), bytes.Size(), true);
    return FromBlock(std::move(bytes), &*scan);
}

std::size_t TaskModel::Index(std::int32_t q) const {
    if (q < 1 || q > QuestionCount())
        throw std::out_of_range("no question " + std::to_string(q));
    return static_cast<std::size_t>(q - 1);
}

std::string TaskModel::FileField(std::uint64_t at, int field) const {
    const char* text = bytes_->Data();
    std::size_t i = static_cast<std::size_t>(at);
    for (int f = 0; i < end_; ++f) {
        const std::size_t e = LineEnd(text, i, end_, lfEndsLine_);
        if (f == field) {
            const std::string_view raw(text + i, e - i);
            std::string decoded = utf8Text_ ? platform::MendUtf8(raw) : platform::Cp1251ToUtf8(raw);
            return IsAnswer(field) ? ShownAnswerText(decoded) : decoded;
        }
        i = NextLine(text, e, end_);
    }
    return {};
}

TaskQuestion TaskModel::Question(std::int32_t q) const {
    const Slot& slot = slots_[Index(q)];
    if (slot.own >= 0)
        return own_[static_cast<std::size_t>(slot.own)];
    TaskQuestion question;
    for (int f = 0; f < kTaskFieldCount; ++f)
        question.fields[static_cast<std::size_t>(f)] = FileField(slot.at, f);
    return question;
}

std::string TaskModel::Field(std::int32_t q, TaskField field) const {
    const Slot& slot = slots_[Index(q)];
    if (slot.own >= 0)
        return own_[static_cast<std::size_t>(slot.own)][field];
    return FileField(slot.at, static_cast<int>(field));
}

std::vector<TaskQuestion> TaskModel::Questions() const {
    std::vector<TaskQuestion> out;
    out.reserve(slots_.size());
    for (std::int32_t q = 1; q <= QuestionCount(); ++q)
        out.push_back(Question(q));
    return out;
}

TaskModel::Slot TaskModel::MakeOwn(TaskQuestion question) {
    Slot slot;
    if (!freeOwn_.empty()) {
        slot.own = freeOwn_.back();
        freeOwn_.pop_back();
        own_[static_cast<std::size_t>(slot.own)] = std::move(question);
    } else {
        slot.own = static_cast<std::int32_t>(own_.size());
        own_.push_back(std::move(question));
    }
    return slot;
}

void TaskModel::Release(const Slot& slot) {
    if (slot.own < 0)
        return;
    own_[static_cast<std::size_t>(slot.own)] = TaskQuestion{};
    freeOwn_.push_back(slot.own);
}

std::optional<EditRefused> TaskModel::Refusal(std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        return EditRefused(EditRefused::Reason::LineBreak,
                           "В поле не может быть перевода строки: в файле задания каждое поле "
                           "занимает ровно одну строку.");
    }
    if (text.find(kEndOfFile) != std::string_view::npos) {
        return EditRefused(EditRefused::Reason::EndOfFileByte,
                           "В поле не может быть знака с кодом 26: программа ученика считает его "
                           "концом файла.");
    }
    if (!platform::IsValidUtf8(text)) {
        return EditRefused(EditRefused::Reason::NotUtf8, "Текст поля испорчен: это не UTF-8.");
    }
    return std::nullopt;
}

void TaskModel::Insert(std::int32_t at, TaskQuestion question) {
    if (at < 1 || at > QuestionCount() + 1)
        throw std::out_of_range("no place " + std::to_string(at));
    for (const std::string& field : question.fields) {
        if (auto refusal = Refusal(field))
            throw *refusal;
    }
    slots_.reserve(slots_.size() + 1);
    const Slot slot = MakeOwn(std::move(question));
    slots_.insert(slots_.begin() + (at - 1), slot);
}

TaskQuestion TaskModel::Remove(std::int32_t q) {
    const std::size_t i = Index(q);
    TaskQuestion removed = Question(q);
    Release(slots_[i]);
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
    return removed;
}

void TaskModel::Duplicate(std::int32_t q) {
    const std::size_t i = Index(q);
    slots_.reserve(slots_.size() + 1);
    // A question still as the file holds it is the same lines of the file twice.
    const Slot copy = slots_[i].own < 0 ? slots_[i] : MakeOwn(Question(q));
    slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(i) + 1, copy);
}

void TaskModel::Move(std::int32_t from, std::int32_t to) {
    const std::size_t i = Index(from);
    const std::size_t j = Index(to);
    if (i < j) {
        std::rotate(slots_.begin() + static_cast<std::ptrdiff_t>(i),
                    slots_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    slots_.begin() + static_cast<std::ptrdiff_t>(j) + 1);
    } else if (j < i) {
        std::rotate(slots_.begin() + static_cast<std::ptrdiff_t>(j),
                    slots_.begin() + static_cast<std::ptrdiff_t>(i),
                    slots_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
}

void TaskModel::SetField(std::int32_t q, TaskField field, std::string text) {
    const std::size_t i = Index(q);
    if (auto refusal = Refusal(text))
        throw *refusal;
    if (slots_[i].own < 0)
        slots_[i] = MakeOwn(Question(q));
    own_[static_cast<std::size_t>(slots_[i].own)][field] = std::move(text);
}

void TaskModel::SetEncoding(platform::TextEncoding encoding, bool byteOrderMark) {
    encoding_ = encoding;
    byteOrderMark_ = encoding == platform::TextEncoding::Utf8 && byteOrderMark;
}

EncodedTask TaskModel::Encode() const {
    EncodedTask out;
    out.encoding = Encoding();
    out.byteOrderMark = byteOrderMark_;
    bool encodable = false;
    out.bytes = FileBytes(*this, out.encoding, out.byteOrderMark, encodable);
    // The pupil's program must read the bytes back as these very questions: code page 1251
    // text that happens to be valid UTF-8 (or to begin like a byte-order mark) would not be.
    bool readsBack = false;
    if (encodable) {
        const TaskModel again = FromBytes(out.bytes);
        readsBack = again.QuestionCount() == QuestionCount();
        for (std::int32_t q = 1; readsBack && q <= QuestionCount(); ++q)
            readsBack = again.Question(q) == Question(q);
    }
    if (readsBack)
        return out;

    std::string why;
    if (!encodable) {
        const auto [character, q] = FirstWithoutCp1251(*this);
        why = "знака «" + character + "» (вопрос " + std::to_string(q) +
              ") нет в кодировке Windows-1251";
    } else {
        why =
            "программа ученика прочла бы такой файл в кодировке Windows-1251 как UTF-8 и "
            "показала бы другие буквы";
    }
    if (IsNew()) {
        out.encoding = platform::TextEncoding::Utf8;
        out.byteOrderMark = true;
        out.bytes = FileBytes(*this, out.encoding, true, encodable);
        out.reason = "Файл сохранён в кодировке UTF-8, потому что " + why + ".";
        return out;
    }
    throw EditRefused(EditRefused::Reason::Encoding,
                      std::string("Файл нельзя сохранить в его кодировке ") +
                          EncodingName(Encoding(), byteOrderMark_) + ": " + why + ".");
}

EncodedTask TaskModel::Save(const std::string& path, platform::WriteFunction write) {
    EncodedTask encoded = Encode();
    // The teacher's own task folder may be a link.
    platform::ReplaceFile(path, encoded.bytes, write, platform::FolderLink::Followed);
    encoding_ = encoded.encoding;
    byteOrderMark_ = encoded.byteOrderMark;
    changes_.clear();
    return encoded;
}

}  // namespace teaching

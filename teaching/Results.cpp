#include "teaching/Results.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "engine/Grading.h"
#include "engine/QuestionStore.h"
#include "engine/TaskLoader.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/SaveFile.h"
#include "platform/TextFile.h"
#include "teaching/ErrorText.h"

namespace teaching {

namespace {

constexpr std::string_view kResultPrefix = engine::kResultLinePrefix;
constexpr std::string_view kExtension = ".txt";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The files of a class folder listed for the first time are counted into room for this many
// before it grows: a class rarely has more pupils.
constexpr std::size_t kClassGuess = 32;

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool StartsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// The temporary file a save writes beside the pupil's file never passes the filter of kExtension.
static_assert(!platform::kSaveTemporarySuffix.ends_with(kExtension));

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// The mark of a result line, or nothing when the line is no result line at all. A number that is
// too long to be a mark still is a (wrong) mark.
std::optional<long> MarkOfLine(std::string_view line) {
    if (!StartsWith(line, kResultPrefix))
        return std::nullopt;
    std::string_view number = line.substr(kResultPrefix.size());
    const bool negative = !number.empty() && number.front() == '-';
    if (negative)
        number.remove_prefix(1);
    if (number.empty() || !std::all_of(number.begin(), number.end(), IsDigit))
        return std::nullopt;
    if (number.size() > 6)
        return negative ? -1000000L : 1000000L;
    long value = 0;
    for (const char digit : number)
        value = value * 10 + (digit - '0');
    return negative ? -value : value;
}

// A task's or a result's text as the pupil's window showed it.
std::string Decode(std::string_view bytes, platform::TextEncoding encoding) {
    return platform::ToUtf8(bytes, encoding);
}

}  // namespace

ResultLines::ResultLines(std::string text) : text_(std::move(text)) {
    Split();
}

ResultLines::ResultLines(const ResultLines& other)
    : text_(other.Text()), count_(other.count_), first_(other.first_), more_(other.more_) {}

ResultLines::ResultLines(ResultLines&& other) noexcept {
    *this = std::move(other);
}

ResultLines& ResultLines::operator=(const ResultLines& other) {
    if (this != &other)
        *this = ResultLines(other);
    return *this;
}

ResultLines& ResultLines::operator=(ResultLines&& other) noexcept {
    if (this == &other)
        return *this;
    text_ = std::move(other.text_);
    data_ = other.data_;
    size_ = other.size_;
    kept_ = other.kept_;
    count_ = other.count_;
    first_ = other.first_;
    more_ = std::move(other.more_);
    other.text_.clear();
    other.data_ = nullptr;
    other.size_ = 0;
    other.kept_ = false;
    other.count_ = 0;
    other.more_.clear();
    return *this;
}

void ResultLines::Over(const char* data, std::size_t size) {
    text_.clear();
    data_ = data;
    size_ = size;
    kept_ = true;
    count_ = 0;
    more_.clear();
    Split();
}

void ResultLines::Split() {
    const std::string_view text = Text();
    const char* const data = text.data();
    const std::size_t size = text.size();
    std::size_t start = 0;
    while (start < size) {
        if (count_ == kKept) {
            // Lines beyond those kept in place: counted first, for room of their exact size.
            std::size_t lines = 0;
            for (const char* at = data + start;
                 (at = static_cast<const char*>(std::memchr(
                      at, '\r', static_cast<std::size_t>(data + size - at)))) != nullptr;
                 ++at)
                ++lines;
            more_.reserve(lines + 1);
        }
        Add(static_cast<std::uint32_t>(start));
        const void* cr = std::memchr(data + start, '\r', size - start);
        if (cr == nullptr)
            break;
        start = static_cast<std::size_t>(static_cast<const char*>(cr) - data) + 1;
        if (start < size && data[start] == '\n')
            ++start;
    }
}

ResultLines::ResultLines(std::string text, const std::vector<std::uint32_t>& starts)
    : text_(std::move(text)) {
    more_.reserve(starts.size() > kKept ? starts.size() - kKept : 0);
    for (const std::uint32_t start : starts)
        Add(start);
}

void ResultLines::Add(std::uint32_t start) {
    if (count_ < kKept)
        first_[count_] = start;
    else
        more_.push_back(start);
    ++count_;
}

std::string_view ResultLines::operator[](std::size_t i) const {
    const std::string_view text = Text();
    const std::size_t start = Start(i);
    std::size_t end = i + 1 < count_ ? Start(i + 1) : text.size();
    // Every line is followed by its CR or CR LF; an LF right after a CR is part of the break.
    if (end - start >= 2 && text[end - 1] == '\n' && text[end - 2] == '\r')
        end -= 2;
    else if (end > start && text[end - 1] == '\r')
        end -= 1;
    return text.substr(start, end - start);
}

ParsedResult ParseResult(std::string_view bytes) {
    std::string room;
    return ParseResult(bytes, room);
}

namespace {

// All of ParseResult but the lines of a result: their text, decoded, is left in `text` (in
// `room` or in `bytes`).
ParsedResult ParseHead(std::string_view bytes, std::string& room, std::string_view& text) {
    text = {};
    ParsedResult parsed;
    if (bytes.empty() || bytes == kByteOrderMark) {
        parsed.problem = Problem::Empty;
        parsed.encoding =
            bytes.empty() ? platform::TextEncoding::Cp1251 : platform::TextEncoding::Utf8;
        return parsed;
    }
    // The last line, by the raw bytes: CR and LF are the same bytes in both encodings, and no
    // other character of either holds them.
    std::string_view rest = bytes;
    if (EndsWith(rest, "\r\n"))
        rest.remove_suffix(2);
    else if (EndsWith(rest, "\r"))
        rest.remove_suffix(1);
    const std::size_t cr = rest.rfind('\r');
    std::size_t lastStart = 0;
    if (cr != std::string_view::npos)
        lastStart = cr + 1 < rest.size() && rest[cr + 1] == '\n' ? cr + 2 : cr + 1;
    std::string_view last = rest.substr(lastStart);
    const std::string_view body = bytes.substr(0, lastStart);

    if (lastStart == 0 && StartsWith(last, kByteOrderMark) &&
        StartsWith(last.substr(kByteOrderMark.size()), kResultPrefix)) {
        last.remove_prefix(kByteOrderMark.size());  // an editor's mark before the only line
    }
    // A code page 1251 result line is never valid UTF-8, so neither is its file.
    if (StartsWith(last, kResultPrefix))
        parsed.encoding = platform::TextEncoding::Utf8;
    else
        parsed.encoding = platform::GuessEncoding(bytes);

    // A UTF-8 result line is read as it is; only a line that is not one is decoded to be shown.
    std::optional<long> mark;
    if (parsed.encoding == platform::TextEncoding::Utf8 && StartsWith(last, kResultPrefix)) {
        mark = MarkOfLine(last);
    } else if (parsed.encoding == platform::TextEncoding::Cp1251) {
        platform::Cp1251ToUtf8(last, room);  // only looked at: the reader's room will do
        mark = MarkOfLine(room);
    } else {
        mark = MarkOfLine(Decode(last, parsed.encoding));
    }
    if (!mark || *mark < 2 || *mark > 5) {
        parsed.problem = mark ? Problem::MarkOutOfRange : Problem::NoResultLine;
        parsed.lastLine = Decode(last, parsed.encoding);
        return parsed;
    }

    parsed.mark = static_cast<int>(*mark);

    // Decoded whole, then split: neither decoding puts a character on CR or LF. Code page 1251 is
    // decoded in one pass into room for the most it can take, then copied in its exact size.
    if (parsed.encoding == platform::TextEncoding::Utf8) {
        if (platform::IsValidUtf8(body)) {
            text = body;
            return parsed;
        }
        room = platform::MendUtf8(body);
    } else {
        if (room.capacity() < body.size() * 3)
            room.reserve(body.size() * 3);
        platform::Cp1251ToUtf8(body, room);
    }
    text = room;
    return parsed;
}

// Room for what allocate_shared keeps (the count and the object) and, right after it in the
// same block, `textSize` bytes whose start is left in `*text`: one allocation for a result and
// the text of its lines.
template <class T>
struct WithText {
    using value_type = T;
    std::size_t textSize = 0;
    char** text = nullptr;

    WithText(std::size_t size, char** at) : textSize(size), text(at) {}
    template <class U>
    WithText(const WithText<U>& other)  // NOLINT(google-explicit-constructor)
        : textSize(other.textSize), text(other.text) {}

    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        const std::size_t head = n * sizeof(T);
        char* block = static_cast<char*>(::operator new(head + textSize));
        *text = block + head;
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { ::operator delete(block); }
    template <class U>
    bool operator==(const WithText<U>&) const {
        return true;
    }
};

}  // namespace

ParsedResult ParseResult(std::string_view bytes, std::string& room) {
    std::string_view text;
    ParsedResult parsed = ParseHead(bytes, room, text);
    if (parsed.problem == Problem::None)
        parsed.wrongQuestions = ResultLines(std::string(text));
    return parsed;
}

std::shared_ptr<const ParsedResult> ReadResult(std::string_view bytes, std::string& room) {
    std::string_view text;
    ParsedResult head = ParseHead(bytes, room, text);
    if (head.problem != Problem::None || text.empty())
        return std::make_shared<const ParsedResult>(std::move(head));
    char* kept = nullptr;
    std::shared_ptr<ParsedResult> parsed = std::allocate_shared<ParsedResult>(
        WithText<ParsedResult>(text.size(), &kept), std::move(head));
    std::memcpy(kept, text.data(), text.size());
    parsed->wrongQuestions.Over(kept, text.size());
    return parsed;
}

std::string PupilDisplayName(const PupilResult& result) {
    return result.pupil.empty() ? "(без имени)" : result.pupil;
}

std::string ProblemText(const PupilResult& result) {
    switch (result.problem) {
        case Problem::None:
            return {};
        case Problem::Empty:
            return "Файл пуст";
        case Problem::NoResultLine:
            return "Нет строки «Ваша оценка - N» в конце файла";
        case Problem::MarkOutOfRange:
            return "Оценка не от 2 до 5: «" + (result.parsed ? result.parsed->lastLine : "") + "»";
        case Problem::TooLarge:
            return "Файл больше " + std::to_string(kResultSizeLimit >> 20) +
                   " МБ: это не результат теста";
        case Problem::Unreadable:
            return "Файл не читается: " + result.error;
        case Problem::NotAFile:
            return "Это не файл, а папка или устройство";
        case Problem::Link:
            return "Это ссылка на другой файл: она не открывается";
    }
    return {};
}

PupilRows::PupilRows(std::vector<PupilResult> rows) : rows_(Own(std::move(rows))) {}

std::shared_ptr<const std::vector<PupilRows::Row>> PupilRows::Own(std::vector<PupilResult> rows) {
    const auto block = std::make_shared<const std::vector<PupilResult>>(std::move(rows));
    auto own = std::make_shared<std::vector<Row>>();
    own->reserve(block->size());
    for (const PupilResult& row : *block)
        own->emplace_back(block, &row);
    return own;
}

const std::vector<PupilRows::Row>& PupilRows::Rows() const {
    static const std::vector<Row> kNone;
    return rows_ ? *rows_ : kNone;
}

void PupilRows::push_back(PupilResult row) {
    // Rows no one else holds are changed in place (every row vector is made non-const, so
    // this is sound); shared ones are copied first. The rows themselves stay shared.
    auto added = std::make_shared<const PupilResult>(std::move(row));
    if (rows_ && rows_.use_count() == 1) {
        const_cast<std::vector<Row>&>(*rows_).push_back(std::move(added));
        return;
    }
    auto rows = std::make_shared<std::vector<Row>>(Rows());
    rows->push_back(std::move(added));
    rows_ = std::move(rows);
}

std::size_t ClassResults::ResultCount() const {
    return static_cast<std::size_t>(
        std::count_if(pupils.begin(), pupils.end(), [](const auto& p) { return p.IsResult(); }));
}

std::size_t ClassResults::ProblemCount() const {
    return pupils.size() - ResultCount();
}

std::string WhyNotRead(const std::exception& error, const std::string& path, bool folder) {
    std::error_code ignored;
    if (!folder && std::filesystem::is_directory(path, ignored))
        return "это папка, а не файл";
    if (!folder && std::filesystem::exists(path, ignored) &&
        !std::filesystem::is_regular_file(path, ignored))
        return "это не обычный файл";
    if (const auto* io = dynamic_cast<const platform::EInOutError*>(&error)) {
        using namespace platform::code;
        switch (io->Code()) {
            case kFileNotFound:
                return folder ? "такой папки нет" : "такого файла нет";
            case kPathNotFound:
                return folder ? "такой папки нет" : "нет папки, в которой он должен лежать";
            case kAccessDenied:
                return folder ? "нет права её читать" : "нет права его читать";
            case kBadNetPath:
            case kBadNetName:
                return "сетевая папка недоступна";
            case kSharingViolation:
                return "файл занят другой программой";
            default:
                break;
        }
    }
    return error.what();
}

std::array<int, 4> MarkCounts(const ClassResults& results) {
    std::array<int, 4> counts{};
    for (const PupilResult& pupil : results.pupils) {
        if (pupil.IsResult())
            ++counts[static_cast<std::size_t>(pupil.Mark() - 2)];
    }
    return counts;
}

std::string DisplayFileName(std::string_view name) {
    return platform::EitherToUtf8(name);
}

namespace {

// How many bytes `a` and `b` begin with alike, found eight at a time.
std::size_t CommonStart(std::string_view a, std::string_view b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // The first byte that differs in a word of both: the lowest set byte of their XOR.
        auto differ = [&](std::size_t at) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a.data() + at, 8);
            std::memcpy(&y, b.data() + at, 8);
            return x == y ? 8 : static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
        };
        for (; i + 8 <= shorter; i += 8) {
            if (const std::size_t k = differ(i); k < 8)
                return i + k;
        }
        // The last bytes as the last eight, of which those before `i` are known to be alike.
        if (i < shorter && shorter >= 8)
            return shorter - 8 + differ(shorter - 8);
    }
    while (i < shorter && a[i] == b[i])
        ++i;
    return i;
}

// NaturalLess as a three-way comparison: below, at or above 0 as `a` comes before, is or comes
// after `b`. Only equal texts compare as 0: the order falls back on the bytes.
int NaturalCompare(std::string_view a, std::string_view b) {
    // The bytes both begin with compare alike, so the walk starts after them ("Ученик 1" and
    // "Ученик 12" from the number on); a number they share the start of is read from its start.
    std::size_t same = CommonStart(a, b);
    while (same > 0 && IsDigit(a[same - 1]))
        --same;
    std::size_t i = same;
    std::size_t j = same;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && IsDigit(a[ie]))
                ++ie;
            while (je < b.size() && IsDigit(b[je]))
                ++je;
            std::string_view na = a.substr(i, ie - i);
            std::string_view nb = b.substr(j, je - j);
            while (na.size() > 1 && na.front() == '0')
                na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0')
                nb.remove_prefix(1);
            if (na.size() != nb.size())
                return na.size() < nb.size() ? -1 : 1;
            if (const int order = na.compare(nb); order != 0)
                return order;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j ? -1 : 1;
    return a.compare(b);
}

}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
    return NaturalCompare(a, b) < 0;
}

FileStamp StampOf(const platform::EntryStatus& status) {
    return {status.size,
            status.modifiedSeconds,
            status.modifiedNanoseconds,
            status.changedSeconds,
            status.changedNanoseconds,
            status.device,
            status.inode,
            status.owner};
}

std::vector<std::string> ResultsReader::Classes(const std::string& share) {
    std::vector<std::string> classes;
    for (platform::FolderEntry& entry : platform::ListFolder(share)) {
        if (entry.kind == platform::EntryKind::Folder)
            classes.push_back(std::move(entry.name));
    }
    // Each name made fit for the screen once, not at every comparison.
    std::vector<std::pair<std::string, std::string>> named;
    named.reserve(classes.size());
    for (std::string& folder : classes)
        named.emplace_back(DisplayFileName(folder), std::move(folder));
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& a, const auto& b) { return NaturalLess(a.first, b.first); });
    for (std::size_t i = 0; i < named.size(); ++i)
        classes[i] = std::move(named[i].second);
    return classes;
}

ResultsReader::Listing ResultsReader::ListResults(platform::OpenFolder& folder,
                                                  const ClassMemory& memory) {
    // Names are compared with the memory's as they come; only a listing that differs from it
    // keeps names of its own.
    Listing listing;
    listing.kinds.reserve(std::max(memory.files.size(), kClassGuess));
    auto differs = [&](std::size_t listed) {
        listing.same = false;
        listing.names.reserve(std::max(memory.files.size() + 1, kClassGuess));
        for (std::size_t i = 0; i < listed; ++i)
            listing.names.push_back(memory.FileName(i));
    };
    folder.List([&](std::string_view name, platform::EntryKind kind) {
        if (!EndsWith(name, kExtension))
            return;
        const std::size_t i = listing.kinds.size();
        if (listing.same && (i >= memory.files.size() || memory.FileName(i) != name))
            differs(i);
        if (!listing.same)
            listing.names.emplace_back(name);
        listing.kinds.push_back(kind);
    });
    if (listing.same && listing.kinds.size() != memory.files.size())
        differs(listing.kinds.size());
    return listing;
}

const std::string& ResultsReader::OwnerName(std::uint32_t uid) {
    auto found = owners_.find(uid);
    if (found == owners_.end())
        found = owners_.emplace(uid, platform::UserName(uid).value_or(std::to_string(uid))).first;
    return found->second;
}

std::size_t ResultsReader::FilesKnown() const {
    std::size_t count = 0;
    for (const auto& [folder, memory] : known_) {
        count += static_cast<std::size_t>(std::count_if(memory.files.begin(), memory.files.end(),
                                                        [](const Known& k) { return k.stamped; }));
    }
    return count;
}

void ResultsReader::Relist(ClassMemory& memory, Listing& listing, std::vector<PupilResult>& rows) {
    // What was known of a file still listed goes along with it; files no longer listed are
    // forgotten.
    const std::size_t none = memory.files.size();
    std::vector<std::size_t> from(listing.names.size(), none);
    if (!memory.files.empty()) {
        std::unordered_map<std::string_view, std::size_t> before;
        before.reserve(memory.files.size());
        for (std::size_t i = 0; i < memory.files.size(); ++i)
            before.emplace(memory.FileName(i), i);
        for (std::size_t i = 0; i < listing.names.size(); ++i) {
            const auto found = before.find(listing.names[i]);
            if (found != before.end())
                from[i] = found->second;
        }
    }
    std::vector<Known> files(listing.names.size());
    std::vector<PupilResult> listed(listing.names.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (from[i] != none) {
            files[i] = memory.files[from[i]];
            listed[i] = *(*memory.rows)[memory.files[from[i]].row];
            continue;
        }
        PupilResult& row = listed[i];
        row.fileName = std::move(listing.names[i]);
        row.pupil = DisplayFileName(
            std::string_view(row.fileName).substr(0, row.fileName.size() - kExtension.size()));
    }
    listing.names.clear();
    listing.same = true;

    // By pupil name, then by the file's own name. The order is total (no two files have one
    // name), so any sort gives it; a merge sort makes fewer comparisons of a class's names.
    memory.order.resize(files.size());
    for (std::size_t i = 0; i < memory.order.size(); ++i)
        memory.order[i] = i;
    std::stable_sort(memory.order.begin(), memory.order.end(), [&](std::size_t a, std::size_t b) {
        const PupilResult& x = listed[a];
        const PupilResult& y = listed[b];
        const int order = NaturalCompare(x.pupil, y.pupil);
        return order != 0 ? order < 0 : x.fileName < y.fileName;
    });
    rows.clear();
    rows.reserve(files.size());
    for (std::size_t k = 0; k < memory.order.size(); ++k) {
        files[memory.order[k]].row = k;
        rows.push_back(std::move(listed[memory.order[k]]));
    }
    memory.files = std::move(files);
}

namespace {

// Rows that say the same of the same file.
bool SameRow(const PupilResult& a, const PupilResult& b) {
    return a.problem == b.problem && a.parsed == b.parsed && a.error == b.error &&
           a.size == b.size && a.savedSeconds == b.savedSeconds &&
           a.savedNanoseconds == b.savedNanoseconds && a.ownerId == b.ownerId && a.owner == b.owner;
}

}  // namespace

std::optional<PupilResult> ResultsReader::ReadOne(Known& known, platform::EntryKind kind,
                                                  const platform::OpenFolder& folder,
                                                  const PupilResult& before) {
    // A file read before is looked at first, and read again only when its stamp changed. A new
    // regular file is opened at once: the open (which follows no link) and its fstat tell all.
    platform::EntryStatus status;
    bool looked = false;
    std::string lookError;
    if (known.stamped || kind != platform::EntryKind::File) {
        try {
            status = folder.StatusOf(before.fileName);
            looked = true;
        } catch (const platform::Error& error) {
            lookError = error.what();
        }
        if (looked && status.kind == platform::EntryKind::File && known.stamped &&
            known.stamp == StampOf(status))
            return std::nullopt;
    }

    // What was known of the file no longer holds: it is read again, or forgotten.
    const bool wasKnown = known.stamped;
    known.stamped = false;
    PupilResult row;  // its names are the caller's to move in
    auto fill = [&](const platform::EntryStatus& st) {
        row.size = st.size;
        row.savedSeconds = st.modifiedSeconds;
        row.savedNanoseconds = st.modifiedNanoseconds;
        row.ownerId = st.owner;
        row.owner = OwnerName(st.owner);
    };
    // A file that is not read says the same as before when nothing of it changed.
    auto unread = [&]() -> std::optional<PupilResult> {
        if (SameRow(row, before))
            return std::nullopt;
        return row;
    };
    if (wasKnown || kind != platform::EntryKind::File) {
        if (!looked) {
            // Removed since the listing, or not to be looked at: said as it is.
            row.problem = Problem::Unreadable;
            row.error = lookError;
            return unread();
        }
        if (status.kind != platform::EntryKind::File) {
            fill(status);
            row.problem =
                status.kind == platform::EntryKind::Link ? Problem::Link : Problem::NotAFile;
            return unread();
        }
    }

    ++filesRead_;
    platform::EntryStatus opened;
    try {
        const bool whole = folder.ReadSmallFile(before.fileName, kResultSizeLimit, bytes_, &opened);
        fill(opened);
        if (whole) {
            row.parsed = ReadResult(bytes_, room_);
            row.problem = row.parsed->problem;
        } else
            row.problem = Problem::TooLarge;
    } catch (const platform::Error& error) {
        row.problem = Problem::Unreadable;
        row.error = error.what();
        // A file the open refused (a lease its writer holds, no right to read) still has the
        // owner and time the folder tells of it.
        try {
            fill(folder.StatusOf(before.fileName));
        } catch (const platform::Error&) {
        }
        return unread();
    }
    known.stamp = StampOf(opened);
    known.stamped = true;
    return row;
}

void ResultsReader::Forget(const std::string& share, const std::string& folder) {
    known_.erase(share + "/" + folder);
}

std::optional<ClassResults> ResultsReader::ReadClass(const std::string& share,
                                                     const std::string& folder,
                                                     const Progress& progress) {
    auto all = ReadShare(share, {folder}, progress);
    if (!all)
        return std::nullopt;
    return std::move(all->front());
}

std::optional<std::vector<ClassResults>> ResultsReader::ReadShare(
    const std::string& share, const std::vector<std::string>& folders, const Progress& progress) {
    const std::vector<std::string> names = folders.empty() ? Classes(share) : folders;
    std::vector<Listing> listings(names.size());
    std::vector<ClassMemory*> memories(names.size());
    std::vector<ClassResults> classes(names.size());
    // Lists class c, with the folder left open in `folder`; a folder that cannot be listed
    // says why in its results.
    auto list = [&](std::size_t c, std::optional<platform::OpenFolder>& folder) {
        const std::string path = share + "/" + names[c];
        memories[c] = &known_[path];
        // A folder named twice is listed the second time as unknown: its memory changes with
        // the first.
        const auto earlier = memories.begin() + static_cast<std::ptrdiff_t>(c);
        const bool twice = std::find(memories.begin(), earlier, memories[c]) != earlier;
        try {
            folder.emplace(path);
            listings[c] = ListResults(*folder, twice ? ClassMemory{} : *memories[c]);
        } catch (const platform::Error& error) {
            folder.reset();
            listings[c] = {};
            classes[c].error = ErrorText(error, ErrorSubject::ResultsFolder);
        }
    };
    // For progress, every class folder is listed first, for the count of files in all, and
    // opened again to be read; else each is listed and read in one go.
    std::size_t total = 0;
    if (progress) {
        for (std::size_t c = 0; c < names.size(); ++c) {
            std::optional<platform::OpenFolder> folder;
            list(c, folder);
            total += listings[c].kinds.size();
        }
    }

    std::size_t done = 0;
    std::vector<PupilResult> rows;  // a class's rows, when any changed
    for (std::size_t c = 0; c < names.size(); ++c) {
        ClassResults& results = classes[c];
        results.folder = names[c];
        results.name = DisplayFileName(names[c]);
        std::optional<platform::OpenFolder> folder;
        if (!progress)
            list(c, folder);
        if (!results.error.empty())
            continue;  // its memory is kept for the next time
        Listing& listing = listings[c];
        if (!folder) {
            try {
                folder.emplace(share + "/" + names[c]);
            } catch (const platform::Error& error) {
                // Gone or closed to us since its listing: said as a folder that cannot be
                // listed.
                results.error = ErrorText(error, ErrorSubject::ResultsFolder);
                done += listing.kinds.size();
                continue;
            }
        }
        ClassMemory& memory = *memories[c];
        // The rows change only where a file changed: a class read as before gives the rows it
        // gave before, and one in which some files changed shares the rows of the others.
        const bool relisted = !listing.same || !memory.rows;
        if (relisted)
            Relist(memory, listing, rows);
        std::vector<PupilRows::Row> updated;  // the rows before, where some files changed
        bool stopped = false;
        for (std::size_t k = 0; k < memory.order.size() && !stopped; ++k) {
            Known& known = memory.files[memory.order[k]];
            const PupilResult& before = relisted          ? rows[k]
                                        : updated.empty() ? *(*memory.rows)[k]
                                                          : *updated[k];
            std::optional<PupilResult> row =
                ReadOne(known, listing.kinds[memory.order[k]], *folder, before);
            if (row) {
                if (relisted) {
                    row->fileName = std::move(rows[k].fileName);
                    row->pupil = std::move(rows[k].pupil);
                    rows[k] = std::move(*row);
                } else {
                    if (updated.empty())
                        updated = *memory.rows;
                    row->fileName = before.fileName;
                    row->pupil = before.pupil;
                    updated[k] = std::make_shared<const PupilResult>(std::move(*row));
                }
            }
            ++done;
            stopped = progress && !progress(done, total);
        }
        if (relisted) {
            memory.rows = PupilRows::Own(std::move(rows));
            rows = {};
        } else if (!updated.empty()) {
            memory.rows = std::make_shared<const std::vector<PupilRows::Row>>(std::move(updated));
        }
        if (stopped)
            return std::nullopt;  // what was not looked at yet stays known
        if (memory.rows)
            results.pupils = PupilRows(memory.rows);
    }
    if (progress && total == 0)
        progress(0, 0);
    return classes;
}

TaskQuestions ReadTaskQuestions(const std::string& path) {
    // The loader takes a missing file for an empty task; here that is an error the teacher sees.
    if (!platform::FileExists(path)) {
        // Opening it says why: a missing file, a missing folder, or no right to look.
        platform::InputFile probe(path);
        probe.Close();
    }
    engine::QuestionStore store;
    engine::TaskLoader::Read(path, store);
    TaskQuestions task;
    task.path = path;
    task.texts.reserve(static_cast<std::size_t>(store.QuestionCount()));
    for (std::int32_t q = 1; q <= store.QuestionCount(); ++q)
        task.texts.push_back(Decode(store.QuestionText(q), store.Encoding()));
    return task;
}

std::vector<QuestionMisses> TaskMatch::Ranked() const {
    std::vector<QuestionMisses> ranked = questions;
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const QuestionMisses& a, const QuestionMisses& b) {
                         return a.wrongCount > b.wrongCount;
                     });
    return ranked;
}

TaskMatch MatchTask(const TaskQuestions& task, const ClassResults& results) {
    TaskMatch match;
    match.questions.reserve(task.texts.size());
    std::unordered_map<std::string_view, std::vector<std::size_t>> byText;
    for (std::size_t i = 0; i < task.texts.size(); ++i) {
        match.questions.push_back({static_cast<int>(i) + 1, task.texts[i], 0});
        byText[task.texts[i]].push_back(i);
    }

    match.foreign.resize(results.pupils.size());
    match.numbers.resize(results.pupils.size());
    for (std::size_t p = 0; p < results.pupils.size(); ++p) {
        const PupilResult& pupil = results.pupils[p];
        if (!pupil.IsResult())
            continue;
        // The n-th line of a text stands for the n-th question with that text (counted by the
        // task's texts, so a result of a million other lines costs nothing here).
        std::unordered_map<std::string_view, std::size_t> used;
        std::vector<int>& numbers = match.numbers[p];
        numbers.reserve(pupil.WrongQuestions().size());
        bool first = true;
        for (std::string_view line : pupil.WrongQuestions()) {
            auto found = byText.find(line);
            if (first && found == byText.end() && StartsWith(line, kByteOrderMark))
                found = byText.find(line.substr(kByteOrderMark.size()));
            first = false;
            std::size_t* n = found == byText.end() ? nullptr : &used[found->first];
            if (n == nullptr || *n >= found->second.size()) {
                TaskMatch::Foreign& foreign = match.foreign[p];
                if (foreign.count++ == 0)
                    foreign.first = std::string(line);
                numbers.push_back(0);
                continue;
            }
            numbers.push_back(static_cast<int>(found->second[*n]) + 1);
            ++*n;
        }
        if (!match.foreign[p].empty())
            continue;
        ++match.counted;
        for (const int q : numbers)
            ++match.questions[static_cast<std::size_t>(q - 1)].wrongCount;
    }
    return match;
}

}  // namespace teaching

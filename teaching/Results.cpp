#include "teaching/Results.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "engine/Grading.h"
#include "engine/QuestionStore.h"
#include "engine/TaskLoader.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/savefile.h"
#include "platform/textfile.h"

namespace teaching {

namespace {

constexpr std::string_view kResultPrefix = engine::kResultLinePrefix;
constexpr std::string_view kExtension = ".txt";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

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
    const long value = std::stol(std::string(number));
    return negative ? -value : value;
}

// A task's or a result's text as the pupil's window showed it.
std::string Decode(std::string_view bytes, platform::TextEncoding encoding) {
    return platform::ToUtf8(bytes, encoding);
}

}  // namespace

std::string_view ResultLines::operator[](std::size_t i) const {
    const std::size_t start = starts_[i];
    std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
    // Every line is followed by its CR or CR LF; an LF right after a CR is part of the break.
    if (end - start >= 2 && text_[end - 1] == '\n' && text_[end - 2] == '\r')
        end -= 2;
    else if (end > start && text_[end - 1] == '\r')
        end -= 1;
    return std::string_view(text_).substr(start, end - start);
}

ParsedResult ParseResult(std::string_view bytes) {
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
    if (parsed.encoding == platform::TextEncoding::Utf8 && StartsWith(last, kResultPrefix))
        mark = MarkOfLine(last);
    else
        mark = MarkOfLine(Decode(last, parsed.encoding));
    if (!mark || *mark < 2 || *mark > 5) {
        parsed.problem = mark ? Problem::MarkOutOfRange : Problem::NoResultLine;
        parsed.lastLine = Decode(last, parsed.encoding);
        return parsed;
    }

    parsed.mark = static_cast<int>(*mark);

    // Decoded whole, then split: neither decoding puts a character on CR or LF.
    std::string text = Decode(body, parsed.encoding);
    text.shrink_to_fit();
    std::vector<std::uint32_t> starts;
    starts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')));
    std::size_t start = 0;
    while (start < text.size()) {
        starts.push_back(static_cast<std::uint32_t>(start));
        start = text.find('\r', start) + 1;  // the body ends with a line break
        if (start < text.size() && text[start] == '\n')
            ++start;
    }
    parsed.wrongQuestions = ResultLines(std::move(text), std::move(starts));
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

bool NaturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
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
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return a.size() - i < b.size() - j;
    return a < b;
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

std::vector<ResultsReader::Listing> ResultsReader::ListResults(const std::string& classPath) {
    std::vector<Listing> listing;
    for (platform::FolderEntry& entry : platform::ListFolder(classPath)) {
        if (!EndsWith(entry.name, kExtension))
            continue;
        listing.push_back(
            {classPath + "/" + entry.name, std::move(entry.name), nullptr, entry.kind});
    }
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
    for (const auto& [folder, memory] : known_)
        count += memory.files.size();
    return count;
}

const std::vector<std::size_t>& ResultsReader::Order(ClassMemory& memory,
                                                     std::vector<Listing>& listing) {
    // A folder listed as before is in the order found before: a poll sorts nothing.
    bool same = listing.size() == memory.listed.size();
    for (std::size_t i = 0; same && i < listing.size(); ++i)
        same = listing[i].fileName == memory.listed[i];
    if (same && memory.order.size() == listing.size()) {
        for (std::size_t i = 0; i < listing.size(); ++i)
            listing[i].pupil = &memory.pupils[i];
        return memory.order;
    }
    memory.listed.clear();
    memory.pupils.clear();
    for (const Listing& entry : listing) {
        memory.listed.push_back(entry.fileName);
        memory.pupils.push_back(DisplayFileName(
            std::string_view(entry.fileName).substr(0, entry.fileName.size() - kExtension.size())));
    }
    for (std::size_t i = 0; i < listing.size(); ++i)
        listing[i].pupil = &memory.pupils[i];
    // By pupil name, then by the file's own name.
    memory.order.resize(listing.size());
    for (std::size_t i = 0; i < listing.size(); ++i)
        memory.order[i] = i;
    std::sort(memory.order.begin(), memory.order.end(), [&](std::size_t a, std::size_t b) {
        const Listing& x = listing[a];
        const Listing& y = listing[b];
        return *x.pupil != *y.pupil ? NaturalLess(*x.pupil, *y.pupil) : x.fileName < y.fileName;
    });
    return memory.order;
}

PupilResult ResultsReader::ReadOne(const Listing& entry, KnownFiles& files) {
    // A file read before is looked at first, and read again only when its stamp changed. A new
    // regular file is opened at once: the open (which follows no link) and its fstat tell all.
    const auto known = files.find(entry.fileName);
    platform::EntryStatus status;
    bool looked = false;
    std::string lookError;
    if (known != files.end() || entry.kind != platform::EntryKind::File) {
        try {
            status = platform::StatusOf(entry.path);
            looked = true;
        } catch (const platform::Error& error) {
            lookError = error.what();
        }
        if (looked && status.kind == platform::EntryKind::File && known != files.end() &&
            known->second.stamp == StampOf(status)) {
            PupilResult same = known->second.result;
            same.fileName = entry.fileName;
            same.pupil = *entry.pupil;
            known->second.seen = generation_;
            return same;
        }
    }

    PupilResult result;
    result.fileName = entry.fileName;
    result.pupil = *entry.pupil;
    auto fill = [&](const platform::EntryStatus& st) {
        result.size = st.size;
        result.savedSeconds = st.modifiedSeconds;
        result.savedNanoseconds = st.modifiedNanoseconds;
        result.ownerId = st.owner;
        result.owner = OwnerName(st.owner);
    };
    // What was known of the file no longer holds: it is read again, or forgotten.
    const bool wasKnown = known != files.end();
    if (wasKnown)
        files.erase(known);
    if (wasKnown || entry.kind != platform::EntryKind::File) {
        if (!looked) {
            // Removed since the listing, or not to be looked at: said as it is.
            result.problem = Problem::Unreadable;
            result.error = lookError;
            return result;
        }
        if (status.kind != platform::EntryKind::File) {
            fill(status);
            result.problem =
                status.kind == platform::EntryKind::Link ? Problem::Link : Problem::NotAFile;
            return result;
        }
    }

    ++filesRead_;
    platform::EntryStatus opened;
    try {
        const std::optional<std::string> bytes =
            platform::ReadSmallFile(entry.path, kResultSizeLimit, &opened);
        fill(opened);
        if (bytes)
            result.SetParsed(ParseResult(*bytes));
        else
            result.problem = Problem::TooLarge;
    } catch (const platform::Error& error) {
        result.problem = Problem::Unreadable;
        result.error = error.what();
        // A file the open refused (a lease its writer holds, no right to read) still has the
        // owner and time the folder tells of it.
        try {
            fill(platform::StatusOf(entry.path));
        } catch (const platform::Error&) {
        }
        return result;
    }
    // The memory of the file holds what its next read may reuse; its names come from the listing.
    Known memory{StampOf(opened), {}, 0};
    memory.result.problem = result.problem;
    memory.result.parsed = result.parsed;
    memory.result.error = result.error;
    memory.result.size = result.size;
    memory.result.savedSeconds = result.savedSeconds;
    memory.result.savedNanoseconds = result.savedNanoseconds;
    memory.result.ownerId = result.ownerId;
    memory.result.owner = result.owner;
    memory.seen = generation_;
    files.insert_or_assign(entry.fileName, std::move(memory));
    return result;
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
    ++generation_;
    std::vector<std::vector<Listing>> listings;
    listings.reserve(names.size());
    std::size_t total = 0;
    std::vector<ClassResults> classes(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
        try {
            listings.push_back(ListResults(share + "/" + names[c]));
        } catch (const platform::Error& error) {
            listings.emplace_back();
            classes[c].error = error.what();
        }
        total += listings.back().size();
    }

    std::size_t done = 0;
    for (std::size_t c = 0; c < names.size(); ++c) {
        ClassResults& results = classes[c];
        results.folder = names[c];
        results.name = DisplayFileName(names[c]);
        ClassMemory& memory = known_[share + "/" + names[c]];
        std::vector<Listing>& listing = listings[c];
        const std::vector<std::size_t>& order = Order(memory, listing);
        results.pupils.reserve(listing.size());
        KnownFiles& files = memory.files;
        files.reserve(listing.size());
        for (const std::size_t i : order) {
            results.pupils.push_back(ReadOne(listing[i], files));
            ++done;
            if (progress && !progress(done, total))
                return std::nullopt;  // what was not looked at yet stays known
        }
        // Files no longer listed are forgotten; a folder that could not be listed keeps its
        // memory for the next time.
        if (results.error.empty())
            std::erase_if(files, [&](const auto& file) { return file.second.seen != generation_; });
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

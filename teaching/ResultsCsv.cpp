/*
 * Writes class results, or any rows of text, as CSV appended to a string. Fields of both kinds of
 * table end up in AppendJoinedField, which alone decides on quotes, doubled quotes and
 * apostrophes; AppendField hands it one piece, and the wrong questions go in as several. A table
 * made a class at a time needs one ResultsCsvStart, then AppendResultsCsvRows for each class;
 * ResultsCsv does just that for a whole list. For a terminal, texts are escaped before they are
 * quoted, so the quoting sees the final bytes.
 */
#include "teaching/ResultsCsv.h"

#include <algorithm>
#include <array>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/CodePage.h"
#include "platform/Folders.h"

namespace teaching {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// kCsvFormulaStart and kCsvSplitters as tables, looked up at every byte of a field.
constexpr std::array<bool, 256> ByteSet(std::string_view bytes) {
    std::array<bool, 256> set{};
    // The cast matters where char is signed: bytes of Cyrillic UTF-8 text are above 0x7F and would
    // give negative indexes. The lookups below cast for the same reason.
    for (const char ch : bytes)
        set[static_cast<unsigned char>(ch)] = true;
    return set;
}
constexpr std::array<bool, 256> kFormulaStarts = ByteSet(kCsvFormulaStart);
constexpr std::array<bool, 256> kSplitterBytes = ByteSet(kCsvSplitters);
bool IsFormulaStart(char ch) {
    return kFormulaStarts[static_cast<unsigned char>(ch)];
}
bool IsSplitter(char ch) {
    return kSplitterBytes[static_cast<unsigned char>(ch)];
}
constexpr std::array<bool, 256> SpecialBytes() {
    std::array<bool, 256> set = ByteSet(kCsvSplitters);
    set['"'] = true;
    return set;
}
constexpr std::array<bool, 256> kSpecialBytes = SpecialBytes();
// A splitter or a quote: what changes how the byte after it, or itself, is written.
bool IsSpecial(char ch) {
    return kSpecialBytes[static_cast<unsigned char>(ch)];
}
// Narrower than kCsvSplitters: a comma or a tab does not call for quotes, as fields are parted by
// ';', but still starts a new piece. So `a,=b` is written `a,'=b` without quotes.
constexpr std::array<bool, 256> kQuotedBytes = ByteSet(";\"\r\n");
// Where the run of bytes from `from` without a splitter or a quote ends: sixteen bytes at a time
// where the processor compares so many at once.
std::size_t RunEnd(const char* bytes, std::size_t from, std::size_t size) {
    std::size_t i = from;
#if defined(__SSE2__)
    // The comparisons below spell the splitters out, so a change to kCsvSplitters stops the build
    // here until they are changed with it.
    static_assert(kCsvSplitters == ",;\t\r\n", "the bytes compared here are the splitters");
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i semicolon = _mm_set1_epi8(';');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i quote = _mm_set1_epi8('"');
    // Loads sixteen bytes only while that many remain; the shorter tail is left to the plain loop,
    // which does the whole job where SSE2 is absent.
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, semicolon)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, cr))),
            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, quote)));
        // Bit k of the mask stands for byte k, so the lowest set bit is the first hit: with hits
        // at bytes 5 and 9 the count of trailing zeros is 5 and the run ends at i + 5.
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    while (i < size && !IsSpecial(bytes[i]))
        ++i;
    return i;
}

bool NeedsQuotes(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char ch) { return kQuotedBytes[static_cast<unsigned char>(ch)]; });
}

// Appends one field made of `pieces` joined by line breaks (a cell of several lines), as
// CsvField makes it, without making the joined text first.
template <typename Pieces>
void AppendJoinedField(std::string& out, const Pieces& pieces) {
    // The opening quote goes out before the content, so a first pass over the pieces decides on
    // it; `pieces` must therefore allow being walked twice. Two pieces always mean quotes, because
    // a line break joins them. No pieces at all give an empty field.
    bool quoted = false;
    std::size_t count = 0;
    for (const std::string_view piece : pieces) {
        quoted = quoted || count > 0 || NeedsQuotes(piece);
        ++count;
    }
    if (quoted)
        out += '"';
    bool pieceStart = true;
    bool first = true;
    for (const std::string_view piece : pieces) {
        if (!first) {
            out += '\n';
            pieceStart = true;
        }
        first = false;
        // Bytes that are neither a splitter nor a quote go over in runs.
        const char* bytes = piece.data();
        const std::size_t size = piece.size();
        for (std::size_t i = 0; i < size;) {
            const char ch = bytes[i];
            // A tab or CR is both a formula start and a splitter: at the start of a piece it gets
            // an apostrophe, and the byte after it starts a piece again. Tab, `=1` thus becomes
            // apostrophe, tab, apostrophe, `=1`.
            if (pieceStart && IsFormulaStart(ch))
                out += '\'';
            if (IsSpecial(ch)) {
                out += ch;
                if (quoted && ch == '"')
                    out += '"';
                pieceStart = IsSplitter(ch);
                ++i;
                continue;
            }
            // The byte at i is already known to be ordinary, so the search starts after it; the
            // run has at least one byte and the loop moves on.
            const std::size_t end = RunEnd(bytes, i + 1, size);
            out.append(bytes + i, end - i);
            pieceStart = false;
            i = end;
        }
    }
    if (quoted)
        out += '"';
}

void AppendField(std::string& out, std::string_view text) {
    const std::string_view one[] = {text};
    AppendJoinedField(out, one);
}

// `joined`: the fields that are the questions cell, already made for `texts`.
void AppendRow(std::string& out, const std::vector<std::string>& fields,
               CsvTexts texts = CsvTexts::AsTheyAre, std::size_t joined = std::string::npos) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ';';
        AppendField(out, texts == CsvTexts::ForTerminal && i != joined
                             ? platform::TerminalText(fields[i])
                             : fields[i]);
    }
    out += "\r\n";
}

}  // namespace

std::string CsvField(std::string_view text) {
    std::string field;
    field.reserve(text.size() + 1);
    AppendField(field, text);
    return field;
}

std::string FormatSavedTime(std::int64_t secondsSince1970) {
    const platform::LocalTime t = platform::ToLocalTime(secondsSince1970);
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year,
                  t.hour, t.minute, t.second);
    return text;
}

// Names the first question the task lacks and counts the others: a count of 3 ends in "и ещё 2", a
// count of 1 adds nothing.
std::string ForeignText(const TaskMatch::Foreign& foreign) {
    if (foreign.empty())
        return {};
    std::string text = "Не из этого задания: нет вопроса «" + foreign.first + "»";
    if (foreign.count > 1)
        text += " и ещё " + std::to_string(foreign.count - 1);
    return text;
}

// The column order here is repeated by the fields in AppendResultsCsvRows and by
// ResultsSession::Csv; a new column has to go into all three.
std::string ResultsCsvStart() {
    std::string out(kByteOrderMark);
    AppendRow(out, {"Класс", "Ученик", "Оценка", "Ошибок", "Сохранено", "Владелец файла",
                    "Замечание", "Вопросы с ошибками"});
    return out;
}

void AppendResultsCsvRows(std::string& out, const ClassReport& report, CsvTexts texts) {
    const ClassResults& results = report.results;
    // The class's own error takes a row with blank pupil columns, keeping the eight fields of the
    // header.
    if (!results.error.empty()) {
        AppendRow(
            out,
            {results.name, "", "", "", "", "", "Папка класса не читается: " + results.error, ""},
            texts);
    }
    // Files saved in the same second show the same time: it is made once for them.
    std::int64_t timeOf = 0;
    std::string time;
    for (std::size_t p = 0; p < results.pupils.size(); ++p) {
        const PupilResult& pupil = results.pupils[p];
        std::string note = ProblemText(pupil);
        // A file's own problem comes before a mismatch with the task. `foreign` is indexed like
        // `pupils`, so the match must have been made from these very results.
        if (note.empty() && report.match)
            note = ForeignText(report.match->foreign[p]);
        // Each field written straight into the table; on a terminal each text escaped.
        const auto field = [&](std::string_view text) {
            if (texts == CsvTexts::ForTerminal)
                AppendField(out, platform::TerminalText(text));
            else
                AppendField(out, text);
            out += ';';
        };
        // The test for an empty time covers the first pupil, whose savedSeconds could equal the
        // initial 0.
        if (time.empty() || pupil.savedSeconds != timeOf) {
            timeOf = pupil.savedSeconds;
            time = FormatSavedTime(timeOf);
        }
        field(results.name);
        field(PupilDisplayName(pupil));
        field(pupil.IsResult() ? std::to_string(pupil.Mark()) : "");
        field(pupil.IsResult() ? std::to_string(pupil.WrongCount()) : "");
        field(time);
        field(pupil.owner);
        field(note);
        if (texts == CsvTexts::ForTerminal) {
            // The questions are escaped one by one, so the line breaks that AppendJoinedField puts
            // between them stay real ones. `views` points into `lines`, which must be complete
            // before the views are made.
            std::vector<std::string> lines;
            for (const std::string_view line : pupil.WrongQuestions())
                lines.push_back(platform::TerminalText(line));
            std::vector<std::string_view> views(lines.begin(), lines.end());
            AppendJoinedField(out, views);
        } else {
            AppendJoinedField(out, pupil.WrongQuestions());
        }
        out += "\r\n";
    }
}

std::string ResultsCsv(const std::vector<ClassReport>& classes, CsvTexts texts) {
    std::string out = ResultsCsvStart();
    for (const ClassReport& report : classes)
        AppendResultsCsvRows(out, report, texts);
    return out;
}

}  // namespace teaching

namespace teaching {

// Adds no header of its own: the caller passes it as the first row.
std::string CsvTable(const std::vector<std::vector<std::string>>& rows, CsvTexts texts) {
    std::string out(kByteOrderMark);
    for (const std::vector<std::string>& row : rows)
        AppendRow(out, row, texts);
    return out;
}

}  // namespace teaching

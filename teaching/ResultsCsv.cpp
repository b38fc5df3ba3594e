#include "teaching/ResultsCsv.h"

#include <cstdio>

#include "platform/codepage.h"
#include "platform/folders.h"

namespace teaching {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// `joined`: the fields that are the questions cell, already made for `texts`.
void AppendRow(std::string& out, const std::vector<std::string>& fields,
               CsvTexts texts = CsvTexts::AsTheyAre, std::size_t joined = std::string::npos) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ';';
        out += CsvField(texts == CsvTexts::ForTerminal && i != joined
                            ? platform::TerminalText(fields[i])
                            : fields[i]);
    }
    out += "\r\n";
}

std::string Joined(const ResultLines& lines, CsvTexts texts) {
    std::string text;
    bool first = true;
    for (const std::string_view line : lines) {
        if (!first)
            text += '\n';
        text += texts == CsvTexts::ForTerminal ? platform::TerminalText(line) : std::string(line);
        first = false;
    }
    return text;
}

}  // namespace

std::string CsvField(std::string_view text) {
    // A spreadsheet may split a text on any of these (whatever it was told to split on), and
    // then takes a piece that starts like a formula for one.
    std::string field;
    field.reserve(text.size() + 1);
    bool pieceStart = true;
    for (const char ch : text) {
        if (pieceStart && kCsvFormulaStart.find(ch) != std::string_view::npos)
            field += '\'';
        field += ch;
        pieceStart = kCsvSplitters.find(ch) != std::string_view::npos;
    }
    if (field.find_first_of(";\"\r\n") == std::string::npos)
        return field;
    std::string quoted = "\"";
    for (const char ch : field) {
        quoted += ch;
        if (ch == '"')
            quoted += '"';
    }
    quoted += '"';
    return quoted;
}

std::string FormatSavedTime(std::int64_t secondsSince1970) {
    const platform::LocalTime t = platform::ToLocalTime(secondsSince1970);
    char text[64];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.day, t.month, t.year,
                  t.hour, t.minute, t.second);
    return text;
}

std::string ForeignText(const TaskMatch::Foreign& foreign) {
    if (foreign.empty())
        return {};
    std::string text = "Не из этого задания: нет вопроса «" + foreign.first + "»";
    if (foreign.count > 1)
        text += " и ещё " + std::to_string(foreign.count - 1);
    return text;
}

std::string ResultsCsv(const std::vector<ClassReport>& classes, CsvTexts texts) {
    std::string out(kByteOrderMark);
    AppendRow(out, {"Класс", "Ученик", "Оценка", "Ошибок", "Сохранено", "Владелец файла",
                    "Замечание", "Вопросы с ошибками"});
    for (const ClassReport& report : classes) {
        const ClassResults& results = report.results;
        if (!results.error.empty()) {
            AppendRow(out,
                      {results.name, "", "", "", "", "",
                       "Папка класса не читается: " + results.error, ""},
                      texts);
        }
        for (std::size_t p = 0; p < results.pupils.size(); ++p) {
            const PupilResult& pupil = results.pupils[p];
            std::string note = ProblemText(pupil);
            if (note.empty() && report.match)
                note = ForeignText(report.match->foreign[p]);
            AppendRow(out,
                      {results.name, PupilDisplayName(pupil),
                       pupil.IsResult() ? std::to_string(pupil.Mark()) : "",
                       pupil.IsResult() ? std::to_string(pupil.WrongCount()) : "",
                       FormatSavedTime(pupil.savedSeconds), pupil.owner, note,
                       Joined(pupil.WrongQuestions(), texts)},
                      texts, 7);
        }
    }
    return out;
}

}  // namespace teaching

namespace teaching {

std::string CsvTable(const std::vector<std::vector<std::string>>& rows, CsvTexts texts) {
    std::string out(kByteOrderMark);
    for (const std::vector<std::string>& row : rows)
        AppendRow(out, row, texts);
    return out;
}

}  // namespace teaching

// CSV as a spreadsheet saves it: one question a row (question, right answer, three wrong ones,
// picture), ";" or "," between cells, quoted as RFC 4180 says, UTF-8 with or without a mark or
// code page 1251, an optional header row starting with "Вопрос".
#include <utility>

#include "teaching/Quiz.h"
#include "teaching/ResultsCsv.h"

namespace teaching {

namespace {

struct Row {
    std::int64_t line = 0;
    std::vector<std::string> cells;
    bool brokenQuote = false;
};

char GuessSeparator(std::string_view text) {
    std::size_t semicolons = 0;
    std::size_t commas = 0;
    bool quoted = false;
    for (const char ch : text) {
        if (ch == '"')
            quoted = !quoted;
        else if (!quoted && (ch == '\n' || ch == '\r'))
            break;
        else if (!quoted && ch == ';')
            ++semicolons;
        else if (!quoted && ch == ',')
            ++commas;
    }
    return commas > semicolons ? ',' : ';';
}

std::vector<Row> ParseRows(std::string_view text, char separator) {
    std::vector<Row> rows;
    Row row;
    std::string cell;
    std::int64_t line = 1;
    row.line = 1;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                if (ch == '\n' || (ch == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
                    ++line;
                cell += ch;
            }
            continue;
        }
        if (ch == '"' && cell.empty()) {
            quoted = true;
            any = true;
        } else if (ch == separator) {
            row.cells.push_back(std::move(cell));
            cell.clear();
            any = true;
        } else if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (any || !cell.empty()) {
                row.cells.push_back(std::move(cell));
                rows.push_back(std::move(row));
            }
            row = Row{};
            cell.clear();
            any = false;
            ++line;
            row.line = line;
        } else {
            cell += ch;
            any = true;
        }
    }
    if (quoted)
        row.brokenQuote = true;
    if (any || !cell.empty() || quoted) {
        row.cells.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

// At `at`, a piece of a cell (its start, or after a sign a spreadsheet may split on) that is
// apostrophes and then a sign a spreadsheet takes for the start of a formula.
bool GuardedFormula(std::string_view cell, std::size_t at) {
    const std::size_t first = cell.find_first_not_of('\'', at);
    return first != at && first != std::string_view::npos &&
           kCsvFormulaStart.find(cell[first]) != std::string_view::npos;
}

// CsvField puts an apostrophe before every piece a spreadsheet would take for a formula; a piece
// that already starts with apostrophes before a formula sign gets one more here, so that the
// reader takes exactly one away from each such piece and every text comes back as it was.
std::string Guarded(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    bool pieceStart = true;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (pieceStart && GuardedFormula(cell, i))
            out += '\'';
        out += cell[i];
        pieceStart = kCsvSplitters.find(cell[i]) != std::string_view::npos;
    }
    return out;
}

// Without the apostrophe the writer puts before each piece a spreadsheet would take for a
// formula.
std::string Unguarded(std::string_view cell) {
    std::string out;
    out.reserve(cell.size());
    bool pieceStart = true;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if (pieceStart && GuardedFormula(cell, i)) {
            pieceStart = false;
            continue;
        }
        out += cell[i];
        pieceStart = kCsvSplitters.find(cell[i]) != std::string_view::npos;
    }
    return out;
}

bool IsHeader(const Row& row) {
    if (row.cells.empty())
        return false;
    const std::string_view first = TrimBlanks(row.cells[0]);
    return first == "Вопрос" || first == "вопрос" || first == "ВОПРОС" || first == "Question" ||
           first == "question";
}

}  // namespace

QuizRead ReadQuizCsv(std::string_view bytes) {
    QuizRead read;
    std::string text;
    if (!DecodeQuizFile(bytes, text, read))
        return read;
    std::vector<Row> rows = ParseRows(text, GuessSeparator(text));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        Row& row = rows[r];
        if (r == 0 && IsHeader(row))
            continue;
        while (!row.cells.empty() && TrimBlanks(row.cells.back()).empty())
            row.cells.pop_back();
        if (row.cells.empty())
            continue;
        QuizQuestion question;
        question.line = row.line;
        if (row.brokenQuote)
            question.problems.push_back("кавычка «\"» в строке не закрыта до конца файла");
        if (row.cells.size() < 5) {
            question.problems.push_back(
                "в строке " +
                Plural(static_cast<std::int64_t>(row.cells.size()), "ячейка", "ячейки", "ячеек") +
                ", а нужны вопрос, правильный ответ и три неверных");
        } else if (row.cells.size() > 6) {
            question.problems.push_back(
                "в строке " +
                Plural(static_cast<std::int64_t>(row.cells.size()), "ячейка", "ячейки", "ячеек") +
                ": после вопроса, правильного ответа, трёх неверных и рисунка есть ещё");
        }
        if (question.problems.empty()) {
            question.text = Unguarded(row.cells[0]);
            question.answers.push_back({Unguarded(row.cells[1]), true});
            for (std::size_t c = 2; c < 5; ++c)
                question.answers.push_back({Unguarded(row.cells[c]), false});
            if (row.cells.size() == 6)
                question.picture = Unguarded(row.cells[5]);
        }
        read.questions.push_back(std::move(question));
    }
    return read;
}

QuizWritten WriteQuizCsv(const std::vector<TaskQuestion>& questions) {
    QuizWritten out;
    out.bytes =
        "\xEF\xBB\xBF"
        "Вопрос;Правильный ответ;Неверный ответ 1;Неверный ответ 2;Неверный ответ 3;Рисунок\r\n";
    for (const TaskQuestion& q : questions) {
        for (int f = 0; f < kTaskFieldCount; ++f) {
            if (f > 0)
                out.bytes += ';';
            out.bytes += CsvField(Guarded(q.fields[static_cast<std::size_t>(f)]));
        }
        out.bytes += "\r\n";
    }
    return out;
}

}  // namespace teaching

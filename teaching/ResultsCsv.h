// A class table as CSV that a Russian spreadsheet opens right: UTF-8 with a byte-order mark, ';'
// between fields, fields quoted as RFC 4180 says, every record ended by CR LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "teaching/Results.h"

namespace teaching {

// One class with, when a task was chosen, its match against that task.
struct ClassReport {
    ClassResults results;
    std::optional<TaskMatch> match;
};

// The header row, then one row a file: Класс, Ученик, Оценка, Ошибок, Сохранено (local time,
// dd.mm.yyyy hh:mm:ss), Владелец файла, Замечание (why a file is not a result, or why it cannot
// belong to the task), Вопросы с ошибками (one a line inside the field).
// ForTerminal: every text (names, notes, each wrong question) with its control characters
// escaped by platform::TerminalText before it is quoted, for a CSV shown on a terminal.
enum class CsvTexts { AsTheyAre, ForTerminal };
std::string ResultsCsv(const std::vector<ClassReport>& classes,
                       CsvTexts texts = CsvTexts::AsTheyAre);
// The same table a class at a time: its start (the byte-order mark and the header row), then
// the rows of each class appended to it.
std::string ResultsCsvStart();
void AppendResultsCsvRows(std::string& out, const ClassReport& report,
                          CsvTexts texts = CsvTexts::AsTheyAre);

// One field: quoted when it holds ';', '"', CR or LF, with '"' doubled. A piece that a
// spreadsheet would take for a formula (starting with '=', '+', '-', '@', a tab or a CR; a
// pupil chooses their own name) gets an apostrophe in front, which shows it as text: at the
// field's start and after every ',', ';', tab, CR and LF, since a spreadsheet told to split on
// any of them splits the field there.
std::string CsvField(std::string_view text);
// The signs a piece that starts like a formula starts with, and what a spreadsheet may split on.
inline constexpr std::string_view kCsvFormulaStart = "=+-@\t\r";
inline constexpr std::string_view kCsvSplitters = ",;\t\r\n";

// "22.12.2026 10:15:03", in the machine's local time.
std::string FormatSavedTime(std::int64_t secondsSince1970);

// "Не из этого задания: нет вопроса «…»" for a result that cannot belong to the task; empty
// when it may.
std::string ForeignText(const TaskMatch::Foreign& foreign);

}  // namespace teaching

namespace teaching {

// Any table in the same form: the byte-order mark, then each row's fields through CsvField.
std::string CsvTable(const std::vector<std::vector<std::string>>& rows,
                     CsvTexts texts = CsvTexts::AsTheyAre);

}  // namespace teaching

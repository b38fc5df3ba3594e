/*
 * Turns command-line arguments into a CSV table of class results on `out`, with complaints on
 * `err` and an exit status. Help and the journal command are dealt with first; what remains is
 * parsed into a share folder and optional class names. WantedClasses checks those names against
 * the share before a class is read. Then a single ResultsReader takes the classes one by one, and
 * their rows gather in a buffer that is written out in large pieces. ReadWantedClasses offers the
 * same name check to callers that want the results themselves instead of a table.
 */
#include "teaching/ResultsCommand.h"

#include <algorithm>
#include <ostream>

#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "teaching/JournalCommand.h"
#include "teaching/Results.h"
#include "teaching/ResultsCsv.h"

namespace teaching {

namespace {

constexpr char kHelp[] =
    "Использование: schooltest-results --csv ПАПКА [КЛАСС…]\n"
    "\n"
    "Выводит результаты учеников в виде таблицы CSV: по строке на каждый файл\n"
    "<имя>.txt в папках классов. ПАПКА — папка с результатами (общая папка «сеть»\n"
    "компьютера учителя), КЛАСС — имя папки класса в ней; без классов выводятся все.\n"
    "\n"
    "Таблица в кодировке UTF-8 с меткой, поля разделены «;», её открывает\n"
    "любая электронная таблица. Столбцы: Класс, Ученик, Оценка, Ошибок, Сохранено,\n"
    "Владелец файла, Замечание, Вопросы с ошибками.\n"
    "\n"
    "Код завершения: 0 — все файлы прочитаны как результаты; 1 — какой-то файл\n"
    "не является результатом (он есть в таблице с замечанием и назван в stderr);\n"
    "2 — неверная команда, или папку или класс не удалось прочитать.\n"
    "\n"
    "  --csv      вывести таблицу CSV\n"
    "  --help     показать эту справку\n"
    "  --version  показать версию программы\n";

// Any text a pupil or the command line put in, for the terminal.
std::string Shown(std::string_view text) {
    return platform::TerminalText(text);
}

// Gives back the exit status 2, so that a caller can report and leave in one statement: `return
// Usage(err, ...)`.
int Usage(std::ostream& err, const std::string& what) {
    err << "schooltest-results: " << Shown(what) << "\n"
        << "Справка: schooltest-results --help\n";
    return 2;
}

}  // namespace

namespace {

// The names of the classes `wanted` (every class when none is named), or nothing, said on `err`.
std::optional<std::vector<std::string>> WantedClasses(ResultsReader& reader,
                                                      const std::string& share,
                                                      const std::vector<std::string>& wanted,
                                                      std::ostream& err) {
    try {
        std::vector<std::string> all = reader.Classes(share);
        // Names are compared byte for byte with the folder names, and the first one not found ends
        // the search, so one mistyped class means that no class is read.
        for (const std::string& name : wanted) {
            if (std::find(all.begin(), all.end(), name) == all.end()) {
                err << "schooltest-results: " << Shown(share + "/" + name)
                    << ": нет такой папки класса\n";
                return std::nullopt;
            }
        }
        // The caller's list goes back as it was given: its order is the order of the table, and a
        // class named twice comes out twice.
        if (!wanted.empty())
            return wanted;
        return all;
    } catch (const platform::Error& error) {
        err << "schooltest-results: " << Shown(share)
            << ": папка не читается: " << Shown(WhyNotRead(error, share, true)) << "\n";
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::vector<ClassResults>> ReadWantedClasses(ResultsReader& reader,
                                                           const std::string& share,
                                                           const std::vector<std::string>& wanted,
                                                           std::ostream& err) {
    const std::optional<std::vector<std::string>> names = WantedClasses(reader, share, wanted, err);
    if (!names)
        return std::nullopt;
    // The dereference relies on ReadShare giving a value when it is called without a progress
    // callback.
    return *reader.ReadShare(share, *names);
}

int RunResultsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      bool outIsTerminal) {
    // Help wins wherever it stands, even after `--` or beside an unknown option, because the whole
    // list is searched before parsing starts.
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end()) {
        out << kHelp << "\n" << kJournalCommandHelp;
        return 0;
    }
    // Has to come before the loop below, which refuses dashed arguments other than `--csv` and
    // `--`.
    if (IsJournalCommand(args))
        return RunJournalCommand(args, out, err, outIsTerminal);
    bool csv = false;
    std::vector<std::string> operands;
    bool options = true;
    for (const std::string& arg : args) {
        // After `--` the rest are operands, so a folder whose name starts with a dash can be
        // given: `--csv -- -a 5B` means share `-a`, class `5B`. A lone `-` is an operand too.
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--csv") {
            csv = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return Usage(err, "неизвестный ключ «" + arg + "»");
        } else {
            operands.push_back(arg);
        }
    }
    if (!csv)
        return Usage(err, "укажите --csv");
    if (operands.empty())
        return Usage(err, "укажите папку с результатами");

    const std::string share = operands.front();
    const std::vector<std::string> wanted(operands.begin() + 1, operands.end());
    // A class at a time: read, written out and forgotten, so that the whole share is never
    // held at once.
    ResultsReader reader;
    const std::optional<std::vector<std::string>> names = WantedClasses(reader, share, wanted, err);
    if (!names)
        return 2;
    const CsvTexts texts = outIsTerminal ? CsvTexts::ForTerminal : CsvTexts::AsTheyAre;
    std::string table = ResultsCsvStart();
    bool allResults = true;
    for (const std::string& name : *names) {
        ClassReport report{*reader.ReadClass(share, name), std::nullopt};
        reader.Forget(share, name);
        const ClassResults& results = report.results;
        // A class that fails does not end the loop: its error also gets a row in the table, and
        // the classes after it are still read.
        if (!results.error.empty()) {
            allResults = false;
            err << Shown(share + "/" + results.folder)
                << ": папка класса не читается: " << Shown(results.error) << "\n";
        }
        for (const PupilResult& pupil : results.pupils) {
            if (!pupil.IsResult()) {
                allResults = false;
                err << Shown(share + "/" + results.folder + "/" + pupil.fileName) << ": "
                    << Shown(ProblemText(pupil)) << "\n";
            }
        }
        AppendResultsCsvRows(table, report, texts);
        // Checked between classes, so the buffer holds up to 65536 bytes plus the rows of one
        // class.
        if (table.size() >= (1u << 16)) {
            out.write(table.data(), static_cast<std::streamsize>(table.size()));
            table.clear();
        }
    }
    out.write(table.data(), static_cast<std::streamsize>(table.size()));
    // Flushed before the stream is tested, since a full disk may show only when buffered bytes are
    // really written. A failed write gives 2 even when some file was not a result.
    out.flush();
    if (!out)
        return 2;
    return allResults ? 0 : 1;
}

}  // namespace teaching

/*
 * Runs the two journal commands of the results program: one records class folders in the journal,
 * the other prints the item analysis of a task. RunJournalCommand sorts the arguments into options
 * and operands, refuses combinations that do not fit, and passes the rest to Record or Items. Both
 * read the task file before any class folder. Results go to `out` and messages to `err`, and the
 * returned number is the program's exit code. IsJournalCommand tells beforehand whether the
 * arguments belong here at all.
 */
#include "teaching/JournalCommand.h"

#include <optional>
#include <ostream>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "teaching/ItemAnalysis.h"
#include "teaching/Journal.h"
#include "teaching/Results.h"
#include "teaching/ResultsCommand.h"

namespace teaching {

// The exit codes promised in this text are the ones Record and Items return, so the two must
// change together.
const char kJournalCommandHelp[] =
    "       schooltest-results --record ПАПКА [КЛАСС…] [--task ЗАДАНИЕ] [--journal НАСТРОЙКА]\n"
    "       schooltest-results --items ЗАДАНИЕ ПАПКА_КЛАССА…\n"
    "\n"
    "--record записывает результаты из папок классов в журнал учителя, как страница\n"
    "«Результаты»: каждый новый или перезаписанный файл — новая запись, уже записанный\n"
    "не повторяется. Результат относится к ЗАДАНИЮ, если все его вопросы с ошибками есть\n"
    "в нём; без --task — к заданию, с которым класс записан в журнал последним.\n"
    "Журнал — тот, что выбран в программе учителя (файл ~/.config/schooltest/journal.conf),\n"
    "или НАСТРОЙКА: «sqlite:ФАЙЛ» или «postgresql:ПАРАМЕТРЫ» (пароль — в ~/.pgpass).\n"
    "Код завершения: 0 — записано; 2 — папку или журнал не удалось прочитать или записать.\n"
    "\n"
    "--items выводит таблицу CSV о вопросах ЗАДАНИЯ по результатам учеников из папок\n"
    "классов: №, Вопрос, Ответили, Верно, Доля верных, Различение, Что сделать, и в конце\n"
    "строку KR-20 (надёжность теста). Код завершения: 0 — учтены все файлы; 1 — какие-то\n"
    "файлы не результаты или не из этого задания (их число — в stderr); 2 — ошибка.\n";

namespace {

// Paths, names and error texts come from the share and the task: escaped for the terminal.
std::string Shown(std::string_view text) {
    return platform::TerminalText(text);
}

// Returns 2, the code for an error, so that a caller can report wrong usage and leave in a single
// statement.
int Usage(std::ostream& err, const std::string& what) {
    err << "schooltest-results: " << what << "\n"
        << "Справка: schooltest-results --help\n";
    return 2;
}

// The first operand is the share, the others name the wanted classes. Task, journal and folders
// are opened in that order, and a failure in any of these steps returns 2 before anything is
// recorded.
int Record(const std::vector<std::string>& operands, const std::optional<std::string>& taskPath,
           const std::optional<std::string>& setting, std::ostream& out, std::ostream& err) {
    if (operands.empty())
        return Usage(err, "укажите папку с результатами");
    const std::string& share = operands.front();
    const std::vector<std::string> wanted(operands.begin() + 1, operands.end());
    std::optional<TaskQuestions> task;
    if (taskPath) {
        try {
            task = ReadTaskQuestions(*taskPath);
        } catch (const platform::Error& error) {
            err << "schooltest-results: " << Shown(*taskPath)
                << ": задание не читается: " << Shown(error.what()) << "\n";
            return 2;
        }
    }
    std::unique_ptr<Journal> journal;
    try {
        // A setting from the command line replaces the saved one, which is then not read at all.
        journal = OpenJournal(setting ? *setting : ReadJournalSetting());
    } catch (const JournalError& error) {
        err << "schooltest-results: " << Shown(error.what()) << "\n";
        return 2;
    }
    ResultsReader reader;
    const std::optional<std::vector<ClassResults>> classes =
        ReadWantedClasses(reader, share, wanted, err);
    if (!classes)
        return 2;
    int added = 0;
    int status = 0;
    for (const ClassResults& results : *classes) {
        // An unreadable class does not stop the others: they are still recorded, and the exit code
        // 2 tells that something is missing.
        if (!results.error.empty()) {
            err << "schooltest-results: " << Shown(share + "/" + results.folder)
                << ": папка класса не читается: " << Shown(results.error) << "\n";
            status = 2;
            continue;
        }
        // A journal failure, unlike an unreadable folder, ends the run. Classes recorded before it
        // stay, because each call of the journal's Record is a transaction of its own. Without a
        // task the null pointer makes RecordClass use the task last recorded for that class.
        try {
            added += RecordClass(*journal, results, task ? &*task : nullptr,
                                 platform::SecondsSince1970());
        } catch (const JournalError& error) {
            err << "schooltest-results: " << Shown(error.what()) << "\n";
            return 2;
        }
    }
    out << "Журнал " << Shown(journal->Where()) << ": новых записей " << added << "\n";
    out.flush();
    // The flush comes first so that a failed write, for example to a full disk, already shows in
    // the stream's state. The entries are in the journal even then, but the code is 2.
    return out ? status : 2;
}

// Pools all the given folders into one analysis, so several classes that took the same task count
// as one group. Each folder is named by its own path, and they need not lie in the same share.
int Items(const std::vector<std::string>& operands, std::ostream& out, std::ostream& err,
          bool outIsTerminal) {
    if (operands.size() < 2)
        return Usage(err, "укажите файл задания и хотя бы одну папку класса");
    TaskQuestions task;
    try {
        task = ReadTaskQuestions(operands.front());
    } catch (const platform::Error& error) {
        err << "schooltest-results: " << Shown(operands.front())
            << ": задание не читается: " << Shown(error.what()) << "\n";
        return 2;
    }
    ResultsReader reader;
    std::vector<ClassResults> classes;
    for (std::size_t i = 1; i < operands.size(); ++i) {
        std::string path = operands[i];
        // Trailing slashes would leave an empty folder name after the split; the size test keeps a
        // lone "/" whole.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        const std::size_t slash = path.rfind('/');
        // Splits the path into the two parts ReadClass takes. "results/7A/" gives "results" and
        // "7A", and a bare "7A" is looked for in ".". "/7A" gives an empty share, which the call
        // below replaces with "/".
        const std::string share = slash == std::string::npos ? "." : path.substr(0, slash);
        const std::string folder = slash == std::string::npos ? path : path.substr(slash + 1);
        ClassResults results = *reader.ReadClass(share.empty() ? "/" : share, folder);
        // One unreadable folder ends the command before any output, so a table is never printed
        // from only some of the folders asked for.
        if (!results.error.empty()) {
            err << "schooltest-results: " << Shown(operands[i])
                << ": папка класса не читается: " << Shown(results.error) << "\n";
            return 2;
        }
        classes.push_back(std::move(results));
    }
    int skipped = 0;
    const ItemAnalysis analysis = AnalyseTask(task, classes, &skipped);
    out << ItemAnalysisCsv(analysis, outIsTerminal ? CsvTexts::ForTerminal : CsvTexts::AsTheyAre);
    out.flush();
    if (!out)
        return 2;
    // The table has been written in full by now; code 1 only tells that some files were left out
    // of it.
    if (skipped > 0) {
        err << "schooltest-results: не учтено файлов: " << skipped
            << " (не результаты теста или не из этого задания)\n";
        return 1;
    }
    return 0;
}

}  // namespace

// Looks for either option up to "--"; what follows that is an operand even if it is spelled like
// an option. Call this before RunJournalCommand, which treats arguments without "--items" as a
// request to record.
bool IsJournalCommand(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--")
            return false;
        if (arg == "--record" || arg == "--items")
            return true;
    }
    return false;
}

int RunJournalCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      bool outIsTerminal) {
    bool record = false;
    bool items = false;
    std::optional<std::string> task;
    std::optional<std::string> setting;
    std::vector<std::string> operands;
    // Cleared by the first "--", after which every argument is an operand. That is how a folder
    // whose name starts with "-" can be given.
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--record") {
            record = true;
        } else if (options && arg == "--items") {
            items = true;
        } else if (options && (arg == "--task" || arg == "--journal")) {
            // The check must come before `++i` below, which would otherwise step past the last
            // argument. The value is taken as it is, even when it starts with "-", and a repeated
            // option keeps its last value.
            if (i + 1 == args.size())
                return Usage(err, "после " + arg + " нужно значение");
            (arg == "--task" ? task : setting) = args[++i];
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" does not come here: the length test above leaves it as an operand.
            return Usage(err, "неизвестный ключ «" + arg + "»");
        } else {
            operands.push_back(arg);
        }
    }
    if (record && items)
        return Usage(err, "--record и --items вместе не работают");
    if (items) {
        if (task || setting)
            return Usage(err, "--items не берёт --task и --journal: задание — первый аргумент");
        return Items(operands, out, err, outIsTerminal);
    }
    // `record` is not tested again; it serves only to detect the clash with "--items".
    return Record(operands, task, setting, out, err);
}

}  // namespace teaching

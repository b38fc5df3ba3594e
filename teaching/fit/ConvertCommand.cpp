/*
 * Runs the converter's command line from argument parsing to exit status. RunConvertCommand
 * answers help and version requests, then lets Parse build an Options and passes it to Variants or
 * Convert. Convert brings every input into a TaskModel first and writes the output format from
 * that, so each format needs only a way to and from the task. Wrong arguments and file failures
 * leave the helpers as Usage and FileFailed exceptions and become status 2 in one place, while
 * findings about questions are printed by Report and lead to status 1.
 */
#include "teaching/fit/ConvertCommand.h"

#include <cstdlib>
#include <istream>
#include <optional>
#include <ostream>

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "platform/TextFile.h"
#include "teaching/Quiz.h"
#include "teaching/Variants.h"
#include "teaching/fit/Paper.h"

namespace teaching::fit {

namespace {

// Kept in step by hand with KindOfName, Parse and the range in Count. A few accepted spellings are
// not listed here, such as "moodle", "cp1251", "utf8" and -h.
constexpr char kHelp[] =
    "Использование:\n"
    "  schooltest-convert [-f ФОРМАТ] [-t ФОРМАТ] [-e КОДИРОВКА] ВХОД ВЫХОД\n"
    "  schooltest-convert --variants V --questions N [--seed ЧИСЛО] БАНК ПРЕФИКС\n"
    "  schooltest-convert [--seed ЧИСЛО] ЗАДАНИЕ.txt БУМАГА.pdf\n"
    "\n"
    "Переводит файл с заданием в форматы тестов других программ и обратно, составляет\n"
    "варианты из банка вопросов и печатный вариант задания для урока без компьютеров.\n"
    "\n"
    "Форматы (по расширению файла или после -f для входа и -t для выхода):\n"
    "  task   .txt    файл задания: по шесть строк на вопрос\n"
    "  aiken  .aiken  Aiken: вопрос, варианты «A. …» … «D. …», строка «ANSWER: A»\n"
    "  gift   .gift   GIFT: вопросы «{=верный ~неверный …}»\n"
    "  xml    .xml    Moodle XML: вопросы «multichoice», рисунки внутри файла\n"
    "  csv    .csv    таблица: вопрос; правильный ответ; три неверных; рисунок\n"
    "  pdf    .pdf    только выход: задание на бумаге, ответы А–Г, ключ на отдельных листах\n"
    "Вместо имени файла «-» — стандартный ввод или вывод (формат по умолчанию: task).\n"
    "Файл Aiken с расширением .txt: -f aiken (или -t aiken для выхода).\n"
    "\n"
    "В файле задания у вопроса ровно один правильный ответ и три неверных, каждый в одну\n"
    "строку. Вопрос, который так не записать, не переносится: о нём пишется строка\n"
    "  ФАЙЛ:СТРОКА: ошибка: …\n"
    "Рисунки из файла Moodle XML записываются в папку «Рисунки» рядом с выходным файлом\n"
    "(при выводе в «-» — рядом с текущей папкой), картинки других форматов — как BMP.\n"
    "\n"
    "Параметры:\n"
    "  -e 1251 | utf-8   кодировка нового файла задания (по умолчанию Windows-1251, а если\n"
    "                    в нём есть буквы, которых в ней нет, — UTF-8)\n"
    "  --variants V      сколько вариантов составить из банка (файла задания)\n"
    "  --questions N     сколько вопросов в каждом варианте; файлы ПРЕФИКС-1.txt …\n"
    "  --seed ЧИСЛО      с тем же числом получаются те же варианты и тот же порядок ответов\n"
    "                    на бумаге; без него число выбирается случайно и печатается\n"
    "  --help, --version\n"
    "\n"
    "Код выхода: 0 — всё перенесено, 1 — какой-то вопрос не перенесён, 2 — файл не удалось\n"
    "прочитать или записать, или неверная командная строка.\n";

// Pdf is an output only, and Unknown marks a name or extension without a format; Convert refuses
// both as input before it reads anything.
enum class Kind { Task, Aiken, Gift, MoodleXml, Csv, Pdf, Unknown };

// Serves both the values of -f and -t and file extensions. The match is exact; KindOfPath lowers
// its letters before asking.
Kind KindOfName(std::string_view name) {
    if (name == "task" || name == "txt")
        return Kind::Task;
    if (name == "aiken")
        return Kind::Aiken;
    if (name == "gift")
        return Kind::Gift;
    if (name == "xml" || name == "moodle")
        return Kind::MoodleXml;
    if (name == "csv")
        return Kind::Csv;
    if (name == "pdf")
        return Kind::Pdf;
    return Kind::Unknown;
}

Kind KindOfPath(const std::string& path) {
    if (path == "-")
        return Kind::Task;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "tests.gift/algebra" has no extension and
    // is Unknown, not GIFT.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Kind::Unknown;
    std::string extension = path.substr(dot + 1);
    // Only A to Z are lowered, which is enough for the known extensions: "TEST.GIFT" is read as
    // "gift".
    for (char& ch : extension) {
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    }
    return KindOfName(extension);
}

QuizFormat FormatOf(Kind kind) {
    switch (kind) {
        case Kind::Aiken:
            return QuizFormat::Aiken;
        case Kind::Gift:
            return QuizFormat::Gift;
        case Kind::MoodleXml:
            return QuizFormat::MoodleXml;
        case Kind::Csv:
            return QuizFormat::Csv;
        // Convert calls this only for the four quiz formats, having handled Task and refused Pdf
        // and Unknown, so this branch merely completes the switch.
        default:
            return QuizFormat::Task;
    }
}

// The command line was wrong: what to tell, status 2.
struct Usage {
    // Printed after the program's name and followed by a pointer to --help.
    std::string text;
};
// A file could not be read or written: status 2.
struct FileFailed {
    // Printed as it stands, so the text has to name the file or stream itself.
    std::string text;
};

std::string ReadInput(const std::string& path, std::istream& in) {
    std::string bytes;
    if (path == "-") {
        char buffer[65536];
        // The last, short block makes read() fail yet still holds data, which gcount() tells. For
        // 70000 bytes the first pass takes 65536, the second fails with 4464, and the third gets 0
        // and ends the loop.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
            // Tested after every block, so an endless stream is stopped at most one block past the
            // limit.
            if (bytes.size() > kMaxQuizBytes)
                throw FileFailed{"стандартный ввод: больше 256 МБ, это не задание"};
        }
        return bytes;
    }
    try {
        platform::InputFile file(path);
        std::string buffer(platform::kReadChunk, '\0');
        for (;;) {
            const std::size_t got = file.Read(buffer.data(), buffer.size());
            if (got == 0)
                break;
            bytes.append(buffer.data(), got);
            // FileFailed is unrelated to EInOutError, so it passes the handler below with its text
            // intact.
            if (bytes.size() > kMaxQuizBytes)
                throw FileFailed{path + ": файл больше 256 МБ, это не задание"};
        }
        file.Close();
    } catch (const platform::EInOutError& error) {
        throw FileFailed{path + ": не удалось прочитать файл: " + ErrorBoxText(error.what())};
    }
    return bytes;
}

void WriteOutput(const std::string& path, std::string_view bytes, std::ostream& out) {
    if (path == "-") {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the test, since a write error may show only when the buffered bytes go
        // out.
        out.flush();
        if (!out)
            throw FileFailed{"не удалось записать стандартный вывод"};
        return;
    }
    try {
        platform::ReplaceFile(path, bytes);
    } catch (const platform::EInOutError& error) {
        throw FileFailed{path + ": не удалось записать файл: " + ErrorBoxText(error.what())};
    }
}

// The folder a file's pictures are looked up in (or written to): its own, or the current one.
std::string FolderFor(const std::string& path) {
    if (path == "-")
        return platform::CurrentFolder();
    const std::string folder = platform::FolderOf(path);
    // A bare file name has no folder part; the current folder is put in its place so that callers
    // get a folder they can use.
    return folder.empty() ? platform::CurrentFolder() : folder;
}

std::string Title(const std::string& path) {
    if (path == "-")
        return "Задание";
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "Тест.7.txt" becomes "Тест.7". A name whose only dot comes
    // first, such as ".txt", is kept whole rather than left empty.
    return dot == 0 || dot == std::string::npos ? name : name.substr(0, dot);
}

// Prints the findings; true when one is an error.
bool Report(const std::string& file, const std::vector<Finding>& findings, bool lines,
            std::ostream& err) {
    bool errors = false;
    for (const Finding& finding : findings) {
        errors = errors || finding.severity == Severity::Error;
        err << file;
        // `lines` is false when the findings' line numbers would not refer to `file`; a line of 0
        // or less is not printed in either case.
        if (lines && finding.line > 0)
            err << ':' << finding.line;
        err << ": " << (finding.severity == Severity::Error ? "ошибка" : "предупреждение") << ": "
            << finding.message << '\n';
    }
    return errors;
}

std::int32_t Count(const std::string& text, const char* option) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // *end rejects trailing characters, as in "12a", and the empty text needs its own test because
    // strtol reports no error for it. A number too large for long comes back as the largest or
    // smallest long and falls outside the range, so the cast below cannot lose digits.
    if (text.empty() || *end != '\0' || value < 1 || value > 100000)
        throw Usage{std::string("после ") + option + " нужно число от 1 до 100000, а не «" + text +
                    "»"};
    return static_cast<std::int32_t>(value);
}

std::uint64_t Seed(const std::string& text) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // strtoull accepts a minus and wraps the number round: "-1" would become 18446744073709551615,
    // hence the test of the first character.
    if (text.empty() || *end != '\0' || text[0] == '-')
        throw Usage{"после --seed нужно целое число, а не «" + text + "»"};
    return value;
}

// An empty optional means the option was not given. The formats then come from the file names and
// the seed is drawn afresh; `variants` also decides which of the two modes runs.
struct Options {
    std::optional<Kind> from;
    std::optional<Kind> to;
    std::optional<platform::TextEncoding> encoding;
    std::optional<std::int32_t> variants;
    std::optional<std::int32_t> questions;
    std::optional<std::uint64_t> seed;
    std::vector<std::string> files;
};

Options Parse(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Steps i on to the option's value, so the loop does not take it for an argument of its
        // own. `arg` is still bound to the option, which is why messages can name it after the
        // step. The value is taken whatever it looks like, even with a leading dash.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw Usage{"после " + arg + " нужно значение"};
            return args[++i];
        };
        if (arg == "-f" || arg == "-t") {
            const std::string& name = value();
            const Kind kind = KindOfName(name);
            if (kind == Kind::Unknown)
                throw Usage{"нет такого формата: «" + name + "»"};
            (arg == "-f" ? options.from : options.to) = kind;
        } else if (arg == "-e") {
            const std::string& name = value();
            if (name == "1251" || name == "cp1251" || name == "windows-1251")
                options.encoding = platform::TextEncoding::Cp1251;
            else if (name == "utf-8" || name == "utf8" || name == "UTF-8")
                options.encoding = platform::TextEncoding::Utf8;
            else
                throw Usage{"нет такой кодировки: «" + name + "» (есть 1251 и utf-8)"};
        } else if (arg == "--variants") {
            options.variants = Count(value(), "--variants");
        } else if (arg == "--questions") {
            options.questions = Count(value(), "--questions");
        } else if (arg == "--seed") {
            options.seed = Seed(value());
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            throw Usage{"непонятный параметр «" + arg + "»"};
        } else {
            options.files.push_back(arg);
        }
    }
    // Exactly two, in order: files[0] is the input or bank, files[1] the output or prefix.
    // Variants and Convert index them without checking again.
    if (options.files.size() != 2)
        throw Usage{"нужны два имени файла: откуда и куда"};
    // Both or neither: RunConvertCommand looks only at `variants`, and Variants then dereferences
    // both.
    if (options.variants.has_value() != options.questions.has_value())
        throw Usage{"--variants и --questions задаются вместе"};
    return options;
}

int Variants(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
    const std::string& bank = options.files[0];
    const std::string& prefix = options.files[1];
    // The prefix is the start of file names, so "-" could not mean standard output here: it would
    // give "--1.txt".
    if (prefix == "-")
        throw Usage{"варианты — это файлы: укажите ПРЕФИКС их имён, а не «-»"};
    const TaskModel model = TaskModel::FromBytes(ReadInput(bank, in));
    // Kept in a variable because it is printed at the end, so that a drawn seed can be given again
    // with --seed.
    const std::uint64_t seed = options.seed.value_or(FreshSeed());
    std::vector<std::vector<std::int32_t>> plan;
    try {
        plan = DrawVariants(model.QuestionCount(), *options.variants, *options.questions, seed);
    } catch (const VariantsRefused& refused) {
        // The bank was read but cannot supply what was asked, so this is status 1 and not the 2 of
        // a failed file.
        err << bank << ": ошибка: " << refused.what() << '\n';
        return 1;
    }
    try {
        // WriteVariants returns before the loop begins, so names are printed only once all the
        // variants are saved.
        for (const std::string& file :
             WriteVariants(model, FolderFor(bank), plan, prefix, SCHOOLTEST_NETWORK_ROOT))
            out << file << '\n';
    } catch (const platform::EInOutError& error) {
        throw FileFailed{prefix + ": не удалось записать вариант: " + ErrorBoxText(error.what())};
    } catch (const EditRefused& refused) {
        throw FileFailed{prefix + ": " + refused.what()};
    }
    out << "Зерно: " << seed << " (с --seed " << seed << " получатся те же варианты)\n";
    return 0;
}

int Convert(const Options& options, std::istream& in, std::ostream& out, std::ostream& err) {
    const std::string& input = options.files[0];
    const std::string& output = options.files[1];
    // A format given by -f or -t wins over the extension, also for "-", which counts as a task
    // otherwise.
    const Kind from = options.from.value_or(KindOfPath(input));
    const Kind to = options.to.value_or(KindOfPath(output));
    if (from == Kind::Unknown)
        throw Usage{"формат «" + input + "» не понятен по расширению: укажите его после -f"};
    if (to == Kind::Unknown)
        throw Usage{"формат «" + output + "» не понятен по расширению: укажите его после -t"};
    if (from == Kind::Pdf)
        throw Usage{"из PDF задание не читается"};
    // The formats are settled before this test, so -e is accepted for "-" as output too when no
    // other format is named.
    if (options.encoding && to != Kind::Task)
        throw Usage{"-e задаёт кодировку только для файла задания"};

    // Everything wrong with the formats has been refused by now, before any input is consumed or
    // any picture stored.
    const std::string bytes = ReadInput(input, in);
    bool errors = false;
    TaskModel task;
    std::string taskFolder;
    if (from == Kind::Task) {
        task = TaskModel::FromBytes(bytes);
        // A task's pictures lie beside the task itself.
        taskFolder = FolderFor(input);
    } else {
        // A quiz brings its pictures into the output's folder through the store. The writers below
        // look pictures up in that same folder, so taskFolder has to be set before the store is
        // made.
        taskFolder = FolderFor(output);
        PupilPictureStore store(taskFolder);
        TaskImport import = ToTask(ReadQuiz(FormatOf(from), bytes), options.encoding, &store);
        // These findings come from reading the input, so their line numbers belong to it.
        errors = Report(input, import.findings, true, err);
        for (TaskQuestion& question : import.questions)
            task.Insert(task.QuestionCount() + 1, std::move(question));
    }

    std::string result;
    std::vector<Finding> findings;
    const WebPictures pictures(taskFolder, SCHOOLTEST_NETWORK_ROOT);
    switch (to) {
        case Kind::Task: {
            // The second argument is the byte order mark: a UTF-8 file asked for with -e gets one,
            // a Windows-1251 file does not. Without -e the model's encoding is left as it is.
            if (options.encoding)
                task.SetEncoding(*options.encoding,
                                 *options.encoding == platform::TextEncoding::Utf8);
            try {
                EncodedTask encoded = task.Encode();
                // A note to the user, not an error: it does not change the exit status.
                if (!encoded.reason.empty())
                    err << output << ": " << encoded.reason << '\n';
                result = std::move(encoded.bytes);
            } catch (const EditRefused& refused) {
                // Thrown before WriteOutput is reached, so an existing output file is left as it
                // was.
                throw FileFailed{output + ": " + refused.what()};
            }
            break;
        }
        case Kind::Aiken:
        case Kind::Gift:
        case Kind::Csv:
        case Kind::MoodleXml: {
            // Only the Moodle XML writer is given the pictures.
            QuizWritten written = to == Kind::Aiken  ? WriteAiken(task.Questions())
                                  : to == Kind::Gift ? WriteGift(task.Questions())
                                  : to == Kind::Csv  ? WriteQuizCsv(task.Questions())
                                                     : WriteMoodleXml(task.Questions(), &pictures);
            result = std::move(written.bytes);
            findings = std::move(written.findings);
            break;
        }
        case Kind::Pdf: {
            // The one conversion that reads --seed. The title printed comes from the input's name,
            // not the output's.
            PaperCopy paper = MakePaperCopy(task, Title(input), taskFolder, SCHOOLTEST_NETWORK_ROOT,
                                            options.seed.value_or(FreshSeed()));
            result = std::move(paper.pdf);
            findings = std::move(paper.findings);
            break;
        }
        // Refused above; listed so that the switch names each Kind and a compiler can point out
        // one added later.
        case Kind::Unknown:
            break;
    }
    // Report stands first because || would skip it, and its messages, once the import had found an
    // error. The writers see only the task, so their line numbers fit the input only when that was
    // a task file.
    errors = Report(input, findings, from == Kind::Task, err) || errors;
    // Written even after errors: the output then holds what could be carried over, and status 1
    // says that something is missing.
    WriteOutput(output, result, out);
    return errors ? 1 : 0;
}

}  // namespace

int RunConvertCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                      std::ostream& err, const std::string& version) {
    // Looked for before parsing, so --help and --version work even beside arguments Parse would
    // refuse. The first of them wins.
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            out << kHelp;
            return 0;
        }
        if (arg == "--version") {
            out << "schooltest-convert " << version << '\n';
            return 0;
        }
    }
    try {
        const Options options = Parse(args);
        return options.variants ? Variants(options, in, out, err) : Convert(options, in, out, err);
    } catch (const Usage& usage) {
        err << "schooltest-convert: " << usage.text << " (подробнее: schooltest-convert --help)\n";
    } catch (const FileFailed& failed) {
        err << failed.text << '\n';
    }
    // Reached only from the two handlers above; both modes return their own 0 or 1.
    return 2;
}

}  // namespace teaching::fit

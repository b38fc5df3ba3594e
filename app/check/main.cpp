// schooltest-check FILE…: the teacher's check of task files before the lesson. One finding a
// line, as editors and terminals link them, then a summary; status 1 when a file has an error,
// 2 when a file cannot be read, 0 otherwise.
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/Offscreen.h"
#include "app/Version.h"
#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "teaching/Results.h"
#include "teaching/fit/Fit.h"
#include "ui/BuildSettings.h"

namespace {

using teaching::Plural;

constexpr char kHelp[] =
    "Использование: schooltest-check ФАЙЛ…\n"
    "\n"
    "Проверяет файлы с заданиями перед уроком: находит всё, из-за чего тест у ученика\n"
    "пойдёт не так или будет выглядеть не так, и говорит, в какой строке файла это место\n"
    "и как его исправить.\n"
    "\n"
    "Каждая находка пишется одной строкой:\n"
    "  ФАЙЛ:СТРОКА: ошибка: …          тест пойдёт не так, исправьте до урока\n"
    "  ФАЙЛ:СТРОКА: предупреждение: …  тест будет выглядеть не так, как задумано\n"
    "Строки считаются так же, как в текстовом редакторе. В конце — сколько в файле\n"
    "вопросов, ошибок и предупреждений.\n"
    "\n"
    "Код выхода: 0 — ошибок нет, 1 — есть ошибки, 2 — файл не удалось прочитать.\n"
    "\n"
    "  --version  показать версию программы\n";

// A file name or a text from a file, for the terminal: no control character of it reaches it.
std::string Shown(std::string_view text) {
    return platform::TerminalText(text);
}

// Checks one file and prints what it found; the exit status it calls for.
int CheckOne(const std::string& file) {
    const std::string path = Shown(file);
    teaching::CheckReport report;
    try {
        // Network pictures are looked up where the pupil's program, built alike, looks for them.
        report = teaching::fit::CheckTaskFileFully(file, ui::build::kNetworkRoot);
    } catch (const platform::EInOutError& error) {
        std::printf("%s: не удалось прочитать файл: %s.\n", path.c_str(),
                    Shown(teaching::WhyNotRead(error, file, false)).c_str());
        return 2;
    }
    for (const teaching::Finding& finding : report.findings) {
        std::printf("%s:%lld: %s: %s\n", path.c_str(), static_cast<long long>(finding.line),
                    finding.severity == teaching::Severity::Error ? "ошибка" : "предупреждение",
                    Shown(finding.message).c_str());
    }
    const std::int64_t omitted = report.omittedErrors + report.omittedWarnings;
    if (omitted > 0) {
        std::printf("%s: и ещё %s: исправьте перечисленное и проверьте файл снова\n", path.c_str(),
                    Plural(omitted, "находка", "находки", "находок").c_str());
    }
    const char* encoding = report.encoding == platform::TextEncoding::Utf8
                               ? (report.byteOrderMark ? "UTF-8 с меткой" : "UTF-8")
                               : "Windows-1251";
    std::printf("%s: %s, кодировка %s; %s, %s\n", path.c_str(),
                Plural(report.questionCount, "вопрос", "вопроса", "вопросов").c_str(), encoding,
                Plural(report.ErrorCount(), "ошибка", "ошибки", "ошибок").c_str(),
                Plural(report.WarningCount(), "предупреждение", "предупреждения", "предупреждений")
                    .c_str());
    return report.HasErrors() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (app::PrintVersionIfAsked(argc, argv, "schooltest-check"))
        return 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        files.push_back(argument);
    }
    if (files.empty()) {
        std::fputs(
            "schooltest-check: укажите файл с заданием (подробнее: schooltest-check --help)\n",
            stderr);
        return 2;
    }
    app::UseOffscreenWithoutDisplay();
    int qtArgc = 1;
    char name[] = "schooltest-check";
    char* qtArgv[] = {name, nullptr};
    // Qt's own notes on its set-up are not for the teacher.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "schooltest-check: %s\n", Shown(text.toStdString()).c_str());
    });
    QGuiApplication app(qtArgc, qtArgv);

    int status = 0;
    for (const std::string& file : files) {
        try {
            status = std::max(status, CheckOne(file));
        } catch (const std::exception& error) {
            std::printf("%s: проверка не удалась: %s\n", Shown(file).c_str(),
                        Shown(error.what()).c_str());
            status = 2;
        }
    }
    std::fflush(stdout);
    return status;
}

// The README's picture of the results page: lays out a small results share of three classes and
// a task in FOLDER, shows the page in the teacher's window as it opens on a real X server, waits
// for its read, selects a pupil, and saves what the X server shows (its root window) as a PNG.
//   teacher_results_screenshot FOLDER FILE.png   (with DISPLAY set; run by screenshot.sh)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "teacher/Program.h"
#include "teacher/Prompts.h"
#include "teacher/ResultsPage.h"
#include "teacher/TeacherWindow.h"

namespace {

// Writes the bytes as they are, replacing an older file of that name. A file that can't be opened
// or a short write ends the program with 1, so no picture is taken of a half-made share.
void Write(const QString& path, const std::string& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
        std::exit(1);
}

// Pupils' wrong answers refer to these by position, counted from 1. Result divides by a literal 8,
// so a question added or removed here needs that number changed too.
const std::vector<std::string> kQuestions = {
    "Столица Австралии?",
    "Самая длинная река Европы?",
    "Сколько материков на Земле?",
    "Самое глубокое озеро мира?",
    "Где находится Эверест?",
    "Крупнейший океан?",
    "Столица Канады?",
    "Самая высокая гора Африки?",
};

// Builds one pupil's file: a line for each missed question, then the mark. With {1, 7} wrong, 6 of
// 8 is 75 percent and gives 4; {1, 4, 7} is 62.5 and gives 3; five wrong is 37.5 and gives 2.
std::string Result(const std::vector<int>& wrong, bool utf8) {
    std::string text;
    for (const int q : wrong)
        text += kQuestions[static_cast<std::size_t>(q - 1)] + "\r\n";
    const double percent = 100.0 * (8 - static_cast<int>(wrong.size())) / 8;
    const int mark = percent >= 90 ? 5 : percent >= 70 ? 4 : percent >= 50 ? 3 : 2;
    text += "Ваша оценка - " + std::to_string(mark) + "\r\n";
    // The conversion's result is dereferenced unchecked, so the texts must keep to characters that
    // code page 1251 has.
    return utf8 ? text : *platform::Utf8ToCp1251(text);
}

QString LayOut(const QString& root) {
    const QString share = root + QStringLiteral("/сеть");
    struct Pupil {
        const char* klass;
        const char* name;
        std::vector<int> wrong;
    };
    const std::vector<Pupil> pupils = {
        {"7кл", "Абрамова Анна", {1, 7}},      {"7кл", "Белов Игорь", {1, 4, 7, 8}},
        {"7кл", "Васильева Ольга", {}},        {"7кл", "Григорьев Павел", {1, 2, 4, 6, 7}},
        {"7кл", "Дмитриева Мария", {7}},       {"7кл", "Егоров Артём", {1, 4, 7}},
        {"7кл", "Жукова Софья", {1, 7, 8}},    {"7кл", "Зайцев Кирилл", {4}},
        {"7кл", "Ильина Дарья", {1, 3, 4, 7}}, {"7кл", "Козлов Максим", {1, 7}},
        {"7кл", "Лебедева Алина", {8}},        {"8кл", "Морозов Денис", {2}},
        {"8кл", "Николаева Ева", {1, 4}},      {"9кл", "Орлов Тимур", {}},
    };
    // 11кл has no folder yet: the page names it.
    for (const char* klass : {"7кл", "8кл", "9кл", "10кл"})
        QDir().mkpath(share + "/" + QString::fromUtf8(klass));
    // Flips after each pupil, so the share mixes both encodings: the first file is in code page
    // 1251, the second in UTF-8.
    bool utf8 = false;
    for (const Pupil& pupil : pupils) {
        Write(share + "/" + QString::fromUtf8(pupil.klass) + "/" + QString::fromUtf8(pupil.name) +
                  ".txt",
              Result(pupil.wrong, utf8));
        utf8 = !utf8;
    }
    // A mark that Result can't produce, since it gives 2 to 5, and no missed questions before it.
    Write(share + QStringLiteral("/7кл/Миронов.txt"),
          *platform::Utf8ToCp1251("Ваша оценка - 9\r\n"));
    // The questions come from the same strings as the pupils' files, so a missed line there equals
    // a question line here once both are decoded.
    std::string task;
    for (const std::string& q : kQuestions)
        task += q + "\r\nответ\r\nневерно\r\nневерно\r\nневерно\r\n\r\n";
    Write(root + QStringLiteral("/география.txt"), *platform::Utf8ToCp1251(task));
    return share;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Школьный тест — учитель"));
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER FILE.png\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString share = LayOut(root);

    teacher::DesktopPrompts prompts;
    teacher::TeacherWindow window;
    teacher::AddPages(window, prompts, share);
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("Pages"));
    // The results page is the second tab.
    pages->setCurrentIndex(1);
    auto& page = *window.findChild<teacher::ResultsPage*>();
    window.show();
    page.SetTask(root + QStringLiteral("/география.txt"));

    // The handler runs at each refresh, and this flag lets just one of them select the row and
    // start the timer. It is captured by reference and lives until exec returns.
    bool done = false;
    QObject::connect(&page, &teacher::ResultsPage::refreshed, &page, [&] {
        auto* table = page.findChild<QTableView*>(QStringLiteral("resultsTable"));
        auto* missed = page.findChild<QTableWidget*>(QStringLiteral("missedTable"));
        if (done || table->model()->rowCount() == 0 || missed->rowCount() == 0)
            return;  // the first class and the task are not both in yet
        done = true;
        table->selectRow(3);
        // The picture is taken from the screen and not from the widget, so the event loop gets a
        // second to paint the selection first.
        QTimer::singleShot(1000, &page, [&] {
            const bool saved = QApplication::primaryScreen()->grabWindow(0).save(out, "PNG");
            // Ends exec below, making the saving's outcome the program's exit code.
            QCoreApplication::exit(saved ? 0 : 1);
        });
    });
    return QApplication::exec();
}

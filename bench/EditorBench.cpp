// The teacher's editor on a task of 100,000 questions, offscreen, each figure against its floor
// measured by turns in this one process:
// - one edit (add, delete, move, undo) to the list painted again, against inserting one row into
//   a QListView of uniform rows over a plain string model of as many rows;
// - one typed character to the page painted again, against one frame (16 ms);
// - opening the task to the first painted window, against the window without a task plus
//   LoadTask of the same file;
// - the peak memory of the program with the task open, against the program without a task plus
//   twice the file (each in a process of its own: `bench_editor memory [FILE]`);
// - the GUI thread's time of one live check at 5,000 questions (and at the live check's limit),
//   against 50 ms.
// `bench_editor open FILE [TIMES]` and `bench_editor check FILE [TIMES]` repeat one of these for
// a profiler and print where the time went.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "BenchTask.h"
#include "teacher/EditorPage.h"
#include "teacher/Prompts.h"
#include "teacher/TeacherWindow.h"
#include "tests/support/Memory.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kQuestions = 100000;
constexpr int kCheckQuestions = 5000;
constexpr int kRounds = 15;

// Answers every question at once; a box in this benchmark is a failure.
class QuietPrompts final : public teacher::Prompts {
  public:
    SaveAnswer AskSave(QWidget*, const QString&) override { return SaveAnswer::Discard; }
    bool Confirm(QWidget*, const QString&) override { return true; }
    void Inform(QWidget*, const QString&) override {}
    void Warn(QWidget*, const QString& text) override {
        std::fprintf(stderr, "unexpected warning: %s\n", qPrintable(text));
        std::exit(1);
    }
    QString ChooseTaskToOpen(QWidget*, const QString&) override { return {}; }
    QString ChooseTaskToSave(QWidget*, const QString&) override { return {}; }
    QString ChoosePicture(QWidget*, const QString&) override { return {}; }
};

// Notes the paints of a widget.
class PaintWatch : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Delivers everything posted: delayed layouts, updates and their paints.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

double Milliseconds(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ThreadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The program's window with its editor page, as the teacher's program makes it.
struct Editor {
    explicit Editor(const std::string& path = {}) {
        page = new teacher::EditorPage(prompts, {"/nonexistent", "teacher"});
        window.AddPage(page, QStringLiteral("Задания"));
        window.resize(1024, 768);
        if (!path.empty() && !page->OpenTask(QString::fromStdString(path)))
            std::exit(1);
    }
    // Shows the window and waits for its question list's first paint (out of line, for a
    // profiler to tell it apart).
    [[gnu::noinline]] void ShowAndPaint() {
        PaintWatch watch;
        QWidget* list = window.findChild<QListView*>(QStringLiteral("QuestionList"))->viewport();
        list->installEventFilter(&watch);
        window.show();
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        list->removeEventFilter(&watch);
    }
    // Waits until no live check is pending or running.
    void WaitForChecks() {
        QTest::qWait(400);
        while (page->IsChecking())
            QTest::qWait(5);
    }

    QuietPrompts prompts;
    teacher::TeacherWindow window;
    teacher::EditorPage* page;
};

// Child mode: the program's window, with the task or without one, painted once; prints its
// peak resident memory in bytes.
int PeakOfWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    Editor editor(argc > 2 ? argv[2] : std::string());
    editor.ShowAndPaint();
    Settle();
    std::printf("%zu\n", testsupport::PeakMemory());
    return 0;
}

// Child mode for a profiler: opens the task in FILE to the first painted window, many times,
// and prints where the time went (medians).
int OpenOften(int argc, char** argv) {
    QApplication app(argc, argv);
    const int times = argc > 3 ? std::atoi(argv[3]) : 100;
    std::vector<double> models, fromBytes, pages, opens, openCpus, shows, showCpu, loads, bares;
    std::ifstream file(argv[2], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    for (int i = 0; i < times; ++i) {
        QElapsedTimer timer;
        timer.start();
        {
            const teaching::TaskModel model = teaching::TaskModel::Open(argv[2]);
            models.push_back(Milliseconds(timer));
        }
        {
            timer.restart();
            const teaching::TaskModel model = teaching::TaskModel::FromBytes(bytes);
            fromBytes.push_back(Milliseconds(timer));
            if (model.QuestionCount() == 0)
                return 1;
        }
        {
            // The floor's two parts: LoadTask, and the window without a task shown.
            benchtask::NullView view;
            timer.restart();
            engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
            engine.LoadTask(argv[2]);
            loads.push_back(Milliseconds(timer));
            Editor bare;
            timer.restart();
            bare.ShowAndPaint();
            bares.push_back(Milliseconds(timer));
            Settle();
        }
        timer.restart();
        Editor editor;
        pages.push_back(Milliseconds(timer));
        timer.restart();
        const double openCpu = ThreadCpuMs();
        editor.page->OpenTask(QString::fromLocal8Bit(argv[2]));
        opens.push_back(Milliseconds(timer));
        openCpus.push_back(ThreadCpuMs() - openCpu);
        timer.restart();
        const double cpu = ThreadCpuMs();
        editor.ShowAndPaint();
        shows.push_back(Milliseconds(timer));
        showCpu.push_back(ThreadCpuMs() - cpu);
        Settle();
    }
    std::printf("TaskModel::FromBytes %.2f ms, OpenTask on the thread %.2f ms, ", Median(fromBytes),
                Median(openCpus));
    std::printf(
        "TaskModel::Open %.2f, the window %.2f, OpenTask %.2f, shown and painted %.2f ms (%.2f ms "
        "on the thread)\n",
        Median(models), Median(pages), Median(opens), Median(shows), Median(showCpu));
    std::printf(
        "the floor: LoadTask %.2f ms, the window without a task shown and painted %.2f ms\n",
        Median(loads), Median(bares));
    return 0;
}

// Child mode for a profiler: checks the task in FILE again and again.
int CheckOften(int argc, char** argv) {
    QApplication app(argc, argv);
    Editor editor(argv[2]);
    editor.ShowAndPaint();
    editor.WaitForChecks();
    const int times = argc > 3 ? std::atoi(argv[3]) : 20;
    std::vector<double> cpu;
    for (int i = 0; i < times; ++i) {
        const double before = ThreadCpuMs();
        editor.page->CheckNow();
        while (editor.page->IsChecking())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Settle();
        cpu.push_back(ThreadCpuMs() - before);
    }
    std::printf("GUI-thread time of a check %.2f ms\n", Median(cpu));
    return 0;
}

double PeakOfChild(const QString& self, const QStringList& args) {
    QProcess child;
    child.start(self, QStringList{QStringLiteral("memory")} + args);
    if (!child.waitForFinished(120000) || child.exitCode() != 0) {
        std::fprintf(stderr, "the memory child failed: %s\n", child.readAllStandardError().data());
        std::exit(1);
    }
    return child.readAllStandardOutput().trimmed().toDouble() / (1 << 20);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::string(argv[1]) == "memory")
        return PeakOfWindow(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "open")
        return OpenOften(argc, argv);
    if (argc > 2 && std::string(argv[1]) == "check")
        return CheckOften(argc, argv);
    QApplication app(argc, argv);

    const testsupport::TempDir folder;
    const std::string path = folder / "task.txt";
    const std::string small = folder / "small.txt";
    const std::string trapped = folder / "trapped.txt";
    benchtask::WriteTask(path, kQuestions);
    // The live check of a task without traps, whose findings list is empty.
    benchtask::WriteTask(small, kCheckQuestions, false);
    // And one whose every fourth picture is missing: more findings than the list shows (1,000).
    benchtask::WriteTask(trapped, kCheckQuestions);
    std::ifstream sized(path, std::ios::binary | std::ios::ate);
    const double fileMiB = static_cast<double>(sized.tellg()) / (1 << 20);
    using benchtable::Fixed;

    // Opening: the window without a task, LoadTask alone, and the window opening the task.
    std::vector<double> bare, loads, opens;
    for (int round = 0; round < kRounds; ++round) {
        {
            QElapsedTimer timer;
            timer.start();
            Editor editor;
            editor.ShowAndPaint();
            bare.push_back(Milliseconds(timer));
        }
        {
            benchtask::NullView view;
            QElapsedTimer timer;
            timer.start();
            engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
            engine.LoadTask(path);
            loads.push_back(Milliseconds(timer));
            if (engine.Store().QuestionCount() != kQuestions)
                return 1;
        }
        {
            QElapsedTimer timer;
            timer.start();
            Editor editor(path);
            editor.ShowAndPaint();
            opens.push_back(Milliseconds(timer));
            if (editor.page->Model().QuestionCount() != kQuestions)
                return 1;
        }
        Settle();
    }
    const double open = Median(opens), window = Median(bare), load = Median(loads);
    std::printf("open %.1f ms, window without a task %.1f ms, LoadTask %.1f ms\n", open, window,
                load);

    // Edits and typing, by turns with the floor's insert.
    Editor editor(path);
    editor.ShowAndPaint();
    editor.WaitForChecks();
    QStringList rows;
    rows.reserve(kQuestions);
    for (int q = 1; q <= kQuestions; ++q)
        rows << QStringLiteral("%1. Вопрос номер %1: сколько будет сложить?").arg(q);
    QStringListModel plain(rows);
    QListView floorView;
    floorView.setUniformItemSizes(true);
    floorView.setModel(&plain);
    floorView.resize(400, 700);
    floorView.show();
    Settle();
    teacher::EditorPage& page = *editor.page;
    page.SelectQuestion(kQuestions / 2);
    Settle();
    auto* text = editor.window.findChild<QLineEdit*>(QStringLiteral("QuestionText"));
    text->setFocus();
    Settle();
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"add", [&] { page.AddQuestion(); }},
        {"delete", [&] { page.DeleteQuestion(); }},
        {"move", [&] { page.MoveQuestion(1); }},
        {"undo", [&] { page.UndoStack().undo(); }},
    };
    std::vector<std::vector<double>> editTimes(edits.size());
    std::vector<double> inserts, keys;
    for (int round = 0; round < kRounds; ++round) {
        for (std::size_t e = 0; e < edits.size(); ++e) {
            QElapsedTimer timer;
            timer.start();
            edits[e].second();
            Settle();
            editTimes[e].push_back(Milliseconds(timer));

            timer.restart();
            const int at = kQuestions / 2;
            plain.insertRows(at, 1);
            plain.setData(plain.index(at), QStringLiteral("новый вопрос"));
            Settle();
            inserts.push_back(Milliseconds(timer));
            plain.removeRows(at, 1);
            Settle();
        }
        text->setFocus();
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(text, Qt::Key_A, Qt::NoModifier);
        Settle();
        keys.push_back(Milliseconds(timer));
    }
    editor.WaitForChecks();
    const double insert = Median(inserts);
    double worstEdit = 0;
    std::string editFigures;
    for (std::size_t e = 0; e < edits.size(); ++e) {
        const double median = Median(editTimes[e]);
        worstEdit = std::max(worstEdit, median);
        editFigures += std::string(e > 0 ? ", " : "") + edits[e].first + " " + Fixed(median, 1);
    }
    const double key = Median(keys);

    // The live check: the GUI thread's own time from the request to the findings shown.
    const auto checkTime = [&](const std::string& task, double& wall) {
        Editor checked(task);
        checked.ShowAndPaint();
        checked.WaitForChecks();
        std::vector<double> cpu, walls;
        for (int round = 0; round < 9; ++round) {
            QElapsedTimer timer;
            timer.start();
            const double before = ThreadCpuMs();
            checked.page->CheckNow();
            // Waits as the program's event loop does, asleep until the result arrives: a loop
            // that polled would count its own turns as the GUI thread's time.
            while (checked.page->IsChecking())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            Settle();
            cpu.push_back(ThreadCpuMs() - before);
            walls.push_back(Milliseconds(timer));
        }
        wall = Median(walls);
        return Median(cpu);
    };
    double smallWall = 0;
    double largeWall = 0;
    double trappedWall = 0;
    const double smallGui = checkTime(small, smallWall);
    const double trappedGui = checkTime(trapped, trappedWall);
    const double largeGui = checkTime(path, largeWall);

    // Peak memory, each in a process of its own.
    const QString self = QCoreApplication::applicationFilePath();
    const double emptyPeak = PeakOfChild(self, {});
    const double openPeak = PeakOfChild(self, {QString::fromStdString(path)});

    benchtable::RatioRow(
        "editor, 100,000 questions: one edit to the list painted (the slowest of "
        "add, delete, move, undo) / a uniform-row QListView insert",
        worstEdit / insert, 2.0,
        editFigures + " / " + Fixed(insert, 1) + " ms (medians of " + std::to_string(kRounds) +
            ")");
    benchtable::Row("editor, 100,000 questions: one typed character to the page painted",
                    Fixed(key, 1) + " ms", "≤ 16 ms", key <= 16,
                    "median of " + std::to_string(kRounds));
    benchtable::RatioRow(
        "editor: open 100,000 questions to the first painted window / the window without a task "
        "+ LoadTask",
        open / (window + load), 1.5,
        Fixed(open, 1) + " / " + Fixed(window, 1) + " + " + Fixed(load, 1) + " ms (medians of " +
            std::to_string(kRounds) + " by turns)");
    benchtable::RatioRow(
        "editor: peak memory with 100,000 questions open / the program without a task + 2× the "
        "file",
        openPeak / (emptyPeak + 2 * fileMiB), 1.0,
        Fixed(openPeak, 1) + " / " + Fixed(emptyPeak, 1) + " + 2 × " + Fixed(fileMiB, 1) + " MiB");
    benchtable::Row("editor: GUI-thread time of one live check, 5,000 questions",
                    Fixed(smallGui, 1) + " ms", "≤ 50 ms", smallGui <= 50,
                    "the check itself " + Fixed(smallWall, 0) + " ms on its thread (medians of 9)");
    benchtable::Row("the same, 5,000 questions, 1,000 findings listed (pictures missing)",
                    Fixed(trappedGui, 1) + " ms", "≤ 50 ms", trappedGui <= 50,
                    "the check itself " + Fixed(trappedWall, 0) + " ms on its thread");
    benchtable::Row(
        "the same at the live check's limit, 100,000 questions, 1,000 findings listed "
        "(pictures missing)",
        Fixed(largeGui, 1) + " ms", "≤ 50 ms", largeGui <= 50,
        "the check itself " + Fixed(largeWall, 0) + " ms on its thread");
    return 0;
}

// "Начать" on a task of 1,000,000 questions in the real window, offscreen: from the menu command
// to the first question painted, against LoadTask of the same file alone on a fresh engine. Each
// round starts from a freshly built window that is already on the screen, as a pupil's first
// "Начать" does, and the two are measured by turns in this one process.
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "BenchTask.h"
#include "tests/support/TempDir.h"
#include "ui/Program.h"
#include "ui/Shell.h"

namespace {

constexpr int kRounds = 9;

// Answers every box at once; a box in this benchmark is a failure.
class QuietShell : public ui::Shell {
  public:
    void ErrorBox(const QString& text) override { Fail(text); }
    void NoticeBox(const QString& text) override { Fail(text); }
    void RequestEnd() override {}

  private:
    static void Fail(const QString& text) {
        std::fprintf(stderr, "unexpected box: %s\n", qPrintable(text));
        std::exit(1);
    }
};

// Notes the first paint of a widget.
class PaintWatch : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Milliseconds from "Начать" to the first question painted.
double StartButton(ui::Shell& shell, const std::string& path) {
    ui::Forms forms(shell, engine::Settings{"/nonexistent", "teacher"});
    forms.Form1.ShowFillingScreen();
    if (!QTest::qWaitForWindowExposed(&forms.Form1))
        std::exit(1);
    forms.Form1.TestEngine().SetTaskFilePath(path);
    auto* question = forms.Form1.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    auto* start = forms.Form1.findChild<QAction*>(QStringLiteral("N2"));
    PaintWatch watch;
    question->viewport()->installEventFilter(&watch);
    QApplication::processEvents();
    watch.painted = false;

    QElapsedTimer timer;
    timer.start();
    start->trigger();
    while (!watch.painted)
        QApplication::processEvents(QEventLoop::AllEvents);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (question->toPlainText().isEmpty())
        std::exit(1);
    return ms;
}

// Milliseconds of LoadTask on a fresh engine.
double LoadAlone(const std::string& path) {
    benchtask::NullView view;
    engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
    QElapsedTimer timer;
    timer.start();
    engine.LoadTask(path);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (engine.Store().QuestionCount() != benchtask::kQuestions)
        std::exit(1);
    return ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const testsupport::TempDir folder;
    const std::string path = folder / "task.txt";
    benchtask::WriteTask(path);

    QuietShell shell;
    ui::Application app(argc, argv, shell);
    ui::PrepareApplication(app);

    std::vector<double> starts, loads;
    LoadAlone(path);  // the file into the page cache
    for (int round = 0; round < kRounds; ++round) {
        starts.push_back(StartButton(shell, path));
        loads.push_back(LoadAlone(path));
        std::printf("round %d: Начать %.1f ms, LoadTask %.1f ms\n", round + 1, starts.back(),
                    loads.back());
    }
    const double start = Median(starts), load = Median(loads);
    using benchtable::Fixed;
    benchtable::Row("\"Начать\" on 1,000,000 questions to the first question painted, offscreen",
                    Fixed(start, 0) + " ms", "≤ 100 ms", start <= 100,
                    "medians of " + std::to_string(kRounds) + " by turns");
    benchtable::RatioRow("the same \"Начать\" / LoadTask of that task alone", start / load, 1.5,
                         Fixed(start, 0) + " / " + Fixed(load, 0) + " ms");
    return 0;
}

// The teacher's window on a 1024 × 768 screen (a school projector, an old monitor), offscreen:
// in every state of its pages the window stays within the screen and every button, the chart
// and the findings are there whole; long texts wrap or are cut with the whole text kept.
#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <deque>
#include <functional>

#include "../ui/UiTestKit.h"
#include "layout/Fonts.h"
#include "teacher/EditorPage.h"
#include "teacher/FindingsList.h"
#include "teacher/JournalPage.h"
#include "teacher/Labels.h"
#include "teacher/Program.h"
#include "teacher/Prompts.h"
#include "teacher/ResultsPage.h"
#include "teacher/TeacherWindow.h"
#include "teaching/Journal.h"
#include "tests/support/QtTestSetup.h"

namespace {

// The size that main gives the offscreen screen; the test compares the two before it measures
// anything.
constexpr QSize kScreen(1024, 768);
// What a window manager takes for the window's title and frame (openbox: about 25 pixels).
constexpr int kTitle = 30;

// Answers at once in place of the dialogs, which would otherwise wait for a person and stall the
// test. The two names are fields because a state has to set them before it calls the page method
// that asks.
class ScriptedPrompts final : public teacher::Prompts {
  public:
    SaveAnswer AskSave(QWidget*, const QString&) override { return SaveAnswer::Discard; }
    bool Confirm(QWidget*, const QString&) override { return true; }
    void Inform(QWidget*, const QString&) override {}
    void Warn(QWidget*, const QString&) override {}
    QString ChooseTaskToOpen(QWidget*, const QString&) override { return {}; }
    QString ChooseTaskToSave(QWidget*, const QString&) override { return saveName; }
    QString ChoosePicture(QWidget*, const QString&) override { return pictureName; }
    QString saveName, pictureName;
};

// A folder name as long as people make them.
const QString kLongFolder =
    QStringLiteral("Задания_для_контрольной_работы_по_географии_за_первое_полугодие_2026_года");

}  // namespace

// One test body run over a table of states. Each run builds its own folder, prompts and window,
// brings the pages to the state, and then goes through the same measurements.
class ScreenFitTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before each row, so settings saved in one state can't change how the
    // window of the next one opens. The two names are those main sets for the application.
    void init() {
        QSettings(QStringLiteral("schooltest"), QStringLiteral("schooltest-teacher")).clear();
    }

    // These strings are compared literally in the test below, so a renamed row must be renamed
    // there too. "no task" has no branch of its own: it measures the window just as it opens.
    void EveryStateFitsTheScreen_data() {
        QTest::addColumn<QString>("state");
        for (const char* state :
             {"no task", "new task", "opened task with a long path", "after a picture import",
              "results of a wide class", "journal of a wide class"})
            QTest::newRow(state) << QString::fromLatin1(state);
    }

    // Files are laid out first, then the window is shown and driven to the row's state. Each
    // branch adds to one list the widgets that must be whole, and the checks after the branches
    // are common to all states.
    void EveryStateFitsTheScreen() {
        QFETCH(QString, state);
        QTemporaryDir dir;
        // The long name is nested twice, so the full path is far wider than the screen and has to
        // be wrapped or cut wherever it is shown.
        const QString deep = dir.filePath(kLongFolder + "/" + kLongFolder);
        QVERIFY(QDir().mkpath(deep));
        const QString share = deep + QStringLiteral("/сеть");
        QVERIFY(QDir().mkpath(share + QStringLiteral("/10кл")));
        const QString task = deep + QStringLiteral("/Контрольная_по_географии_вариант_1.txt");
        // Three questions, each with a picture that is not in the folder. Its name has no spaces,
        // so a text quoting it can't be wrapped at words alone.
        std::string bytes;
        for (int q = 1; q <= 3; ++q)
            bytes += "Q" + std::to_string(q) +
                     "\r\na\r\nb\r\nc\r\nd\r\nОчень_длинное_имя_рисунка_без_единого_пробела_"
                     "который_не_найдётся.bmp\r\n";
        uitest::WriteBytes(task, bytes);

        // The journal row keeps a journal of its own, chosen before the pages read anything.
        teaching::WriteJournalSetting(
            state == "journal of a wide class"
                ? "sqlite:" + dir.filePath(QStringLiteral("журнал.sqlite")).toStdString()
                : std::string());
        // Declared before the window, so that it is destroyed after it: the pages are given these
        // prompts by reference.
        ScriptedPrompts prompts;
        teacher::TeacherWindow window;
        teacher::EditorPage* editor = teacher::AddPages(window, prompts, share);
        auto* pages = uitest::Get<QTabWidget>(window, "Pages");
        auto* results = qobject_cast<teacher::ResultsPage*>(pages->widget(1));
        // Some files are added while the page is open, and a QTRY check without a time of its own
        // gives up after five seconds. The short interval brings the next read well within that.
        results->SetPollInterval(100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect screen = window.screen()->availableGeometry();
        // Stops here if the platform gave another screen, as the limits below would then prove
        // nothing.
        QCOMPARE(screen.size(), kScreen);

        QStringList whole;  // the widgets that must be on the screen whole
        if (state == "new task") {
            editor->NewTask();
            QTest::mouseClick(uitest::Get<QPushButton>(window, "AddQuestion"), Qt::LeftButton);
        } else if (state == "opened task with a long path") {
            QVERIFY(editor->OpenTask(task));
            editor->CheckNow();
            // Findings arrive some time after CheckNow returns, hence the long limit of two
            // minutes. Waiting for at least one means that the list is measured with content in
            // it.
            QTRY_VERIFY_WITH_TIMEOUT(
                uitest::Get<teacher::FindingsList>(window, "Findings")->Count() > 0, 120000);
        } else if (state == "after a picture import") {
            const QString photo = deep + QStringLiteral(
                                             "/Фотография_с_экскурсии_по_родному_краю_"
                                             "сделанная_летом_на_берегу_реки.jpg");
            // Larger than the screen in both directions. The status line must later name this very
            // size, 1400 × 1000, which shows that the import went through before the layout is
            // measured.
            QImage image(1400, 1000, QImage::Format_RGB32);
            image.fill(QColor(30, 120, 200));
            QVERIFY(image.save(photo, "JPG"));
            // Both answers must be in place before ChoosePicture, which gets them from the prompts
            // during the call.
            prompts.saveName = deep + QStringLiteral("/новое_задание.txt");
            prompts.pictureName = photo;
            editor->ChoosePicture();
            QVERIFY(uitest::Get<QLabel>(window, "StatusLine")->text().contains("1400 × 1000"));
        } else if (state == "journal of a wide class") {
            auto* journal = uitest::Get<teacher::JournalPage>(window, "journalPage");
            // Marks run through 2 to 5: pupil 1 gets 3, pupil 2 gets 4, pupil 3 gets 5, pupil 4
            // gets 2, and so on.
            for (int i = 1; i <= 30; ++i) {
                uitest::WriteBytes(
                    share + QStringLiteral("/10кл/Константинопольская-Преображенская "
                                           "Александра Владимировна %1.txt")
                                .arg(i),
                    "Q1\r\nВаша оценка - " + std::to_string(2 + i % 4) + "\r\n");
            }
            results->SetTask(task);
            pages->setCurrentIndex(1);
            // The results page must have all 30 pupils before the switch to the journal, so that
            // the journal opens on a class already read.
            QTRY_COMPARE(uitest::Get<QTableView>(window, "resultsTable")->model()->rowCount(), 30);
            pages->setCurrentIndex(2);
            // On failure the journal's own message is printed, which tells more than the class
            // name that did not match.
            QTRY_VERIFY2(journal->CurrentClass() == QStringLiteral("10кл"),
                         qPrintable(uitest::Get<QLabel>(window, "journalMessage")->text()));
            auto* register_ = uitest::Get<QTableView>(window, "journalTable");
            QTRY_COMPARE_WITH_TIMEOUT(register_->model()->rowCount(), 30, 30000);
            // The pupil's chart is among the widgets checked below, so a pupil is selected before
            // measuring.
            register_->selectRow(0);
            whole << "journalSettingButton"
                  << "journalReloadButton"
                  << "journalClassList"
                  << "journalCsvButton"
                  << "journalPdfButton"
                  << "pupilChart";
        } else if (state == "results of a wide class") {
            QString note;
            // Every third pupil has no mark line, so the table mixes rows with and without a mark:
            // pupils 1 and 2 get 3 and 4, pupil 3 none.
            for (int i = 1; i <= 30; ++i) {
                uitest::WriteBytes(
                    share + QStringLiteral("/10кл/Константинопольская-Преображенская "
                                           "Александра Владимировна %1.txt")
                                .arg(i),
                    i % 3 == 0 ? std::string("no mark\r\n")
                               : "Q1\r\nВаша оценка - " + std::to_string(2 + i % 4) + "\r\n");
            }
            results->SetTask(task);
            pages->setCurrentIndex(1);
            auto* table = uitest::Get<QTableView>(window, "resultsTable");
            QTRY_COMPARE(table->model()->rowCount(), 30);
            // Scrolled away and read again: the names are shown from their start.
            table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
            // The new file makes the page read the class again while the table is scrolled to the
            // right; the row count of 31 shows that this read has arrived.
            uitest::WriteBytes(share + QStringLiteral("/10кл/Новенький.txt"),
                               "Ваша оценка - 5\r\n");
            QTRY_COMPARE(table->model()->rowCount(), 31);
            // Lets the events left over from the read run before the scroll position is checked.
            QTest::qWait(50);
            QCOMPARE(table->horizontalScrollBar()->value(), 0);
            // The names whole, and the remarks in the room they are given, wrapped.
            QCOMPARE(table->columnViewportPosition(0), 0);
            const QString name = table->model()->index(0, 0).data().toString();
            // A long name wraps in its cell: every word of it on the screen, every line in the
            // row.
            const QFontMetrics metrics = table->fontMetrics();
            // Split at spaces and hyphens, the places where the name may wrap. A part as wide as
            // the column would be broken or cut, so each must be narrower.
            for (const QString& word : name.split(QRegularExpression(QStringLiteral("[ -]"))))
                QVERIFY2(metrics.horizontalAdvance(word) < table->columnWidth(0), qPrintable(word));
            // Measures the height of the name wrapped to the column less 10 pixels for the cell's
            // margins. The 1000 is merely ample room downwards, so the comparison with the row's
            // height decides.
            const QRect lines = metrics.boundingRect(QRect(0, 0, table->columnWidth(0) - 10, 1000),
                                                     Qt::TextWordWrap, name);
            QVERIFY(lines.height() <= table->rowHeight(0));
            // The right edge of the remarks column must lie inside the viewport, so nothing needs
            // sideways scrolling. The minimum of 100 below keeps that from being met by squeezing
            // the remarks to nothing.
            const int right = table->columnViewportPosition(5) + table->columnWidth(5);
            QVERIFY2(
                right <= table->viewport()->width(),
                qPrintable(QStringLiteral("%1 > %2").arg(right).arg(table->viewport()->width())));
            QVERIFY(table->columnWidth(5) >= 100);
            whole << "refreshButton"
                  << "marksChart"
                  << "taskButton"
                  << "csvButton"
                  << "pdfButton";
        }
        // Added by the tab that is showing, not by the state: widgets on a hidden tab would fail
        // the visibility check.
        if (pages->currentIndex() == 0)
            whole << "ChoosePicture"
                  << "RemovePicture"
                  << "CheckNow"
                  << "Preview"
                  << "Findings"
                  << "MoveDown";
        // Layout changes are carried out through posted events, so they are let through before any
        // geometry is read.
        QApplication::processEvents();
        QTest::qWait(50);

        // The window as the layouts want it: within the screen, with room for a title.
        QVERIFY2(window.minimumSizeHint().width() <= kScreen.width(),
                 qPrintable(QString::number(window.minimumSizeHint().width())));
        // The limit is 768 - 30 = 738 pixels. The hint is checked besides the real size because a
        // window can't be laid out smaller than it.
        QVERIFY2(window.minimumSizeHint().height() <= kScreen.height() - kTitle,
                 qPrintable(QString::number(window.minimumSizeHint().height())));
        QVERIFY2(screen.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1 × %2").arg(window.width()).arg(window.height())));
        for (const QString& name : whole) {
            auto* widget = uitest::Get<QWidget>(window, name.toLatin1().constData());
            QVERIFY2(widget->isVisible(), qPrintable(name));
            // The widgets sit at different depths, so their corners are mapped to the window's
            // coordinates before the comparison.
            const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
            QVERIFY2(window.rect().contains(inWindow), qPrintable(name));
            // Not covered by another widget (a scroll area is its viewport).
            QWidget* face = widget;
            if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
                face = area->viewport();
            // The visible region leaves out what ancestors clip or siblings cover, so a widget cut
            // at an edge gives a smaller rectangle than its own.
            QCOMPARE(face->visibleRegion().boundingRect(), face->rect());
        }
        // No label holds more than the screen's width; a long text is there whole: wrapped in
        // lines its label has room for, or cut with the whole of it in the tooltip.
        for (QLabel* label : window.findChildren<QLabel*>()) {
            // Labels on hidden tabs are skipped, as they may not have been laid out yet.
            if (!label->isVisible())
                continue;
            QVERIFY2(label->width() <= kScreen.width(), qPrintable(label->objectName()));
            // (The task's label names the file; its tooltip is the whole path.)
            if (qobject_cast<teacher::ElidedLabel*>(label) != nullptr) {
                // The tooltip may hold markup, so it is reduced to plain text first. It then
                // either equals the label's text or is a path whose file name ends that text.
                const QString tip = QTextDocumentFragment::fromHtml(label->toolTip()).toPlainText();
                QVERIFY2(tip == label->text() || label->text().endsWith(QFileInfo(tip).fileName()),
                         qPrintable(label->objectName()));
            }
            if (qobject_cast<teacher::WrappingLabel*>(label) == nullptr || label->text().isEmpty())
                continue;
            // Adds up the height the text needs at the label's width, laid out here independently
            // of the label. Each paragraph has a layout of its own, since QTextLayout doesn't
            // break at a newline character.
            qreal lines = 0;
            for (const QString& paragraph : label->text().split(u'\n')) {
                QTextLayout layout(paragraph, label->font());
                QTextOption option;
                // Breaks inside a word when it doesn't fit, which the long names with underscores
                // need.
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(option);
                layout.beginLayout();
                for (QTextLine line = layout.createLine(); line.isValid();
                     line = layout.createLine()) {
                    // The width decides how much text the line takes, so it must be set before the
                    // height is read and the next line created. An invalid line means the text is
                    // used up.
                    line.setLineWidth(label->contentsRect().width());
                    lines += line.height();
                }
                layout.endLayout();
            }
            // One pixel of slack, because the heights are fractional and the label's rectangle is
            // in whole pixels.
            QVERIFY2(label->contentsRect().height() >= lines - 1,
                     qPrintable(label->objectName() + ": " + label->text()));
        }
    }
};

// The setup is made before QApplication, which reads its platform and screen on construction. The
// names must match those init clears, and the size must match kScreen. The exit code is what qExec
// returns, 0 when all rows pass.
int main(int argc, char** argv) {
    testsupport::QtTestOptions options;
    options.screen = QSize(1024, 768);
    options.organization = QStringLiteral("schooltest");
    options.application = QStringLiteral("schooltest-teacher");
    testsupport::QtTestSetup setup(options);
    QApplication app(argc, argv);
    layout::SubstituteFonts();
    ScreenFitTest tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "ScreenFitTest.moc"

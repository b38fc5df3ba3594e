// The results page offscreen, on a share of three classes laid out by the test: the classes, the
// table, the chart's numbers, the refresh after a pupil saves, the task's most-missed questions,
// the selected pupil's wrong questions, and the CSV and PDF exports.
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QValueAxis>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "teacher/EditorPage.h"
#include "teacher/JournalPage.h"
#include "teacher/Program.h"
#include "teacher/Prompts.h"
#include "teacher/ResultsPage.h"
#include "teacher/TeacherWindow.h"
#include "teaching/ResultsCsv.h"
#include "tests/support/Memory.h"
#include "tests/support/QtTestSetup.h"
#include "tests/support/Unprivileged.h"

namespace {

std::string Cp1251(const std::string& utf8) {
    return *platform::Utf8ToCp1251(utf8);
}

void Write(const QString& path, const std::string& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
             static_cast<qint64>(bytes.size()));
}

// A result as the pupil's program writes it, in code page 1251 or UTF-8.
std::string Result(const std::vector<std::string>& wrong, int mark, bool utf8 = false) {
    std::string text;
    for (const std::string& line : wrong)
        text += line + "\r\n";
    text += "Ваша оценка - " + std::to_string(mark) + "\r\n";
    return utf8 ? text : Cp1251(text);
}

template <class T>
T* Get(QWidget& root, const char* name) {
    T* child = root.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr)
        qFatal("no control named %s", name);
    return child;
}

QStringList Column(QTableView* table, int column) {
    QStringList texts;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        texts << table->model()->index(r, column).data().toString();
    return texts;
}

QStringList Rows(QListView* list) {
    QStringList texts;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        texts << list->model()->index(r, 0).data().toString();
    return texts;
}

// What a person reads of a text that Qt may take for rich text (a tooltip, a chart's title): the
// text itself when it is plain, the document's plain text when Qt reads it as markup.
QString AsShown(const QString& text, bool alwaysRich = false) {
    if (!alwaysRich && !Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// What a label shows of its text.
QString AsShown(const QLabel* label) {
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    return AsShown(label->text(), label->textFormat() == Qt::RichText);
}

// Names a pupil can give a file (no '/'): markup that would grow the window to 32,000 px, forge a
// mark in large green, a link, an entity, a terminal's escape sequence.
const QStringList kHostileNames = {
    QStringLiteral("<img width=32000 height=32000 src=x>"),
    QStringLiteral("<font size=6 color=green>Петров: оценка 5<!--"),
    QStringLiteral("<qt><h1>Иванов"),
    QStringLiteral("<a href=\"http:x\">Сидоров<a>"),
    QStringLiteral("&lt;b&gt; &amp; &#60;"),
    QString::fromUtf8("\x1b]0;owned\x07\x1b[2J\x1b[HКозлов"),
    QStringLiteral("<table width=32000><tr><td>Орлов"),
};

QList<qreal> ChartNumbers(QWidget& page) {
    auto* view = Get<QChartView>(page, "marksChart");
    auto* series = qobject_cast<QBarSeries*>(view->chart()->series().value(0));
    if (series == nullptr || series->barSets().isEmpty())
        return {};
    QList<qreal> values;
    for (int i = 0; i < series->barSets().front()->count(); ++i)
        values << series->barSets().front()->at(i);
    return values;
}

// What a poppler command prints for the file.
QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(program, process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PdfPages(const QByteArray& pdf) {
    return static_cast<int>(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") +
                            pdf.count("/Type /Page ") + pdf.count("/Type /Page>") +
                            pdf.count("/Type /Page/"));
}

}  // namespace

class ResultsPageTest : public QObject {
    Q_OBJECT

  private slots:
    // The teacher's program: the editor first, then this page, on the share it is given, then
    // the journal.
    void IsTheProgramsSecondPage() {
        QTemporaryDir share;
        QVERIFY(QDir(share.path()).mkdir(QStringLiteral("7кл")));
        teacher::DesktopPrompts prompts;
        teacher::TeacherWindow window;
        teacher::EditorPage* editor = teacher::AddPages(window, prompts, share.path());
        auto* pages = window.findChild<QTabWidget*>(QStringLiteral("Pages"));
        QVERIFY(pages != nullptr);
        QCOMPARE(pages->count(), 3);
        QCOMPARE(pages->tabText(0), QStringLiteral("Задания"));
        QCOMPARE(pages->widget(0), editor);
        QCOMPARE(pages->tabText(1), QStringLiteral("Результаты"));
        auto* results = qobject_cast<teacher::ResultsPage*>(pages->widget(1));
        QVERIFY(results != nullptr);
        QCOMPARE(results->Share(), share.path());
        QCOMPARE(pages->tabText(2), QStringLiteral("Журнал"));
        // What the results page reads goes into the journal, and the journal page shows it.
        Write(share.path() + QStringLiteral("/7кл/Аня.txt"), Result({}, 5));
        results->RefreshNow();
        auto* journal = qobject_cast<teacher::JournalPage*>(pages->widget(2));
        QVERIFY(journal != nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(journal->Entries().size(), std::size_t{1}, 10000);
    }

    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        share_ = dir_->filePath(QStringLiteral("сеть"));
        for (const char* klass : {"7кл", "8кл", "10кл"})
            QVERIFY(QDir().mkpath(share_ + "/" + QString::fromUtf8(klass)));
        const QString seven = share_ + QStringLiteral("/7кл/");
        Write(seven + QStringLiteral("Иванов.txt"), Result({"Первый?", "Третий?"}, 3));
        Write(seven + QStringLiteral("Петрова.txt"), Result({"Третий?"}, 4, true));
        Write(seven + QStringLiteral("Сидоров.txt"), Result({}, 5));
        Write(seven + QStringLiteral(".txt"), Result({"Третий?"}, 4));
        Write(seven + QStringLiteral("Сломан.txt"), Cp1251("Первый?\r\n"));
        Write(seven + QStringLiteral(".schooltest-0011223344556677.tmp"), Result({}, 2));
        Write(share_ + QStringLiteral("/8кл/Орлов.txt"), Result({"Чужой?"}, 2));
        Write(share_ + QStringLiteral("/8кл/Козлова.txt"), Result({}, 5));
        Write(share_ + QStringLiteral("/10кл/Новиков.txt"), Result({}, 4));
        task_ = dir_->filePath(QStringLiteral("задание.txt"));
        std::string task;
        for (const char* q : {"Первый?", "Второй?", "Третий?"})
            task += std::string(q) + "\r\nда\r\nнет\r\nнет\r\nнет\r\n\r\n";
        Write(task_, Cp1251(task));
    }
    void cleanup() { dir_.reset(); }

    void showsTheClassesAndTheFirstClassAsOneTable() {
        teacher::ResultsPage page(share_);
        page.resize(1200, 800);
        page.show();
        auto* classes = Get<QListWidget>(page, "classList");
        auto* table = Get<QTableView>(page, "resultsTable");
        QTRY_COMPARE(classes->count(), 3);
        QCOMPARE(classes->item(0)->text(), QStringLiteral("7кл"));
        QCOMPARE(classes->item(1)->text(), QStringLiteral("8кл"));
        QCOMPARE(classes->item(2)->text(), QStringLiteral("10кл"));
        QTRY_COMPARE(table->model()->rowCount(), 5);
        QCOMPARE(page.CurrentClass(), QStringLiteral("7кл"));

        QStringList headers;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            headers << table->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"Ученик", "Оценка", "Ошибок", "Сохранено", "Владелец файла",
                                       "Замечание"}));
        QCOMPARE(Column(table, 0),
                 (QStringList{"(без имени)", "Иванов", "Петрова", "Сидоров", "Сломан"}));
        QCOMPARE(Column(table, 1), (QStringList{"4", "3", "4", "5", "—"}));
        QCOMPARE(Column(table, 2), (QStringList{"1", "2", "1", "0", "—"}));
        QCOMPARE(Column(table, 5).last(),
                 QStringLiteral("Нет строки «Ваша оценка - N» в конце файла"));
        QVERIFY(!Column(table, 4).first().isEmpty());
        QVERIFY(
            QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
                .match(Column(table, 3).first())
                .hasMatch());
        QCOMPARE(ChartNumbers(page), (QList<qreal>{0, 1, 2, 1}));
        QVERIFY(Get<QLabel>(page, "refreshedLabel")->text().startsWith("Обновлено в "));
        QCOMPARE(
            Get<QLabel>(page, "summaryLabel")->text(),
            QStringLiteral("Результатов: 4, средняя оценка 4,0, не прочитано как результат: 1"));

        // Sorted by mark, most first; then by the time of saving.
        table->sortByColumn(1, Qt::DescendingOrder);
        QCOMPARE(Column(table, 1), (QStringList{"5", "4", "4", "3", "—"}));
        table->sortByColumn(2, Qt::AscendingOrder);
        QCOMPARE(Column(table, 2), (QStringList{"—", "0", "1", "1", "2"}));

        // Another class.
        classes->setCurrentRow(1);
        QTRY_COMPARE(Column(table, 0), (QStringList{"Козлова", "Орлов"}));
        QCOMPARE(ChartNumbers(page), (QList<qreal>{1, 0, 0, 1}));
    }

    void refreshesWhenAPupilSaves() {
        teacher::ResultsPage page(share_);
        page.SetPollInterval(100);
        page.show();
        auto* table = Get<QTableView>(page, "resultsTable");
        page.SelectClass(QStringLiteral("8кл"));
        QTRY_COMPARE(table->model()->rowCount(), 2);
        QCOMPARE(ChartNumbers(page), (QList<qreal>{1, 0, 0, 1}));

        // A new pupil saves, as the pupil's program does: a temporary file renamed.
        const QString temporary = share_ + QStringLiteral("/8кл/.schooltest-aa.tmp");
        Write(temporary, Result({"Второй?"}, 4));
        QTRY_COMPARE(table->model()->rowCount(), 2);
        QVERIFY(QFile::rename(temporary, share_ + QStringLiteral("/8кл/Белов.txt")));
        QTRY_COMPARE(table->model()->rowCount(), 3);
        QCOMPARE(Column(table, 0), (QStringList{"Белов", "Козлова", "Орлов"}));
        QCOMPARE(ChartNumbers(page), (QList<qreal>{1, 0, 1, 1}));

        // One saves again with another mark; one file is removed.
        QVERIFY(QFile::remove(share_ + QStringLiteral("/8кл/Орлов.txt")));
        Write(share_ + QStringLiteral("/8кл/Козлова.txt"), Result({"Первый?", "Второй?"}, 3));
        QTRY_COMPARE(Column(table, 0), (QStringList{"Белов", "Козлова"}));
        QTRY_COMPARE(ChartNumbers(page), (QList<qreal>{0, 1, 1, 0}));

        // Only one file changes, sorted by mark: its row shows the new mark in its new place,
        // and the selected pupil stays selected.
        table->sortByColumn(1, Qt::AscendingOrder);
        QCOMPARE(Column(table, 0), (QStringList{"Козлова", "Белов"}));
        table->selectRow(0);
        QCOMPARE(Get<QLabel>(page, "pupilLabel")->text(),
                 QStringLiteral("Козлова: оценка 3, ошибки в вопросах (2):"));
        Write(share_ + QStringLiteral("/8кл/Белов.txt"), Result({"Первый?", "Второй?", "x"}, 2));
        QTRY_COMPARE(Column(table, 1), (QStringList{"2", "3"}));
        QCOMPARE(Column(table, 0), (QStringList{"Белов", "Козлова"}));
        QCOMPARE(Column(table, 2), (QStringList{"3", "2"}));
        QCOMPARE(Get<QLabel>(page, "pupilLabel")->text(),
                 QStringLiteral("Козлова: оценка 3, ошибки в вопросах (2):"));
        table->sortByColumn(0, Qt::AscendingOrder);

        // A new class folder appears in the list.
        QVERIFY(QDir().mkpath(share_ + QStringLiteral("/11кл")));
        QTRY_COMPARE(Get<QListWidget>(page, "classList")->count(), 4);
        QCOMPARE(page.CurrentClass(), QStringLiteral("8кл"));
    }

    // In a class of a dozen sorted by mark, most first: a file saved again shows its new values
    // in the place a page opened anew gives it, keeps its selection, and the figures follow;
    // a remark that needs lines makes its row taller, and one line high again once it is short.
    void aFileSavedAgainTakesThePlaceAFreshPageGivesIt() {
        const QString ten = share_ + QStringLiteral("/10кл/");
        const char* const names[] = {"Белов",  "Волков", "Гусев",  "Дроздов", "Егоров", "Жуков",
                                     "Зайцев", "Ильин",  "Козлов", "Лебедев", "Морозов"};
        for (int p = 0; p < 11; ++p)
            Write(ten + QString::fromUtf8(names[p]) + QStringLiteral(".txt"),
                  Result({}, 2 + (p * 7) % 4));
        const auto columns = [](QTableView* table) {
            QList<QStringList> texts;
            for (int c = 0; c < table->model()->columnCount(); ++c)
                texts << Column(table, c);
            return texts;
        };
        // What a page opened now shows of the class, sorted by mark, most first.
        const auto fresh = [&] {
            teacher::ResultsPage other(share_);
            other.SetPollInterval(3600 * 1000);
            auto* table = Get<QTableView>(other, "resultsTable");
            other.SelectClass(QStringLiteral("10кл"));
            other.SetTask(task_);
            while (table->model()->rowCount() != 12 || other.Snapshot().task == std::nullopt) {
                QSignalSpy read(&other, &teacher::ResultsPage::refreshed);
                if (!read.wait(10000))
                    return QList<QStringList>();
            }
            table->sortByColumn(1, Qt::DescendingOrder);
            return columns(table);
        };
        teacher::ResultsPage page(share_);
        page.SetPollInterval(100);
        page.resize(1200, 800);
        page.show();
        auto* table = Get<QTableView>(page, "resultsTable");
        page.SelectClass(QStringLiteral("10кл"));
        page.SetTask(task_);
        QTRY_COMPARE(table->model()->rowCount(), 12);
        table->sortByColumn(1, Qt::DescendingOrder);
        QCOMPARE(columns(table), fresh());
        const int ilin = static_cast<int>(Column(table, 0).indexOf(QStringLiteral("Ильин")));
        table->selectRow(ilin);
        QCOMPARE(Get<QLabel>(page, "pupilLabel")->text(),
                 QStringLiteral("Ильин: ошибок нет, оценка 3"));

        // Ильин from a 3 to the 5s, Белов from the 2s to the last of them.
        Write(ten + QStringLiteral("Ильин.txt"), Result({"Третий?"}, 5));
        Write(ten + QStringLiteral("Белов.txt"), Result({"Первый?", "Второй?", "Третий?"}, 2));
        QTRY_VERIFY(Column(table, 2).count(QStringLiteral("3")) == 1 &&
                    Column(table, 2).count(QStringLiteral("1")) == 1);
        QCOMPARE(columns(table), fresh());
        QCOMPARE(Get<QLabel>(page, "pupilLabel")->text(),
                 QStringLiteral("Ильин: оценка 5, ошибки в вопросах (1):"));
        QCOMPARE(table->selectionModel()->selectedRows().value(0).data().toString(),
                 QStringLiteral("Ильин"));
        QCOMPARE(ChartNumbers(page), (QList<qreal>{3, 1, 4, 4}));
        QCOMPARE(Get<QLabel>(page, "summaryLabel")->text(),
                 QStringLiteral("Результатов: 12, средняя оценка 3,8"));
        const auto missedCount = [&](int row) {
            return Get<QTableWidget>(page, "missedTable")->item(row, 2)->text();
        };
        QCOMPARE(missedCount(0), QStringLiteral("2 из 12"));

        // A question the task does not hold, of fifteen words: the remark says it, on lines of
        // its own.
        std::string paragraph;
        for (int w = 0; w < 15; ++w)
            paragraph += "слово ";
        Write(ten + QStringLiteral("Гусев.txt"), Result({paragraph + "?"}, 4));
        const int line = table->verticalHeader()->defaultSectionSize();
        const auto height = [&](const char* name) {
            return table->rowHeight(
                static_cast<int>(Column(table, 0).indexOf(QString::fromUtf8(name))));
        };
        QTRY_VERIFY(height("Гусев") > line);
        QCOMPARE(height("Жуков"), line);
        QVERIFY(
            Get<QLabel>(page, "summaryLabel")
                ->text()
                .startsWith(QStringLiteral("Результатов: 11, средняя оценка 3,7. Не из этого")));
        QCOMPARE(columns(table), fresh());
        // Another such remark, a little shorter: the columns keep their widths.
        Write(ten + QStringLiteral("Жуков.txt"),
              Result({paragraph.substr(2 * std::string("слово ").size()) + "?"}, 5));
        QTRY_VERIFY(height("Жуков") > line);
        QVERIFY(height("Гусев") > line);
        QCOMPARE(height("Зайцев"), line);
        Write(ten + QStringLiteral("Гусев.txt"), Result({"Первый?"}, 4));
        Write(ten + QStringLiteral("Жуков.txt"), Result({}, 5));
        QTRY_COMPARE(height("Гусев"), line);
        QTRY_COMPARE(height("Жуков"), line);
        QCOMPARE(columns(table), fresh());
    }

    // In a class of more rows than are measured one by one, every row is as high as the rows
    // that wrap most: a file saved again with a remark of many lines makes them all taller, and
    // one line high again once it is short.
    void aFileSavedAgainInALargeClassSetsTheHeightOfEveryRow() {
        const QString ten = share_ + QStringLiteral("/10кл/");
        for (int p = 0; p < 600; ++p)
            Write(ten + QStringLiteral("Ученик %1.txt").arg(p), Result({}, 2 + p % 4));
        teacher::ResultsPage page(share_);
        page.SetPollInterval(100);
        page.resize(1200, 800);
        page.show();
        auto* table = Get<QTableView>(page, "resultsTable");
        page.SelectClass(QStringLiteral("10кл"));
        page.SetTask(task_);
        QTRY_COMPARE(table->model()->rowCount(), 601);
        QTRY_VERIFY(page.Snapshot().task.has_value());
        const int line = table->verticalHeader()->defaultSectionSize();
        std::string question;
        for (int w = 0; w < 15; ++w)
            question += "слово ";
        Write(ten + QStringLiteral("Ученик 7.txt"), Result({question + "?"}, 4));
        QTRY_VERIFY(table->verticalHeader()->defaultSectionSize() > line);
        QCOMPARE(table->rowHeight(0), table->verticalHeader()->defaultSectionSize());
        Write(ten + QStringLiteral("Ученик 7.txt"), Result({"Первый?"}, 4));
        QTRY_COMPARE(table->verticalHeader()->defaultSectionSize(), line);
        QCOMPARE(table->rowHeight(600), line);
    }

    // Sorted by remark, a file saved again with another remark goes to its new place among the
    // remarks, and the others keep theirs.
    void aFileSavedAgainSortsByItsNewRemark() {
        Write(share_ + QStringLiteral("/8кл/Аня.txt"), "");
        teacher::ResultsPage page(share_);
        page.SetPollInterval(100);
        page.show();
        auto* table = Get<QTableView>(page, "resultsTable");
        page.SelectClass(QStringLiteral("8кл"));
        QTRY_COMPARE(table->model()->rowCount(), 3);
        table->sortByColumn(5, Qt::AscendingOrder);
        QCOMPARE(Column(table, 0), (QStringList{"Козлова", "Орлов", "Аня"}));
        Write(share_ + QStringLiteral("/8кл/Козлова.txt"), Cp1251("Первый?\r\n"));
        QTRY_COMPARE(Column(table, 0), (QStringList{"Орлов", "Козлова", "Аня"}));
        QCOMPARE(Column(table, 5),
                 (QStringList{"", "Нет строки «Ваша оценка - N» в конце файла", "Файл пуст"}));
        table->sortByColumn(5, Qt::DescendingOrder);
        QCOMPARE(Column(table, 0), (QStringList{"Аня", "Козлова", "Орлов"}));
    }

    void showsTheMostMissedQuestionsOfATask() {
        teacher::ResultsPage page(share_);
        page.show();
        auto* table = Get<QTableView>(page, "resultsTable");
        auto* missed = Get<QTableWidget>(page, "missedTable");
        QTRY_COMPARE(table->model()->rowCount(), 5);
        QVERIFY(missed->isHidden());
        page.SetTask(task_);
        QTRY_COMPARE(missed->rowCount(), 3);
        QVERIFY(!missed->isHidden());
        // Ranked: Третий? by 3 of 4, Первый? by 1, Второй? by none.
        QCOMPARE(missed->item(0, 0)->text(), QStringLiteral("3"));
        QCOMPARE(missed->item(0, 1)->text(), QStringLiteral("Третий?"));
        QCOMPARE(missed->item(0, 2)->text(), QStringLiteral("3 из 4"));
        QCOMPARE(missed->item(1, 0)->text(), QStringLiteral("1"));
        QCOMPARE(missed->item(1, 2)->text(), QStringLiteral("1 из 4"));
        QCOMPARE(missed->item(2, 2)->text(), QStringLiteral("0 из 4"));

        // The selected pupil's wrong questions, with their numbers in the task.
        table->selectRow(1);  // Иванов
        auto* wrong = Get<QListView>(page, "wrongList");
        QCOMPARE(Rows(wrong), (QStringList{"1. Первый?", "3. Третий?"}));
        QCOMPARE(Get<QLabel>(page, "pupilLabel")->text(),
                 QStringLiteral("Иванов: оценка 3, ошибки в вопросах (2):"));

        // A class whose result cannot belong to the task.
        page.SelectClass(QStringLiteral("8кл"));
        QTRY_COMPARE(Column(table, 0), (QStringList{"Козлова", "Орлов"}));
        QCOMPARE(Column(table, 5).last(),
                 QStringLiteral("Не из этого задания: нет вопроса «Чужой?»"));
        QCOMPARE(missed->item(0, 2)->text(), QStringLiteral("0 из 1"));
        // One rule for every figure: the foreign result is in none, and the page says so.
        QCOMPARE(ChartNumbers(page), (QList<qreal>{0, 0, 0, 1}));
        QCOMPARE(Get<QLabel>(page, "summaryLabel")->text(),
                 QStringLiteral("Результатов: 1, средняя оценка 5,0. Не из этого задания: 1 (в них "
                                "есть вопросы, которых в задании нет); они не учтены ни в оценках, "
                                "ни в средней, ни в вопросах"));
        table->selectRow(1);
        QCOMPARE(Rows(Get<QListView>(page, "wrongList")),
                 QStringList{QStringLiteral("Чужой? (нет в задании)")});

        // A task that is gone is said so, and the page goes on without it.
        page.SetTask(dir_->filePath(QStringLiteral("нет.txt")));
        auto* message = Get<QLabel>(page, "messageLabel");
        QTRY_VERIFY(!message->isHidden());
        QVERIFY(message->text().endsWith(QStringLiteral("не прочитано: такого файла нет")));
        QVERIFY(missed->isHidden());
    }

    // A class of the pupil's list without a folder loses every result saved in it: the page
    // names it, and makes the folders with the modes of a class folder where it may.
    void namesAndMakesTheMissingClassFolders() {
        teacher::ResultsPage page(share_);
        page.show();
        auto* missing = Get<QLabel>(page, "missingClassesLabel");
        auto* create = Get<QPushButton>(page, "createClassesButton");
        QTRY_VERIFY(missing->isVisible());
        QCOMPARE(missing->text(),
                 QStringLiteral("На общей папке нет папок классов 9кл, 11кл: учеников этих классов "
                                "программа не сможет сохранить."));
        QVERIFY(create->isVisible());
        ::umask(022);
        QTest::mouseClick(create, Qt::LeftButton);
        QTRY_VERIFY(!missing->isVisible());
        QVERIFY(!create->isVisible());
        for (const char* klass : {"9кл", "11кл"}) {
            struct stat status {};
            QCOMPARE(::stat(QFile::encodeName(share_ + "/" + QString::fromUtf8(klass)), &status),
                     0);
            QVERIFY(S_ISDIR(status.st_mode));
            QCOMPARE(status.st_mode & 07777, 03733u);
            QCOMPARE(status.st_uid, ::geteuid());
        }
        QCOMPARE(Get<QListWidget>(page, "classList")->count(), 5);

        // One class left to make, in a share this account may not write: said, no button.
        QVERIFY(QDir(share_).rmdir(QStringLiteral("11кл")));
        QVERIFY(QFile::setPermissions(share_, QFile::ReadOwner | QFile::ExeOwner));
        page.RefreshNow();
        QTRY_VERIFY(missing->isVisible());
        QVERIFY(missing->text().startsWith(QStringLiteral(
            "На общей папке нет папки класса 11кл: учеников этого класса программа не сможет "
            "сохранить.")));
        if (::geteuid() != 0) {  // root may write anywhere
            QVERIFY(!create->isVisible());
            QVERIFY(missing->text().contains(QStringLiteral("владелец папки результатов")));
        }
        // Whether the page offers the button, for an account without root's rights: only where
        // it may write the share.
        const std::string share = QFile::encodeName(share_).toStdString();
        const auto mayCreate = [&] {
            return testsupport::AsUnprivileged(
                [&] { return std::string(teacher::MayCreateFolders(share) ? "yes" : "no"); });
        };
        const QFile::Permissions readable =
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(dir_->path(), readable | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(share_, readable));
        QCOMPARE(mayCreate(), std::string("no"));
        QVERIFY(QFile::setPermissions(share_, readable | QFile::WriteOwner | QFile::WriteOther));
        QCOMPARE(mayCreate(), std::string("yes"));
        QVERIFY(
            QFile::setPermissions(share_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // "Задание…" opens where the task open in the editor lies; a report is offered under the
    // class's name and the day, in the teacher's documents rather than on the pupils' share.
    void choosesFoldersForTheTeacher() {
        teacher::DesktopPrompts prompts;
        teacher::TeacherWindow window;
        teacher::EditorPage* editor = teacher::AddPages(window, prompts, share_);
        auto* page = window.findChild<teacher::ResultsPage*>();
        QCOMPARE(page->TaskDialogFolder(), dir_->path());  // beside the share
        const QString lessons = dir_->filePath(QStringLiteral("уроки"));
        QVERIFY(QDir().mkpath(lessons));
        QVERIFY(QFile::copy(task_, lessons + QStringLiteral("/t.txt")));
        QVERIFY(editor->OpenTask(lessons + QStringLiteral("/t.txt")));
        QCOMPARE(page->TaskDialogFolder(), lessons);
        page->SetTask(task_);
        QCOMPARE(page->TaskDialogFolder(), dir_->path());

        QTRY_VERIFY(page->Snapshot().report.has_value());
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QCOMPARE(page->SuggestedReportPath(QStringLiteral(".csv")),
                 QDir(documents).filePath(QStringLiteral("7кл_") + day + QStringLiteral(".csv")));
        QCOMPARE(page->SuggestedReportPath(QStringLiteral(".pdf")),
                 QDir(documents).filePath(QStringLiteral("7кл_") + day + QStringLiteral(".pdf")));
    }

    void saysWhenTheShareCannotBeRead() {
        teacher::ResultsPage page(dir_->filePath(QStringLiteral("нет")));
        page.show();
        auto* message = Get<QLabel>(page, "messageLabel");
        QTRY_VERIFY(!message->isHidden());
        QVERIFY(message->text().endsWith(
            QStringLiteral("не читается: такой папки нет (File not found). Выберите её кнопкой "
                           "«Папка результатов…».")));
        QCOMPARE(Get<QListWidget>(page, "classList")->count(), 0);
        // Choosing the right folder shows it, and the next start opens it again.
        page.SetShare(share_);
        QTRY_COMPARE(Get<QTableView>(page, "resultsTable")->model()->rowCount(), 5);
        QVERIFY(message->isHidden());
        teacher::ResultsPage next;
        QCOMPARE(next.Share(), share_);
        QCOMPARE(Get<QLabel>(next, "shareLabel")->text(), share_);
    }

    void exportsTheClassAsCsvAndPdf() {
        teacher::ResultsPage page(share_);
        page.show();
        QTRY_COMPARE(Get<QTableView>(page, "resultsTable")->model()->rowCount(), 5);
        page.SetTask(task_);
        QTRY_COMPARE(Get<QTableWidget>(page, "missedTable")->rowCount(), 3);

        QString error;
        const QString csv = dir_->filePath(QStringLiteral("7кл.csv"));
        QVERIFY(page.ExportCsv(csv, &error));
        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        const QByteArray bytes = csvFile.readAll();
        QCOMPARE(bytes.toStdString(), teaching::ResultsCsv({*page.Snapshot().report}));
        QVERIFY(
            bytes.startsWith("\xEF\xBB\xBF"
                             "Класс;Ученик;Оценка;Ошибок;Сохранено;Владелец файла;"));
        QVERIFY(bytes.contains("\r\n7кл;Иванов;3;2;"));
        QVERIFY(!page.ExportCsv(dir_->filePath(QStringLiteral("нет/7кл.csv")), &error));
        QVERIFY(!error.isEmpty());

        const QString pdf = dir_->filePath(QStringLiteral("7кл.pdf"));
        const int pages = page.ExportPdf(pdf, &error);
        QCOMPARE(pages, 1);
        QFile pdfFile(pdf);
        QVERIFY(pdfFile.open(QIODevice::ReadOnly));
        const QByteArray document = pdfFile.readAll();
        QVERIFY(document.startsWith("%PDF-"));
        QVERIFY(document.size() > 10000);  // the chart's image is in it
        QCOMPARE(PdfPages(document), pages);
    }

    void aLargeClassMakesAReportOfSeveralPages() {
        const QString big = share_ + QStringLiteral("/9кл/");
        QVERIFY(QDir().mkpath(big));
        for (int i = 1; i <= 120; ++i)
            Write(big + QStringLiteral("Ученик %1.txt").arg(i), Result({"Первый?"}, 2 + i % 4));
        teacher::ResultsPage page(share_);
        page.SelectClass(QStringLiteral("9кл"));
        page.show();
        QTRY_COMPARE(Get<QTableView>(page, "resultsTable")->model()->rowCount(), 120);
        QCOMPARE(ChartNumbers(page), (QList<qreal>{30, 30, 30, 30}));
        QString error;
        const QString pdf = dir_->filePath(QStringLiteral("9кл.pdf"));
        const int pages = page.ExportPdf(pdf, &error);
        QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
        QFile pdfFile(pdf);
        QVERIFY(pdfFile.open(QIODevice::ReadOnly));
        QCOMPARE(PdfPages(pdfFile.readAll()), pages);
    }

    // A class of 44 printed as a class list: the table's header on every page, no row split
    // across a page break, the time of saving on one line, read through the PDF's own text.
    void aReportOfFortyFourPupilsReadsLikeAClassList() {
        const QString big = share_ + QStringLiteral("/9кл/");
        QVERIFY(QDir().mkpath(big));
        QStringList names;
        for (int i = 1; i <= 44; ++i) {
            names << QStringLiteral("Ученица%1 Александрова").arg(i, 2, 10, QLatin1Char('0'));
            Write(big + names.last() + QStringLiteral(".txt"),
                  i % 7 == 0 ? Cp1251("Первый?\r\n") : Result({"Первый?", "Третий?"}, 2 + i % 4));
        }
        teacher::ResultsPage page(share_);
        page.SelectClass(QStringLiteral("9кл"));
        page.SetTask(task_);
        page.show();
        QTRY_COMPARE(Get<QTableView>(page, "resultsTable")->model()->rowCount(), 44);
        QTRY_VERIFY(page.Snapshot().report && page.Snapshot().report->match);
        QString error;
        const QString pdf = dir_->filePath(QStringLiteral("9кл.pdf"));
        const int pages = page.ExportPdf(pdf, &error);
        QVERIFY2(pages > 1, qPrintable(error));
        QCOMPARE(Run("pdfinfo", {pdf}).contains(QStringLiteral("Pages:           %1\n").arg(pages)),
                 true);
        const QRegularExpression time(
            QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d"));
        QStringList seen;
        for (int p = 1; p <= pages; ++p) {
            const QString text = Run("pdftotext", {"-layout", "-f", QString::number(p), "-l",
                                                   QString::number(p), pdf, "-"});
            QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Ученик +Оценка +Ошибок"))),
                     qPrintable(QStringLiteral("page %1:\n%2").arg(p).arg(text)));
            for (const QString& line : text.split(u'\n')) {
                for (const QString& name : names) {
                    if (!line.contains(name))
                        continue;
                    // The whole row on one line: its name, its mark and its time.
                    QVERIFY2(time.match(line).hasMatch(), qPrintable(line));
                    seen << name;
                }
            }
        }
        QCOMPARE(seen, names);
        // And every row inside the page's printed area (A4 of 842 points, margins of 15 mm).
        const QString words = Run("pdftotext", {"-bbox", pdf, "-"});
        const QRegularExpression word(QStringLiteral("<word [^>]*yMax=\"([0-9.]+)\">Ученица"));
        int rows = 0;
        for (auto match = word.globalMatch(words); match.hasNext(); ++rows) {
            const double bottom = match.next().captured(1).toDouble();
            QVERIFY2(bottom <= 842 - 15 / 25.4 * 72, qPrintable(QString::number(bottom)));
        }
        QCOMPARE(rows, 44);
    }

    // Hundreds of results of one mark: at no moment of showing them does the marks axis hold
    // more than a handful of ticks (one a pupil would freeze the page for a class of thousands).
    void theMarksAxisNeverHoldsATickAPupil() {
        const QString big = share_ + QStringLiteral("/9кл/");
        QVERIFY(QDir().mkpath(big));
        constexpr int kPupils = 600;
        for (int i = 1; i <= kPupils; ++i)
            Write(big + QStringLiteral("Ученик %1.txt").arg(i), Result({}, 5));
        teacher::ResultsPage page(share_);
        page.show();
        auto* view = Get<QChartView>(page, "marksChart");
        auto* axis = qobject_cast<QValueAxis*>(view->chart()->axes(Qt::Vertical).value(0));
        QVERIFY(axis != nullptr);
        qreal most = 0;
        const auto ticks = [&] {
            const qreal count = axis->tickType() == QValueAxis::TicksDynamic
                                    ? (axis->max() - axis->min()) / axis->tickInterval() + 1
                                    : axis->tickCount();
            most = std::max(most, count);
        };
        connect(axis, &QValueAxis::rangeChanged, this, ticks);
        connect(axis, &QValueAxis::tickIntervalChanged, this, ticks);
        connect(axis, &QValueAxis::tickCountChanged, this, ticks);
        connect(axis, &QValueAxis::tickTypeChanged, this, ticks);

        QTRY_COMPARE(Get<QTableView>(page, "resultsTable")->model()->rowCount(), 5);
        page.SelectClass(QStringLiteral("9кл"));
        QTRY_COMPARE(Get<QTableView>(page, "resultsTable")->model()->rowCount(), kPupils);
        QCOMPARE(ChartNumbers(page), (QList<qreal>{0, 0, 0, kPupils}));
        QVERIFY(axis->max() > kPupils && axis->max() <= 2 * kPupils);
        page.SelectClass(QStringLiteral("8кл"));
        QTRY_COMPARE(ChartNumbers(page), (QList<qreal>{1, 0, 0, 1}));
        QVERIFY(axis->max() >= 2 && axis->max() <= 5);
        QVERIFY2(most <= 7, qPrintable(QString::number(most)));
    }

    // A pupil fills a result of 1 MiB with line breaks: a million empty wrong questions. Selecting
    // that pupil shows them through the model, at a cost of a few bytes a line.
    void aMillionWrongQuestionsAreAModelNotAMillionItems() {
        const std::string mark = Cp1251("Ваша оценка - 2\r\n");
        const std::size_t lines = (1u << 20) - mark.size();
        Write(share_ + QStringLiteral("/10кл/Новиков.txt"), std::string(lines, '\r') + mark);
        teacher::ResultsPage page(share_);
        page.resize(1024, 768);
        page.show();
        page.SelectClass(QStringLiteral("10кл"));
        auto* table = Get<QTableView>(page, "resultsTable");
        QTRY_COMPARE(Column(table, 2), QStringList{QString::number(lines)});
        auto* wrong = Get<QListView>(page, "wrongList");
        const std::size_t before = testsupport::HeapInUse();
        table->selectRow(0);
        QCoreApplication::processEvents();
        const std::size_t held = testsupport::HeapInUse() - before;
        QCOMPARE(wrong->model()->rowCount(), static_cast<int>(lines));
        QCOMPARE(wrong->model()->index(1000, 0).data().toString(),
                 QStringLiteral("(вопрос без текста)"));
        if (!testsupport::kAddressSanitizer)
            QVERIFY2(held < 32u * lines, qPrintable(QString::number(held)));
        QVERIFY(wrong->uniformItemSizes());
    }

    // Every name that comes from the share (the share's folder, a class, a pupil's file, a task
    // file and its questions) is shown as it is in every label, tooltip and title, and none
    // grows the window.
    void hostileNamesAreShownAsTheyAre() {
        for (const QString& name : kHostileNames) {
            const QTemporaryDir dir;
            const QString share = dir.filePath(name);
            const QString task = dir.filePath(name + ".txt");
            teacher::ResultsPage page(share);
            QVERIFY(ShowShare(page, name, share, task));

            auto* table = Get<QTableView>(page, "resultsTable");
            auto* missed = Get<QTableWidget>(page, "missedTable");
            QCOMPARE(Get<QListWidget>(page, "classList")->item(0)->text(), name);
            QCOMPARE(AsShown(Get<QLabel>(page, "shareLabel")), share);
            QCOMPARE(AsShown(Get<QLabel>(page, "taskLabel")),
                     QStringLiteral("Задание: ") + name + ".txt");
            QCOMPARE(AsShown(Get<QLabel>(page, "taskLabel")->toolTip()), task);
            QCOMPARE(Column(table, 0), QStringList{name});
            QCOMPARE(AsShown(table->model()->index(0, 0).data(Qt::ToolTipRole).toString()),
                     name + ".txt");
            QCOMPARE(AsShown(Get<QLabel>(page, "pupilLabel")),
                     name + QStringLiteral(": оценка 2, ошибки в вопросах (1):"));
            auto* wrong = Get<QListView>(page, "wrongList");
            QCOMPARE(Rows(wrong), QStringList{"1. " + name});
            QCOMPARE(AsShown(wrong->model()->index(0, 0).data(Qt::ToolTipRole).toString()),
                     "1. " + name);
            QCOMPARE(missed->item(0, 1)->text(), name);
            QCOMPARE(AsShown(missed->item(0, 1)->toolTip()), name);
            QCOMPARE(AsShown(Get<QChartView>(page, "marksChart")->chart()->title(), true),
                     QStringLiteral("Оценки: ") + name);

            // A second result whose question the task does not hold: the note quotes it.
            Write(share + "/" + name + "/" + name + " 2.txt",
                  Result({"x" + name.toStdString()}, 3, true));
            page.RefreshNow();
            QTRY_COMPARE(table->model()->rowCount(), 2);
            const QString note = QStringLiteral("Не из этого задания: нет вопроса «x") + name + "»";
            QCOMPARE(Column(table, 5).last(), note);
            QCOMPARE(AsShown(table->model()->index(1, 5).data(Qt::ToolTipRole).toString()), note);

            // The same page for a name as long in wide letters: the hostile one takes no more.
            const QTemporaryDir plainDir;
            const QString plain(name.size(), QChar(u'Ж'));
            teacher::ResultsPage same(plainDir.filePath(plain));
            QVERIFY(ShowShare(same, plain, plainDir.filePath(plain),
                              plainDir.filePath(plain + ".txt")));
            QVERIFY2(page.width() <= same.width() && page.height() <= same.height(),
                     qPrintable(QStringLiteral("%1x%2, not %3x%4")
                                    .arg(page.width())
                                    .arg(page.height())
                                    .arg(same.width())
                                    .arg(same.height())));

            // A task that is not there: its name in the message.
            page.SetTask(task + "x");
            auto* message = Get<QLabel>(page, "messageLabel");
            QTRY_VERIFY(!message->isHidden());
            QVERIFY2(AsShown(message).startsWith(QStringLiteral("Задание ") + task + "x "),
                     qPrintable(AsShown(message)));
        }
    }

    // The program's message boxes show their texts (which name files) as they are.
    void messageBoxesShowTheirTextAsItIs() {
        teacher::DesktopPrompts prompts;
        for (const QString& name : kHostileNames) {
            const QString text = QStringLiteral("Файл %1 изменён.").arg(name);
            const std::vector<std::function<void()>> asks = {
                [&] { prompts.Warn(nullptr, text); },
                [&] { prompts.Inform(nullptr, text); },
                [&] { prompts.Confirm(nullptr, text); },
                [&] { prompts.AskSave(nullptr, text); },
            };
            for (const auto& ask : asks) {
                Qt::TextFormat format = Qt::AutoText;
                QString shown;
                QTimer::singleShot(0, [&] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (box == nullptr)
                        return;
                    format = box->textFormat();
                    shown = box->text();
                    box->reject();
                });
                QTimer::singleShot(2000, [] {
                    if (QWidget* box = QApplication::activeModalWidget())
                        box->close();
                });
                ask();
                QCOMPARE(format, Qt::PlainText);
                QCOMPARE(shown, text);
            }
        }
    }

  private:
    // Lays out a share `share` of one class and one pupil both called `name`, whose one wrong
    // question (and the task's one, in `task`) is `name` too, and shows it at 1024 × 768 with
    // the task chosen and the pupil selected.
    static bool ShowShare(teacher::ResultsPage& page, const QString& name, const QString& share,
                          const QString& task) {
        if (!QDir().mkpath(share + "/" + name))
            return false;
        Write(share + "/" + name + "/" + name + ".txt", Result({name.toStdString()}, 2, true));
        Write(task, (name + "\r\nда\r\nнет\r\nнет\r\nнет\r\n\r\n").toStdString());
        page.resize(1024, 768);
        page.show();
        auto* table = Get<QTableView>(page, "resultsTable");
        if (!QTest::qWaitFor([&] { return table->model()->rowCount() == 1; }))
            return false;
        page.SetTask(task);
        auto* missed = Get<QTableWidget>(page, "missedTable");
        if (!QTest::qWaitFor([&] { return missed->rowCount() == 1; }))
            return false;
        table->selectRow(0);
        QCoreApplication::processEvents();
        return true;
    }

    std::unique_ptr<QTemporaryDir> dir_;
    QString share_;
    QString task_;
};

int main(int argc, char** argv) {
    testsupport::QtTestOptions options;
    options.organization = QStringLiteral("schooltest");
    options.application = QStringLiteral("schooltest-teacher");
    testsupport::QtTestSetup setup(options);
    QApplication app(argc, argv);
    ResultsPageTest tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "ResultsPageTest.moc"

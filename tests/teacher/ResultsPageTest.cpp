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
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "teacher/EditorPage.h"
#include "teacher/Program.h"
#include "teacher/Prompts.h"
#include "teacher/ResultsPage.h"
#include "teacher/TeacherWindow.h"
#include "teaching/ResultsCsv.h"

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
    // The teacher's program: the editor first, then this page, on the share it is given.
    void IsTheProgramsSecondPage() {
        QTemporaryDir share;
        QVERIFY(QDir(share.path()).mkdir(QStringLiteral("7кл")));
        teacher::DesktopPrompts prompts;
        teacher::TeacherWindow window;
        teacher::EditorPage* editor = teacher::AddPages(window, prompts, share.path());
        auto* pages = window.findChild<QTabWidget*>(QStringLiteral("Pages"));
        QVERIFY(pages != nullptr);
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->tabText(0), QStringLiteral("Задания"));
        QCOMPARE(pages->widget(0), editor);
        QCOMPARE(pages->tabText(1), QStringLiteral("Результаты"));
        auto* results = qobject_cast<teacher::ResultsPage*>(pages->widget(1));
        QVERIFY(results != nullptr);
        QCOMPARE(results->Share(), share.path());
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

        // A new class folder appears in the list.
        QVERIFY(QDir().mkpath(share_ + QStringLiteral("/11кл")));
        QTRY_COMPARE(Get<QListWidget>(page, "classList")->count(), 4);
        QCOMPARE(page.CurrentClass(), QStringLiteral("8кл"));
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
        auto* wrong = Get<QListWidget>(page, "wrongList");
        QCOMPARE(wrong->count(), 2);
        QCOMPARE(wrong->item(0)->text(), QStringLiteral("1. Первый?"));
        QCOMPARE(wrong->item(1)->text(), QStringLiteral("3. Третий?"));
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
        QCOMPARE(Get<QListWidget>(page, "wrongList")->item(0)->text(),
                 QStringLiteral("Чужой? (нет в задании)"));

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

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString share_;
    QString task_;
};

int main(int argc, char** argv) {
    QTemporaryDir settings;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settings.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("schooltest"));
    QCoreApplication::setApplicationName(QStringLiteral("schooltest-teacher"));
    ResultsPageTest tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "ResultsPageTest.moc"

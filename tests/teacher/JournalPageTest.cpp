// The journal page offscreen, with the results page recording into a journal of the test's own:
// every result read is recorded once, a pupil who saves again gets a second mark, the register
// and the pupil's history show them as plain text, the CSV and PDF exports, the journal setting
// (a password refused), a journal that cannot be written named on the results page, and the item
// analysis window of the results page.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "teacher/ItemAnalysisView.h"
#include "teacher/JournalPage.h"
#include "teacher/JournalRecorder.h"
#include "teacher/ResultsPage.h"
#include "teaching/Journal.h"
#include "teaching/JournalRegister.h"
#include "tests/support/QtTestSetup.h"
#include "tests/support/SilentServer.h"

namespace {

void Write(const QString& path, const std::string& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
             static_cast<qint64>(bytes.size()));
}

std::string Result(const std::vector<std::string>& wrong, int mark) {
    std::string text;
    for (const std::string& line : wrong)
        text += line + "\r\n";
    return text + "Ваша оценка - " + std::to_string(mark) + "\r\n";
}

template <class T>
T* Get(QWidget& root, const char* name) {
    T* child = root.findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr)
        qFatal("no control named %s", name);
    return child;
}

const char kHostile[] = "<b>Жирный<br> &amp;";

}  // namespace

class JournalPageTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_->filePath(QStringLiteral("data"))));
        share_ = dir_->filePath(QStringLiteral("сеть"));
        QVERIFY(QDir().mkpath(share_ + QStringLiteral("/7кл")));
        task_ = dir_->filePath(QStringLiteral("Дроби.txt"));
        std::string task;
        for (const char* q : {"Один", "Два", "Три"})
            task += std::string(q) + "\r\nверно\r\nнет\r\nнет\r\nнет\r\n\r\n";
        Write(task_, task);
        Write(share_ + QStringLiteral("/7кл/Аня.txt"), Result({}, 5));
        Write(share_ + QStringLiteral("/7кл/Боря.txt"), Result({"Три"}, 3));
        Write(share_ + "/7кл/" + QString::fromUtf8(kHostile) + ".txt", Result({"Два", "Три"}, 2));
    }
    void cleanup() { dir_.reset(); }

    // A read that records and is then outdated (the task chosen while it ran) is not shown, but
    // what it recorded is still told, so that the journal page reads it.
    void WhatAnOutdatedReadRecordedIsTold() {
        teacher::ResultsPage results(share_);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<int> reads{0};
        std::atomic<bool> reading{false};
        results.SetRecorder([&](teacher::ResultsSnapshot& snapshot) {
            if (reads++ == 0) {
                reading = true;
                released.wait();
                snapshot.journalAdded = 3;
            }
        });
        int told = 0;  // as the program's window adds them up, at every refresh
        QObject::connect(&results, &teacher::ResultsPage::refreshed, &results,
                         [&] { told += results.Snapshot().journalAdded; });
        results.RefreshNow();
        QTRY_VERIFY(reading);
        results.SetTask(task_);
        release.set_value();
        QTRY_VERIFY(reads >= 2);
        QTRY_COMPARE(told, 3);
    }

    void RecordsEveryReadAndShowsTheRegister() {
        // A read without a class (no share, or none in it) records nothing and says nothing.
        teacher::ResultsSnapshot none;
        teacher::MakeJournalRecorder()(none);
        QCOMPARE(none.journalAdded, 0);
        QVERIFY(none.journalError.empty());
        QVERIFY(!QFile::exists(QString::fromStdString(teaching::DefaultJournalPath())));

        teacher::ResultsPage results(share_);
        results.SetRecorder(teacher::MakeJournalRecorder());
        teacher::JournalPage journal;
        QObject::connect(&results, &teacher::ResultsPage::refreshed, &journal, [&] {
            if (results.Snapshot().journalAdded > 0)
                journal.Reload();
        });
        results.SetPollInterval(100);
        results.SetTask(task_);
        QTRY_COMPARE_WITH_TIMEOUT(journal.Entries().size(), std::size_t{3}, 10000);
        // Polls with nothing new record nothing new.
        QSignalSpy polls(&results, &teacher::ResultsPage::refreshed);
        QTRY_VERIFY_WITH_TIMEOUT(polls.count() >= 3, 10000);
        QCOMPARE(results.Snapshot().journalAdded, 0);
        QCOMPARE(journal.Entries().size(), std::size_t{3});

        auto* classes = Get<QListWidget>(journal, "journalClassList");
        QCOMPARE(classes->count(), 1);
        QCOMPARE(classes->item(0)->text(), QStringLiteral("7кл"));
        QVERIFY(Get<QLabel>(journal, "journalWhere")
                    ->text()
                    .endsWith("data/schooltest/journal.sqlite"));
        auto* table = Get<QTableWidget>(journal, "journalTable");
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->columnCount(), 3);  // pupil, one lesson, average
        QVERIFY(table->horizontalHeaderItem(1)->text().startsWith(QStringLiteral("Дроби.txt\n")));
        QCOMPARE(table->item(0, 0)->text(), QString::fromUtf8(kHostile));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2"));
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("Аня"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("5"));

        // Боря saves again after the lesson: a second mark in the same lesson, the first kept.
        QTest::qWait(20);
        Write(share_ + QStringLiteral("/7кл/Боря.txt"), Result({}, 5));
        QTRY_COMPARE_WITH_TIMEOUT(journal.Entries().size(), std::size_t{4}, 10000);
        QCOMPARE(table->item(2, 0)->text(), QStringLiteral("Боря"));
        QCOMPARE(table->item(2, 1)->text(), QStringLiteral("3 5"));
        QCOMPARE(table->item(2, 2)->text(), QStringLiteral("4,0"));

        journal.SelectPupil(2);
        auto* history = Get<QTableWidget>(journal, "pupilHistory");
        QCOMPARE(history->rowCount(), 2);
        QCOMPARE(history->item(0, 2)->text(), QStringLiteral("3"));
        QCOMPARE(history->item(1, 2)->text(), QStringLiteral("5"));
        QCOMPARE(history->item(0, 1)->text(), QStringLiteral("Дроби.txt"));
        QCOMPARE(Get<QChartView>(journal, "pupilChart")->chart()->series().size(), 2);

        // A hostile name is text, never markup.
        journal.SelectPupil(0);
        auto* pupil = Get<QLabel>(journal, "journalPupilLabel");
        QCOMPARE(pupil->textFormat(), Qt::PlainText);
        QVERIFY(pupil->text().startsWith(QString::fromUtf8(kHostile)));
        for (QLabel* label : journal.findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);

        // The exports: the register's CSV bytes, and a PDF.
        const QString csv = dir_->filePath(QStringLiteral("журнал.csv"));
        QString error;
        QVERIFY(journal.ExportCsv(csv, &error));
        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        QCOMPARE(csvFile.readAll().toStdString(), teaching::RegisterCsv(journal.Register()));
        const QString pdf = dir_->filePath(QStringLiteral("журнал.pdf"));
        QCOMPARE(journal.ExportPdf(pdf, &error), 1);
        QFile pdfFile(pdf);
        QVERIFY(pdfFile.open(QIODevice::ReadOnly));
        QVERIFY(pdfFile.readAll().startsWith("%PDF"));
        QVERIFY(!journal.ExportCsv(dir_->filePath(QStringLiteral("нет/журнал.csv")), &error));

        // The item analysis of the results page: the task's questions and their figures.
        Get<QPushButton>(results, "itemsButton")->click();
        auto* window = results.findChild<QDialog*>(QStringLiteral("itemAnalysisWindow"));
        QVERIFY(window != nullptr);
        auto* items = Get<QTableWidget>(*window, "itemsTable");
        QCOMPARE(items->rowCount(), 3);
        QCOMPARE(items->item(0, 1)->text(), QStringLiteral("Один"));
        QCOMPARE(items->item(0, 3)->text(), QStringLiteral("3"));
        QCOMPARE(items->item(1, 4)->text(), QStringLiteral("0,67"));
        QVERIFY(Get<QLabel>(*window, "reliabilityLabel")
                    ->text()
                    .startsWith(QStringLiteral("Надёжность теста (KR-20): ")));
        QVERIFY(items->item(0, 6)->text().startsWith(QStringLiteral("Почти все ответили верно")));
        window->close();
    }

    void TheSettingRefusesAPasswordAndAJournalThatCannotBeWrittenIsNamed() {
        teacher::JournalPage journal;
        QString error;
        QVERIFY(!journal.SetSetting(QStringLiteral("postgresql:host=db password=тайна"), &error));
        QVERIFY2(error.contains(QStringLiteral("~/.pgpass")), qPrintable(error));
        QVERIFY(!error.contains(QStringLiteral("тайна")));
        QVERIFY(!QFile::exists(QString::fromStdString(teaching::JournalSettingPath())));

        // A journal in a place where no file can be: the results page says so, the page too.
        Write(dir_->filePath(QStringLiteral("файл")), "x");
        const QString broken = "sqlite:" + dir_->filePath(QStringLiteral("файл/journal.sqlite"));
        QVERIFY(journal.SetSetting(broken, &error));
        QTRY_VERIFY(Get<QLabel>(journal, "journalMessage")->isVisibleTo(&journal));
        QVERIFY(Get<QLabel>(journal, "journalMessage")
                    ->text()
                    .startsWith(QStringLiteral("Журнал не читается: ")));
        teacher::ResultsPage results(share_);
        results.SetRecorder(teacher::MakeJournalRecorder());
        QSignalSpy polls(&results, &teacher::ResultsPage::refreshed);
        results.RefreshNow();
        QTRY_VERIFY_WITH_TIMEOUT(!results.Snapshot().journalError.empty(), 10000);
        QVERIFY(Get<QLabel>(results, "messageLabel")
                    ->text()
                    .contains(QStringLiteral("В журнал не записано: ")));

        // Another file: its own, empty journal.
        const QString other = "sqlite:" + dir_->filePath(QStringLiteral("другой.sqlite"));
        QVERIFY(journal.SetSetting(other, &error));
        QTRY_VERIFY(Get<QLabel>(journal, "journalMessage")->isHidden());
        QCOMPARE(Get<QListWidget>(journal, "journalClassList")->count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(journal.Entries().empty() &&
                                     results.Snapshot().journalAdded == 0 &&
                                     results.Snapshot().journalError.empty(),
                                 10000);
        journal.Reload();
        QTRY_COMPARE_WITH_TIMEOUT(Get<QListWidget>(journal, "journalClassList")->count(), 1, 10000);
    }

    // A journal server that takes the connection and never answers: the page goes on drawing
    // and answering while its read waits, and says why once the read gives up.
    void AServerThatDoesNotAnswerHoldsNothingUp() {
        const testsupport::SilentServer silent;
        QVERIFY(silent.Port() != 0);
        teacher::JournalPage journal;
        QSignalSpy reloaded(&journal, &teacher::JournalPage::reloaded);
        QTRY_COMPARE(reloaded.count(), 1);  // the journal file of this computer
        QString error;
        QVERIFY(journal.SetSetting(QStringLiteral("postgresql:host=127.0.0.1 port=%1 "
                                                  "dbname=journal connect_timeout=3")
                                       .arg(silent.Port()),
                                   &error));
        bool turned = false;
        QTimer::singleShot(0, &journal, [&] { turned = true; });
        QTRY_VERIFY(turned);
        QVERIFY(silent.WaitForConnection(5000));  // the page's read has connected
        QCOMPARE(reloaded.count(), 1);            // still waiting for the server
        QVERIFY(Get<QLabel>(journal, "journalMessage")->isHidden());
        QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 2, 15000);
        QVERIFY2(Get<QLabel>(journal, "journalMessage")
                     ->text()
                     .startsWith(QStringLiteral("Журнал не читается: ")),
                 qPrintable(Get<QLabel>(journal, "journalMessage")->text()));
    }

  private:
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
    JournalPageTest tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "JournalPageTest.moc"

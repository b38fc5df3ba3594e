// The README's picture of the journal page: fills a journal in the data folder (XDG_DATA_HOME)
// with five lessons of a class, shows the page as a window over the whole screen of a real X
// server, selects a pupil, and saves what the X server shows as a PNG.
//   teacher_journal_screenshot FOLDER FILE.png   (with DISPLAY set; run by journal-screenshot.sh)
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "teacher/JournalPage.h"
#include "teaching/Journal.h"

namespace {

void FillJournal() {
    const std::vector<std::string> pupils = {
        "Абрамова Анна",   "Белов Игорь",   "Васильева Ольга", "Григорьев Павел",
        "Дмитриева Мария", "Егоров Артём",  "Жукова Софья",    "Зайцев Кирилл",
        "Ильина Дарья",    "Козлов Максим", "Лебедева Алина",  "Морозов Денис",
    };
    struct Lesson {
        const char* task;
        std::int64_t day;  // seconds since 1970 of the lesson's start
    };
    const std::int64_t monday = 1'799'733'600;  // 12.01.2027 09:00 local time in Moscow
    const Lesson lessons[] = {
        {"Дроби.txt", monday},
        {"Дроби.txt", monday + 2 * 86400},
        {"Проценты.txt", monday + 7 * 86400},
        {"Уравнения.txt", monday + 9 * 86400},
        {"Уравнения.txt", monday + 14 * 86400},
    };
    const std::unique_ptr<teaching::Journal> journal = teaching::OpenJournal("");
    for (std::size_t l = 0; l < std::size(lessons); ++l) {
        auto task = std::make_shared<const teaching::JournalTask>(teaching::JournalTask{
            lessons[l].task, {"Вопрос 1", "Вопрос 2", "Вопрос 3", "Вопрос 4", "Вопрос 5"}});
        std::vector<teaching::JournalRecord> records;
        for (std::size_t p = 0; p < pupils.size(); ++p) {
            if ((p + l) % 7 == 6)
                continue;  // away that day
            teaching::JournalRecord record;
            record.className = "7а";
            record.fileName = pupils[p] + ".txt";
            record.pupil = pupils[p];
            record.owner = "pupil" + std::to_string(p + 1);
            const int wrong = static_cast<int>((p * 3 + l * 5) % 5);
            record.mark = 5 - wrong * 3 / 4;
            for (int q = 0; q < wrong; ++q)
                record.wrongQuestions.push_back("Вопрос " + std::to_string(q + 1));
            record.savedSeconds = lessons[l].day + static_cast<std::int64_t>(p) * 60;
            record.task = task;
            records.push_back(record);
            if (p == 3 && l == 2) {  // took it again after the lesson
                record.mark = 4;
                record.wrongQuestions.resize(1);
                record.savedSeconds += 3600;
                records.push_back(record);
            }
        }
        journal->Record(records, lessons[l].day + 3600);
    }
    teaching::JournalRecord other;
    other.className = "8б";
    other.fileName = other.pupil = "Орлов Тимур";
    other.mark = 5;
    other.savedSeconds = monday;
    journal->Record({other}, monday);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER FILE.png\n", argv[0]);
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(root + QStringLiteral("/сеть/7а"));
    FillJournal();

    teacher::JournalPage journal;
    journal.setWindowTitle(QStringLiteral("Журнал"));
    journal.setGeometry(QApplication::primaryScreen()->availableGeometry());
    journal.showMaximized();
    // The journal is read on the page's own thread: the pupil is chosen once the class is in.
    QObject::connect(&journal, &teacher::JournalPage::reloaded, &journal, [&] {
        if (journal.CurrentClass() == QStringLiteral("7а"))
            journal.SelectPupil(3);
    });
    journal.SelectClass(QStringLiteral("7а"));
    QTimer::singleShot(1500, &journal, [&] {
        const bool saved = QApplication::primaryScreen()->grabWindow(0).save(out, "PNG");
        QCoreApplication::exit(saved ? 0 : 1);
    });
    return QApplication::exec();
}

// The SQLite journal: the table of cases, and what only a file on this computer can show: a
// program killed in the middle of recording, a file system that is full, the file's place and the
// connection setting.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

#include "teaching/Journal.h"
#include "tests/journal/JournalCases.h"
#include "tests/support/TempDir.h"

namespace journaltest {

namespace {

class SqlitePlace : public JournalPlace {
  public:
    std::unique_ptr<teaching::Journal> Open() override {
        return teaching::OpenSqliteJournal(path_);
    }
    void RunRaw(const std::string& statements) override {
        // sqlite3_open makes a missing file but no missing folders, so the journal has to be
        // opened through Open before the first RunRaw.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error);
        // The message is copied and the connection closed before the result is asserted, because a
        // failing ASSERT returns from here at once. sqlite3_free accepts the null pointer left by
        // a success.
        const std::string why = error != nullptr ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << why;
    }

  private:
    // dir_ stands first because path_ is built from it, and members are initialised in the order
    // they are declared.
    testsupport::TempDir dir_;
    std::string path_ = dir_ / "данные/schooltest/journal.sqlite";
};

}  // namespace

std::unique_ptr<JournalPlace> MakePlace() {
    return std::make_unique<SqlitePlace>();
}

}  // namespace journaltest

namespace {

using teaching::JournalRecord;
using testsupport::TempDir;

// A batch of `count` results of one class, each with three wrong questions, numbered from
// `first`; `padding` makes each question that much longer.
std::vector<JournalRecord> Batch(int first, int count, std::size_t padding = 0) {
    std::vector<JournalRecord> batch;
    // Batch(20, 10) gives "Ученик20" to "Ученик29", saved at 1020 to 1029. Callers pass ranges
    // that do not overlap, so that each batch is new to the journal and adds all its entries.
    for (int i = first; i < first + count; ++i) {
        JournalRecord record;
        record.className = "7кл";
        record.fileName = "Ученик" + std::to_string(i) + ".txt";
        record.pupil = "Ученик" + std::to_string(i);
        record.owner = "pupil";
        record.mark = 3;
        for (int q = 0; q < 3; ++q)
            record.wrongQuestions.push_back("Вопрос " + std::to_string(q) +
                                            std::string(padding, 'x'));
        record.savedSeconds = 1000 + i;
        batch.push_back(std::move(record));
    }
    return batch;
}

// Every entry is whole: its three wrong questions are there; the count is whole batches.
void ExpectWholeBatches(teaching::Journal& journal, int batch, int atLeast) {
    const std::vector<teaching::JournalEntry> entries = journal.Entries("7кл");
    EXPECT_GE(static_cast<int>(entries.size()), atLeast);
    // A batch must be recorded whole or not at all: with batches of 10, a count of 37 would mean
    // that part of a batch got in.
    EXPECT_EQ(entries.size() % static_cast<std::size_t>(batch), 0u) << entries.size();
    for (const teaching::JournalEntry& entry : entries)
        ASSERT_EQ(entry.wrongQuestions.size(), 3u) << entry.pupil;
}

std::string IntegrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    std::string result = "no answer";
    // A sound database answers with the single row "ok"; otherwise the first row names a problem.
    // The text belongs to the statement, so it is copied into the result before sqlite3_finalize.
    if (sqlite3_step(stmt) == SQLITE_ROW)
        result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

TEST(SqliteJournal, AProgramKilledWhileRecordingLosesNothingRecordedBefore) {
    TempDir dir;
    const std::string path = dir / "journal.sqlite";
    // The schema is made before the first child starts, and the journal is closed again at once,
    // so that no SQLite connection is carried across the fork.
    teaching::OpenSqliteJournal(path);
    constexpr int kBatch = 10;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            // The child records until it is killed. On a journal error or a failed write it leaves
            // through _exit, since returning would run the rest of the test a second time and
            // remove the parent's temporary folder.
            try {
                std::unique_ptr<teaching::Journal> journal = teaching::OpenSqliteJournal(path);
                for (int n = 0;; ++n) {
                    // In round 1 the fourth batch begins at 100030. The rounds stay apart as long
                    // as each records no more than 10,000 batches.
                    journal->Record(Batch((round * 100000) + n * kBatch, kBatch), 5000);
                    // Sent after Record has returned, so each byte stands for a batch that must
                    // survive the kill.
                    const char done = 1;
                    if (::write(pipeFds[1], &done, 1) != 1)
                        ::_exit(1);
                }
            } catch (const teaching::JournalError&) {
                ::_exit(2);
            }
        }
        ::close(pipeFds[1]);
        // Kill it after a number of batches that differs from round to round, somewhere in the
        // next one.
        int committed = 0;
        char done = 0;
        // The thresholds are 20, 27 and 34 batches. The parent has closed its own write end, so a
        // child that dies early ends the loop with a read of 0 instead of leaving it waiting.
        while (committed < 20 + round * 7 && ::read(pipeFds[0], &done, 1) == 1)
            ++committed;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        while (::read(pipeFds[0], &done, 1) == 1)
            ++committed;  // batches whose notice was still on the way
        ::close(pipeFds[0]);
        // A child that ended by itself, with code 1 or 2, was not killed while recording, and the
        // round would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(IntegrityCheck(path), "ok");
        const std::unique_ptr<teaching::Journal> journal = teaching::OpenSqliteJournal(path);
        ExpectWholeBatches(*journal, kBatch, 0);
        int ofRound = 0;
        for (const teaching::JournalEntry& entry : journal->Entries("7кл")) {
            // The saved time holds the result's number plus 1000, so round 1 owns the times 101000
            // to 200999.
            if (entry.savedSeconds >= 1000 + round * 100000 &&
                entry.savedSeconds < 1000 + (round + 1) * 100000)
                ++ofRound;
        }
        EXPECT_GE(ofRound, committed * kBatch);
        // One batch more is allowed, because the kill can fall after a commit and before its byte
        // is written. With 23 bytes read, 230 or 240 entries are right.
        EXPECT_LE(ofRound, (committed + 1) * kBatch);
    }
}

// Fills the journal at `path` in a child process, after `limit` made its disk small, until a
// record fails; then, with room again, checks what is left. Reports "committed N entries M
// integrity ok after recorded" and the error, or why it could not.
std::string FillUntilFull(const std::string& path, const std::function<std::string()>& limit,
                          const std::function<void()>& room) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        // The limit is set in the child, so the test program and the later cases do not run under
        // it. A non-empty answer is the reason why it could not be set and becomes the whole
        // report.
        std::string report = limit();
        if (report.empty()) {
            constexpr int kBatch = 5;
            int n = 0;
            std::string error;
            try {
                std::unique_ptr<teaching::Journal> journal = teaching::OpenSqliteJournal(path);
                // n grows after Record returns, so it counts the batches that must be kept; the
                // loop ends when Record throws. The padding makes each batch hand over more than
                // 30,000 bytes of questions, to reach the limit soon.
                for (;; ++n)
                    journal->Record(Batch(n * kBatch, kBatch, 2000), 5000);
            } catch (const teaching::JournalError& e) {
                error = e.what();
            }
            room();
            std::string after = "recorded";
            std::size_t entries = 0;
            bool whole = true;
            try {
                // The program opens the journal again after a failed record.
                std::unique_ptr<teaching::Journal> journal = teaching::OpenSqliteJournal(path);
                for (const teaching::JournalEntry& entry : journal->Entries("7кл"))
                    whole = whole && entry.wrongQuestions.size() == 3;
                // Counted before the last record, which would otherwise spoil the comparison with
                // the committed number. That record's number, 900000, lies far beyond those used
                // so far, so it is new to the journal.
                entries = journal->Entries("7кл").size();
                journal->Record(Batch(900000, 1), 6000);
            } catch (const teaching::JournalError& e) {
                after = std::string("failed: ") + e.what();
            }
            report = "committed " + std::to_string(n * kBatch) + " entries " +
                     std::to_string(entries) + (whole ? " whole" : " broken") + " integrity " +
                     IntegrityCheck(path) + " after " + after + "\n" + error;
        }
        // The child itself looks at the file, as a file system mounted in its own namespace cannot
        // be seen by the parent; just this text crosses over.
        const auto written = ::write(pipeFds[1], report.data(), report.size());
        ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    ssize_t got = 0;
    // The pipe is read to its end before waitpid; the other way round, a report larger than the
    // pipe's buffer would leave both processes waiting for each other.
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return report;
}

TEST(SqliteJournal, AFullFileSystemFailsTheRecordAndKeepsEverythingBefore) {
    TempDir dir;
    struct Disk {
        const char* what;
        std::string path;
        std::function<std::string()> limit;
        std::function<void()> room;
        const char* says;
    };
    const std::string small = dir / "small";
    std::filesystem::create_directories(small);
    const Disk disks[] = {
        {"no file may grow past 256 KiB (RLIMIT_FSIZE)", dir / "journal.sqlite",
         [] {
             ::signal(SIGXFSZ, SIG_IGN);
             // With SIGXFSZ ignored, a write past 262,144 bytes fails with an error that the
             // journal can report; by default the signal would end the child.
             const rlimit limit{256 * 1024, 256 * 1024};
             return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : "no limit";
         },
         [] {
             const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
             ::setrlimit(RLIMIT_FSIZE, &none);
         },
         "ошибка записи или чтения диска"},
        {"a file system of 512 KiB (tmpfs, as root, in a mount namespace of its own)",
         small + "/journal.sqlite",
         [&]() -> std::string {
             if (::geteuid() != 0)
                 return "skip: not root";
             // A mount namespace of its own, with private propagation, keeps the tmpfs out of
             // sight of the rest of the system, and it goes when the child ends.
             if (::unshare(CLONE_NEWNS) != 0 ||
                 ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=512k") != 0)
                 return "skip: no tmpfs here";
             // Takes 128 of the 512 KiB; deleting it is what gives the journal room again after
             // the failure.
             testsupport::WriteFile(small + "/filler", std::string(128 * 1024, 'x'));
             return "";
         },
         [&] { std::filesystem::remove(small + "/filler"); }, "на диске нет места"},
    };
    for (const Disk& disk : disks) {
        SCOPED_TRACE(disk.what);
        const std::string report = FillUntilFull(disk.path, disk.limit, disk.room);
        // A report that begins with "skip: " passes over the disk. Another reason, such as "no
        // limit" or "no pipe", does not match the sscanf pattern below and fails the test.
        if (report.starts_with("skip: ")) {
            std::cout << disk.what << ": " << report << "\n";
            continue;
        }
        int committed = -1;
        std::size_t entries = 0;
        ASSERT_EQ(std::sscanf(report.c_str(), "committed %d entries %zu", &committed, &entries), 2)
            << report;
        EXPECT_GT(committed, 10) << report;
        EXPECT_EQ(entries, static_cast<std::size_t>(committed))
            << "everything before is kept, nothing of the batch that did not fit: " << report;
        EXPECT_NE(report.find(" whole integrity ok after recorded\n"), std::string::npos) << report;
        EXPECT_NE(report.find("Журнал " + disk.path + ": " + disk.says), std::string::npos)
            << report;
    }
}

// Runs `step` with the environment variables set as given (empty: unset), then puts them back.
void WithEnvironment(const std::vector<std::pair<const char*, std::string>>& vars,
                     const std::function<void()>& step) {
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const auto& [name, value] : vars) {
        const char* old = std::getenv(name);
        // The value is copied because the setenv below may invalidate getenv's pointer. nullopt
        // keeps "was unset" apart from "was empty".
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value.empty())
            ::unsetenv(name);
        else
            ::setenv(name, value.c_str(), 1);
    }
    step();
    for (const auto& [name, value] : saved) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
}

TEST(JournalSetting, TheDefaultFileIsInTheDataFolderAndTheSettingIsKeptWithoutAPassword) {
    TempDir dir;
    WithEnvironment(
        {{"XDG_DATA_HOME", dir / "data"},
         {"XDG_CONFIG_HOME", dir / "config"},
         {"HOME", dir.Path()}},
        [&] {
            EXPECT_EQ(teaching::DefaultJournalPath(), dir / "data/schooltest/journal.sqlite");
            EXPECT_EQ(teaching::ReadJournalSetting(), "");
            teaching::OpenJournal("")->Record(Batch(0, 1), 1);
            EXPECT_EQ(teaching::OpenSqliteJournal(dir / "data/schooltest/journal.sqlite")
                          ->Entries("7кл")
                          .size(),
                      1u);
            teaching::WriteJournalSetting("sqlite:" + (dir / "другой.sqlite"));
            EXPECT_EQ(teaching::ReadJournalSetting(), "sqlite:" + (dir / "другой.sqlite"));
            EXPECT_EQ(teaching::OpenJournal(teaching::ReadJournalSetting())->Where(),
                      dir / "другой.sqlite");
            // The password is given once in libpq's keyword form and once inside a URI. Both must
            // be refused, and the setting written before must still be there afterwards.
            for (const char* secret : {"postgresql:host=db dbname=journal password=тайна",
                                       "postgresql:postgresql://teacher:тайна@db/journal"}) {
                SCOPED_TRACE(secret);
                EXPECT_THROW(teaching::WriteJournalSetting(secret), teaching::JournalError);
                EXPECT_THROW(teaching::OpenJournal(secret), teaching::JournalError);
            }
            EXPECT_EQ(teaching::ReadJournalSetting(), "sqlite:" + (dir / "другой.sqlite"));
            EXPECT_NO_THROW(teaching::CheckJournalSetting("postgresql:service=schooltest"));
            EXPECT_THROW(teaching::OpenJournal("mysql:x"), teaching::JournalError);
        });
    // The XDG rules allow absolute paths here, so a relative one is passed over and the path is
    // built from HOME instead.
    WithEnvironment({{"XDG_DATA_HOME", "relative/path"}, {"HOME", dir.Path()}}, [&] {
        EXPECT_EQ(teaching::DefaultJournalPath(), dir / ".local/share/schooltest/journal.sqlite");
    });
}

TEST(JournalSetting, AJournalThatCannotBeWrittenSaysWhere) {
    TempDir dir;
    // An ordinary file where a folder is needed stops even root, which a folder without write
    // permission would not.
    testsupport::WriteFile(dir / "not-a-folder", "x");
    try {
        teaching::OpenSqliteJournal(dir / "not-a-folder/journal.sqlite");
        FAIL() << "opened";
    } catch (const teaching::JournalError& error) {
        EXPECT_NE(std::string(error.what()).find(dir / "not-a-folder"), std::string::npos)
            << error.what();
    }
    // The file is longer than SQLite's 100-byte header but does not begin like one, so it has to
    // be refused as a database.
    testsupport::WriteFile(dir / "text.sqlite", std::string(4096, 'x'));
    EXPECT_THROW(teaching::OpenSqliteJournal(dir / "text.sqlite"), teaching::JournalError);
}

// The setting is read before every record: a journal chosen on the journal page takes the next
// read, and one that cannot be written is named and tried again at the read after.
TEST(JournalSetting, TheKeeperRecordsInTheJournalTheSettingNamesNow) {
    TempDir dir;
    const std::string first = "sqlite:" + (dir / "first.sqlite");
    const std::string second = "sqlite:" + (dir / "second.sqlite");
    const std::string broken = "sqlite:" + (dir / "file/journal.sqlite");
    testsupport::WriteFile(dir / "file", "x");
    const teaching::ClassResults one =
        journaltest::Class("7кл", {journaltest::Pupil("Иванов.txt", 4, {}, 100)});
    const teaching::ClassResults two =
        journaltest::Class("7кл", {journaltest::Pupil("Иванов.txt", 4, {}, 100),
                                   journaltest::Pupil("Петров.txt", 3, {}, 200)});
    teaching::JournalKeeper keeper;
    EXPECT_EQ(keeper.Record(first, one, nullptr, 10), 1);
    // The second journal is new, so "Иванов" counts again there although the first one already
    // holds him.
    EXPECT_EQ(keeper.Record(second, two, nullptr, 11), 2);
    EXPECT_THROW(keeper.Record(broken, two, nullptr, 12), teaching::JournalError);
    // The failed record before this one must not hinder the keeper. The first journal holds
    // "Иванов" already, so just "Петров" is added.
    EXPECT_EQ(keeper.Record(first, two, nullptr, 13), 1);
    EXPECT_EQ(teaching::OpenJournal(first)->Entries("7кл").size(), 2u);
    EXPECT_EQ(teaching::OpenJournal(second)->Entries("7кл").size(), 2u);
}

}  // namespace

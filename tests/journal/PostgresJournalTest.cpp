// The PostgreSQL journal against a real server that this program starts: initdb in a temporary
// folder, the server's socket there and no TCP, stopped by its pid at the end. As root, the server
// runs as "nobody" (PostgreSQL refuses root). Where no server is installed, the program exits
// with 77, which CTest counts as skipped. Every case gets a database of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "teaching/Journal.h"
#include "tests/journal/JournalCases.h"
#include "tests/support/SilentServer.h"
#include "tests/support/TempDir.h"

namespace {

constexpr uid_t kNobody = 65534;

// The newest installed server's programs, e.g. /usr/lib/postgresql/15/bin; empty when none.
std::string ServerPrograms() {
    std::string best;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        const std::string bin = entry.path().string() + "/bin";
        if (::access((bin + "/initdb").c_str(), X_OK) == 0 &&
            ::access((bin + "/postgres").c_str(), X_OK) == 0 && bin > best)
            best = bin;
    }
    return best;
}

// Starts `argv` as a child with its output in `log`, without root's rights when run as root.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& log) {
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
    }
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
        ::_exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

class Server {
  public:
    explicit Server(const std::string& bin) : bin_(bin) {}
    ~Server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGINT);  // the fast shutdown
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Empty when the server runs, else why not.
    std::string Start() {
        if (::geteuid() == 0 && ::chown(dir_.Path().c_str(), kNobody, kNobody) != 0)
            return "cannot give the folder to nobody";
        const std::string log = dir_ / "server.log";
        const pid_t init = Spawn({bin_ + "/initdb", "-D", dir_ / "data", "-U", "schooltest", "-A",
                                  "trust", "-E", "UTF8", "--no-locale", "--no-sync"},
                                 log);
        int status = 0;
        ::waitpid(init, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "initdb failed:\n" + testsupport::ReadFile(log);
        return Run();
    }

    // Stops the server as an administrator's restart does (every connection is ended) and starts
    // it again on the same data. Empty when it runs again, else why not.
    std::string Restart() {
        ::kill(pid_, SIGINT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return Run();
    }

    std::string Conninfo(const std::string& database) const {
        return "host=" + dir_.Path() + " dbname=" + database + " user=schooltest";
    }

    // A fresh database for a case.
    std::string NewDatabase() {
        const std::string name = "journal" + std::to_string(++databases_);
        Exec(Conninfo("postgres"), "CREATE DATABASE " + name);
        return name;
    }

    static void Exec(const std::string& conninfo, const std::string& statements) {
        PGconn* db = PQconnectdb(conninfo.c_str());
        ASSERT_EQ(PQstatus(db), CONNECTION_OK) << PQerrorMessage(db);
        PGresult* result = PQexec(db, statements.c_str());
        const ExecStatusType status = PQresultStatus(result);
        const std::string why = PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(db);
        ASSERT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << why;
    }

  private:
    // Starts the server on the data made by Start; empty when it answers.
    std::string Run() {
        const std::string log = dir_ / "server.log";
        int status = 0;
        pid_ = Spawn({bin_ + "/postgres", "-D", dir_ / "data", "-k", dir_.Path(), "-c",
                      "listen_addresses=", "-F"},
                     log);
        const std::string ping = Conninfo("postgres");
        for (int i = 0; i < 600; ++i) {
            if (PQping(ping.c_str()) == PQPING_OK)
                return {};
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return "the server stopped:\n" + testsupport::ReadFile(log);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "the server did not answer:\n" + testsupport::ReadFile(log);
    }

    std::string bin_;
    testsupport::TempDir dir_;
    pid_t pid_ = 0;
    int databases_ = 0;
};

Server* server = nullptr;

class PostgresPlace : public journaltest::JournalPlace {
  public:
    PostgresPlace() : conninfo_(server->Conninfo(server->NewDatabase())) {}
    std::unique_ptr<teaching::Journal> Open() override {
        return teaching::OpenPostgresJournal(conninfo_);
    }
    void RunRaw(const std::string& statements) override { Server::Exec(conninfo_, statements); }

  private:
    std::string conninfo_;
};

TEST(PostgresJournal, TwoTeachersRecordingTheSameResultsMakeOneEntryEach) {
    PostgresPlace place;
    std::unique_ptr<teaching::Journal> first = place.Open();
    // The schema is there already: the server's notices about it reach no terminal.
    testing::internal::CaptureStderr();
    std::unique_ptr<teaching::Journal> second = place.Open();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    teaching::JournalRecord record;
    record.className = "7кл";
    record.fileName = "Иванов.txt";
    record.pupil = "Иванов";
    record.mark = 4;
    record.wrongQuestions = {"Вопрос"};
    record.task = std::make_shared<const teaching::JournalTask>(
        teaching::JournalTask{"задание.txt", {"Вопрос", "Другой"}});
    EXPECT_EQ(first->Record({record}, 10), 1);
    EXPECT_EQ(second->Record({record}, 11), 0);
    ASSERT_EQ(second->Entries("7кл").size(), 1u);
    EXPECT_EQ(first->Entries("7кл").front().firstSeenSeconds, 10);
    EXPECT_NE(first->Where().find("journal"), std::string::npos) << first->Where();
}

// The teacher's program keeps its connection between reads of the share. After the server's
// restart that connection is dead: the next read connects again and records at once, with no
// error for the teacher and nothing counted twice.
TEST(PostgresJournal, AServerRestartedBetweenTwoReadsIsConnectedToAgainAtOnce) {
    const std::string setting = "postgresql:" + server->Conninfo(server->NewDatabase());
    teaching::JournalKeeper keeper;
    const teaching::PupilResult first = journaltest::Pupil("Иванов.txt", 4, {"Вопрос"}, 100);
    EXPECT_EQ(keeper.Record(setting, journaltest::Class("7кл", {first}), nullptr, 10), 1);
    EXPECT_EQ(keeper.Record(setting, journaltest::Class("7кл", {first}), nullptr, 11), 0);
    ASSERT_EQ(server->Restart(), "");
    const teaching::PupilResult second = journaltest::Pupil("Петров.txt", 5, {}, 200);
    try {
        EXPECT_EQ(keeper.Record(setting, journaltest::Class("7кл", {first, second}), nullptr, 12),
                  1);
    } catch (const teaching::JournalError& error) {
        FAIL() << error.what();
    }
    EXPECT_EQ(teaching::OpenJournal(setting)->Entries("7кл").size(), 2u);
}

// A server that takes the connection and never answers (a machine that hangs, a port that
// swallows packets): the connection is given up on its own, not waited for as long as the
// network would.
TEST(PostgresJournal, AServerThatNeverAnswersIsGivenUp) {
    ASSERT_EQ(std::getenv("PGCONNECT_TIMEOUT"), nullptr);
    const testsupport::SilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    try {
        teaching::OpenPostgresJournal("host=127.0.0.1 port=" + std::to_string(silent.Port()) +
                                      " dbname=x");
        ADD_FAILURE() << "opened";
    } catch (const teaching::JournalError& error) {
        EXPECT_NE(std::string(error.what()).find("не открывается"), std::string::npos)
            << error.what();
    }
}

TEST(PostgresJournal, AServerThatIsNotThereSaysSoWithoutThePassword) {
    try {
        teaching::OpenPostgresJournal("host=/nonexistent dbname=x user=y connect_timeout=2");
        FAIL() << "opened";
    } catch (const teaching::JournalError& error) {
        EXPECT_NE(std::string(error.what()).find("не открывается"), std::string::npos)
            << error.what();
    }
    EXPECT_THROW(teaching::OpenPostgresJournal("host=/nonexistent password=тайна"),
                 teaching::JournalError);
}

}  // namespace

std::unique_ptr<journaltest::JournalPlace> journaltest::MakePlace() {
    return std::make_unique<PostgresPlace>();
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const std::string bin = ServerPrograms();
    if (bin.empty()) {
        std::cout << "PostgreSQL's server is not installed (package postgresql): skipped\n";
        return 77;
    }
    Server running(bin);
    if (const std::string why = running.Start(); !why.empty()) {
        std::cerr << "The test's PostgreSQL server did not start: " << why << "\n";
        return 1;
    }
    server = &running;
    const int status = RUN_ALL_TESTS();
    server = nullptr;
    return status;
}

// The pupil's save, run inside the virtual machine of kernel-client-check.sh against the results
// share mounted by the kernel's SMB client, as the school mounts it (multiuser): the process
// gives the kernel a pupil's Samba password, becomes that pupil and saves through the engine
// again and again until the stop file appears, while the host stops and restarts the server.
// After every save, failed or not, the result is read back and must be whole: the new result
// after a save that succeeded, the earlier or the new one after one that failed.
//
//   kernel-client-save UID USER PASSWORD SERVER CLASS NAME STOPFILE [denied]
//
// With "denied" the pupil saves once over another pupil's file and must be refused with
// "File access denied". Prints a line for every save that failed or waited for the server, then
// "saves N failed F waited-and-saved S whole W broken B".
#include <linux/keyctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "engine/Engine.h"
#include "engine/ResultReport.h"
#include "platform/Errors.h"
#include "tests/support/NullView.h"

namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Six questions in code page 1251 ("Вопрос N"), as a teacher writes them.
std::string Task() {
    std::string task;
    for (int q = 1; q <= 6; ++q) {
        task += "\xC2\xEE\xEF\xF0\xEE\xF1 " + std::to_string(q) + "\r\n";
        task += "right\r\nwrong 1\r\nwrong 2\r\nwrong 3\r\n\r\n";
    }
    return task;
}

// The save's write, a moment late: most of a save's time then lies between its temporary file's
// creation and its rename, so that a server stopped at a random moment mostly stops one under
// way.
ssize_t LateWrite(int fd, const void* data, size_t size) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return ::write(fd, data, size);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: %s UID USER PASSWORD SERVER CLASS NAME STOPFILE [denied]\n",
                     argv[0]);
        return 2;
    }
    const auto uid = static_cast<uid_t>(std::stoul(argv[1]));
    const std::string user = argv[2], password = argv[3], server = argv[4];
    const std::string klass = argv[5], name = argv[6], stopFile = argv[7];
    const bool denied = argc > 8 && std::string(argv[8]) == "denied";

    // What cifscreds does for a multiuser mount: the pupil's name and password, for this
    // server, in the session's keyring; then the process becomes the pupil.
    const std::string description = "cifs:a:" + server;
    const std::string payload = user + ":" + password;
    if (::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0 ||
        ::syscall(SYS_add_key, "logon", description.c_str(), payload.data(), payload.size(),
                  KEY_SPEC_SESSION_KEYRING) < 0) {
        std::perror("key");
        return 2;
    }
    const std::string taskPath = "/tmp/task-" + std::to_string(uid) + ".txt";
    std::ofstream(taskPath, std::ios::binary) << Task();
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) {
        std::perror("setuid");
        return 2;
    }

    testsupport::NullView view;
    engine::Engine engine(view, engine::Settings{"/net", "teacher"}, {{}, {}, &LateWrite});
    engine.SetStudentName(name);
    engine.SetStudentClass(klass);
    const std::string target = engine.ResultFilePath();
    std::optional<std::string> earlier = ReadWhole(target);

    int saves = 0, failed = 0, waitedSaves = 0, whole = 0, broken = 0;
    for (int round = 0; denied ? round < 1 : !Exists(stopFile); ++round) {
        engine.SetTaskFilePath(taskPath);
        engine.StartTest();
        // A different pattern of wrong answers every round, so that every result differs from
        // the one before it.
        for (std::int32_t q = 1; q <= engine.Store().QuestionCount(); ++q) {
            const int right = engine.Store().CorrectPosition(q);
            engine.AnswerQuestion(((round + 1) >> (q - 1)) & 1 ? right % 4 + 1 : right);
        }
        const engine::TestRun& run = engine.Run();
        const std::string fresh = engine::ResultReportBytes(run.ErrorList, run.ErrorCount,
                                                            run.ResultLine, run.ResultEncoding);
        ++saves;
        std::string error;
        const auto begun = std::chrono::steady_clock::now();
        try {
            engine.SaveResult();
        } catch (const platform::Error& e) {
            error = e.what();
            ++failed;
        }
        // A save that takes over a second has waited for the server to come back.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
        const bool waited = seconds > 1;
        waitedSaves += waited && error.empty();
        if (denied) {
            const bool refused = error == "File access denied";
            std::printf("denied save: %s\n", refused ? "refused with File access denied"
                                                     : ("wrong outcome: " + error).c_str());
            return refused ? 0 : 1;
        }
        // Read it back; while the server is away, wait for it.
        std::optional<std::string> now;
        for (int wait = 0; wait < 600 && !(now = ReadWhole(target)); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const bool ok = error.empty() ? now == fresh : (now == fresh || now == earlier);
        ok ? ++whole : ++broken;
        if (!error.empty() || !ok || waited) {
            std::printf("save %d (%.1f s): %s, afterwards %s\n", saves, seconds,
                        error.empty() ? "saved" : ("failed: " + error).c_str(),
                        !now             ? "unreadable"
                        : *now == fresh  ? "the new result, whole"
                        : now == earlier ? "the earlier result, whole"
                                         : "BROKEN");
            std::fflush(stdout);
        }
        earlier = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("saves %d failed %d waited-and-saved %d whole %d broken %d\n", saves, failed,
                waitedSaves, whole, broken);
    return broken == 0 && saves > 0 ? 0 : 1;
}

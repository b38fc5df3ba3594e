// Reading a district's results share side by side: 1,000 class folders of 30 result files each,
// read by teaching::ResultsReader (list, open each file in its class folder without following
// links, fstat, read, decode, parse, the owner's name, sort) against a plain read of the same
// files (list each folder, then open each file in it by its name in the listed folder, read it to
// its end and close it), both from the page cache in the same run. Then the same share read again
// by the same reader, as the teacher's window polls it: only listings and a look at each file
// (lstat's look, by its name in the open class folder), since no file changed, against a plain
// listing of each folder and the same look at each file. And the command `schooltest-results
// --csv` of the whole share, as a process of its own, against a process that lists and reads the
// same files plainly.
//   bench_results [SCHOOLTEST_RESULTS]   the benchmark, with its share in a scratch folder in the
//                                        current folder; the command's rows with its path
//   bench_results --plain-read SHARE     the plain process
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "BenchTable.h"
#include "KeepingReporter.h"
#include "platform/CodePage.h"
#include "teaching/Results.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kClasses = 1000;
constexpr int kPupils = 30;

// A result of `wrong` wrongly answered questions, in code page 1251 or UTF-8 as its task was.
std::string ResultBytes(int wrong, bool utf8) {
    std::string text;
    for (int q = 1; q <= wrong; ++q)
        text += "Вопрос номер " + std::to_string(q * 3) + ": сколько будет сложить эти числа?\r\n";
    const int mark = wrong <= 1 ? 5 : wrong <= 4 ? 4 : wrong <= 7 ? 3 : 2;
    text += "Ваша оценка - " + std::to_string(mark) + "\r\n";
    return utf8 ? text : *platform::Utf8ToCp1251(text);
}

// Lays out the share; returns the number of bytes written.
std::size_t MakeShare(const std::string& share) {
    std::size_t bytes = 0;
    std::filesystem::create_directories(share);
    for (int c = 0; c < kClasses; ++c) {
        const std::string folder =
            share + "/" + std::to_string(5 + c % 7) + "кл школа " + std::to_string(c / 7 + 1);
        std::filesystem::create_directory(folder);
        for (int p = 0; p < kPupils; ++p) {
            const std::string content = ResultBytes((c * 7 + p * 3) % 12, (c + p) % 2 == 0);
            testsupport::WriteFile(folder + "/Ученик " + std::to_string(p + 1) + ".txt", content);
            bytes += content.size();
        }
    }
    return bytes;
}

// The yardstick: every class folder listed, every file in it opened (by its name in the listed
// folder, as the reader does), read to its end and closed.
std::size_t PlainRead(const std::string& share) {
    std::size_t total = 0;
    char buffer[16384];
    DIR* top = ::opendir(share.c_str());
    if (top == nullptr)
        std::abort();
    while (const dirent* klass = ::readdir(top)) {
        if (klass->d_name[0] == '.')
            continue;
        const std::string folder = share + "/" + klass->d_name;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                std::abort();
            ssize_t got;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
                total += static_cast<std::size_t>(got);
            ::close(fd);
        }
        ::closedir(dir);
    }
    ::closedir(top);
    return total;
}

// The poll's yardstick: every class folder listed, every file in it looked at as lstat does (by
// its name in the listed folder, as the reader does).
std::size_t PlainStat(const std::string& share) {
    std::size_t total = 0;
    DIR* top = ::opendir(share.c_str());
    if (top == nullptr)
        std::abort();
    while (const dirent* klass = ::readdir(top)) {
        if (klass->d_name[0] == '.')
            continue;
        const std::string folder = share + "/" + klass->d_name;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                std::abort();
            total += static_cast<std::size_t>(st.st_size);
        }
        ::closedir(dir);
    }
    ::closedir(top);
    return total;
}

// Runs a program to its end with its output thrown away.
void RunProcess(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_results: %s failed\n", argv[0]);
        std::abort();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--plain-read") == 0)
        return PlainRead(argv[2]) > 0 ? 0 : 1;
    std::string command;
    if (argc > 1 && std::strncmp(argv[1], "--", 2) != 0) {
        command = argv[1];
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    const testsupport::TempDir scratch(testsupport::TempDir::Place::CurrentFolder);
    const std::string share = scratch / "сеть";
    const std::size_t bytes = MakeShare(share);
    PlainRead(share);  // into the page cache

    std::size_t files = 0;
    benchmark::RegisterBenchmark("plain list-and-read",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(PlainRead(share));
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(15);
    benchmark::RegisterBenchmark("ResultsReader first read",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         teaching::ResultsReader reader;
                                         const auto classes = reader.ReadShare(share);
                                         files = reader.FilesRead();
                                         benchmark::DoNotOptimize(classes);
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(15);
    benchmark::RegisterBenchmark("plain list-and-lstat",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(PlainStat(share));
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(15);
    if (!command.empty()) {
        benchmark::RegisterBenchmark("schooltest-results --csv process",
                                     [&](benchmark::State& state) {
                                         for (auto _ : state)
                                             RunProcess({command, "--csv", share});
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(15);
        benchmark::RegisterBenchmark("plain list-and-read process",
                                     [&](benchmark::State& state) {
                                         for (auto _ : state)
                                             RunProcess({"/proc/self/exe", "--plain-read", share});
                                     })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(15);
    }
    teaching::ResultsReader polling;
    polling.ReadShare(share);
    benchmark::RegisterBenchmark("ResultsReader again",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(polling.ReadShare(share));
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(15);

    std::map<std::string, double> seconds = benchtable::RunInterleaved(argc, argv);

    using benchtable::Fixed;
    const double plain = seconds["plain list-and-read"] * 1e3;
    const double first = seconds["ResultsReader first read"] * 1e3;
    const double again = seconds["ResultsReader again"] * 1e3;
    const double stat = seconds["plain list-and-lstat"] * 1e3;
    if (files != static_cast<std::size_t>(kClasses) * kPupils) {
        std::fprintf(stderr, "bench_results: the reader read %zu files, not %d\n", files,
                     kClasses * kPupils);
        return 1;
    }
    const std::string share_size = std::to_string(kClasses) + " classes, " +
                                   std::to_string(kClasses * kPupils) + " files, " +
                                   Fixed(static_cast<double>(bytes) / (1 << 20), 1) + " MiB";
    benchtable::RatioRow(
        "results share of 1,000 classes and 30,000 files: ResultsReader / plain list-and-read",
        first / plain, 1.5, Fixed(first, 0) + " / " + Fixed(plain, 0) + " ms, " + share_size);
    benchtable::RatioRow(
        "the same share read again by the same reader (a poll, nothing changed) / plain "
        "list-and-lstat",
        again / stat, 1.3, Fixed(again, 0) + " / " + Fixed(stat, 0) + " ms");
    if (!command.empty()) {
        const double csv = seconds["schooltest-results --csv process"] * 1e3;
        const double process = seconds["plain list-and-read process"] * 1e3;
        benchtable::RatioRow(
            "schooltest-results --csv of that share, a process / a plain list-and-read process",
            csv / process, 1.5, Fixed(csv, 0) + " / " + Fixed(process, 0) + " ms");
    }
    return 0;
}

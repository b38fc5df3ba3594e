// Loading a task of 1,000,000 questions against the least any loader must do: read the file
// through a page-aligned 1 MiB buffer and count its CRs with memchr. Both run in this one
// process, repeated by turns, so the machine's noise hits them alike; the ratio is what counts.
// Afterwards: the loader's peak memory against the file's size, and its number of read calls.
// Besides that scan, the load's own floor: the file read into fresh memory (new pages each time,
// asked for in huge pages as the store asks), in this process and in a fresh process each time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "BenchTask.h"
#include "KeepingReporter.h"
#include "engine/Engine.h"
#include "platform/CodePage.h"
#include "tests/support/Memory.h"
#include "tests/support/NullView.h"
#include "tests/support/TaskFile.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kQuestions = benchtask::kQuestions;
using benchtask::NullView;

void ReadAndCountLines(benchmark::State& state, const std::string& path) {
    constexpr std::size_t kBuffer = 1 << 20;
    char* buffer = static_cast<char*>(std::aligned_alloc(4096, kBuffer));
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::size_t lines = 0;
        ssize_t got;
        while ((got = ::read(fd, buffer, kBuffer)) > 0) {
            const char* p = buffer;
            const char* end = buffer + got;
            while ((p = static_cast<const char*>(std::memchr(p, '\r', end - p))) != nullptr) {
                ++lines;
                ++p;
            }
        }
        ::close(fd);
        benchmark::DoNotOptimize(lines);
    }
    std::free(buffer);
}

// The file read whole into memory fresh from the system, as the store's block is: nothing a
// loader could do with less.
std::size_t ReadIntoFreshPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ::lseek(fd, 0, SEEK_SET);
    const std::size_t room = static_cast<std::size_t>(size) + 1;
    void* block = ::mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        std::exit(1);
    ::madvise(block, room, MADV_HUGEPAGE);
    char* data = static_cast<char*>(block);
    std::size_t got = 0;
    ssize_t n;
    while ((n = ::read(fd, data + got, std::min<std::size_t>(room - got, 1 << 20))) > 0)
        got += static_cast<std::size_t>(n);
    ::close(fd);
    benchmark::DoNotOptimize(data[got / 2]);
    ::munmap(block, room);
    return got;
}

void ReadFresh(benchmark::State& state, const std::string& path) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadIntoFreshPages(path));
}

// Milliseconds of this program run again as `bench_load_task MODE PATH`, from its start to its
// end.
double ChildMs(const char* self, const char* mode, const std::string& path) {
    const char* args[] = {self, mode, path.c_str(), nullptr};
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, self, nullptr, nullptr, const_cast<char* const*>(args), environ) != 0)
        std::exit(1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::exit(1);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
        .count();
}

void LoadTask(benchmark::State& state, const std::string& path) {
    NullView view;
    for (auto _ : state) {
        engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
        engine.LoadTask(path);
        benchmark::DoNotOptimize(engine.Store().QuestionCount());
        state.PauseTiming();  // freeing the task is not part of loading it
        engine.ReleaseTask();
        state.ResumeTiming();
    }
}

// The same load again on the same engine, as a second "Начать" does: the memory of the first
// load is reused.
void LoadTaskAgain(benchmark::State& state, const std::string& path) {
    NullView view;
    engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
    engine.LoadTask(path);
    for (auto _ : state) {
        engine.LoadTask(path);
        benchmark::DoNotOptimize(engine.Store().QuestionCount());
    }
}

long ReadCalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    while (io >> key >> value) {
        if (key == "syscr:")
            return value;
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    // A child of the fresh-process rows: one load, or one read into fresh pages, and nothing more.
    if (argc == 3 && std::string(argv[1]) == "load") {
        NullView view;
        engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
        engine.LoadTask(argv[2]);
        return engine.Store().QuestionCount() == kQuestions ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "read")
        return ReadIntoFreshPages(argv[2]) > 0 ? 0 : 1;

    const testsupport::TempDir folder;
    const std::string path = folder / "task.txt";
    benchtask::WriteTask(path);
    std::ifstream sized(path, std::ios::binary | std::ios::ate);
    const double fileMiB = static_cast<double>(sized.tellg()) / (1 << 20);

    for (const auto& [name, body] :
         {std::pair{"read and count lines", &ReadAndCountLines},
          std::pair{"read into fresh pages", &ReadFresh}, std::pair{"LoadTask", &LoadTask},
          std::pair{"LoadTask again", &LoadTaskAgain}}) {
        benchmark::RegisterBenchmark(name, body, path)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3)
            ->Repetitions(9);
    }
    std::map<std::string, double> seconds = benchtable::RunInterleaved(argc, argv);

    // The same two in a fresh process each, by turns: a fresh process pays for fresh memory.
    constexpr int kChildren = 15;
    std::vector<double> childLoads, childReads;
    for (int i = 0; i < kChildren; ++i) {
        childLoads.push_back(ChildMs(argv[0], "load", path));
        childReads.push_back(ChildMs(argv[0], "read", path));
    }
    std::sort(childLoads.begin(), childLoads.end());
    std::sort(childReads.begin(), childReads.end());
    const double childLoad = childLoads[kChildren / 2], childRead = childReads[kChildren / 2];

    // Peak memory of one load: the peak is reset first, so it counts from the current size.
    NullView view;
    long reads;
    double memory;
    {
        const testsupport::PeakGrowth growth;
        const long readsBefore = ReadCalls();
        engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
        engine.LoadTask(path);
        reads = ReadCalls() - readsBefore;
        memory = static_cast<double>(growth.Bytes()) / (1 << 20);
    }
    const double scan = seconds["read and count lines"] * 1e3;
    const double load = seconds["LoadTask"] * 1e3;
    std::printf("\nfile: %.1f MiB, %d questions\n", fileMiB, kQuestions);
    const double again = seconds["LoadTask again"] * 1e3;
    std::printf("LoadTask / read-and-memchr scan: %.2f (goal at most 1.3)\n", load / scan);
    std::printf("LoadTask again on the same engine / scan: %.2f\n", again / scan);
    std::printf("peak memory of a load: %.1f MiB = %.2f x the file (goal at most 1.2)\n", memory,
                memory / fileMiB);
    std::printf("read calls for the load: %ld (%.1f KiB a call)\n", reads, fileMiB * 1024 / reads);

    using benchtable::Fixed;
    const double perCall = fileMiB * 1024 / static_cast<double>(reads);
    benchtable::RatioRow(
        "task of 1,000,000 questions: LoadTask / read-and-memchr scan", load / scan, 1.3,
        Fixed(load, 0) + " / " + Fixed(scan, 0) + " ms, " + Fixed(fileMiB, 0) + " MiB");
    const double fresh = seconds["read into fresh pages"] * 1e3;
    benchtable::RatioRow("the same LoadTask / reading that file into fresh pages", load / fresh,
                         1.5, Fixed(load, 0) + " / " + Fixed(fresh, 0) + " ms");
    benchtable::RatioRow("the same in a fresh process each: LoadTask / reading into fresh pages",
                         childLoad / childRead, 0,
                         Fixed(childLoad, 0) + " / " + Fixed(childRead, 0) +
                             " ms, whole processes (medians of " + std::to_string(kChildren) +
                             " by turns; slowest " + Fixed(childLoads.back(), 0) + " / " +
                             Fixed(childReads.back(), 0) + ")");
    benchtable::RatioRow("the same task loaded again by the same engine / that scan", again / scan,
                         1.0, Fixed(again, 0) + " / " + Fixed(scan, 0) + " ms");
    benchtable::RatioRow("peak memory of that load / the file's size", memory / fileMiB, 1.2,
                         Fixed(memory, 0) + " / " + Fixed(fileMiB, 0) + " MiB");
    benchtable::Row("read calls of that load (from /proc/self/io)", std::to_string(reads),
                    "one per ≥ 64 KiB", perCall >= 64, Fixed(perCall, 0) + " KiB a call");
    std::remove(path.c_str());

    // A question behind a line of 100 MB: the store keeps where each question starts, so the
    // lines after the long one are found on access by going over it again. Asking for question
    // 1 and question 2 by turns makes every ask of question 1 a fresh search.
    const std::string longPath = folder / "long.txt";
    constexpr std::size_t kLong = 100u << 20;
    testsupport::WriteFile(
        longPath,
        testsupport::TaskBytes({{std::string(kLong, 'x'), "a", "b", "c", "d", "picture1.bmp"},
                                {"q2", "a", "b", "c", "d", "picture2.bmp"}}));
    engine::Engine longTask(view, engine::Settings{"/nonexistent", "teacher"});
    longTask.LoadTask(longPath);
    const engine::QuestionStore& store = longTask.Store();
    constexpr int kAsks = 21;
    std::vector<double> asks, scans;
    for (int i = 0; i < kAsks; ++i) {
        benchmark::DoNotOptimize(store.PictureName(2).size());
        auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(store.PictureName(1).size());
        asks.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count());
        begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(std::memchr(store.QuestionText(1).data(), '\r', kLong));
        scans.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count());
    }
    std::sort(asks.begin(), asks.end());
    std::sort(scans.begin(), scans.end());
    const double ask = asks[kAsks / 2], lineScan = scans[kAsks / 2];
    benchtable::RatioRow(
        "a question behind a 100 MB line: its picture name on access / memchr over that line",
        ask / lineScan, 0, Fixed(ask, 1) + " / " + Fixed(lineScan, 1) + " ms");
    std::remove(longPath.c_str());
    return 0;
}

// Loading a task of 1,000,000 questions against the least any loader must do: read the file
// through a page-aligned 1 MiB buffer and count its CRs with memchr. Both run in this one
// process, repeated by turns, so the machine's noise hits them alike; the ratio is what counts.
// Afterwards: the loader's peak memory against the file's size, and its number of read calls.
#include <benchmark/benchmark.h>

#include <fcntl.h>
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
#include "platform/codepage.h"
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
    const testsupport::TempDir folder;
    const std::string path = folder / "task.txt";
    benchtask::WriteTask(path);
    std::ifstream sized(path, std::ios::binary | std::ios::ate);
    const double fileMiB = static_cast<double>(sized.tellg()) / (1 << 20);

    for (const auto& [name, body] :
         {std::pair{"read and count lines", &ReadAndCountLines}, std::pair{"LoadTask", &LoadTask},
          std::pair{"LoadTask again", &LoadTaskAgain}}) {
        benchmark::RegisterBenchmark(name, body, path)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3)
            ->Repetitions(9);
    }
    std::map<std::string, double> seconds = benchtable::RunInterleaved(argc, argv);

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
    {
        std::ofstream out(longPath, std::ios::binary);
        out << std::string(kLong, 'x') << "\r\na\r\nb\r\nc\r\nd\r\npicture1.bmp\r\n"
            << "q2\r\na\r\nb\r\nc\r\nd\r\npicture2.bmp\r\n";
    }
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

// Saving a result side by side: platform::ReplaceFile (a temporary file beside the target,
// flushed to the disk, renamed over it, then the folder flushed) against a plain
// open-write-close of the same bytes, both replacing a file in the same folder of the disk.
//   bench_save                    the benchmark, in a scratch folder in the current folder
//   bench_save replace|plain DIR  one save of that kind into DIR/Ученик.txt (run.sh counts its
//                                 fsync calls); a failed save prints its error text
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <string>

#include "BenchTable.h"
#include "KeepingReporter.h"
#include "platform/CodePage.h"
#include "platform/SaveFile.h"
#include "tests/support/TempDir.h"

namespace {

// A result file of thirty lines: 29 questions answered wrongly and the mark, CR LF, code page 1251.
std::string ResultBytes() {
    std::string bytes;
    for (int i = 1; i <= 29; ++i)
        bytes += *platform::Utf8ToCp1251("Вопрос номер " + std::to_string(i) +
                                         ": сколько будет сложить?\r\n");
    bytes += *platform::Utf8ToCp1251("Ваша оценка - 2\r\n");
    return bytes;
}

bool PlainWrite(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool whole =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && whole;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string bytes = ResultBytes();
    if (argc == 3) {
        const std::string path = std::string(argv[2]) + "/Ученик.txt";
        if (std::strcmp(argv[1], "plain") == 0)
            return PlainWrite(path, bytes) ? 0 : 1;
        if (std::strcmp(argv[1], "replace") == 0) {
            try {
                platform::ReplaceFile(path, bytes);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "bench_save: %s\n", error.what());
                return 1;
            }
            return 0;
        }
        return 2;
    }

    const testsupport::TempDir folder(testsupport::TempDir::Place::CurrentFolder);
    const std::string plainPath = folder / "plain.txt";
    const std::string atomicPath = folder / "atomic.txt";
    benchmark::RegisterBenchmark("plain open-write-close",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         if (!PlainWrite(plainPath, bytes))
                                             state.SkipWithError("write failed");
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.05)
        ->Repetitions(25);
    benchmark::RegisterBenchmark("ReplaceFile",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state)
                                         platform::ReplaceFile(atomicPath, bytes);
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.05)
        ->Repetitions(25);

    std::map<std::string, double> seconds = benchtable::RunInterleaved(argc, argv);

    using benchtable::Fixed;
    const double plain = seconds["plain open-write-close"] * 1e6;
    const double atomic = seconds["ReplaceFile"] * 1e6;
    benchtable::RatioRow("saving a result of 30 lines: ReplaceFile / plain open-write-close",
                         atomic / plain, 0,
                         Fixed(atomic, 0) + " / " + Fixed(plain, 0) + " µs, " +
                             std::to_string(bytes.size()) + " bytes");
    return 0;
}

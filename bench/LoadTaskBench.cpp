// Loading a task of 1,000,000 questions against the least any loader must do: read the file
// through a page-aligned 1 MiB buffer and count its CRs with memchr. Both run in this one
// process, one after the other, so the machine's noise hits them alike; the ratio is what counts.
// Afterwards: the loader's peak memory against the file's size, and its number of read calls.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "engine/Engine.h"
#include "platform/codepage.h"

namespace {

constexpr int kQuestions = 1000000;

std::string& TaskPath() {
    static std::string path;  // set once in main, before any benchmark runs
    return path;
}

// A task in code page 1251 with lines of about fifty bytes, CR LF, like a teacher's file.
void WriteTask(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    auto cp = [](const std::string& utf8) { return *platform::Utf8ToCp1251(utf8); };
    const std::string question = cp("Вопрос номер "), tail = cp(": сколько будет сложить?");
    const std::string right = cp("Правильный ответ на вопрос, вариант "),
                      wrong = cp("Неверный ответ, вариант номер ");
    std::string buffer;
    for (int i = 1; i <= kQuestions; ++i) {
        const std::string n = std::to_string(i);
        buffer += question + n + tail + "\r\n";
        buffer += right + n + "\r\n";
        for (int w = 1; w <= 3; ++w)
            buffer += wrong + std::to_string(w) + "\r\n";
        buffer += (i % 4 == 0 ? "picture" + n + ".bmp" : std::string()) + "\r\n";
        if (buffer.size() > (1 << 20)) {
            out << buffer;
            buffer.clear();
        }
    }
    out << buffer;
}

// Discards everything the engine shows.
class NullView : public engine::TestView {
  public:
    void ShowQuestionText(const std::string&) override {}
    void ShowAnswer(int, const std::string&) override {}
    void ShowAnswerButtons() override {}
    void ShowPicture(const std::string&) override {}
    void HidePicture() override {}
    void ClearResult() override {}
    void AskStudentData() override {}
    void ShowAnswersHeading() override {}
    void SetResultColor(engine::Rgb) override {}
    void ShowResultLine(const std::string&) override {}
    void ShowStatistics(const std::string&) override {}
    void ShowErrorList(const std::vector<std::string>&) override {}
    void ShowSaveButton() override {}
    void DisableSaveButton() override {}
    void ShowNotice(const std::string&) override {}
};

void BM_ReadAndCountLines(benchmark::State& state) {
    constexpr std::size_t kBuffer = 1 << 20;
    char* buffer = static_cast<char*>(std::aligned_alloc(4096, kBuffer));
    for (auto _ : state) {
        const int fd = ::open(TaskPath().c_str(), O_RDONLY);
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

void BM_LoadTask(benchmark::State& state) {
    NullView view;
    for (auto _ : state) {
        engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
        engine.LoadTask(TaskPath());
        benchmark::DoNotOptimize(engine.Store().QuestionCount());
        state.PauseTiming();  // freeing the task is not part of loading it
        engine.ReleaseTask();
        state.ResumeTiming();
    }
}

// The same load again on the same engine, as a second "Начать" does: the memory of the first
// load is reused.
void BM_LoadTaskAgain(benchmark::State& state) {
    NullView view;
    engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
    engine.LoadTask(TaskPath());
    for (auto _ : state) {
        engine.LoadTask(TaskPath());
        benchmark::DoNotOptimize(engine.Store().QuestionCount());
    }
}

BENCHMARK(BM_ReadAndCountLines)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadTask)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadTaskAgain)->Unit(benchmark::kMillisecond)->MinTime(2);

// Keeps the mean real time of every benchmark for the summary.
class KeepingReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    }
    return -1;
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
    char folder[] = "/tmp/schooltest-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr)
        return 1;
    TaskPath() = std::string(folder) + "/task.txt";
    WriteTask(TaskPath());
    std::ifstream sized(TaskPath(), std::ios::binary | std::ios::ate);
    const double fileMiB = static_cast<double>(sized.tellg()) / (1 << 20);

    benchmark::Initialize(&argc, argv);
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Peak memory of one load: the peak is reset first, so it counts from the current size.
    NullView view;
    long rssBefore, peak, reads;
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        rssBefore = StatusKiB("VmRSS:");
        const long readsBefore = ReadCalls();
        engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
        engine.LoadTask(TaskPath());
        reads = ReadCalls() - readsBefore;
        peak = StatusKiB("VmHWM:");
    }
    const double scan = reporter.seconds["BM_ReadAndCountLines/min_time:2.000"];
    const double load = reporter.seconds["BM_LoadTask/min_time:2.000"];
    std::printf("\nfile: %.1f MiB, %d questions\n", fileMiB, kQuestions);
    const double again = reporter.seconds["BM_LoadTaskAgain/min_time:2.000"];
    std::printf("LoadTask / read-and-memchr scan: %.2f (goal at most 2)\n", load / scan);
    std::printf("LoadTask again on the same engine / scan: %.2f\n", again / scan);
    std::printf("peak memory of a load: %.1f MiB = %.2f x the file (goal under 2)\n",
                (peak - rssBefore) / 1024.0, (peak - rssBefore) / 1024.0 / fileMiB);
    std::printf("read calls for the load: %ld (%.1f KiB a call)\n", reads, fileMiB * 1024 / reads);
    std::remove(TaskPath().c_str());
    ::rmdir(folder);
    return 0;
}

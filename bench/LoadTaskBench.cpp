// Loading a task of 1,000,000 questions against the least any loader must do: read the file
// through a page-aligned 1 MiB buffer and count its CRs with memchr. Both run in this one
// process, repeated by turns, so the machine's noise hits them alike; the ratio is what counts.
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

#include "BenchTable.h"
#include "KeepingReporter.h"
#include "engine/Engine.h"
#include "platform/codepage.h"

namespace {

constexpr int kQuestions = 1000000;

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
    void ShowPicture(const engine::PictureFile&) override {}
    void ClearPicture() override {}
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
    const std::string path = std::string(folder) + "/task.txt";
    WriteTask(path);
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
    benchtable::InterleavedArgs args(argc, argv);
    benchmark::Initialize(args.Count(), args.Values());
    benchtable::KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Peak memory of one load: the peak is reset first, so it counts from the current size.
    NullView view;
    long rssBefore, peak, reads;
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        rssBefore = StatusKiB("VmRSS:");
        const long readsBefore = ReadCalls();
        engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
        engine.LoadTask(path);
        reads = ReadCalls() - readsBefore;
        peak = StatusKiB("VmHWM:");
    }
    const double scan = reporter.seconds["read and count lines"] * 1e3;
    const double load = reporter.seconds["LoadTask"] * 1e3;
    std::printf("\nfile: %.1f MiB, %d questions\n", fileMiB, kQuestions);
    const double again = reporter.seconds["LoadTask again"] * 1e3;
    std::printf("LoadTask / read-and-memchr scan: %.2f (goal at most 2)\n", load / scan);
    std::printf("LoadTask again on the same engine / scan: %.2f\n", again / scan);
    std::printf("peak memory of a load: %.1f MiB = %.2f x the file (goal under 2)\n",
                (peak - rssBefore) / 1024.0, (peak - rssBefore) / 1024.0 / fileMiB);
    std::printf("read calls for the load: %ld (%.1f KiB a call)\n", reads, fileMiB * 1024 / reads);

    using benchtable::Fixed;
    const double memory = (peak - rssBefore) / 1024.0;
    const double perCall = fileMiB * 1024 / static_cast<double>(reads);
    benchtable::RatioRow(
        "task of 1,000,000 questions: LoadTask / read-and-memchr scan", load / scan, 2,
        Fixed(load, 0) + " / " + Fixed(scan, 0) + " ms, " + Fixed(fileMiB, 0) + " MiB");
    benchtable::RatioRow("the same task loaded again by the same engine / that scan", again / scan,
                         2, Fixed(again, 0) + " / " + Fixed(scan, 0) + " ms");
    benchtable::RatioRow("peak memory of that load / the file's size", memory / fileMiB, 2,
                         Fixed(memory, 0) + " / " + Fixed(fileMiB, 0) + " MiB");
    benchtable::Row("read calls of that load (from /proc/self/io)", std::to_string(reads),
                    "one per ≥ 64 KiB", perCall >= 64, Fixed(perCall, 0) + " KiB a call");
    std::remove(path.c_str());
    ::rmdir(folder);
    return 0;
}

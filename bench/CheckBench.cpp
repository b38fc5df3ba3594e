// The teacher's check side by side with what it cannot do without, in one process: a task of
// 100 questions, each with a picture of its own (bitmaps, icons, metafiles and enhanced
// metafiles of the picture area's size), checked whole (the loader, the pass over the bytes,
// every picture through the picture library, every text measured in the window's fonts) against
// the task loaded and its pictures loaded by the same library. Fixtures come from our own
// generator.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "BenchTask.h"
#include "KeepingReporter.h"
#include "engine/Engine.h"
#include "engine/TaskLoader.h"
#include "pictures/PictureLoader.h"
#include "platform/CodePage.h"
#include "teaching/fit/Fit.h"
#include "tests/support/TempDir.h"
#include "tools/picturegen/picturegen.h"

namespace {

constexpr int kQuestions = 100;

std::string Line(const std::string& utf8) {
    return platform::Utf8ToCp1251(utf8).value() + "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const testsupport::TempDir folder;
    const std::string task = folder / "task.txt";
    std::string bytes;
    std::vector<std::string> pictures;
    picturegen::BmpOptions bitmap;
    bitmap.width = 353;
    bitmap.height = 218;
    picturegen::MetafileOptions scene;
    scene.width = 336;
    scene.height = 192;
    const char* const kKinds[] = {"bmp", "ico", "wmf", "emf"};
    for (int q = 1; q <= kQuestions; ++q) {
        const std::string kind = kKinds[q % 4];
        const std::string name = "picture" + std::to_string(q) + "." + kind;
        const std::string path = folder / name;
        testsupport::WriteFile(path, kind == "bmp"   ? picturegen::Bmp(bitmap)
                                     : kind == "ico" ? picturegen::Ico({{32, 32, false}})
                                     : kind == "wmf" ? picturegen::Wmf(scene)
                                                     : picturegen::Emf(scene));
        pictures.push_back(path);
        bytes += Line("Вопрос " + std::to_string(q) +
                      ": какая из четырёх фигур на рисунке закрашена красным цветом?");
        bytes += Line("Эллипс") + Line("Прямоугольник") + Line("Треугольник в круге") +
                 Line("Звезда") + Line(name);
    }
    testsupport::WriteFile(task, bytes);

    // The check must see the whole task clean, or its time means nothing.
    const std::string networkRoot = folder / "net";
    const teaching::CheckReport report = teaching::fit::CheckTaskFileFully(task, networkRoot);
    if (report.questionCount != kQuestions || !report.findings.empty()) {
        std::fprintf(stderr, "the benchmark's task gives %zu findings\n", report.findings.size());
        return 1;
    }

    benchmark::RegisterBenchmark(
        "check",
        [&](benchmark::State& state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(teaching::fit::CheckTaskFileFully(task, networkRoot));
        })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2)
        ->Repetitions(15);
    benchmark::RegisterBenchmark("load task and pictures",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         engine::QuestionStore store;
                                         engine::TaskLoader::Read(task, store);
                                         for (const std::string& path : pictures)
                                             benchmark::DoNotOptimize(pictures::LoadPicture(path));
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.2)
        ->Repetitions(15);

    // The check of the loading benchmarks' task of 1,000,000 questions, without pictures (the
    // fitting of every text is what grows with it), against LoadTask of the same file.
    const std::string huge = folder / "huge.txt";
    benchtask::WriteTask(huge, benchtask::kQuestions, false);
    const teaching::fit::WindowFonts fonts;
    teaching::CheckOptions hugeOptions;
    hugeOptions.measure = &fonts;
    const teaching::CheckReport hugeReport = teaching::CheckTaskFile(huge, hugeOptions);
    if (hugeReport.questionCount != benchtask::kQuestions || !hugeReport.findings.empty()) {
        std::fprintf(stderr, "the large task gives %zu findings\n", hugeReport.findings.size());
        return 1;
    }
    benchmark::RegisterBenchmark(
        "check 1,000,000",
        [&](benchmark::State& state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(teaching::CheckTaskFile(huge, hugeOptions));
        })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5);
    benchmark::RegisterBenchmark(
        "LoadTask 1,000,000",
        [&](benchmark::State& state) {
            benchtask::NullView view;
            for (auto _ : state) {
                engine::Engine engine(view, engine::Settings{"/nonexistent", "teacher"});
                engine.LoadTask(huge);
                benchmark::DoNotOptimize(engine.Store().QuestionCount());
            }
        })
        ->Unit(benchmark::kMillisecond)
        ->MinTime(0.3)
        ->Repetitions(5);

    std::map<std::string, double> seconds = benchtable::RunInterleaved(argc, argv);

    using benchtable::Fixed;
    const double check = seconds["check"] * 1e3;
    const double load = seconds["load task and pictures"] * 1e3;
    benchtable::RatioRow(
        "check of a task of 100 questions with 100 pictures / loading the task and its pictures",
        check / load, 2.0, Fixed(check, 1) + " / " + Fixed(load, 1) + " ms");
    const double hugeCheck = seconds["check 1,000,000"] * 1e3;
    const double hugeLoad = seconds["LoadTask 1,000,000"] * 1e3;
    benchtable::RatioRow(
        "check of a task of 1,000,000 questions (every text fitted) / LoadTask of "
        "that task",
        hugeCheck / hugeLoad, 50.0, Fixed(hugeCheck, 0) + " / " + Fixed(hugeLoad, 0) + " ms");
    return 0;
}

// Pictures side by side, in one process: a 353 × 218 bitmap through the program's loading path
// (pictures::LoadPicture: the file read whole, its header checked, then decoded by Qt with the
// format forced) against a bare QImage load of the same file; and a metafile and an enhanced
// metafile of the same size through their route (played in this process on a QPainter, no helper)
// against that bitmap. Fixtures come from our own generator.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "BenchTable.h"
#include "KeepingReporter.h"
#include "pictures/PictureLoader.h"
#include "tests/support/TempDir.h"
#include "tools/picturegen/picturegen.h"

namespace {

constexpr int kWidth = 353;
constexpr int kHeight = 218;

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Text in metafiles is drawn with the fonts of a GUI application.
    QGuiApplication app(argc, argv);

    const testsupport::TempDir folder;
    const std::string bmp = folder / "picture.bmp";
    const std::string wmf = folder / "picture.wmf";
    const std::string emf = folder / "picture.emf";
    picturegen::BmpOptions bitmap;
    bitmap.width = kWidth;
    bitmap.height = kHeight;
    testsupport::WriteFile(bmp, picturegen::Bmp(bitmap));
    picturegen::MetafileOptions scene;
    scene.width = kWidth;
    scene.height = kHeight;
    testsupport::WriteFile(wmf, picturegen::Wmf(scene));
    testsupport::WriteFile(emf, picturegen::Emf(scene));

    // Every route must give a picture of the size asked for, or its time means nothing.
    for (const std::string* path : {&bmp, &wmf, &emf}) {
        const QImage picture = pictures::LoadPicture(*path);
        if (picture.width() != kWidth || picture.height() != kHeight) {
            std::fprintf(stderr, "%s loads as %d x %d\n", path->c_str(), picture.width(),
                         picture.height());
            return 1;
        }
    }
    if (QImage(QString::fromStdString(bmp)).size() != QSize(kWidth, kHeight))
        return 1;

    const QString bareBmp = QString::fromStdString(bmp);
    benchmark::RegisterBenchmark("bare QImage, bmp",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state)
                                         benchmark::DoNotOptimize(QImage(bareBmp));
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.05)
        ->Repetitions(25);
    const auto route = [](const std::string& path) {
        return [&path](benchmark::State& state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(pictures::LoadPicture(path));
        };
    };
    benchmark::RegisterBenchmark("LoadPicture, bmp", route(bmp))
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.05)
        ->Repetitions(25);
    benchmark::RegisterBenchmark("LoadPicture, wmf", route(wmf))
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.05)
        ->Repetitions(25);
    benchmark::RegisterBenchmark("LoadPicture, emf", route(emf))
        ->Unit(benchmark::kMicrosecond)
        ->MinTime(0.05)
        ->Repetitions(25);

    std::map<std::string, double> seconds = benchtable::RunInterleaved(argc, argv);

    using benchtable::Fixed;
    const double bare = seconds["bare QImage, bmp"] * 1e6;
    const double ours = seconds["LoadPicture, bmp"] * 1e6;
    const double wmfTime = seconds["LoadPicture, wmf"] * 1e6;
    const double emfTime = seconds["LoadPicture, emf"] * 1e6;
    benchtable::RatioRow("bitmap 353 × 218: LoadPicture / bare QImage load", ours / bare, 1.2,
                         Fixed(ours, 0) + " / " + Fixed(bare, 0) + " µs");
    benchtable::RatioRow("WMF 353 × 218, played in the process / that bitmap through LoadPicture",
                         wmfTime / ours, 0, Fixed(wmfTime, 0) + " / " + Fixed(ours, 0) + " µs");
    benchtable::RatioRow("EMF 353 × 218, played in the process / that bitmap through LoadPicture",
                         emfTime / ours, 0, Fixed(emfTime, 0) + " / " + Fixed(ours, 0) + " µs");
    return 0;
}

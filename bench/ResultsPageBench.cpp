// The teacher's results page on one class of 30,000 result files, offscreen, against what the
// same work costs done plainly, in the same process, repeated by turns:
// - first shown: a new page to its first painted table of the class, against a fresh
//   teaching::ResultsReader reading the class, a plain QAbstractTableModel over its rows and one
//   paint of a QTableView of the same size;
// - a sort by a column: the page's table sorted and painted, against a plain model whose
//   sort is a std::stable_sort of its rows by keys made beforehand (QCollator::sortKey), painted;
// - one changed file: a pupil saves again and the page reads the class and shows it, against
//   a poll of the class in which nothing changed (the same reader, the class read again).
//   bench_results_page   the benchmark, with its share in a scratch folder in the current folder
#include <QAbstractTableModel>
#include <QApplication>
#include <QCollator>
#include <QEventLoop>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "BenchTable.h"
#include "KeepingReporter.h"
#include "platform/CodePage.h"
#include "teacher/ResultsPage.h"
#include "teaching/Results.h"
#include "teaching/ResultsCsv.h"
#include "tests/support/TempDir.h"

namespace {

// This is both the number of files MakeShare writes and the row count the waiting loops in main
// look for. Those loops end only when the page's table has one row for each file, so the two uses
// must keep sharing this constant.
constexpr int kPupils = 30000;
const QString kClass = QStringLiteral("7кл");

// Writes one line for each wrong answer and then the mark line, each ended by CR LF. The variant
// shifts the question numbers: with two wrong answers, variant 0 names questions 3 and 6, variant
// 1 names 4 and 7. With wrong at 0 only the mark line is left.
std::string ResultBytes(int wrong, bool utf8, int variant) {
    std::string text;
    for (int q = 1; q <= wrong; ++q)
        text += "Вопрос номер " + std::to_string(q * 3 + variant) +
                ": сколько будет сложить эти числа?\r\n";
    // The mark falls with the count of wrong answers: 0 or 1 gives 5, 2 to 4 give 4, 5 to 7 give
    // 3, and 8 or more give 2.
    const int mark = wrong <= 1 ? 5 : wrong <= 4 ? 4 : wrong <= 7 ? 3 : 2;
    text += "Ваша оценка - " + std::to_string(mark) + "\r\n";
    // The conversion's result is dereferenced directly, so the text must stay within what code
    // page 1251 can hold.
    return utf8 ? text : *platform::Utf8ToCp1251(text);
}

// The path depends only on the folder and p, so the changed-file benchmark reaches a file that
// MakeShare wrote. The five surnames repeat, and the number p + 1 keeps the names apart: p = 1234
// gives "Орлов Ученик 1235.txt".
std::string PupilFile(const std::string& folder, int p) {
    static const char* const kNames[] = {"Иванов", "Петрова", "Сидоров", "Кузнецова", "Орлов"};
    return folder + "/" + kNames[p % 5] + " Ученик " + std::to_string(p + 1) + ".txt";
}

void MakeShare(const std::string& share) {
    const std::string folder = share + "/" + kClass.toStdString();
    std::filesystem::create_directories(folder);
    for (int p = 0; p < kPupils; ++p) {
        // As 7 and 12 share no factor, any twelve pupils in a row take each count from 0 to 11
        // once: p = 0, 1, 2, 3 give 0, 7, 2, 9. Even pupils are written in UTF-8 and odd ones in
        // code page 1251, so the class mixes both encodings.
        testsupport::WriteFile(PupilFile(folder, p), ResultBytes((p * 7) % 12, p % 2 == 0, 0));
    }
}

// Waits for the page's next completed read.
void WaitForRead(teacher::ResultsPage& page) {
    // The connection is made here, so a refreshed signal emitted before this call is missed and
    // the loop waits for a later one. The local loop is the receiver, which drops the connection
    // when the function returns.
    QEventLoop loop;
    QObject::connect(&page, &teacher::ResultsPage::refreshed, &loop, &QEventLoop::quit);
    loop.exec();
}

// The plain model: the reader's rows (shared with it, not copied), their texts made when a cell
// is painted.
class PlainModel : public QAbstractTableModel {
  public:
    explicit PlainModel(teaching::PupilRows pupils) : pupils_(std::move(pupils)) {
        // Sized from the member, because the parameter has already been moved from. The order
        // starts as the identity, so row 0 shows pupil 0 until a sort.
        order_.resize(pupils_.size());
        std::iota(order_.begin(), order_.end(), std::size_t{0});
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(pupils_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 6;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        // A row of the view is a place in order_, not in pupils_. Every read of a cell has to go
        // through order_ to follow the current sort.
        const teaching::PupilResult& p = pupils_[order_[static_cast<std::size_t>(index.row())]];
        switch (index.column()) {
            case 0:
                return QString::fromStdString(p.pupil);
            case 1:
                return QString::number(p.Mark());
            case 2:
                return QString::number(p.WrongCount());
            case 3:
                return QString::fromStdString(teaching::FormatSavedTime(p.savedSeconds));
            case 4:
                return QString::fromStdString(p.owner);
            default:
                return QString::fromStdString(teaching::ProblemText(p));
        }
    }
    // Keys made beforehand, as a sort by a column of texts needs them.
    void MakeKeys() {
        // Keys are stored by the pupil's index in pupils_, not by row, so they stay right however
        // often order_ is rearranged.
        QCollator collator;
        keys_.clear();
        keys_.reserve(pupils_.size());
        for (const teaching::PupilResult& p : pupils_)
            keys_.push_back(collator.sortKey(QString::fromStdString(p.pupil)));
    }
    // MakeKeys must have run first, as the comparison indexes keys_ without a check. Only the
    // indices move, and the two layout signals around the sort tell an attached view to lay out
    // and paint its rows anew.
    void SortByName(bool descending) {
        emit layoutAboutToBeChanged();
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
            // Descending order swaps the operands instead of negating the result. Equal keys then
            // compare false both ways, as std::stable_sort requires, and pupils with equal names
            // keep their present order.
            return descending ? keys_[b].compare(keys_[a]) < 0 : keys_[a].compare(keys_[b]) < 0;
        });
        emit layoutChanged();
    }

  private:
    teaching::PupilRows pupils_;
    // A permutation of the indices of pupils_: order_[row] is the pupil shown in that row.
    std::vector<std::size_t> order_;
    std::vector<QCollatorSortKey> keys_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("schooltest-bench"));
    const testsupport::TempDir scratch(testsupport::TempDir::Place::CurrentFolder);
    const std::string share = scratch / "сеть";
    // The share is filled before any benchmark runs, so writing the files is in no measured time.
    MakeShare(share);
    const QString qshare = QString::fromStdString(share);
    const QSize size(1024, 768);

    // First shown.
    benchmark::RegisterBenchmark(
        "page first shown",
        [&](benchmark::State& state) {
            // With Iterations(1) the body runs once in a repetition, so each of the nine samples
            // builds a page of its own and includes its construction.
            for (auto _ : state) {
                auto* page = new teacher::ResultsPage(qshare);
                // The long interval is meant to keep the page's own polls out of the measurement,
                // leaving the reads that the benchmark waits for.
                page->SetPollInterval(3600 * 1000);
                page->resize(size);
                page->show();
                auto* table = page->findChild<QTableView*>(QStringLiteral("resultsTable"));
                // A completed read is not taken as proof of a full table: the row count is checked
                // again after each one.
                while (table->model()->rowCount() != kPupils)
                    WaitForRead(*page);
                // grab() renders the widget at once into a pixmap, so the paint falls inside the
                // timed part without waiting for a paint event.
                benchmark::DoNotOptimize(page->grab());
                state.PauseTiming();
                delete page;
                state.ResumeTiming();
            }
        })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(9);
    benchmark::RegisterBenchmark("reader + plain model + one paint",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         // A new reader in each round has nothing left over from
                                         // an earlier read, which matches the new page on the
                                         // other side.
                                         teaching::ResultsReader reader;
                                         auto results =
                                             reader.ReadClass(share, kClass.toStdString());
                                         auto* model = new PlainModel(std::move(results->pupils));
                                         auto* view = new QTableView;
                                         view->setModel(model);
                                         view->resize(size);
                                         view->show();
                                         benchmark::DoNotOptimize(view->grab());
                                         state.PauseTiming();
                                         // setModel does not pass ownership to the view, so both
                                         // objects are deleted here, the view first while its
                                         // model still exists. The timer is paused, as it is for
                                         // the page's deletion.
                                         delete view;
                                         delete model;
                                         state.ResumeTiming();
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(9);

    // Sorting, and one changed file, on a page that stays.
    teacher::ResultsPage page(qshare);
    // The benchmarks below capture this page and its table by reference and run only inside
    // RunInterleaved, so the page has to live in main until that call returns.
    page.SetPollInterval(3600 * 1000);
    page.resize(size);
    page.show();
    auto* table = page.findChild<QTableView*>(QStringLiteral("resultsTable"));
    while (table->model()->rowCount() != kPupils)
        WaitForRead(page);
    // Kept outside the lambda so that the direction turns with each repetition: the first sort is
    // descending, the next ascending. Asking for the same direction again would sort rows already
    // in order.
    bool descending = false;
    benchmark::RegisterBenchmark(
        "page sort by name",
        [&](benchmark::State& state) {
            for (auto _ : state) {
                descending = !descending;
                table->sortByColumn(0, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
                benchmark::DoNotOptimize(table->grab());
            }
        })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(15);
    teaching::ResultsReader plainReader;
    // The result of ReadClass lives only to the end of this statement, so the model takes its own
    // PupilRows by value.
    PlainModel plain(plainReader.ReadClass(share, kClass.toStdString())->pupils);
    // Done once and outside the timed body, before the first SortByName, so the plain side pays
    // only for the sort and the paint.
    plain.MakeKeys();
    QTableView plainView;
    plainView.setModel(&plain);
    // The size is that of the page's table, not of the whole page, so both sides paint an equal
    // area.
    plainView.resize(table->size());
    plainView.show();
    bool plainDescending = false;
    benchmark::RegisterBenchmark("plain model stable_sort by name",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         plainDescending = !plainDescending;
                                         plain.SortByName(plainDescending);
                                         benchmark::DoNotOptimize(plainView.grab());
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(15);

    // Counts on across repetitions, so each save differs from the one before: save 1 writes one
    // wrong answer, question 4, save 2 writes questions 5 and 8, and save 12 writes only the mark.
    int saves = 0;
    const std::string folder = share + "/" + kClass.toStdString();
    benchmark::RegisterBenchmark("page one changed file",
                                 [&](benchmark::State& state) {
                                     for (auto _ : state) {
                                         // Writing the file is the pupil's part and stays out of
                                         // the time, which starts at the page's refresh.
                                         state.PauseTiming();
                                         ++saves;
                                         testsupport::WriteFile(
                                             PupilFile(folder, 1234),
                                             ResultBytes(saves % 12, true, saves));
                                         state.ResumeTiming();
                                         // WaitForRead connects only after this call returns, so
                                         // it relies on the read reporting its end later, from the
                                         // event loop.
                                         page.RefreshNow();
                                         WaitForRead(page);
                                         benchmark::DoNotOptimize(table->grab());
                                     }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(15);
    teaching::ResultsReader polling;
    // This first read is not timed, so the reader has already seen the class when the measured
    // reads begin.
    polling.ReadClass(share, kClass.toStdString());
    benchmark::RegisterBenchmark(
        "poll of the class",
        [&](benchmark::State& state) {
            for (auto _ : state)
                benchmark::DoNotOptimize(polling.ReadClass(share, kClass.toStdString()));
        })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(15);

    // The registered bodies run here, and the results come back in seconds under their registered
    // names.
    std::map<std::string, double> seconds = benchtable::RunInterleaved(argc, argv);

    using benchtable::Fixed;
    // The name must match the registered one letter for letter: operator[] on the map answers an
    // unknown name with 0 and no error. A value of 0.25 s becomes 250 ms.
    const auto ms = [&](const char* name) { return seconds[name] * 1e3; };
    const double shown = ms("page first shown");
    const double floor = ms("reader + plain model + one paint");
    benchtable::RatioRow(
        "results page, one class of 30,000 files: first shown / reader + plain "
        "table model + one paint",
        shown / floor, 1.5, Fixed(shown, 0) + " / " + Fixed(floor, 0) + " ms");
    const double sorted = ms("page sort by name");
    const double plainSort = ms("plain model stable_sort by name");
    benchtable::RatioRow(
        "the same page, sorted by name and painted / a plain model's std::stable_sort by keys made "
        "beforehand, painted",
        sorted / plainSort, 2.0, Fixed(sorted, 1) + " / " + Fixed(plainSort, 1) + " ms");
    // This time includes painting the table, while the poll below is the read alone, so the ratio
    // also carries the cost of showing the change.
    const double changed = ms("page one changed file");
    const double poll = ms("poll of the class");
    benchtable::RatioRow(
        "the same page, one file saved again: read and shown / a poll of the class, nothing "
        "changed",
        changed / poll, 1.2, Fixed(changed, 0) + " / " + Fixed(poll, 0) + " ms");
    return 0;
}

// A console reporter of Google Benchmark that also keeps the real time of every benchmark, in
// seconds per iteration, by its function name: the median of its repetitions when it is
// repeated, else its mean.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace benchtable {

class KeepingReporter : public benchmark::ConsoleReporter {
  public:
    // Plain text: the output goes to a log file as often as to a terminal.
    KeepingReporter() : ConsoleReporter(OO_Tabular) {}

    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                seconds[name] = run.GetAdjustedRealTime() * Scale(run);
                medians_[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !medians_[name]) {
                seconds[name] = run.GetAdjustedRealTime() * Scale(run);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

  private:
    std::map<std::string, bool> medians_;

    static double Scale(const Run& run) {
        switch (run.time_unit) {
            case benchmark::kSecond:
                return 1;
            case benchmark::kMillisecond:
                return 1e-3;
            case benchmark::kMicrosecond:
                return 1e-6;
            case benchmark::kNanosecond:
                break;
        }
        return 1e-9;
    }
};

// The command line for benchmark::Initialize with the repetitions of the benchmarks run in a
// random interleaving, so that a slow moment of the machine falls on all of them alike, and
// only their statistics reported. Flags given on the command line come after, and win.
class InterleavedArgs {
  public:
    InterleavedArgs(int argc, char** argv)
        : texts_{argv[0], "--benchmark_enable_random_interleaving=true",
                 "--benchmark_report_aggregates_only=true"} {
        texts_.insert(texts_.end(), argv + 1, argv + argc);
        for (std::string& text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
        count_ = static_cast<int>(texts_.size());
    }
    int* Count() { return &count_; }
    char** Values() { return pointers_.data(); }

  private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

// Runs the registered benchmarks, their repetitions in a random interleaving, prints them, and
// gives the real time of each by its name (KeepingReporter::seconds).
inline std::map<std::string, double> RunInterleaved(int argc, char** argv) {
    InterleavedArgs args(argc, argv);
    benchmark::Initialize(args.Count(), args.Values());
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.seconds;
}

}  // namespace benchtable

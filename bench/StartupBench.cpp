// Start-up side by side: runs the program and the bare window by turns, each from the start of
// its process to its first painted frame (the line FirstFrameProbe.cpp writes), and compares the
// medians of the time and of the peak memory. Plain POSIX; the environment passes through, so
// the caller chooses the Qt platform (offscreen, or xcb on an X server).
//   bench_startup LABEL ROUNDS PROGRAM BARE
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BenchTable.h"

namespace {

struct Sample {
    double milliseconds = 0;
    long peakKiB = 0;
};

struct Failure {
    std::string what;
};

// Starts `program`, waits for its first-frame line and for its end.
Sample RunOnce(const std::string& program, const std::string& errorLog) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw Failure{"pipe"};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0)
        throw Failure{"fork"};
    if (child == 0) {
        ::dup2(pipeFds[1], 1);
        const int err = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0)
            ::dup2(err, 2);
        char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    ::close(pipeFds[1]);

    Sample sample;
    bool framed = false;
    pollfd readable{pipeFds[0], POLLIN, 0};
    while (!framed && ::poll(&readable, 1, 30000) > 0) {
        char byte;
        const ssize_t got = ::read(pipeFds[0], &byte, 1);
        if (got <= 0)
            break;
        if (byte == '\n') {
            framed = true;
            sample.milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
        }
    }
    ::close(pipeFds[0]);
    if (!framed)
        ::kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (!framed) {
        std::ifstream log(errorLog);
        std::stringstream text;
        text << log.rdbuf();
        throw Failure{program + " painted no frame; its messages:\n" + text.str()};
    }
    sample.peakKiB = usage.ru_maxrss;
    return sample;
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s LABEL ROUNDS PROGRAM BARE\n", argv[0]);
        return 2;
    }
    const std::string label = argv[1];
    const int rounds = std::atoi(argv[2]);
    const std::string programs[2] = {argv[3], argv[4]};
    char logName[] = "/tmp/schooltest-startup-XXXXXX";
    const int logFd = ::mkstemp(logName);
    if (logFd < 0)
        return 1;
    ::close(logFd);

    constexpr int kWarmUp = 3;
    std::vector<double> times[2], peaks[2];
    try {
        for (int round = 0; round < kWarmUp + rounds; ++round) {
            for (int p = 0; p < 2; ++p) {
                const Sample sample = RunOnce(programs[p], logName);
                if (round < kWarmUp)
                    continue;
                times[p].push_back(sample.milliseconds);
                peaks[p].push_back(static_cast<double>(sample.peakKiB));
            }
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "bench_startup: %s\n", failure.what.c_str());
        ::unlink(logName);
        return 1;
    }
    ::unlink(logName);

    using benchtable::Fixed;
    const double time[2] = {Percentile(times[0], 0.5), Percentile(times[1], 0.5)};
    const double p90[2] = {Percentile(times[0], 0.9), Percentile(times[1], 0.9)};
    const double peak[2] = {Percentile(peaks[0], 0.5), Percentile(peaks[1], 0.5)};
    // Wall time on a shared machine moves by a few per cent from run to run: within 2 % of
    // the bare window's counts as level with it.
    const double ratio = time[0] / time[1];
    benchtable::Row("start-up to the first frame, " + label + ": program / bare window",
                    Fixed(ratio, 2), "≤ 1.0 (±2 %)", ratio <= 1.02,
                    Fixed(time[0], 1) + " / " + Fixed(time[1], 1) + " ms (medians of " +
                        std::to_string(rounds) + " by turns; p90 " + Fixed(p90[0], 1) + " / " +
                        Fixed(p90[1], 1) + ")");
    benchtable::RatioRow("peak memory at the first frame, " + label + ": program / bare window",
                         peak[0] / peak[1], 1.1,
                         Fixed(peak[0] / 1024, 1) + " / " + Fixed(peak[1] / 1024, 1) + " MiB");
    return 0;
}

#include "platform/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace platform {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A signal handler can reach nothing but what a static holds: the write end of the pipe of the
// one StopSignals there is.
std::atomic<int> handlerPipe{-1};

void OnStopSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    const int fd = handlerPipe.load();
    // The pipe is non-blocking: a full pipe already holds a stop.
    if (fd >= 0 && ::write(fd, &number, 1) < 0) {
    }
    errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    int expected = -1;
    if (!handlerPipe.compare_exchange_strong(expected, writeEnd_)) {
        ::close(readEnd_);
        ::close(writeEnd_);
        throw std::system_error(EBUSY, std::generic_category(), "StopSignals");
    }
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) {
        // A signal ignored from the start (nohup, a background job's SIGINT) stays ignored.
        struct sigaction previous = {};
        ::sigaction(signal, &action, &previous);
        if (previous.sa_handler == SIG_IGN)
            ::sigaction(signal, &previous, nullptr);
    }
}

StopSignals::~StopSignals() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : kStopSignals) {
        struct sigaction current = {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == OnStopSignal)
            ::sigaction(signal, &action, nullptr);
    }
    handlerPipe.store(-1);
    ::close(readEnd_);
    ::close(writeEnd_);
}

int StopSignals::Take() {
    unsigned char number = 0;
    if (::read(readEnd_, &number, 1) != 1)
        return 0;
    return number;
}

void EndBySignal(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace platform

// The signals that stop a program from outside (SIGTERM, SIGHUP at logout, SIGINT from a
// terminal), turned into a descriptor that an event loop watches, so that the program ends the
// ordinary way, with every destructor run (its temporary folders removed), and then by that
// signal.
#pragma once

namespace platform {

class StopSignals {
  public:
    // Catches the three signals from now on, but for one ignored from the start, which stays
    // ignored; throws std::system_error when it cannot. One at a time in a process.
    StopSignals();
    // Gives the signals it caught their default handling back.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Becomes readable when one of the signals arrives.
    int Descriptor() const { return readEnd_; }
    // The signal that arrived (reading it off the descriptor), or 0 when none is waiting.
    int Take();

  private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
};

// Ends the process by `signal` as its default action does (the parent sees it killed by that
// signal). For after StopSignals has handed the signal over and the program has cleaned up.
[[noreturn]] void EndBySignal(int signal);

}  // namespace platform

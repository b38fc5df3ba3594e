// A file read into one block of memory while a thread of its own looks at the bytes already in:
// the system's copy of the next buffer and the look at the last ones overlap. The reads stay with
// the calling thread, whose fresh memory the system hands out fastest.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace engine {

// A thread that looks at bytes as they are added: look(from, to) for the bytes [from, to), in
// order, each byte once. The look returns false to be given no more (a byte 26), and may throw.
template <class Look>
class LookBehind {
  public:
    // Starts the thread. Throws std::system_error when no thread can be started.
    explicit LookBehind(Look& look) : look_(look), thread_([this] { Run(); }) {}

    // Waits for the look under way; the bytes not yet looked at are left.
    ~LookBehind() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        addedChanged_.notify_one();
        thread_.join();
    }

    LookBehind(const LookBehind&) = delete;
    LookBehind& operator=(const LookBehind&) = delete;

    // Every byte before `end` is in.
    void Add(std::size_t end) {
        {
            const std::lock_guard lock(mutex_);
            added_ = end;
        }
        addedChanged_.notify_one();
    }

    // Waits until every byte before `at` is looked at, or the look has stopped; false when it
    // wants no more (it returned false or threw).
    bool WaitFor(std::size_t at) {
        std::unique_lock lock(mutex_);
        lookedChanged_.wait(lock, [&] { return looked_ >= at || state_ != State::Looking; });
        return state_ == State::Looking;
    }

    // Waits until every byte added is looked at, or the look has stopped. Throws what the look
    // threw; false when it wants no more.
    bool Finish() {
        std::unique_lock lock(mutex_);
        lookedChanged_.wait(lock, [&] { return looked_ >= added_ || state_ != State::Looking; });
        if (state_ == State::Failed)
            std::rethrow_exception(error_);
        return state_ == State::Looking;
    }

  private:
    enum class State { Looking, Stopped, Failed };

    void Run() {
        for (;;) {
            std::size_t from, to;
            {
                std::unique_lock lock(mutex_);
                addedChanged_.wait(lock, [&] { return stop_ || added_ > looked_; });
                if (stop_)
                    return;
                from = looked_;
                to = added_;
            }
            bool more = false;
            std::exception_ptr error;
            try {
                more = look_(from, to);
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex_);
                looked_ = to;
                if (error) {
                    error_ = error;
                    state_ = State::Failed;
                } else if (!more) {
                    state_ = State::Stopped;
                }
            }
            lookedChanged_.notify_one();
            if (error || !more)
                return;
        }
    }

    Look& look_;
    std::mutex mutex_;
    std::condition_variable addedChanged_;   // added_ or stop_
    std::condition_variable lookedChanged_;  // looked_ or state_
    std::size_t added_ = 0;
    std::size_t looked_ = 0;
    State state_ = State::Looking;
    std::exception_ptr error_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts once everything above is set
};

// How ReadWhileLooking ended, and the end of the bytes it read.
struct ReadWhileLookingResult {
    enum class Outcome {
        Ended,     // a read gave 0: the source has no more bytes
        Stopped,   // the look wanted no more
        NoRoom,    // the next read would not fit below the limit: the caller reads on from `end`
        NoThread,  // no thread could be started: nothing was read
    };
    Outcome outcome;
    std::size_t end;
};

// Reads `source` (Read(buffer, size) as platform::InputFile: up to `size` bytes, 0 at the end, an
// exception when a read fails) into `data` by the very reads of a plain loop: `chunk` bytes asked
// at the end of the bytes in, until a read gives 0, as long as a whole read fits below `limit`.
// `look` (as for LookBehind) is given each read's bytes on a thread of its own; the reads run no
// more than `ahead` bytes past what it has looked at, and stop once it wants no more. A failed
// read throws once every byte before it is looked at, unless the look stopped before it (a plain
// loop would not have made that read); what the look throws is thrown in its place.
template <class Source, class Look>
ReadWhileLookingResult ReadWhileLooking(Source& source, char* data, std::size_t limit,
                                        std::size_t chunk, std::size_t ahead, Look& look) {
    using Outcome = ReadWhileLookingResult::Outcome;
    std::unique_ptr<LookBehind<Look>> looker;
    try {
        looker = std::make_unique<LookBehind<Look>>(look);
    } catch (const std::system_error&) {
        return {Outcome::NoThread, 0};
    }
    std::size_t end = 0;
    Outcome outcome = Outcome::NoRoom;
    while (end + chunk <= limit) {
        if (!looker->WaitFor(end + chunk > ahead ? end + chunk - ahead : 0)) {
            outcome = Outcome::Stopped;
            break;
        }
        std::size_t got = 0;
        try {
            got = source.Read(data + end, chunk);
        } catch (...) {
            if (looker->Finish())
                throw;
            return {Outcome::Stopped, end};
        }
        if (got == 0) {
            outcome = Outcome::Ended;
            break;
        }
        end += got;
        looker->Add(end);
    }
    if (!looker->Finish())
        outcome = Outcome::Stopped;
    return {outcome, end};
}

}  // namespace engine

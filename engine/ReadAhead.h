// A file read into one block of memory by a thread of its own while the caller looks at the bytes
// already in: the system's copy of the next buffer and the caller's look at the last one overlap.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>

namespace engine {

// `Source` reads as platform::InputFile does: Read(buffer, size) gives up to `size` bytes, 0 at
// the end, and throws when a read fails.
template <class Source>
class ReadAhead {
  public:
    // Reads `source` into `data` from offset `start` on, by the very reads a plain loop makes (a
    // read of `chunk` bytes asked at the end of the bytes in, until one gives 0), as long as a
    // whole read fits below `limit` and ends no more than `ahead` bytes past what the caller has
    // taken. Throws std::system_error, having read nothing, when no thread can be started.
    ReadAhead(Source& source, char* data, std::size_t start, std::size_t limit, std::size_t chunk,
              std::size_t ahead)
        : source_(source),
          data_(data),
          limit_(limit),
          chunk_(chunk),
          ahead_(ahead),
          taken_(start),
          end_(start),
          thread_([this] { Run(); }) {}

    // Stops the reader once its read under way is done. A failed read the caller never reached
    // is passed over: a plain loop would not have made it.
    ~ReadAhead() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        takenChanged_.notify_one();
        thread_.join();
    }

    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The caller is done with every byte before `taken` (at least what it took before). Waits
    // for bytes past it and returns the end of the bytes in. When that is `taken` itself the
    // reader has stopped there: the source has ended (Ended()) or the next read would not fit
    // (the caller reads on by itself from `taken`). The exception of a failed read is thrown
    // here, once the caller has taken every byte before it.
    std::size_t Next(std::size_t taken) {
        std::unique_lock lock(mutex_);
        taken_ = taken;
        takenChanged_.notify_one();
        readChanged_.wait(lock, [&] { return end_ > taken || state_ != State::Reading; });
        if (end_ == taken && state_ == State::Failed)
            std::rethrow_exception(error_);
        return end_;
    }

    // True when a read has given 0: the source has no more bytes.
    bool Ended() {
        const std::lock_guard lock(mutex_);
        return state_ == State::Ended;
    }

  private:
    enum class State { Reading, Ended, NoRoom, Failed };

    void Run() {
        std::size_t end;
        {
            std::unique_lock lock(mutex_);
            end = end_;
        }
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                takenChanged_.wait(lock, [&] { return stop_ || end + chunk_ <= taken_ + ahead_; });
                if (stop_)
                    return;
                if (end + chunk_ > limit_) {
                    state_ = State::NoRoom;
                    readChanged_.notify_one();
                    return;
                }
            }
            // The bytes from `end` on are the reader's alone until they are counted in.
            std::size_t got = 0;
            std::exception_ptr error;
            try {
                got = source_.Read(data_ + end, chunk_);
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard lock(mutex_);
            if (error) {
                error_ = error;
                state_ = State::Failed;
            } else if (got == 0) {
                state_ = State::Ended;
            } else {
                end += got;
                end_ = end;
            }
            readChanged_.notify_one();
            if (state_ != State::Reading)
                return;
        }
    }

    Source& source_;
    char* const data_;
    const std::size_t limit_;
    const std::size_t chunk_;
    const std::size_t ahead_;

    std::mutex mutex_;
    std::condition_variable readChanged_;   // end_ or state_
    std::condition_variable takenChanged_;  // taken_ or stop_
    std::size_t taken_;
    std::size_t end_;
    State state_ = State::Reading;
    std::exception_ptr error_;
    bool stop_ = false;
    std::thread thread_;  // last: it starts once everything above is set
};

}  // namespace engine

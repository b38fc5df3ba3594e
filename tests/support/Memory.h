// The process's own memory, for tests and benchmarks that bound what a load costs.
#pragma once

#include <cstddef>

namespace testsupport {

// The peak resident memory (VmHWM) and the current one (VmRSS), in bytes; 0 when unknown.
std::size_t PeakMemory();
std::size_t CurrentMemory();
// The bytes the C library's allocator has handed out and not yet taken back.
std::size_t HeapInUse();
// Starts the peak afresh from the current resident memory; false when the kernel does not
// allow it.
bool ResetPeakMemory();

// The memory a step takes beyond what the process held before it, at its peak: made before the
// step, read after it.
class PeakGrowth {
  public:
    // Without a reset the peak so far stands for the start.
    PeakGrowth() : reset_(ResetPeakMemory()), before_(reset_ ? CurrentMemory() : PeakMemory()) {}
    std::size_t Bytes() const {
        const std::size_t peak = PeakMemory();
        return peak > before_ ? peak - before_ : 0;
    }

  private:
    bool reset_;
    std::size_t before_;
};

// True in a build with AddressSanitizer (gcc says so by __SANITIZE_ADDRESS__, clang by
// __has_feature), whose quarantine and shadow memory make resident memory say little about the
// program's own.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// What AddressSanitizer adds to the resident memory of work on `bytes` of data: its shadow (an
// eighth) and its quarantine of freed blocks (256 MiB at most); 0 without it.
constexpr std::size_t SanitizerSlack(std::size_t bytes) {
    return kAddressSanitizer ? bytes / 8 + (std::size_t{256} << 20) : 0;
}

}  // namespace testsupport

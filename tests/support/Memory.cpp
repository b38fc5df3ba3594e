/*
 * Reads the process's memory figures from /proc/self/status and from the allocator's own counters,
 * all returned in bytes.
 */
#include "tests/support/Memory.h"

#include <malloc.h>
#include <cstring>
#include <fstream>
#include <string>

namespace testsupport {

namespace {

std::size_t StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // The colon must follow at once, so that a longer field name with the same beginning does
        // not match.
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::stoul(line.substr(length + 1));
    }
    return 0;
}

}  // namespace

std::size_t PeakMemory() {
    return StatusKib("VmHWM") * 1024;
}

std::size_t CurrentMemory() {
    return StatusKib("VmRSS") * 1024;
}

std::size_t HeapInUse() {
    // Blocks the allocator mapped on their own are counted in hblkhd, not in uordblks, hence the
    // sum.
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 asks the kernel to reset the peak; the flush makes the write happen before the
    // stream's state is judged.
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

}  // namespace testsupport

/*
 * Reads the system's real-time clock, as a UTC time of day or as whole seconds.
 */
#include "platform/Clock.h"

#include <ctime>

namespace platform {

TimeOfDay TimeOfDayUtc() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    ::gmtime_r(&now.tv_sec, &utc);
    // Division truncates, so 999999999 ns gives 999 ms.
    return TimeOfDay{utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(now.tv_nsec / 1000000)};
}

std::int64_t SecondsSince1970() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

}  // namespace platform

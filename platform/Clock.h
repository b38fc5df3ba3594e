#pragma once

#include <cstdint>

namespace platform {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The system clock's time of day in Coordinated Universal Time.
TimeOfDay TimeOfDayUtc();

// Seconds since 1970-01-01 UTC, by the system clock.
std::int64_t SecondsSince1970();

}  // namespace platform

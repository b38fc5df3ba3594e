#pragma once

namespace platform {

struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The system clock's time of day in Coordinated Universal Time.
TimeOfDay TimeOfDayUtc();

}  // namespace platform

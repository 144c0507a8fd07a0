#pragma once

#include <chrono>
#include <optional>

namespace platform {

// A moment kept by the file system, in UTC.
using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

struct FileTimes {
    // The birth time where the file system keeps one; elsewhere the modification time stands in
    // for it, and the date filters and GetFileDateTime see that stand-in.
    FileTime creation;
    FileTime lastAccess;
    FileTime lastWrite;
};

} // namespace platform

namespace platform {

// A moment as the local calendar and clock show it.
struct LocalTime {
    int year = 0;
    int month = 0; // 1 to 12
    int day = 0;   // 1 to 31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The moment in the local time zone, daylight saving time included (on Linux the C library's
// zone: TZ, else the machine's); none when it cannot be converted.
std::optional<LocalTime> ToLocalTime(FileTime time);

} // namespace platform

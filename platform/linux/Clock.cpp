#include "platform/Clock.h"

#include <time.h>

#include <ctime>

namespace platform {

std::uint32_t TickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto milliseconds =
        static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
    return static_cast<std::uint32_t>(milliseconds);
}

std::string TimeOfDayText() {
    const time_t now = ::time(nullptr);
    tm fields{};
    char text[64] = {};
    // %X is the time of day as the C library's locale (LC_TIME) writes it.
    if (::localtime_r(&now, &fields) == nullptr || std::strftime(text, sizeof text, "%X", &fields) == 0) return {};
    return text;
}

} // namespace platform

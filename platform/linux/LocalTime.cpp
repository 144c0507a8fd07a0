#include "platform/FileTimes.h"

#include <time.h>

namespace platform {

std::optional<LocalTime> ToLocalTime(FileTime time) {
    // Whole seconds, rounded down also before 1970, so that the fields drop the fraction.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    const time_t moment = static_cast<time_t>(seconds);
    tm fields{};
    if (::localtime_r(&moment, &fields) == nullptr) return std::nullopt;
    return LocalTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
                     fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

} // namespace platform

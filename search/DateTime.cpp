#include "search/DateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr double kSecondsPerDay = 86'400;

// Days from 30 December 1899 to the given day of the proleptic Gregorian calendar.
long long DayNumber(int year, int month, int day) {
    using namespace std::chrono;
    constexpr sys_days kDayZero = 1899y / December / 30;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                              std::chrono::day(static_cast<unsigned>(day))};
    return (sys_days(date) - kDayZero).count();
}

// The value from a whole day and a fraction of a day, by the convention for days before 1900.
double Compose(long long day, double fraction) { return day >= 0 ? day + fraction : day - fraction; }

} // namespace

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second) {
    const double fraction = (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
    return DateTime(Compose(DayNumber(year, month, day), fraction));
}

DateTime DateTime::FromFileTime(platform::FileTime time) {
    const auto local = platform::ToLocalTime(time);
    if (!local) return DateTime();
    return FromParts(local->year, local->month, local->day, local->hour, local->minute, local->second);
}

DateTime DateTime::DateOnly() const { return DateTime(std::trunc(days_)); }

DateTime DateTime::TimeToTheMinute() const {
    const double fraction = std::fabs(days_ - std::trunc(days_));
    // Rounded to the second first, so that 18:05:59 stored as a binary fraction stays 18:05.
    const double seconds = std::round(fraction * kSecondsPerDay);
    const double minutes = std::min(std::floor(seconds / 60), 1439.0);
    return DateTime(minutes * 60 / kSecondsPerDay);
}

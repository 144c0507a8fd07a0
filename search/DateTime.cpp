#include "search/DateTime.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSecondsPerDay = 86'400;

// Days from 30 December 1899 to the given day of the proleptic Gregorian calendar.
long long DayNumber(int year, int month, int day) {
    // Days from 1 March of year 0, as the civil calendar counts them (Howard Hinnant's method).
    const long long y = month <= 2 ? year - 1 : year;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long fromEpoch1970 = era * 146097 + dayOfEra - 719468;
    return fromEpoch1970 + 25569; // 1 January 1970 is day 25569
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

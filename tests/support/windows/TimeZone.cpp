#include "support/TimeZone.h"

#include <windows.h>

namespace testing_support {
namespace {

// The local hour and minute of a moment given in UTC, by the machine's zone.
int LocalMinutes(WORD year, WORD month, WORD day, WORD hour, WORD minute) {
    SYSTEMTIME utc{};
    utc.wYear = year;
    utc.wMonth = month;
    utc.wDay = day;
    utc.wHour = hour;
    utc.wMinute = minute;
    SYSTEMTIME local{};
    if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return -1;
    return local.wHour * 60 + local.wMinute;
}

// Madrid: one hour ahead of UTC in winter, two in summer, the change on the last Sunday of March
// at 01:00 UTC (28 March 2010).
bool MachineIsInMadrid() {
    return LocalMinutes(2010, 1, 15, 12, 0) == 13 * 60 && LocalMinutes(2010, 7, 15, 12, 0) == 14 * 60 &&
           LocalMinutes(2010, 3, 28, 0, 59) == 1 * 60 + 59 && LocalMinutes(2010, 3, 28, 1, 0) == 3 * 60;
}

} // namespace

ScopedTimeZone::ScopedTimeZone(const std::string& zone) { inEffect_ = zone == "Europe/Madrid" && MachineIsInMadrid(); }

ScopedTimeZone::~ScopedTimeZone() = default;

} // namespace testing_support
